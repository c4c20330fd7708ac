// The database channel in the window: the IPv4 address edit, the dialog
// "数据库通道设置", connecting on the sender thread against a real MariaDB
// server (QMYSQL), when the dialog opens, and a whole batch from Send to the
// numbers leaving the number box.

#include "mariadbpeer.h"
#include "messageboxrecorder.h"
#include "tempfolder.h"

#include "batch/senderthread.h"
#include "gateway/gatewayinstall.h"
#include "gateway/mobileinfo.h"
#include "logappender.h"
#include "mainwindow.h"
#include "mobilechannel.h"
#include "mobilesetform.h"
#include "platform/options.h"
#include "platform/pumpwait.h"
#include "qelipedit.h"

#include "batch/autoexitcode.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// Builds a throwaway program folder and, on open(), the objects a window needs; each test that
// takes one gets a fresh folder, settings and sender thread.
struct Fixture
{
    explicit Fixture(const MariaDbPeer &peer, const QByteArray &windowSettings = {})
    {
        // Written in the constructor so that the Options created later in open() read a zero tick
        // and the QMYSQL driver from this folder.
        dir.write("SMS.ini", "[Options]\r\nTickMs=0\r\nGatewayDriver=QMYSQL\r\n");
        // With no window settings given, no ZAZARAD1.Ini is written into the folder at all.
        if (!windowSettings.isEmpty())
            dir.write("ZAZARAD1.Ini", windowSettings);
        (void)peer;
    }
    // The window is reset first, and then any database dialog still alive is deleted, all before
    // the sender thread, options and folder are destroyed in reverse declaration order.
    ~Fixture()
    {
        window.reset();
        if (MobileSetForm)
            delete MobileSetForm.data();
    }

    // The order matters: options read the folder, the sender thread must exist before the gateway
    // channel is installed on it, and the window takes all of them plus the returned batch
    // pointer.
    void open(const QStringList &args = {})
    {
        options = std::make_unique<Options>();
        sender = std::make_unique<SenderThread>();
        // The fixture keeps only a raw pointer here and does not own or delete the batch.
        database = InstallGatewayChannel(*sender, GatewayConfig::fromOptions(*options));
        window = std::make_unique<ZOdodIVIZova>(*options, *sender, nullptr, args, database);
    }

    TempProgramFolder dir;
    MessageBoxRecorder boxes;
    std::unique_ptr<Options> options;
    std::unique_ptr<SenderThread> sender;
    DatabaseBatch *database = nullptr;
    std::unique_ptr<ZOdodIVIZova> window;
};

// Stores a login for the running peer under the key "mirtz"; tests pass "wrong" as the password to
// make the connect fail, while user, host, port, database "gw", number "10086" and sender name
// stay right.
void saveGateway(const MariaDbPeer &peer, const QString &password)
{
    const MobileInfo info{QStringLiteral("gw_send"),
                          password,
                          peer.host(),
                          QString::number(peer.port()),
                          QStringLiteral("gw"),
                          QStringLiteral("10086"),
                          QStringLiteral("营业厅")};
    // Inside this void helper a failing QVERIFY records the failure and returns from the helper
    // only, so the calling test goes on.
    QVERIFY(SaveMobileInfo(info, QStringLiteral("mirtz")));
}

void pressEnter(QWidget *w)
{
    // Sent to whichever widget is passed, which is the focused one in every call here.
    QTest::keyClick(w, Qt::Key_Return);
}

} // namespace

// One MariaDB peer serves every test function; it is started once in initTestCase and stopped in
// cleanupTestCase.
class TestGatewayWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase() { m_peer.stop(); }

    void ipEdit_data();
    void ipEdit();
    void dialogLayoutAndEnter();
    void connectFromDialog();
    void connectFailureInWords_data();
    void connectFailureInWords();
    void whenTheDialogOpens();
    void batchFromTheWindow();
    void autoModeWaitsForTheGateway();
    void logAppenderKeepsOrder();

private:
    MariaDbPeer m_peer;
};

