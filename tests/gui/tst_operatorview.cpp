// What the operator sees around a batch: the questions before a click would
// lose a batch (close, Send while paused), Pause with nothing running, the
// port labels after "设置" and "默认", Qt's own texts in Chinese, and the
// habits of the text boxes (Tab, Ctrl+Y, tool tips of long addresses).

#include "chinesetranslations.h"
#include "fakechannel.h"
#include "guimessagebox.h"
#include "recipientedit.h"
#include "windowfixture.h"

#include "platform/codec.h"
#include "platform/messagebox.h"
#include "platform/pumpwait.h"

#include <QComboBox>
#include <QDate>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QImage>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// A channel that holds its third send until the test lets it go (or the
// program shuts down), so that the test can act while a pass runs. It keeps
// its own list of the numbers handed over: closing the window destroys the
// channel.
struct HeldChannel
{
    QSemaphore inThirdCall;
    QSemaphore release;

    void install(SenderThread &sender)
    {
        FakeChannel *fake = ::install(sender, BatchChannel::Modem, std::make_unique<FakeChannel>());
        fake->onCall([this](int index, const QString &numbers) {
            m_sent.append(numbers);
            if (index != 2)
                return;
            inThirdCall.release();
            while (!release.tryAcquire(1, 10) && !WaitsAborted()) {
            }
        });
    }
    [[nodiscard]] QStringList numbersSent() const { return m_sent.lines(); }

private:
    LockedLines m_sent;
};

// The console's main() makes Qt's system locale Chinese before the
// application object exists; here under the C locale of a server.
void chineseSystemLocale()
{
    qputenv("LC_ALL", "C");
    ChineseSystemLocale chinese;
}
Q_CONSTRUCTOR_FUNCTION(chineseSystemLocale)

const QString kCloseWhileRunning = QStringLiteral("正在发送短信,确定要退出吗?");
const QString kCloseWhilePaused = QStringLiteral("短信发送已暂停,还有号码没有发送,确定要退出吗?");

} // namespace

class TestOperatorView : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { SetTickMs(0); }
    void closeDuringBatch_data();
    void closeDuringBatch();
    void sendWhilePaused_data();
    void sendWhilePaused();
    void pauseWithNothingRunning();
    void portLabelsFollowAppliedSettings_data();
    void portLabelsFollowAppliedSettings();
    void qtTextsInChinese();
    void textBoxHabits_data();
    void textBoxHabits();
    void addressToolTips();
    void longAccountShowsItsStart_data();
    void longAccountShowsItsStart();
};

// Closing while a pass runs or waits asks first; Yes stops the batch before
// its next number and the run log says where; No keeps everything going; in
// automatic mode nothing is asked.
void TestOperatorView::closeDuringBatch_data()
{
    QTest::addColumn<bool>("pauseFirst");
    QTest::addColumn<bool>("autoMode");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("questions");
    QTest::addColumn<bool>("closed");

    QTest::newRow("running, Yes") << false << false << mb::IdYes << QStringList{kCloseWhileRunning} << true;
    QTest::newRow("running, No") << false << false << mb::IdNo << QStringList{kCloseWhileRunning} << false;
    QTest::newRow("paused, Yes") << true << false << mb::IdYes << QStringList{kCloseWhilePaused} << true;
    QTest::newRow("paused, No") << true << false << mb::IdNo << QStringList{kCloseWhilePaused} << false;
    QTest::newRow("automatic mode") << false << true << mb::IdNo << QStringList{} << true;
}

