// The window with both web channels against a real SOAP peer on 127.0.0.1:
// whole batches with a group failing in the middle, the login at show and
// from "设置", the balance query, the logout at close, the automatic mode, and
// the window staying live while the service keeps it waiting.

#include "mainwindow.h"
#include "messageboxrecorder.h"
#include "scriptedhttpserver.h"
#include "soapcall.h"
#include "tempfolder.h"
#include "webpanel.h"

#include "batch/senderthread.h"
#include "cipher/storedvaluekey.h"
#include "platform/options.h"
#include "platform/pumpwait.h"
#include "settings/settingsstore.h"
#include "websvc/webinstall.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTest>

#include <memory>
#include <mutex>

#include "recipientedit.h"

using Reply = ScriptedHttpServer::Reply;

namespace {

// Drives the main window against a scripted HTTP server that plays both SOAP services on
// 127.0.0.1. The helpers build the server's answers in two styles: rpc puts a bare return value
// into a service 1 reply, and out puts an HTML-escaped XML document into a service 2 reply. Each
// test builds a Fixture, which writes SMS.ini before Options is constructed, and whose open()
// records the sender's states and summaries before the window and its web channels exist. Tests
// then act on the window's widgets and wait with QTRY for states, summaries or log text. They
// check the requests the server recorded, which ParseSoapCall turns into operation names and
// parameters.
QByteArray envelope(const QByteArray &inner)
{
    return "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"><SOAP-ENV:Body>" + inner +
           "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

// Service 1 reply: the result text sits raw inside return, so callers pass either a number such as
// 57 or an element such as <state>0</state>.
Reply rpc(const QByteArray &result)
{
    return Reply::ok(envelope("<ns1:R xmlns:ns1=\"urn:SmsServer_wsdl\"><return>" + result + "</return></ns1:R>"));
}

Reply out(const QString &document)
{
    // The document is HTML-escaped so that it travels as text inside out, not as child elements of
    // the reply.
    return Reply::ok(envelope("<ns1:R xmlns:ns1=\"http://sms.example\"><ns1:out>" + document.toHtmlEscaped().toUtf8() +
                              "</ns1:out></ns1:R>"));
}

// Service 1 as a peer: logs in as 57, refuses the groups that hold refused.
ScriptedHttpServer::Responder service1(const QString &refused)
{
    // Answers by operation name, and any operation not listed gets HTTP 500. A send is refused
    // when its Destnumbers text contains the refused number, so the whole group holding that
    // number fails together; the automatic-mode test passes "none", which no number contains.
    return [refused](const ScriptedHttpServer::Request &request) {
        const SoapCall c = ParseSoapCall(request);
        if (c.operation == "busyTest" || c.operation == "UserLoginCheck" || c.operation == "UserLoginOut")
            return rpc("1");
        if (c.operation == "UserLoginIn")
            return rpc("57");
        if (c.operation == "UserSendMessageMul")
            return rpc(c.params.value("Destnumbers").contains(refused) ? "<state>-2</state>" : "<state>0</state>");
        return Reply::withStatus(500);
    };
}

// Gives count consecutive numbers starting at 13900000000 + from, one per line; numbers(0, 700)
// gives 13900000000 to 13900000699.
QString numbers(int from, int count)
{
    QStringList n;
    for (int i = 0; i < count; ++i)
        n << QString::number(13900000000LL + from + i);
    return n.join(u'\n');
}

// Members are built in declaration order and destroyed in reverse. The window therefore goes
// before the sender and options it was given, and the folder and box recorder outlive everything
// that uses them.
struct Fixture
{
    TempProgramFolder dir;
    MessageBoxRecorder boxes;
    ScriptedHttpServer server;
    std::unique_ptr<Options> options;
    std::unique_ptr<SenderThread> sender;
    std::unique_ptr<ZOdodIVIZova> window;
    // Every state the sender reported, in order; settled() reads its last entry.
    QList<BatchState> states;
    QStringList summaries;

    Fixture()
    {
        dir.write("SMS.ini", QStringLiteral("[Options]\nWebService1Host=127.0.0.1:%1\nWebLogoutWaitMs=0\n"
                                            "HttpTimeoutMs=5000\nWebService2Host=127.0.0.2\n"
                                            "WebService2Namespace=http://sms.example\n")
                                 .arg(server.port())
                                 .toUtf8());
        options = std::make_unique<Options>();
        sender = std::make_unique<SenderThread>();
    }
    void open(const QStringList &args = {}, bool show = true)
    {
        // Connected before the window is made, so no state or summary of a batch started while the
        // window opens is missed.
        QObject::connect(sender.get(), &SenderThread::stateChanged, sender.get(),
                         [this](BatchState s) { states << s; });
        QObject::connect(sender.get(), &SenderThread::summaryShown, sender.get(),
                         [this](const QString &t) { summaries << t; });
        window = std::make_unique<ZOdodIVIZova>(*options, *sender, nullptr, args);
        // The same settings go to the channel installer and to the window, so both use the hosts
        // from SMS.ini.
        const WebServiceSettings settings = WebServiceSettings::fromOptions(*options);
        window->setWebChannels(InstallWebChannels(*sender, settings), settings);
        if (show) {
            window->show();
            QCoreApplication::processEvents(); // the show handler
        }
    }
    // Stays false until the sender has reported some state, so a wait started right after Send
    // cannot pass before the batch begins.
    [[nodiscard]] bool settled() const { return !states.isEmpty() && states.last() != BatchState::Running; }
    QStringList operations() const
    {
        QStringList ops;
        for (const auto &r : server.requests())
            ops << ParseSoapCall(r).operation;
        return ops;
    }
};

} // namespace

class TestWebWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { SetTickMs(0); }
    void channel1BatchLoginAndLogout();
    void channel2BatchPausesAtAFaultAndGoesOn();
    void balanceQueries();
    void windowStaysLiveDuringASlowLogin();
    void autoModeSendsAfterTheLogin();
    void unreachableService();
};