// Zero tick for the whole run; if the server cannot start or the gateway cannot be created, the
// error text becomes the failure message and no test function runs.
void TestGatewayWindow::initTestCase()
{
    SetTickMs(0);
    QString error;
    QVERIFY2(m_peer.start(&error), qPrintable(error));
    QVERIFY2(m_peer.createGateway(&error), qPrintable(error));
}

void TestGatewayWindow::ipEdit_data()
{
    // Every other character is typed as one key click into whatever field has focus at that
    // moment.
    QTest::addColumn<QString>("typed"); // "|" pastes the clipboard, "<" is Backspace
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("focusedField");
    QTest::newRow("dots move on") << "10.0.12.7"
                                  << ""
                                  << "10.0.12.7" << 3;
    // Three digits fill a field and move focus on, and leading zeros drop: "001" and "002" become
    // 1 and 2.
    QTest::newRow("full fields move on") << "192168001002"
                                         << ""
                                         << "192.168.1.2" << 3;
    QTest::newRow("two digits stay") << "26"
                                     << ""
                                     << "26.0.0.0" << 0;
    // A third digit that would make 300 is held at 255, and the field still counts as full, so
    // focus moves to field 1.
    QTest::newRow("above 255") << "300"
                               << ""
                               << "255.0.0.0" << 1;
    // A dot typed into an empty field is ignored, so the 1 still lands in field 0; empty fields
    // read as 0 once any field holds a digit.
    QTest::newRow("dot in an empty field stays") << ".1"
                                                 << ""
                                                 << "1.0.0.0" << 0;
    QTest::newRow("letters refused") << "1a2"
                                     << ""
                                     << "12.0.0.0" << 0;
    // The first Backspace in the empty field 1 only moves back to field 0; the second deletes the
    // 1, and an address with no digits reads as the empty string.
    QTest::newRow("backspace moves back") << "1.<<"
                                          << ""
                                          << "" << 0;
    // Backspace moves back without deleting, so 7 joins 10 to make 107, a full field, and focus
    // goes on to field 1.
    QTest::newRow("backspace then type") << "10.<7"
                                         << ""
                                         << "107.0.0.0" << 1;
    QTest::newRow("paste a whole address") << "|"
                                           << "127.0.0.1"
                                           << "127.0.0.1" << 3;
    // Text that is not an address pastes nothing and leaves focus in field 0.
    QTest::newRow("paste no address") << "|"
                                      << "abc"
                                      << "" << 0;
    QTest::newRow("nothing") << ""
                             << ""
                             << "" << 0;
}

void TestGatewayWindow::ipEdit()
{
    QFETCH(QString, typed);
    QFETCH(QString, clipboard);
    QFETCH(QString, text);
    QFETCH(int, focusedField);
    // A plain parent window is shown and exposed so that setFocus and the key events reach the
    // fields.
    QWidget top;
    auto *ip = new TQelIPEdit(&top);
    top.show();
    QVERIFY(QTest::qWaitForWindowExposed(&top));
    ip->setFocus();
    QGuiApplication::clipboard()->setText(clipboard);
    // The focus widget is looked up again for each character because the edit moves focus between
    // its four fields while typing.
    for (QChar c : typed) {
        QWidget *focus = QApplication::focusWidget();
        if (c == u'|')
            QTest::keySequence(focus, QKeySequence::Paste);
        else if (c == u'<')
            QTest::keyClick(focus, Qt::Key_Backspace);
        else
            QTest::keyClicks(focus, QString(c));
    }
    QCOMPARE(ip->text(), text);
    QCOMPARE(QApplication::focusWidget(), ip->field(focusedField));

    // setText must round-trip a full address, and an empty string must clear every field.
    ip->setText(QStringLiteral("8.8.4.4"));
    QCOMPARE(ip->text(), QStringLiteral("8.8.4.4"));
    ip->setText(QString());
    QCOMPARE(ip->text(), QString());
}