void TestOperatorView::closeDuringBatch()
{
    QFETCH(bool, pauseFirst);
    QFETCH(bool, autoMode);
    QFETCH(int, answer);
    QFETCH(QStringList, questions);
    QFETCH(bool, closed);

    WindowFixture f;
    HeldChannel held;
    held.install(*f.sender);
    auto unblock = qScopeGuard([&] { held.release.release(100); });
    f.dir.write("sms.txt",
                Codec("GBK").fromUnicode(QStringLiteral("1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n发送内容\r\nhi\r\n")));
    f.open(nullptr, autoMode ? QStringList{"auto"} : QStringList{});
    ZOdodIVIZova &w = *f.window;
    w.setQuitFunction([] {});
    if (!autoMode)
        w.bbtnSend->click();
    QTRY_VERIFY(held.inThirdCall.available() > 0);
    QTRY_VERIFY(!w.bbtnSend->isEnabled());
    if (pauseFirst) {
        w.bbtnStop->click();
        held.release.release();
        QTRY_VERIFY(f.idle());
        QCOMPARE(f.states.last(), BatchState::Paused);
    }

    f.boxes.setAnswer(answer);
    w.close();
    QStringList asked;
    for (const auto &box : f.boxes.boxes()) {
        asked << box.text.section(u'\n', 0, 0);
        QCOMPARE(box.flags & 0x0F, mb::YesNo);
        QVERIFY(box.flags & mb::DefaultButton2); // Enter keeps the batch
    }
    QCOMPARE(asked, questions);
    QCOMPARE(w.isVisible(), !closed);
    if (closed) {
        // The sender is shut down: three numbers went out, the fourth did not.
        QCOMPARE(held.numbersSent(), (QStringList{"1", "2", "3"}));
        QCOMPARE(
            f.runLog.entries().filter(QStringLiteral("发送中断")),
            QStringList{QStringLiteral("短信猫: 发送中断于第4行,3个号码发送成功,0个号码发送失败,3个号码没有发送")});
        return;
    }
    // Nothing was lost: the batch goes on to the end.
    held.release.release();
    if (pauseFirst)
        w.bbtnStop->click(); // Continue
    QTRY_COMPARE(f.states.last(), BatchState::Idle);
    QCOMPARE(held.numbersSent(), (QStringList{"1", "2", "3", "4", "5", "6"}));
    QVERIFY(f.runLog.entries().filter(QStringLiteral("发送中断")).isEmpty());
    f.boxes.clear();
    w.close(); // nothing runs any more: no question
    QVERIFY(f.boxes.texts().isEmpty());
    QVERIFY(!w.isVisible());
}

// Send while a batch is paused asks; only Yes starts over from the first line.
void TestOperatorView::sendWhilePaused_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<BatchState>("finalState");

    QTest::newRow("Yes: start over") << mb::IdYes << QStringList{"1", "2", "3", "1", "2", "3", "4", "5", "6"}
                                     << BatchState::Idle;
    QTest::newRow("No: continue") << mb::IdNo << QStringList{"1", "2", "3", "4", "5", "6"} << BatchState::Idle;
    QTest::newRow("Cancel: nothing") << mb::IdCancel << QStringList{"1", "2", "3"} << BatchState::Paused;
}

void TestOperatorView::sendWhilePaused()
{
    QFETCH(int, answer);
    QFETCH(QStringList, sent);
    QFETCH(BatchState, finalState);

    WindowFixture f;
    HeldChannel held;
    held.install(*f.sender);
    auto unblock = qScopeGuard([&] { held.release.release(100); });
    f.open();
    ZOdodIVIZova &w = *f.window;
    w.mmPhone->setPlainText("1\n2\n3\n4\n5\n6");
    w.mmMessage->setPlainText("hi");
    w.bbtnSend->click();
    QTRY_VERIFY(held.inThirdCall.available() > 0);
    QTRY_VERIFY(!w.bbtnSend->isEnabled());
    w.bbtnStop->click();
    held.release.release(100);
    QTRY_VERIFY(f.idle());
    QCOMPARE(f.states.last(), BatchState::Paused);

    f.boxes.setAnswer(answer);
    f.states.clear();
    w.bbtnSend->click();
    QCOMPARE(f.boxes.boxes().size(), 1);
    QCOMPARE(f.boxes.boxes().first().flags & 0x0F, mb::YesNoCancel);
    QVERIFY(f.boxes.texts().first().contains(QStringLiteral("从第一行重新开始发送")));
    if (finalState == BatchState::Idle)
        QTRY_VERIFY(!f.states.isEmpty() && f.states.last() == BatchState::Idle);
    else
        QTest::qWait(50); // nothing should happen; give a stray start the chance to show
    QCOMPARE(held.numbersSent(), sent);
    QCOMPARE(w.bbtnStop->text(),
             finalState == BatchState::Paused ? QStringLiteral("继续(&P)") : QStringLiteral("暂停(&P)"));
}