void TestWebWindow::channel1BatchLoginAndLogout()
{
    Fixture f;
    // Refuses the group that holds 13900000400, the 401st number.
    f.server.setResponder(service1(QString::number(13900000000LL + 400)));
    f.open();
    ZOdodIVIZova &w = *f.window;
    w.edtUser->setText("op");
    w.edtPassword->setText("pw-secret");
    w.rbWeb->setChecked(true);
    w.bbtnSetParameter->click(); // "设置" logs in on channel 1
    // Waits for the login to finish, both in the log and with the button usable again.
    QTRY_VERIFY(w.mmLog->toPlainText().contains(QStringLiteral("登录成功")));
    QTRY_VERIFY(w.bbtnSetParameter->isEnabled());

    // 700 numbers go out in groups of 300, as the sizes checked below show. Numbers 0-299 and
    // 600-699 are accepted, while 300-599 holds the refused number, giving 400 sent and 300
    // failed.
    w.mmPhone->setPlainText(numbers(0, 700));
    w.mmMessage->setPlainText(QStringLiteral("通知"));
    w.bbtnSend->click();
    QTRY_VERIFY_WITH_TIMEOUT(!f.summaries.isEmpty(), 20000);
    QTRY_VERIFY(f.settled());
    QCOMPARE(f.summaries, QStringList{QStringLiteral("400个号码发送成功,300个号码发送失败")});
    // The refused group raises exactly one box, and the refusal state -2 is expected to read as
    // this reason.
    QCOMPARE(f.boxes.texts(), QStringList{QStringLiteral("发送失败, 原因:剩余条数不够")});

    const auto requests = f.server.requests();
    // One busyTest and one login come before the three groups. Because the login already ran from
    // 设置, Send does not log in again.
    QCOMPARE(f.operations(), (QStringList{"busyTest", "UserLoginIn", "UserSendMessageMul", "UserSendMessageMul",
                                          "UserSendMessageMul"}));
    QStringList sizes;
    // mid(2) skips busyTest and the login. Every send carries the id 57 that UserLoginIn returned,
    // with its numbers joined by semicolons.
    for (const auto &r : requests.mid(2)) {
        const SoapCall c = ParseSoapCall(r);
        QCOMPARE(c.params.value("UserId"), QStringLiteral("57"));
        sizes << QString::number(c.params.value("Destnumbers").split(u';').size());
    }
    QCOMPARE(sizes, (QStringList{"300", "300", "100"}));
    // Only the two accepted groups write a success line.
    QCOMPARE(w.mmLog->toPlainText().count(QStringLiteral("成功发送")), 2);

    // Close: log out on the sender thread, then store the settings.
    f.server.clearRequests();
    w.close();
    // Checked without QTRY: the logout requests are already recorded when close() returns.
    QCOMPARE(f.operations(), (QStringList{"UserLoginCheck", "UserLoginOut"}));
    QVERIFY(w.mmLog->toPlainText().endsWith(QStringLiteral("注销成功！")));
    const QByteArray stored = f.dir.read("ZAZARAD1.Ini");
    QVERIFY(stored.contains("rbWeb.Checked"));
    // The password never reaches the log.
    QVERIFY(!w.mmLog->toPlainText().contains("pw-secret"));
}