void TestGatewayWindow::dialogLayoutAndEnter()
{
    // The seven values passed here are user, password, address, port, database name, number and
    // sender name, in the order the later assertions read them.
    TMobileSetForm form;
    form.LoadMobileInfo("gw_send", "pw", "10.1.2.3", "1521", "ORCL", "10086", "营业厅");
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.windowTitle(), QStringLiteral("数据库通道设置"));
    QVERIFY(!(form.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    // The address edit's exact geometry is part of the expected layout.
    QCOMPARE(form.edtServerIp->geometry(), QRect(100, 14, 150, 21));
    QCOMPARE(form.edtServerIp->text(), QStringLiteral("10.1.2.3"));
    QCOMPARE(form.edtPassword->echoMode(), QLineEdit::Password);

    // One column, top to bottom in the tab order, each field with its label.
    const QList<QWidget *> order = form.tabOrder();
    const QStringList labels{"服务器地址", "服务器端口", "数据库名称", "用  户  名",
                             "密      码", "发  信  人", "发短信号码"};
    // For each label, the widget at that place in the tab order must sit lower than the one before
    // it and be the buddy of a label with exactly that text; the inner loop ORs across every label
    // in the dialog.
    for (qsizetype i = 0; i < labels.size(); ++i) {
        if (i > 0)
            QVERIFY(order.at(i)->y() > order.at(i - 1)->y());
        bool labelled = false;
        for (const QLabel *l : form.findChildren<QLabel *>())
            labelled = labelled || (l->text() == labels.at(i) && l->buddy() == order.at(i));
        QVERIFY2(labelled, qPrintable(labels.at(i)));
    }
    // The cancel button closes the tab order.
    QCOMPARE(order.last(), form.bbtnCannel);

    // Enter walks the tab order and wraps; it never presses a button.
    QTRY_COMPARE(QApplication::focusWidget(), form.edtServerIp->field(0));
    // i runs one past the last index so that the final press wraps: with nine widgets, press nine
    // expects order[0] again.
    for (qsizetype i = 1; i <= order.size(); ++i) {
        pressEnter(QApplication::focusWidget());
        QWidget *expected = order.at(i % order.size());
        // The tab order lists the address edit itself, but focus lands on its first inner field.
        if (expected == form.edtServerIp)
            expected = form.edtServerIp->field(0);
        QCOMPARE(QApplication::focusWidget(), expected);
    }
    // After a full round of Enter the dialog is still open, so no press acted as a button.
    QVERIFY(form.isVisible());
    // From inside the address (its third field) Enter goes to the port.
    form.edtServerIp->field(2)->setFocus();
    pressEnter(form.edtServerIp->field(2));
    QCOMPARE(QApplication::focusWidget(), form.edtServerPort);
}

void TestGatewayWindow::connectFromDialog()
{
    // The peer is passed only to the fixture; the stored login comes from saveGateway with a wrong
    // password.
    Fixture f(m_peer);
    saveGateway(m_peer, QStringLiteral("wrong"));
    f.open();
    ZOdodIVIZova &w = *f.window;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.mobileChannel()->ShowMobileSetForm();
    QVERIFY(MobileSetForm);
    TMobileSetForm *form = MobileSetForm;
    QCOMPARE(form->edtUserName->text(), QStringLiteral("gw_send"));
    QCOMPARE(form->edtPhone->text(), QStringLiteral("10086"));

    // Wrong password: the box with the dialog's caption, the dialog stays, and
    // the values typed are already saved.
    form->edtSendUserName->setText(QStringLiteral("总部"));
    form->bbtnConnect->click();
    // Checked straight after the click, before the event loop runs, so the button must be disabled
    // at once while the connect is still pending on the sender thread.
    QVERIFY(!form->bbtnConnect->isEnabled()); // while the sender thread connects
    QTRY_COMPARE(f.boxes.boxes().size(), 1);
    // The box text is the fixed failure text, a newline, and the words chosen for the server's
    // answer.
    QCOMPARE(f.boxes.boxes().first().text, kMobileConnectFailed + QStringLiteral("\n用户名或密码错误"));
    QCOMPARE(f.boxes.boxes().first().caption, kMobileSetCaption);
    QVERIFY(MobileSetForm && form->isVisible() && form->bbtnConnect->isEnabled());
    // The sender name typed before the failed connect is already saved and already in the
    // channel's info.
    QCOMPARE(ReadMobileInfo(QStringLiteral("mirtz")).SendUserName, QStringLiteral("总部"));
    QCOMPARE(w.mobileChannel()->info().SendUserName, QStringLiteral("总部"));
    // The window's log keeps the server's own denial text, while the box uses the translated
    // words.
    QVERIFY(w.mmLog->toPlainText().contains(QStringLiteral("Access denied")));

    // The right one: the dialog closes and is freed.
    form->edtPassword->setText(QString::fromLatin1(MariaDbPeer::kGatewayPassword));
    form->bbtnConnect->click();
    // MobileSetForm reads as null once the dialog is freed, which only happens after the connect
    // succeeds on the sender thread.
    QTRY_VERIFY(!MobileSetForm);
    // A successful connect adds no further box.
    QCOMPARE(f.boxes.boxes().size(), 1);
    QTRY_VERIFY(w.mmLog->toPlainText().endsWith(QStringLiteral("数据库通道: 连接成功")));
    QCOMPARE(ReadMobileInfo(QStringLiteral("mirtz")).MobilePassword,
             QString::fromLatin1(MariaDbPeer::kGatewayPassword));
    QCOMPARE(w.mobileChannel()->MobileTableName(), QStringLiteral("gw"));
}

// The dialog's box keeps its text and says in words what the database said.
void TestGatewayWindow::connectFailureInWords_data()
{
    // The value is an objectName of a QLineEdit in the dialog; every other field keeps the right
    // login from saveGateway.
    QTest::addColumn<QString>("field"); // the dialog field given a wrong value
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("words");
    QTest::newRow("wrong password") << "edtPassword"
                                    << "wrong"
                                    << "用户名或密码错误";
    QTest::newRow("wrong user") << "edtUserName"
                                << "nobody"
                                << "用户名或密码错误";
    QTest::newRow("no such database") << "edtServerName"
                                      << "gw_missing"
                                      << "没有这个数据库,或用户无权使用它(请检查数据库名)";
    // Port 1 is used as a port with nothing listening on it.
    QTest::newRow("nothing at the port") << "edtServerPort"
                                         << "1"
                                         << "连接不到数据库服务器(请检查地址、端口和网络,以及服务器是否在运行)";
}

void TestGatewayWindow::connectFailureInWords()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QString, words);
    Fixture f(m_peer);
    saveGateway(m_peer, QString::fromLatin1(MariaDbPeer::kGatewayPassword));
    f.open();
    f.window->show();
    f.window->mobileChannel()->ShowMobileSetForm();
    QVERIFY(MobileSetForm);
    MobileSetForm->findChild<QLineEdit *>(field)->setText(value);
    MobileSetForm->bbtnConnect->click();
    QTRY_COMPARE(f.boxes.boxes().size(), 1);
    QCOMPARE(f.boxes.boxes().first().text, kMobileConnectFailed + u'\n' + words);
    // A failed connect writes no success line to the window's log.
    QVERIFY(!f.window->mmLog->toPlainText().contains(QStringLiteral("连接成功")));
}

