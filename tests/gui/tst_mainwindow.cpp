/*
 * Drives the main window ZOdodIVIZova through its widgets with QtTest. Before each test, init
 * builds a temporary program folder, a message box recorder, options, a sender thread and a shown
 * window, and cleanup destroys them in reverse order. A polling timer answers password dialogs, so
 * it must be set up before the click that opens them, because that click does not return while the
 * modal dialog is open. Message boxes the window raises are read back from the recorder, and log
 * behaviour is driven by emitting the sender thread's signals directly.
 */
#include "logappender.h"
#include "mainwindow.h"
#include "messageboxrecorder.h"
#include "passwordprompt.h"
#include "recipientedit.h"
#include "tempfolder.h"

#include "batch/senderthread.h"
#include "platform/advancedpassword.h"
#include "platform/options.h"
#include "platform/pumpwait.h"
#include "settings/windowsettings.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// Answers the coming password dialogs in turn: with the text, or by
// cancelling when the text is null. Checks that each masks what is typed.
void answerPrompts(const QStringList &answers)
{
    // The timer is parented to qApp so it outlives this function and keeps firing inside the modal
    // dialog's own event loop.
    auto *timer = new QTimer(qApp);
    // Shared pointers let every copy of the lambda work on the same queue of answers and the same
    // memory of the last dialog across ticks.
    auto pending = std::make_shared<QStringList>(answers);
    // A QPointer turns null once its dialog is destroyed. Remembering the last dialog stops a
    // dialog that is still the active modal widget on the next tick from being answered twice.
    auto last = std::make_shared<QPointer<QWidget>>();
    QObject::connect(timer, &QTimer::timeout, timer, [timer, pending, last] {
        auto *dialog = qobject_cast<PasswordPrompt *>(QApplication::activeModalWidget());
        // If no prompt is open yet, or only the one already answered, the timer waits for the next
        // tick.
        if (!dialog || dialog == last->data())
            return;
        *last = dialog;
        QCOMPARE(dialog->edit()->echoMode(), QLineEdit::Password);
        QCOMPARE(dialog->edit()->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter), int(u'*'));
        // Each prompt takes the next answer in order. A null QString() cancels, while an empty but
        // non-null "" is accepted as an empty password, which is how the "empty" and "cancelled"
        // rows of advancedPanel differ.
        const QString text = pending->takeFirst();
        if (text.isNull()) {
            dialog->reject();
        } else {
            dialog->edit()->setText(text);
            dialog->accept();
        }
        // After the last answer the timer removes itself; deleteLater is used because this code
        // runs inside the timer's own slot.
        if (pending->isEmpty())
            timer->deleteLater();
    });
    timer->start(5);
}

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void layoutAtStart();
    void hiddenSettingsKey();
    void advancedPanel_data();
    void advancedPanel();
    void changeAdvancedPassword();
    void channelSwitch();
    void countLabels();
    void logViewKeepsRecentLines_data();
    void logViewKeepsRecentLines();
    void messageLengthIsWhatIsSent_data();
    void messageLengthIsWhatIsSent();
    void sendRefusesEmptyTextAndSplits();

private:
    // These members are reset by cleanup in the reverse order that init creates them.
    std::unique_ptr<TempProgramFolder> m_dir;
    std::unique_ptr<MessageBoxRecorder> m_boxes;
    std::unique_ptr<Options> m_options;
    std::unique_ptr<SenderThread> m_sender;
    // The window is built over *m_options and *m_sender, so cleanup resets it before either of
    // them.
    std::unique_ptr<ZOdodIVIZova> m_window;
};