void TestWebWindow::channel2BatchPausesAtAFaultAndGoesOn()
{
    Fixture f;
    const QString second = QString::number(13900000000LL + 300);
    std::mutex mutex;
    int sends = 0;
    // Returns a SOAP fault with HTTP 500 only for the group whose in2 starts with 13900000300, the
    // first number of the second group of 300. Every other call gets return 0.
    f.server.setResponder([&](const ScriptedHttpServer::Request &request) {
        const SoapCall c = ParseSoapCall(request);
        std::lock_guard lock(mutex);
        ++sends;
        if (c.params.value("in2").startsWith(second))
            return Reply::withStatus(500, envelope("<SOAP-ENV:Fault><faultcode>Server</faultcode>"
                                                   "<faultstring>通道维护</faultstring></SOAP-ENV:Fault>"));
        return out("<root return=\"0\" info=\"提交成功\"/>");
    });
    f.open();
    ZOdodIVIZova &w = *f.window;
    // Before any edit, the address comes from WebService2Host with a fixed port and path.
    QCOMPARE(w.edtWeb1Http->text(), QStringLiteral("http://127.0.0.2:9801/CASServer/services/SmsAPI"));
    w.rbWeb1->setChecked(true);
    w.edtUser->setText("op");
    w.edtPassword->setText("pw-secret");
    w.edtWeb1Http->setText(f.server.url("/CASServer/services/SmsAPI"));
    w.mmPhone->setPlainText(numbers(0, 700));
    w.mmMessage->setPlainText(QStringLiteral("第一行\n第二行"));
    w.bbtnSend->click();
    // The batch stops after the faulted group: only two requests reached the server, and the last
    // state is Paused, not Idle.
    QTRY_VERIFY_WITH_TIMEOUT(f.settled(), 20000);
    QCOMPARE(f.states.last(), BatchState::Paused);
    QCOMPARE(f.server.requestCount(), 2);
    // One line: which lines, why, that the batch paused and what Continue does.
    const QString pauseLine = w.mmLog->toPlainText().section(u'\n', -1);
    QVERIFY2(pauseLine.startsWith(QStringLiteral("上网通道2: 第301-600行可能已发送(")), qPrintable(pauseLine));
    QVERIFY2(pauseLine.endsWith(QStringLiteral("通道维护),已暂停,按“继续”发送后面的号码")), qPrintable(pauseLine));
    // The fault text appears once, in the pause line only.
    QCOMPARE(w.mmLog->toPlainText().count(QStringLiteral("通道维护")), 1);
    QCOMPARE(w.bbtnStop->text(), QStringLiteral("继续(&P)"));

    // Continue goes on with the third group; the second is never sent again.
    w.bbtnStop->click();
    // Continue sends only the third group, 600-699. The summary counts 300 + 100 as sent, none as
    // failed, and the faulted 300 as possibly sent.
    QTRY_VERIFY_WITH_TIMEOUT(!f.summaries.isEmpty(), 20000);
    QCOMPARE(f.summaries, QStringList{QStringLiteral("400个号码发送成功,0个号码发送失败,300个号码可能已发送")});
    QCOMPARE(f.server.requestCount(), 3);
    const SoapCall third = ParseSoapCall(f.server.requests().last());
    QVERIFY(third.params.value("in2").startsWith(QString::number(13900000000LL + 600)));
    // The message's newline goes out as CRLF, and in1 carries the password as typed.
    QCOMPARE(third.params.value("in3"), QStringLiteral("第一行\r\n第二行"));
    QCOMPARE(third.params.value("in1"), QStringLiteral("pw-secret"));
    // A fault pauses the batch instead of raising a box.
    QVERIFY(f.boxes.texts().isEmpty());
    QVERIFY(!w.mmLog->toPlainText().contains("pw-secret"));

    // "默认接口地址" takes the host of the options.
    w.btnChannal2Addr->click();
    QCOMPARE(w.edtWeb1Http->text(), QStringLiteral("http://127.0.0.2:9801/CASServer/services/SmsAPI"));
    // Channel 1 never logged in: closing calls nothing.
    f.server.clearRequests();
    w.close();
    // Channel 1 never logged in, so closing sends no logout.
    QCOMPARE(f.server.requestCount(), 0);
}