void TestGatewayWindow::whenTheDialogOpens()
{
    // This saved window state restores the database channel as the checked radio button at start.
    const QByteArray mobileChecked = "[ZOdodIVIZova]\r\nrbMobile.Checked=True\r\nrbPhone.Checked=False\r\n";
    // Restored at start with a gateway that refuses: no message, the dialog
    // opens once the connection has failed.
    {
        // Each block has its own fixture, so the first window and its dialog are freed before the
        // second starts.
        Fixture f(m_peer, mobileChecked);
        saveGateway(m_peer, QStringLiteral("wrong"));
        f.open();
        QVERIFY(f.window->rbMobile->isChecked());
        // Waited for, because the dialog appears only after the start-up connect has failed on the
        // sender thread.
        QTRY_VERIFY(MobileSetForm);
        QVERIFY(f.boxes.boxes().isEmpty());
    }
    // Restored with a gateway that answers: connected, no dialog.
    {
        Fixture f(m_peer, mobileChecked);
        saveGateway(m_peer, QString::fromLatin1(MariaDbPeer::kGatewayPassword));
        f.open();
        // The spy is attached after open() and still sees the single connected signal, because the
        // start-up connect finishes later in the event loop.
        QSignalSpy connected(f.window->mobileChannel(), &MobileChannel::connected);
        QTRY_COMPARE(connected.size(), 1);
        QCOMPARE(connected.first().first().toBool(), true);
        QVERIFY(!MobileSetForm);

        // On screen: choosing another channel and then the database channel
        // opens the dialog without connecting; a click on the checked button
        // changes nothing; "设置" opens it again.
        ZOdodIVIZova &w = *f.window;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Leaving the database channel opens no dialog.
        w.rbWeb1->click();
        QVERIFY(!MobileSetForm);
        w.rbMobile->click();
        QVERIFY(MobileSetForm);
        // Coming back to the database channel opens the dialog without starting a connect.
        QVERIFY(!f.window->mobileChannel()->isConnecting());
        MobileSetForm->bbtnCannel->click();
        QTRY_VERIFY(!MobileSetForm);
        w.rbMobile->click();
        QVERIFY(!MobileSetForm);
        w.bbtnSetParameter->click();
        QVERIFY(MobileSetForm);
        // Still one signal, so none of these clicks reconnected.
        QCOMPARE(connected.size(), 1);
    }
}