void TestMainWindow::init()
{
    SetTickMs(0);
    // The folder comes first because logViewKeepsRecentLines writes SMS.ini into it and expects a
    // rebuilt window to pick that file up.
    m_dir = std::make_unique<TempProgramFolder>();
    m_boxes = std::make_unique<MessageBoxRecorder>();
    m_options = std::make_unique<Options>();
    m_sender = std::make_unique<SenderThread>();
    m_window = std::make_unique<ZOdodIVIZova>(*m_options, *m_sender, nullptr, QStringList{});
    m_window->show();
    // Waiting for exposure makes isVisible checks and key events act on a mapped window.
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TestMainWindow::cleanup()
{
    m_window.reset();
    m_sender.reset();
    m_options.reset();
    m_boxes.reset();
    m_dir.reset();
}

void TestMainWindow::layoutAtStart()
{
    ZOdodIVIZova &w = *m_window;
    // The title must be the fixed caption followed by a four-part dotted version number.
    QVERIFY(QRegularExpression(QStringLiteral("^短信群发系统 \\d+\\.\\d+\\.\\d+\\.\\d+$"))
                .match(w.windowTitle())
                .hasMatch());
    QVERIFY(w.PnlParams->isHidden());
    // The window starts shorter by exactly the hidden parameters panel's height.
    QCOMPARE(w.height(), ZOdodIVIZova::kClientHeight - ZOdodIVIZova::kParamsHeight);
    QVERIFY(w.rbPhone->isChecked());
    QVERIFY(w.pnlPhone->isVisible());
    QVERIFY(w.pnlWebInquiry->isHidden());
    QVERIFY(w.chkOneSend->isHidden());
    QVERIFY(w.pnlAwoke->isHidden());
    QVERIFY(w.edtTest->isHidden());
    QCOMPARE(w.edtTest->text(), QStringLiteral("AT"));
    QCOMPARE(w.lblInfo->text(), QStringLiteral("0/0"));
    QCOMPARE(w.bbtnSend->text(), QStringLiteral("发送(&S)"));
    QCOMPARE(w.bbtnStop->text(), QStringLiteral("暂停(&P)"));
    QCOMPARE(w.cbBaudRate->currentText(), QStringLiteral("19200"));
    QCOMPARE(w.cbParity->currentText(), QStringLiteral("无"));
    QCOMPARE(w.edtPassword->echoMode(), QLineEdit::Password);
    QCOMPARE(w.mmPhone->toolTip(), QStringLiteral("请输入手机号码,一行一个号码!"));
    QCOMPARE(w.edtAutoUpgrade->text(), m_options->value(Option::UpdateUrl));
    // Every hidden-settings control starts hidden; the object name in the failure message
    // identifies the one that is not.
    for (QWidget *c : w.hiddenSettingsControls())
        QVERIFY2(c->isHidden(), qPrintable(c->objectName()));

    QCOMPARE(w.edtWeb1Http->text(), WindowSettings::defaultWeb2Address());
    w.edtWeb1Http->setText("x");
    // After an edit, btnChannal2Addr puts the default address back into edtWeb1Http.
    w.btnChannal2Addr->click();
    QCOMPARE(w.edtWeb1Http->text(), WindowSettings::defaultWeb2Address());
    w.edtAutoUpgrade->setText("x");
    w.bbtnDefaultUrl->click();
    QVERIFY(w.edtAutoUpgrade->text().endsWith(QStringLiteral("/down/sms.inf")));
}

void TestMainWindow::hiddenSettingsKey()
{
    ZOdodIVIZova &w = *m_window;
    const QList<QWidget *> controls = w.hiddenSettingsControls();
    // The count pins the exact set that the key combination toggles.
    QCOMPARE(controls.size(), 13);
    // Showing one control first proves that the key flips each control's own state rather than
    // setting all of them to one value.
    w.cbParity->setVisible(true); // each control flips on its own
    // A bare F12 release does nothing.
    QTest::keyRelease(w.mmMessage, Qt::Key_F12);
    QVERIFY(w.rbWeb->isHidden());
    // Ctrl+Shift+F12 flips all thirteen, so cbParity becomes hidden and the other twelve are
    // shown.
    QTest::keyRelease(w.mmMessage, Qt::Key_F12, Qt::ControlModifier | Qt::ShiftModifier);
    for (QWidget *c : controls)
        QCOMPARE(c->isHidden(), c == w.cbParity);
    // edtTest is not in the list and stays hidden.
    QVERIFY(w.edtTest->isHidden());
    // Ctrl+F12 released on a different box also toggles, which puts every control back the other
    // way.
    QTest::keyRelease(w.mmPhone, Qt::Key_F12, Qt::ControlModifier);
    for (QWidget *c : controls)
        QCOMPARE(c->isHidden(), c != w.cbParity);
}

void TestMainWindow::advancedPanel_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("opens");
    // Only the exact text opens the panel. A different case, an empty entry and a cancel are all
    // refused in the same way.
    QTest::newRow("right") << "tarquil" << true;
    QTest::newRow("wrong case") << "TARQUIL" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("cancelled") << QString() << false;
}