void TestOperatorView::pauseWithNothingRunning()
{
    WindowFixture f;
    auto *fake = install(*f.sender, BatchChannel::Modem, std::make_unique<FakeChannel>());
    f.open();
    ZOdodIVIZova &w = *f.window;
    w.bbtnStop->click();
    QCOMPARE(w.bbtnStop->text(), QStringLiteral("暂停(&P)"));
    QVERIFY(!f.sender->isStop());
    // The next Send runs as if Pause had never been pressed.
    w.mmPhone->setPlainText("1\n2");
    w.mmMessage->setPlainText("hi");
    w.bbtnSend->click();
    QTRY_VERIFY(f.idle());
    QCOMPARE(fake->numbersSent(), (QStringList{"1", "2"}));
    QVERIFY(f.boxes.texts().isEmpty());
}

void TestOperatorView::portLabelsFollowAppliedSettings_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("com");
    QTest::addColumn<QString>("baud");
    QTest::newRow("设置") << "bbtnSetParameter"
                          << "3"
                          << "9600";
    QTest::newRow("默认") << "bbtnDefault"
                          << "1"
                          << "19200";
}

void TestOperatorView::portLabelsFollowAppliedSettings()
{
    QFETCH(QString, button);
    QFETCH(QString, com);
    QFETCH(QString, baud);

    WindowFixture f;
    f.open();
    ZOdodIVIZova &w = *f.window;
    QVERIFY(w.rbPhone->isChecked());
    w.cbCom->setCurrentText("3");
    w.cbBaudRate->setCurrentText("9600");
    QCOMPARE(w.lblCom->text(), QStringLiteral("1")); // typed, not applied yet
    w.findChild<QPushButton *>(button)->click();
    QCOMPARE(w.lblCom->text(), com);
    QCOMPARE(w.lblBaudRate->text(), baud);
}

// Qt's own texts speak Chinese once the translation is loaded: the buttons of
// a question box as the console shows it, and those of an input dialog.
void TestOperatorView::qtTextsInChinese()
{
    // Whatever the system locale: here the C locale of a server.
    QLocale::setDefault(QLocale::c());
    QVERIFY2(InstallQtChineseTranslations(), "qtbase_zh_CN missing: scripts/install-deps.sh installs it");
    QCOMPARE(QLocale().toString(QDate(2026, 12, 15), QLocale::LongFormat), QStringLiteral("2026年12月15日星期二"));
    QVERIFY2(QLocale().formattedDataSize(100).contains(QStringLiteral("字节")),
             qPrintable(QLocale().formattedDataSize(100)));
    InstallGuiMessageBox();
    auto restore = qScopeGuard([] { SetMessageBoxHandler({}); });

    QStringList texts;
    bool noIsDefault = false;
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        QVERIFY(box);
        for (QAbstractButton *b : box->buttons())
            texts << b->text();
        noIsDefault = box->defaultButton() == box->button(QMessageBox::No);
        QTest::keyClick(box, Qt::Key_Escape);
    });
    const int answer =
        ShowMessageBox(QStringLiteral("?"), kNoticeCaption, mb::YesNoCancel | mb::IconQuestion | mb::DefaultButton2);
    QCOMPARE(answer, mb::IdCancel); // Escape is Cancel, never Yes
    QVERIFY(noIsDefault);
    texts.sort();
    QCOMPARE(texts, (QStringList{QStringLiteral("取消"), QStringLiteral("否(&N)"), QStringLiteral("是(&Y)")}));

    QInputDialog dialog;
    dialog.show(); // builds its buttons
    QStringList dialogTexts;
    for (QAbstractButton *b : dialog.findChild<QDialogButtonBox *>()->buttons())
        dialogTexts << b->text();
    dialogTexts.sort();
    QCOMPARE(dialogTexts, (QStringList{QStringLiteral("取消"), QStringLiteral("确定")}));

    // Qt's own file dialog (the one drawn without a desktop): the kind and
    // the size of what the folder holds.
    QTemporaryDir folder;
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("sub")));
    QFile file(folder.filePath(QStringLiteral("a.txt")));
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("12345") == 5);
    file.close();
    QFileDialog files(nullptr, QString(), folder.path());
    files.setOption(QFileDialog::DontUseNativeDialog);
    files.show();
    auto *model = files.findChild<QFileSystemModel *>();
    QVERIFY(model);
    const auto cell = [&](const QString &name, int column) {
        return model->index(model->index(folder.filePath(name)).row(), column, model->index(folder.path()))
            .data()
            .toString();
    };
    QTRY_VERIFY(!cell(QStringLiteral("a.txt"), 1).isEmpty() && !cell(QStringLiteral("sub"), 2).isEmpty());
    QVERIFY2(cell(QStringLiteral("a.txt"), 1).contains(QStringLiteral("字节")), qPrintable(cell("a.txt", 1)));
    QCOMPARE(cell(QStringLiteral("sub"), 2), QStringLiteral("文件夹"));
}