void TestGatewayWindow::batchFromTheWindow()
{
    // The sm table is emptied first so that the row counts below cover this batch alone.
    QVERIFY(m_peer.clearGateway());
    Fixture f(m_peer, "[ZOdodIVIZova]\r\nrbMobile.Checked=True\r\nrbPhone.Checked=False\r\n");
    saveGateway(m_peer, QString::fromLatin1(MariaDbPeer::kGatewayPassword));
    f.open();
    ZOdodIVIZova &w = *f.window;
    QSignalSpy connected(w.mobileChannel(), &MobileChannel::connected);
    QTRY_COMPARE(connected.size(), 1);
    w.show();
    QStringList summaries;
    connect(f.sender.get(), &SenderThread::summaryShown, this, [&](const QString &t) { summaries << t; });

    // 2500 numbers (three flushes), two blank lines, one number twice.
    QString numbers;
    // Numbers are 139 plus eight zero-padded digits, so i = 7 gives 13900000007, which the extra
    // line below repeats.
    for (int i = 0; i < 2500; ++i)
        numbers += QStringLiteral("139%1\n").arg(i, 8, 10, QLatin1Char('0'));
    numbers += QStringLiteral("\n13900000007\n\n");
    w.mmPhone->setPlainText(numbers);
    w.mmMessage->setPlainText(QStringLiteral("周五开会\n地点: 三楼"));
    w.bbtnSend->click();
    // The long timeout covers 2501 inserts into a real server.
    QTRY_COMPARE_WITH_TIMEOUT(summaries.size(), 1, 30000);
    QTRY_VERIFY(w.bbtnSend->isEnabled());

    // The two blank lines count as the two failed numbers.
    QCOMPARE(summaries.first(), QStringLiteral("2个号码发送失败, 请重新发送"));
    QString out;
    // One query reads row count, distinct numbers, sender name, source number and the hex of the
    // message from gw.sm.
    QVERIFY(m_peer.sql(QStringLiteral("select count(*), count(distinct DEST_TELE_NUM), min(user_name), "
                                      "min(SRC_TELE_NUM), hex(min(MSG)) from gw.sm"),
                       &out));
    // Each row stores the sender name and number from saveGateway, and the message with its line
    // break turned into CR LF, compared as uppercase hex of its UTF-8.
    QCOMPARE(out.trimmed(),
             QStringLiteral("2501\t2500\t营业厅\t10086\t%1")
                 .arg(QString::fromLatin1(QStringLiteral("周五开会\r\n地点: 三楼").toUtf8().toHex().toUpper())));
    // Every number sent left the box; the blank lines stay.
    QTRY_COMPARE(w.mmPhone->toPlainText(), QStringLiteral("\n\n"));
    // A line per number sent, and the pass's summary as every channel writes it.
    QTRY_VERIFY(w.mmLog->toPlainText().count(QStringLiteral("发送成功")) == 2501 + 1);
    // The duplicate is sent again, so 2501 succeed: 2500 distinct numbers plus the repeat.
    QVERIFY(w.mmLog->toPlainText().contains(QStringLiteral("数据库通道: 2501个号码发送成功,2个号码发送失败")));
    // Both blank lines count as lines: 2500 + 2 + 1 = 2503.
    QCOMPARE(w.lblInfo->text(), QStringLiteral("2503/2503"));
}