void TestMainWindow::advancedPanel()
{
    QFETCH(QString, typed);
    QFETCH(bool, opens);
    ZOdodIVIZova &w = *m_window;
    // The height is recorded first so that growth can be measured against it.
    const int height = w.height();
    answerPrompts({typed});
    w.bbtnSet->click();
    QCOMPARE(w.PnlParams->isVisible(), opens);
    if (!opens) {
        // A refusal, including a cancel, raises exactly one box with the wrong-password text and
        // leaves the height unchanged.
        QCOMPARE(m_boxes->texts(), QStringList{QStringLiteral("密码错误!")});
        QCOMPARE(w.height(), height);
        return;
    }
    QVERIFY(m_boxes->texts().isEmpty());
    // Opening the panel grows the window by kParamsHeight.
    QCOMPARE(w.height(), height + ZOdodIVIZova::kParamsHeight);
    w.bbtnSet->click(); // hides without a password
    QVERIFY(w.PnlParams->isHidden());
    QCOMPARE(w.height(), height);
}

void TestMainWindow::changeAdvancedPassword()
{
    ZOdodIVIZova &w = *m_window;
    // The password can only be changed from the open panel, so the panel is opened first.
    answerPrompts({"tarquil"});
    w.bbtnSet->click();
    QVERIFY(w.PnlParams->isVisible());
    // Two prompts ask for the new password and its repeat. These two differ, so nothing is stored.
    answerPrompts({QStringLiteral("另一个"), QStringLiteral("另两个")});
    w.btnChangePassword->click();
    QCOMPARE(m_boxes->texts().value(0), QStringLiteral("两次输入的密码不一致,密码未修改!"));
    // The old password still checks against the options.
    QVERIFY(CheckAdvancedPassword(*m_options, "tarquil"));
    m_boxes->clear();
    // A matching pair is stored in m_options, and after that the old password fails.
    answerPrompts({QStringLiteral("另一个"), QStringLiteral("另一个")});
    w.btnChangePassword->click();
    QCOMPARE(m_boxes->texts().value(0), QStringLiteral("密码已修改!"));
    QVERIFY(CheckAdvancedPassword(*m_options, QStringLiteral("另一个")));
    QVERIFY(!CheckAdvancedPassword(*m_options, "tarquil"));
}

void TestMainWindow::channelSwitch()
{
    ZOdodIVIZova &w = *m_window;
    // Values entered before the switch must show up in the other channel's labels.
    w.edtUser->setText("user7");
    w.cbCom->setCurrentText("3");
    w.cbBaudRate->setCurrentText("9600");
    // The web channel swaps the two panels, shows chkOneSend, and copies edtUser into lblUser.
    w.rbWeb1->click();
    QVERIFY(w.pnlPhone->isHidden());
    QVERIFY(w.pnlWebInquiry->isVisible());
    QVERIFY(w.chkOneSend->isVisible());
    QCOMPARE(w.lblUser->text(), QStringLiteral("user7"));

    w.rbPhone->click();
    QVERIFY(w.pnlPhone->isVisible());
    QVERIFY(w.pnlWebInquiry->isHidden());
    QVERIFY(w.chkOneSend->isVisible()); // nothing hides it again
    // Returning to the phone channel shows the port and baud rate chosen earlier.
    QCOMPARE(w.lblCom->text(), QStringLiteral("3"));
    QCOMPARE(w.lblBaudRate->text(), QStringLiteral("9600"));
}