// Tab moves the focus on and types nothing; Ctrl+Y redoes in the boxes the
// operator types into.
void TestOperatorView::textBoxHabits_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<bool>("editable");
    QTest::newRow("mmMessage") << "mmMessage" << true;
    QTest::newRow("mmPhone") << "mmPhone" << true;
    QTest::newRow("mmLog") << "mmLog" << false;
}

void TestOperatorView::textBoxHabits()
{
    QFETCH(QString, box);
    QFETCH(bool, editable);
    WindowFixture f;
    f.open();
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    auto *w = f.window->findChild<QWidget *>(box);
    const auto text = [&] {
        auto *plain = qobject_cast<QPlainTextEdit *>(w);
        return plain ? plain->toPlainText() : static_cast<RecipientEdit *>(w)->toPlainText();
    };
    // Where the keys go shows: the box looks different with the focus.
    w->clearFocus();
    QTRY_VERIFY(!w->hasFocus());
    const QImage unfocused = w->grab().toImage();
    w->setFocus();
    QTRY_VERIFY(w->hasFocus());
    QVERIFY(w->grab().toImage() != unfocused);
    if (editable) {
        QTest::keyClicks(w, "139");
        QTest::keyClick(w, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(text(), QString());
        QTest::keyClick(w, Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(text(), QStringLiteral("139"));
    }
    const QString before = text();
    QTest::keyClick(w, Qt::Key_Tab);
    QVERIFY(!w->hasFocus());
    QCOMPARE(text(), before);
}

void TestOperatorView::addressToolTips()
{
    WindowFixture f;
    f.open();
    ZOdodIVIZova &w = *f.window;
    QCOMPARE(w.edtWeb1Http->toolTip(), w.edtWeb1Http->text()); // the default address
    QVERIFY(!w.edtWeb1Http->toolTip().isEmpty());
    const QString address = QStringLiteral("http://127.0.0.1:9801/CASServer/services/SmsAPI?client=operator-42");
    w.edtAutoUpgrade->setText(address);
    QCOMPARE(w.edtAutoUpgrade->toolTip(), address);
}

void TestOperatorView::longAccountShowsItsStart_data()
{
    QTest::addColumn<QByteArray>("field");
    QTest::newRow("帐号 of the web channels") << QByteArray("edtUser");
    QTest::newRow("帐号 of 岚朵短信") << QByteArray("edttvUser");
}

// A long account set from the settings shows its start, and whole as a tool tip.
void TestOperatorView::longAccountShowsItsStart()
{
    QFETCH(QByteArray, field);
    WindowFixture f;
    f.open();
    auto *edit = f.window->findChild<QLineEdit *>(QString::fromLatin1(field));
    QVERIFY(edit);
    const QString account = QStringLiteral("shanghai_branch_01_上海分公司第一营业部短信群发专用账户abc");
    edit->setText(account);
    QCOMPARE(edit->cursorPosition(), 0);
    QCOMPARE(edit->toolTip(), account);
}

QTEST_MAIN(TestOperatorView)
#include "tst_operatorview.moc"