// Automatic mode with a gateway that refuses: no Send while the start-up
// connect and its dialog are open; when the dialog closes without a
// connection the batch never starts and the program ends with status 3.
void TestGatewayWindow::autoModeWaitsForTheGateway()
{
    QVERIFY(m_peer.clearGateway());
    Fixture f(m_peer, "[ZOdodIVIZova]\r\nrbMobile.Checked=True\r\nrbPhone.Checked=False\r\n");
    saveGateway(m_peer, QStringLiteral("wrong"));
    // A number file is placed in the program folder for the automatic run.
    f.dir.write("sms.txt", QByteArray("13900000001\r\n"));
    f.open({QStringLiteral("auto")});
    ZOdodIVIZova &w = *f.window;
    int quits = 0;
    QList<int> exits;
    // Both functions are replaced by recorders, so the test sees a quit or an exit code without
    // the process ending.
    w.setQuitFunction([&] { ++quits; });
    w.setAutoExitFunction([&](int code) { exits << code; });
    w.mmPhone->setPlainText(QStringLiteral("13900000001\n13900000002"));
    w.mmMessage->setPlainText(QStringLiteral("通知"));
    w.show();
    QTRY_VERIFY(MobileSetForm);
    // The wait gives the event loop time to show that nothing exits or quits while the dialog is
    // open.
    QTest::qWait(200);
    QCOMPARE(exits, QList<int>{});
    QCOMPARE(quits, 0);
    MobileSetForm->bbtnCannel->click();
    QTRY_COMPARE(exits, QList<int>{int(AutoExitCode::ChannelUnavailable)});
    // The cancelled dialog leads to an exit code, never to the quit function.
    QCOMPARE(quits, 0);
    QVERIFY(w.mmLog->toPlainText().contains(QStringLiteral("数据库通道: 无法连接, 自动发送没有开始: ")));
    QString out;
    QVERIFY(m_peer.sql(QStringLiteral("select count(*) from gw.sm"), &out));
    // No row was inserted, so the batch never started.
    QCOMPARE(out.trimmed(), QStringLiteral("0"));
}

void TestGatewayWindow::logAppenderKeepsOrder()
{
    QPlainTextEdit box;
    // The appender writes into the plain text box it was given.
    LogAppender log(&box);
    QStringList many;
    for (int i = 0; i < 5000; ++i)
        many << QString::number(i);
    log.append(QStringLiteral("first"));
    log.append(many.join(u'\n'));
    log.append(QStringLiteral("last"));
    // Checked straight after the appends: the 5002 lines are not all in the box yet.
    QVERIFY(log.pendingLines() > 0); // handed over a slice at a time
    // Once everything is handed over, the order first, the whole list, last is kept exactly.
    QTRY_COMPARE(log.pendingLines(), 0);
    QCOMPARE(box.toPlainText(), QStringLiteral("first\n") + many.join(u'\n') + QStringLiteral("\nlast"));

    // A batch's lines are gathered; a line of the window's own comes at once,
    // after them.
    box.clear();
    log.appendSoon(QStringLiteral("sent 1"));
    log.appendSoon(QStringLiteral("sent 2"));
    log.append(QStringLiteral("own"));
    // No wait is needed: append writes the gathered lines first and then its own, all at once.
    QCOMPARE(box.toPlainText(), QStringLiteral("sent 1\nsent 2\nown"));
}

QTEST_MAIN(TestGatewayWindow)
#include "tst_gatewaywindow.moc"