void TestMainWindow::countLabels()
{
    ZOdodIVIZova &w = *m_window;
    // A trailing break does not add a number, so "139\n138\n" and "139\n138" both count 2.
    w.mmPhone->setPlainText("139\n138\n");
    QCOMPARE(w.lblPhoneAmount->text(), QStringLiteral("2"));
    w.mmPhone->setPlainText("139\n138");
    QCOMPARE(w.lblPhoneAmount->text(), QStringLiteral("2"));
    w.mmPhone->moveCursorToEnd();
    QTest::keyClick(w.mmPhone, Qt::Key_Return); // typed
    QTest::keyClick(w.mmPhone, Qt::Key_Return);
    // After two typed Enters the text holds 139, 138, an empty line and a final break. It counts
    // 3, so only the last break goes uncounted.
    QCOMPARE(w.lblPhoneAmount->text(), QStringLiteral("3"));
    w.mmPhone->clear();
    QCOMPARE(w.lblPhoneAmount->text(), QStringLiteral("0"));

    // Beside the units, what one number costs through the modem.
    w.mmMessage->setPlainText("ab\nc");
    // The break counts as two characters: a, b, the break and c give 2+2+1=5.
    QCOMPARE(w.lblMessageLength->text(), QStringLiteral("5 (1条)"));
    w.mmMessage->insertPlainText(QStringLiteral("好"));
    // A Chinese character counts as one, giving 6, still in one unit.
    QCOMPARE(w.lblMessageLength->text(), QStringLiteral("6 (1条)"));
    w.mmMessage->setPlainText(QString(150, QChar(u'短')));
    // 150 such characters take three units.
    QCOMPARE(w.lblMessageLength->text(), QStringLiteral("150 (3条)"));
    w.rbWeb1->setChecked(true); // the web services count by their own rules
    QCOMPARE(w.lblMessageLength->text(), QStringLiteral("150"));
    w.rbPhone->setChecked(true);
    w.mmMessage->clear();
    // An empty message still shows the unit part, as 0.
    QCOMPARE(w.lblMessageLength->text(), QStringLiteral("0 (0条)"));
}

void TestMainWindow::logViewKeepsRecentLines_data()
{
    QTest::addColumn<QByteArray>("option"); // the LogViewLines line of "SMS.ini", if any
    QTest::addColumn<int>("said");          // lines the sender says, one after the other
    QTest::addColumn<int>("kept");
    QTest::newRow("default") << QByteArray() << 12 << 12;
    QTest::newRow("five") << QByteArray("LogViewLines=5") << 12 << 5;
    // Zero and a non-numeric value both fall back to the default limit.
    QTest::newRow("zero gives the default") << QByteArray("LogViewLines=0") << 12 << 12;
    QTest::newRow("not a number") << QByteArray("LogViewLines=many") << 12 << 12;
    // With 3000 lines, a per-line update would far exceed the limit on document changes checked
    // below.
    QTest::newRow("a batch's stream") << QByteArray("LogViewLines=100") << 3000 << 100;
}

// The on-screen log keeps the most recent lines only, and says where the
// older ones are. A running batch's lines reach it gathered, not one change
// of the box per line; whatever the sender says next finds them all in the box.
void TestMainWindow::logViewKeepsRecentLines()
{
    QFETCH(QByteArray, option);
    QFETCH(int, said);
    QFETCH(int, kept);
    // The old window goes first so that the new one reads the freshly written SMS.ini when it is
    // constructed.
    m_window.reset();
    // When option is empty the section holds only an empty line, so the default applies.
    m_dir->write("SMS.ini", "[Options]\r\n" + option + "\r\n");
    m_window = std::make_unique<ZOdodIVIZova>(*m_options, *m_sender, nullptr, QStringList{});
    // The spy counts edits of the log document, which is how the test checks that lines are
    // gathered.
    QSignalSpy changes(m_window->mmLog->document(), &QTextDocument::contentsChange);
    Q_EMIT m_sender->stateChanged(BatchState::Running);
    QStringList lines;
    for (int i = 1; i <= said; ++i) {
        lines << QStringLiteral("line %1").arg(i);
        Q_EMIT m_sender->logLine(lines.last());
    }
    Q_EMIT m_sender->stateChanged(BatchState::Idle);
    QStringList shown = lines.mid(said - kept);
    if (kept < said)
        shown.prepend(LogAppender::kOlderLinesNotice);
    QCOMPARE(m_window->mmLog->toPlainText(), shown.join(u'\n'));
    // Every row, including the 3000-line stream, must reach the box in six document changes or
    // fewer.
    QVERIFY2(changes.size() <= 6, qPrintable(QString::number(changes.size())));
}