void TestWebWindow::balanceQueries()
{
    Fixture f;
    f.open();
    ZOdodIVIZova &w = *f.window;
    // Channel 2: the element texts as sent.
    f.server.enqueue(out("<root return=\"0\" info=\"\"><TOTALIN>500</TOTALIN><TOTALSEND>7</TOTALSEND>"
                         "<RICHES>493</RICHES></root>"));
    w.rbWeb1->setChecked(true);
    w.edtWeb1Http->setText(f.server.url("/CASServer/services/SmsAPI"));
    w.btnWebSearch->click();
    // The button is disabled as soon as the query starts; the QTRY below waits for the answer to
    // enable it again.
    QVERIFY(!w.btnWebSearch->isEnabled());
    QTRY_VERIFY(w.btnWebSearch->isEnabled());
    // The three element texts are copied into the edits as they came.
    QCOMPARE((QStringList{w.edtTotal->text(), w.edtSend->text(), w.edtRest->text()}), (QStringList{"500", "7", "493"}));

    // Channel 1 before any login: no call, the edits stay.
    w.rbWeb->setChecked(true);
    f.server.clearRequests();
    w.btnWebSearch->click();
    QTRY_VERIFY(w.btnWebSearch->isEnabled());
    // With no login on channel 1, the click makes no request and leaves the edits from the earlier
    // query unchanged.
    QCOMPARE(f.server.requestCount(), 0);
    QCOMPARE(w.edtRest->text(), QStringLiteral("493"));
}

void TestWebWindow::windowStaysLiveDuringASlowLogin()
{
    Fixture f;
    QSemaphore answer;
    // Releases the server thread on every exit, including a failed check, so the responder never
    // stays blocked and the test cannot hang.
    auto release = qScopeGuard([&] { answer.release(10); });
    auto inner = service1({});
    f.server.setResponder([&](const ScriptedHttpServer::Request &request) {
        if (ParseSoapCall(request).operation == "busyTest")
            answer.acquire(); // the service keeps the login waiting
        return inner(request);
    });
    f.open();
    ZOdodIVIZova &w = *f.window;
    w.rbWeb->setChecked(true);
    w.bbtnSetParameter->click();
    // The click returns at once with the button disabled, while the login is still waiting on
    // busyTest.
    QVERIFY(!w.bbtnSetParameter->isEnabled());
    QVERIFY(w.webPanel()->loginRunning());
    // The window handles the operator while the service has not answered.
    QTRY_COMPARE(f.server.requestCount(), 1);
    // Typing still updates the length label while the login is held, so the window keeps handling
    // events.
    QTest::keyClicks(w.mmMessage, "abc");
    QCOMPARE(w.lblMessageLength->text(), QStringLiteral("3"));
    QVERIFY(w.webPanel()->loginRunning());
    // One release lets busyTest answer, and the rest of the login follows.
    answer.release();
    QTRY_VERIFY(!w.webPanel()->loginRunning());
    QVERIFY(w.bbtnSetParameter->isEnabled());
    QVERIFY(w.mmLog->toPlainText().contains(QStringLiteral("登录成功")));
}

void TestWebWindow::autoModeSendsAfterTheLogin()
{
    Fixture f;
    f.server.setResponder(service1(QStringLiteral("none")));
    {
        // Stores window settings that select web channel 1, which the window restores when it is
        // constructed.
        WindowSettings settings = WindowSettings::defaults(*f.options);
        settings.setChecked("rbPhone", false);
        settings.setChecked("rbWeb", true);
        QVERIFY(SettingsStore(StoredValueKey(*f.options)).save(settings).ok);
    }
    f.dir.write("sms.txt", "\xEF\xBB\xBF"
                           "13900000001\r\n13900000002\r\n发送内容\r\nhello\r\n"); // UTF-8, marked
    int quits = 0;
    // Not shown yet: the quit function has to be set before show starts the automatic send.
    f.open({"auto"}, false);
    f.window->setQuitFunction([&] { ++quits; });
    QVERIFY(f.window->rbWeb->isChecked());
    f.window->show();
    QTRY_COMPARE_WITH_TIMEOUT(quits, 1, 10000);
    // A login runs before the send, and the single UserSendMessageMul carries the id the login
    // returned.
    QCOMPARE(f.operations(), (QStringList{"busyTest", "UserLoginIn", "UserSendMessageMul"}));
    QCOMPARE(ParseSoapCall(f.server.requests().last()).params.value("UserId"), QStringLiteral("57"));
}

// A service that cannot be reached: the login at start leads with a sentence
// the operator can act on; a batch pauses with one line that names the lines,
// the reason and what Continue does.
void TestWebWindow::unreachableService()
{
    Fixture f;
    // Nothing listens at the configured port any more, so every call fails to connect.
    f.server.stop();
    // The stored settings select web channel 1, so the window logs in as soon as it is shown.
    f.dir.write("ZAZARAD1.Ini", "[ZOdodIVIZova]\r\nrbWeb.Checked=True\r\nrbPhone.Checked=False\r\n");
    f.open();
    ZOdodIVIZova &w = *f.window;
    // The failed login raises exactly one box.
    QTRY_COMPARE(f.boxes.texts().size(), 1);
    const QString box = f.boxes.texts().first();
    QVERIFY2(box.startsWith(QStringLiteral("无法连接上网通道1服务器,请检查网络和服务地址\n")), qPrintable(box));
    QVERIFY2(box.contains(QStringLiteral(" - URL:")) && box.contains(QStringLiteral(" - SOAPAction:")),
             qPrintable(box));

    w.rbWeb1->setChecked(true);
    // The stopped server's URL, so channel 2 cannot connect either.
    w.edtWeb1Http->setText(f.server.url("/CASServer/services/SmsAPI"));
    w.mmPhone->setPlainText(numbers(0, 3));
    w.mmMessage->setPlainText(QStringLiteral("hi"));
    w.bbtnSend->click();
    QTRY_VERIFY_WITH_TIMEOUT(f.settled(), 20000);
    QCOMPARE(f.states.last(), BatchState::Paused);
    QTRY_VERIFY(w.mmLog->toPlainText().contains(QStringLiteral("已暂停")));
    const QString line = w.mmLog->toPlainText().section(u'\n', -1);
    QVERIFY2(line.startsWith(QStringLiteral("上网通道2: 第1-3行未发送(")), qPrintable(line));
    QVERIFY2(line.endsWith(QStringLiteral("),已暂停,按“继续”重试")), qPrintable(line));
    QCOMPARE(w.mmLog->toPlainText().count(QStringLiteral(" - URL:")), 1); // the reason once
}

QTEST_MAIN(TestWebWindow)
#include "tst_webwindow.moc"