void TestMainWindow::messageLengthIsWhatIsSent_data()
{
    QTest::addColumn<QString>("typed"); // "\n" is Enter, "\u2028" Shift+Enter
    QTest::addColumn<int>("length");
    QTest::newRow("Enter") << "ab\nc" << 5;
    QTest::newRow("Shift+Enter") << QStringLiteral("ab\u2028c") << 5;
    // Three breaks at two characters each plus one character gives 7.
    QTest::newRow("both, twice") << QStringLiteral("\u2028\n\u2028好") << 7;
}

// Every line break goes out as CR LF: the label counts them so, whichever
// key made them.
void TestMainWindow::messageLengthIsWhatIsSent()
{
    QFETCH(QString, typed);
    ZOdodIVIZova &w = *m_window;
    w.mmMessage->setFocus();
    // Breaks are typed as real key presses so each key's own break character reaches the box;
    // other characters are inserted directly.
    for (const QChar c : typed) {
        if (c == u'\n')
            QTest::keyClick(w.mmMessage, Qt::Key_Return);
        else if (c == QChar(0x2028))
            QTest::keyClick(w.mmMessage, Qt::Key_Return, Qt::ShiftModifier);
        else
            w.mmMessage->insertPlainText(c);
    }
    // Only the number before the space is compared, so the unit part in parentheses is ignored.
    QTEST(w.lblMessageLength->text().section(u' ', 0, 0).toInt(), "length");
}

void TestMainWindow::sendRefusesEmptyTextAndSplits()
{
    ZOdodIVIZova &w = *m_window;
    // The middle line holds two numbers joined by a semicolon.
    w.mmPhone->setPlainText("1\nx;y\n3");
    w.mmPhone->setFocus();
    w.bbtnSendClick();
    QCOMPARE(m_boxes->texts(), QStringList{QStringLiteral("不能发送空内容,请输入内容后再发送!")});
    QCOMPARE(m_boxes->boxes().first().caption, QStringLiteral("温馨提示"));
    QCOMPARE(m_boxes->boxes().first().flags, 64);
    QCOMPARE(w.mmPhone->toPlainText(), QStringLiteral("1\nx;y\n3")); // no split without a text
    // QTRY waits because focus may move to the message box only after the event loop runs.
    QTRY_VERIFY(w.mmMessage->hasFocus());
    // Blanks and line breaks are no text either.
    w.mmMessage->setPlainText(QStringLiteral("   \n\t\u3000"));
    w.bbtnSendClick();
    QCOMPARE(m_boxes->texts().size(), 2);
    QCOMPARE(m_boxes->texts().last(), QStringLiteral("不能发送空内容,请输入内容后再发送!"));
    QCOMPARE(w.mmPhone->toPlainText(), QStringLiteral("1\nx;y\n3"));

    w.mmMessage->setPlainText("hello");
    w.bbtnSendClick();
    // The split keeps y in the second line's place and appends x at the end: "1\nx;y\n3" becomes
    // "1\ny\n3\nx", which makes 4 numbers.
    QCOMPARE(w.mmPhone->toPlainText(), QStringLiteral("1\ny\n3\nx"));
    QCOMPARE(w.lblPhoneAmount->text(), QStringLiteral("4"));
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
