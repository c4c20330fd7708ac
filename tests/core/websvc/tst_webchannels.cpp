// Both web channels against a real HTTP server on 127.0.0.1: the session of
// service 1, the sends and balance queries of both services, and every way a
// call can break down.

#include "messageboxrecorder.h"
#include "scriptedhttpserver.h"
#include "soapcall.h"

#include "platform/pumpwait.h"
#include "websvc/netserver.h"
#include "websvc/webchannels.h"
#include "websvc/webreplies.h"

#include <QtTest>

using Reply = ScriptedHttpServer::Reply;

namespace {

// Wraps a body fragment in a SOAP 1.1 envelope with the SOAP-ENV prefix; the scripted replies
// below use it, except the raw garbage, oversized and bare HTTP-status ones.
QByteArray envelope(const QByteArray &inner)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
           "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\">"
           "<SOAP-ENV:Body>" +
           inner + "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

// An RPC reply whose return element is a bare integer; the login tests script the busyTest,
// UserLoginIn, UserLoginCheck and UserLoginOut answers with it, and the balance test scripts the
// UserMsgNum answers.
Reply intReply(int value)
{
    return Reply::ok(
        envelope("<ns1:R xmlns:ns1=\"urn:SmsServer_wsdl\"><return>" + QByteArray::number(value) + "</return></ns1:R>"));
}

// The structured return of a channel 1 send: state is the only part the send rows vary,
// WrongNumbers stays empty and smsGroupID stays 1.
Reply stateReply(int state)
{
    return Reply::ok(envelope("<ns1:R xmlns:ns1=\"urn:SmsServer_wsdl\"><return><state>" + QByteArray::number(state) +
                              "</state><WrongNumbers/><smsGroupID>1</smsGroupID></return></ns1:R>"));
}

// Channel 2 answers with an XML document carried as text inside ns1:out, so the document is
// HTML-escaped first; <root return="0"/> goes on the wire as &lt;root return=&quot;0&quot;/&gt;,
// and the channel has to unescape and parse it a second time.
Reply outReply(const QString &document)
{
    QString escaped = document.toHtmlEscaped();
    return Reply::ok(envelope("<ns1:SendMessageResponse xmlns:ns1=\"http://sms.example\"><ns1:out>" + escaped.toUtf8() +
                              "</ns1:out></ns1:SendMessageResponse>"));
}

// HTTP 500 carrying a SOAP Fault with a Server faultcode; the tests expect its faultstring to
// reach the box or the reason unchanged.
Reply faultReply()
{
    Reply r = Reply::withStatus(500, envelope("<SOAP-ENV:Fault><faultcode>SOAP-ENV:Server</faultcode>"
                                              "<faultstring>服务维护中</faultstring></SOAP-ENV:Fault>"));
    return r;
}

// The operation names of the requests the server received, in arrival order, so a test compares
// the whole call sequence in one QCOMPARE.
QStringList operations(const ScriptedHttpServer &server)
{
    QStringList ops;
    for (const auto &r : server.requests())
        ops << ParseSoapCall(r).operation;
    return ops;
}

// Service 1 points at the scripted server's port. Service 2 gets only the bare host, and the tests
// set the full address through setAccount. The 1000 ms timeout keeps the 3000 ms slow reply short,
// and logoutWaitMs 0 removes the wait at logout.
WebServiceSettings settingsFor(const ScriptedHttpServer &server)
{
    WebServiceSettings s;
    s.service1Host = QStringLiteral("127.0.0.1:%1").arg(server.port());
    s.service2Host = QStringLiteral("127.0.0.1");
    s.service2Namespace = QStringLiteral("http://sms.example");
    s.httpTimeoutMs = 1000;
    s.logoutWaitMs = 0;
    return s;
}

} // namespace

// Each test builds its own server, recorder and channel; m_log gathers the lines the channel
// writes through its LogSink, and the recorder gathers message box texts.
class TestWebChannels : public QObject
{
    Q_OBJECT

    QStringList m_log;
    // The lambda captures this, so the sink writes into m_log only while the test object lives;
    // the channels that hold it are locals of one test.
    LogSink sink()
    {
        return [this](const QString &line) { m_log << line; };
    }

private Q_SLOTS:
    // Runs before every test function and every data row, so waits and log lines from one row
    // never leak into the next.
    void init()
    {
        ResetWaits();
        m_log.clear();
    }

    void login_data()
    {
        QTest::addColumn<QList<Reply>>("replies");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QStringList>("log");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<int>("loginId");

        // Rows traced: busyTest 0 stops before UserLoginIn with a box and loginId 0; after
        // busyTest 1, UserLoginIn 57 and -7 both log in and become loginId; -3 gives a box and
        // keeps -3; a fault leaves loginId 0 and shows the faultstring.
        const QString connected = QStringLiteral("短信接口连接成功");
        QTest::newRow("busy 0") << QList<Reply>{intReply(0)} << QStringList{"busyTest"} << QStringList{}
                                << QStringList{QStringLiteral("网络接口连接失败, 无法使用!")} << 0;
        QTest::newRow("57") << QList<Reply>{intReply(1), intReply(57)} << QStringList{"busyTest", "UserLoginIn"}
                            << QStringList{connected, QStringLiteral("登录成功")} << QStringList{} << 57;
        QTest::newRow("-7 logs in") << QList<Reply>{intReply(1), intReply(-7)} << QStringList{"busyTest", "UserLoginIn"}
                                    << QStringList{connected, QStringLiteral("登录成功")} << QStringList{} << -7;
        QTest::newRow("-3") << QList<Reply>{intReply(1), intReply(-3)} << QStringList{"busyTest", "UserLoginIn"}
                            << QStringList{connected} << QStringList{QStringLiteral("密码错误无法使用!")} << -3;
        QTest::newRow("fault") << QList<Reply>{intReply(1), faultReply()} << QStringList{"busyTest", "UserLoginIn"}
                               << QStringList{connected} << QStringList{QStringLiteral("服务维护中")} << 0;
    }
    void login()
    {
        QFETCH(QList<Reply>, replies);
        QFETCH(QStringList, calls);
        QFETCH(QStringList, log);
        QFETCH(QStringList, boxes);
        QFETCH(int, loginId);
        // Replies are served in the order enqueued, one per request, so the list must match the
        // calls column.
        ScriptedHttpServer server;
        for (const Reply &r : replies)
            server.enqueue(r);
        MessageBoxRecorder recorder;
        WebChannel1 channel(sink(), settingsFor(server));
        // The password holds & and CR to prove that they survive XML encoding unchanged (checked
        // below) and never appear in a log line or box.
        channel.WebLogin(QStringLiteral("张三"), QStringLiteral("s3cr&t\r"));

        QCOMPARE(operations(server), calls);
        QCOMPARE(m_log, log);
        QCOMPARE(recorder.texts(), boxes);
        QCOMPARE(channel.loginId(), loginId);
        const auto requests = server.requests();
        // Only the first request's path and headers are checked; SOAPAction is quoted and joins
        // the namespace and the operation with #.
        QCOMPARE(requests.first().target, QByteArray("/net_server.php"));
        QCOMPARE(requests.first().header("Content-Type"), QByteArray("text/xml; charset=utf-8"));
        QCOMPARE(requests.first().header("SOAPAction"), QByteArray("\"urn:SmsServer_wsdl#busyTest\""));
        // The UserLoginIn parameters exist only when busyTest let the login go on.
        if (calls.size() > 1) {
            const SoapCall c = ParseSoapCall(requests.at(1));
            QCOMPARE(c.action, QByteArray("\"urn:SmsServer_wsdl#UserLoginIn\""));
            QCOMPARE(c.params.value("Username"), QStringLiteral("张三"));
            QCOMPARE(c.params.value("Password"), QStringLiteral("s3cr&t\r"));
            QCOMPARE(c.params.value("orgId"), QStringLiteral("9050"));
            QCOMPARE(c.params.value("NetIp"), QStringLiteral("mirtz"));
        }
        // The password's start "s3cr" must be absent from every log line and every box text.
        for (const QString &line : m_log + recorder.texts())
            QVERIFY(!line.contains(QStringLiteral("s3cr")));
    }

    // One sentence the operator can act on first, the transport's text after it.
    void unreachableServiceShowsTheTransportText()
    {
        // The server exists only to hand out a port; once stopped, the port refuses connections.
        ScriptedHttpServer server;
        const WebServiceSettings settings = settingsFor(server);
        server.stop();
        MessageBoxRecorder recorder;
        WebChannel1 channel(sink(), settings);
        channel.WebLogin("u", "p");
        QVERIFY(channel.hasProxy()); // replaced before the service is reached
        // Exactly one box: the operator sentence and a newline first, the URL and the unquoted
        // SOAPAction at its end.
        QCOMPARE(recorder.texts().size(), 1);
        QVERIFY2(recorder.texts().first().endsWith(
                     QStringLiteral(" - URL:http://%1/net_server.php - SOAPAction:urn:SmsServer_wsdl#busyTest")
                         .arg(settings.service1Host)),
                 qPrintable(recorder.texts().first()));
        QVERIFY2(recorder.texts().first().startsWith(QStringLiteral("无法连接上网通道1服务器,请检查网络和服务地址\n")),
                 qPrintable(recorder.texts().first()));
    }

    // Ids 0 and -3 make no call at all. Otherwise UserLoginCheck comes first, and UserLoginOut
    // follows only when the check returns nonzero. A logout result of 1 logs one line, -1 logs
    // another, and 0 logs nothing.
    void logout_data()
    {
        QTest::addColumn<int>("loginId");
        QTest::addColumn<QList<Reply>>("replies");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QStringList>("log");
        QTest::newRow("never logged in") << 0 << QList<Reply>{} << QStringList{} << QStringList{};
        QTest::newRow("refused login") << -3 << QList<Reply>{} << QStringList{} << QStringList{};
        QTest::newRow("check 0") << 57 << QList<Reply>{intReply(0)} << QStringList{"UserLoginCheck"} << QStringList{};
        QTest::newRow("out 1") << 57 << QList<Reply>{intReply(1), intReply(1)}
                               << QStringList{"UserLoginCheck", "UserLoginOut"} << QStringList{"注销成功！"};
        QTest::newRow("out -1") << 57 << QList<Reply>{intReply(1), intReply(-1)}
                                << QStringList{"UserLoginCheck", "UserLoginOut"} << QStringList{"注销失败！"};
        QTest::newRow("out 0") << 57 << QList<Reply>{intReply(1), intReply(0)}
                               << QStringList{"UserLoginCheck", "UserLoginOut"} << QStringList{};
    }
    void logout()
    {
        QFETCH(int, loginId);
        QFETCH(QList<Reply>, replies);
        QFETCH(QStringList, calls);
        QFETCH(QStringList, log);
        ScriptedHttpServer server;
        MessageBoxRecorder recorder;
        WebChannel1 channel(sink(), settingsFor(server));
        // A nonzero id is reached through a scripted login (busyTest 1, then the id), so -3
        // arrives at the channel as a refused login.
        if (loginId != 0) {
            server.enqueue(intReply(1));
            server.enqueue(intReply(loginId));
            channel.WebLogin("u", "p");
        }
        // The login's requests and log lines are dropped, so only what WebLogout does is compared.
        server.clearRequests();
        m_log.clear();
        for (const Reply &r : replies)
            server.enqueue(r);
        channel.WebLogout();
        QCOMPARE(operations(server), calls);
        QCOMPARE(m_log, log);
        // Every logout request carries the login id as UserId.
        for (const auto &r : server.requests())
            QCOMPARE(ParseSoapCall(r).params.value("UserId"), QString::number(loginId));
    }

    void balanceOfChannel1()
    {
        ScriptedHttpServer server;
        MessageBoxRecorder recorder;
        WebChannel1 channel(sink(), settingsFor(server));
        // Without a login the query returns nullopt before any request is made.
        QVERIFY(!channel.WebBalanceQuery()); // no login: no call
        QCOMPARE(server.requestCount(), 0);
        // Five replies: busyTest 1, UserLoginIn 42, then the three UserMsgNum answers 1000, 12 and
        // 988.
        for (int v : {1, 42, 1000, 12, 988})
            server.enqueue(intReply(v));
        channel.WebLogin("u", "p");
        const std::optional<WebBalance> b = channel.WebBalanceQuery();
        QVERIFY(b);
        QCOMPARE((QStringList{b->total, b->send, b->rest}), (QStringList{"1000", "12", "988"}));
        QStringList actions;
        // mid(2) skips busyTest and UserLoginIn; the three queries go out in the order total,
        // send, rest and fill those fields.
        for (const auto &r : server.requests().mid(2))
            actions << ParseSoapCall(r).params.value("Action");
        QCOMPARE(actions, (QStringList{"total", "send", "rest"}));
    }

    // One group through channel 1: what the service said decides the
    // outcome, and whether the batch goes on.
    void sendChannel1_data()
    {
        // box "*" means exactly one box whose text is not compared, "" means none; reason is
        // matched as a prefix.
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<bool>("stopServer");
        QTest::addColumn<SendOutcome>("outcome");
        QTest::addColumn<QString>("box");    // the box shown, or empty
        QTest::addColumn<QString>("reason"); // start of the reason

        // Rows traced: state 0 is Sent with no box. A known state such as -2 and a missing state
        // are Failed, with the text in both box and reason. An unknown state 7 shows only the
        // generic prefix and puts "state=7" in the reason. Non-XML and oversized replies are
        // Failed with one box. A reference loop, a fault, HTTP 500, a dropped connection and a
        // timeout are MaybeSent with no box. 404, 308 and a refused connection are Fault.
        const QString failed = QStringLiteral("发送失败, 原因:");
        QTest::newRow("state 0") << stateReply(0) << false << SendOutcome::Sent << ""
                                 << "";
        QTest::newRow("state -2") << stateReply(-2) << false << SendOutcome::Failed
                                  << failed + QStringLiteral("剩余条数不够") << QStringLiteral("剩余条数不够");
        QTest::newRow("state 7") << stateReply(7) << false << SendOutcome::Failed << failed << "state=7";
        QTest::newRow("no state") << Reply::ok(envelope("<r><return><smsGroupID>1</smsGroupID></return></r>")) << false
                                  << SendOutcome::Failed << failed + QStringLiteral("服务器回复缺少“state”")
                                  << QStringLiteral("服务器回复缺少“state”");
        QTest::newRow("garbage") << Reply::ok("<html>oops") << false << SendOutcome::Failed << "*"
                                 << QStringLiteral("服务器的回复不是XML");
        // 2 MB of blanks, twice the 1 MB in the row name.
        QTest::newRow("reply past 1 MB") << Reply::ok(QByteArray(2 * 1024 * 1024, ' ')) << false << SendOutcome::Failed
                                         << "*" << QStringLiteral("可能已发送(服务器的回复超过1 MB)");
        // return refers by href to #a, and the element with id a refers to #a again, so following
        // references never ends; the reason names the loop.
        QTest::newRow("reply whose references loop")
            << Reply::ok(envelope("<r><return href=\"#a\"/></r><m id=\"a\"><x href=\"#a\"/></m>")) << false
            << SendOutcome::MaybeSent << "" << QStringLiteral("可能已发送(服务器的回复含有循环引用(#a))");
        QTest::newRow("fault") << faultReply() << false << SendOutcome::MaybeSent << "" << QStringLiteral("服务维护中");
        QTest::newRow("HTTP 500") << Reply::withStatus(500, "boom") << false << SendOutcome::MaybeSent << ""
                                  << QStringLiteral("可能已发送(HTTP 500 - URL:");
        QTest::newRow("HTTP 404") << Reply::withStatus(404, "nf") << false << SendOutcome::Fault << ""
                                  << QStringLiteral("HTTP 404 - URL:");
        // The reason must quote the Location value before the request URL.
        Reply moved = Reply::withStatus(308, "");
        moved.headers = {{"Location", "http://127.0.0.1:9/net_server.php"}};
        QTest::newRow("HTTP 308") << moved << false << SendOutcome::Fault << ""
                                  << QStringLiteral(
                                         "服务地址已转移(HTTP 308): http://127.0.0.1:9/net_server.php - URL:");
        // A connection accepted and closed is said so; one refused leads with
        // the sentence the operator acts on, as the login's box does.
        QTest::newRow("dropped") << Reply::dropped() << false << SendOutcome::MaybeSent << ""
                                 << QStringLiteral("可能已发送(服务器关闭了连接 - URL:");
        // A 3000 ms delay outlasts the 1000 ms httpTimeoutMs from settingsFor.
        QTest::newRow("past the time limit")
            << Reply::slow(3000) << false << SendOutcome::MaybeSent << "" << QStringLiteral("可能已发送(超时(");
        // The default Reply is never served: the server is stopped before the send.
        QTest::newRow("refused") << Reply{} << true << SendOutcome::Fault << ""
                                 << QStringLiteral("无法连接上网通道1服务器,请检查网络和服务地址: 连接被拒绝 - URL:");
    }
    void sendChannel1()
    {
        QFETCH(Reply, reply);
        QFETCH(bool, stopServer);
        QFETCH(SendOutcome, outcome);
        QFETCH(QString, box);
        QFETCH(QString, reason);
        ScriptedHttpServer server;
        MessageBoxRecorder recorder;
        WebChannel1 channel(sink(), settingsFor(server));
        // A fixed date keeps the expected sendTime below the same on every run.
        channel.setToday([] { return QDate(2026, 12, 14); });
        server.enqueue(reply);
        if (stopServer)
            server.stop();
        // Two numbers joined by ";" and a message with CR LF, checked to arrive unchanged in Msg.
        const SendResult result = channel.send("0571888;13900000001", QStringLiteral("会议\r\n改期"));

        QCOMPARE(result.outcome, outcome);
        QVERIFY2(reason.isEmpty() || result.reason.startsWith(reason), qPrintable(result.reason));
        if (box == "*")
            QCOMPARE(recorder.texts().size(), 1);
        else
            QCOMPARE(recorder.texts(), box.isEmpty() ? QStringList{} : QStringList{box});
        // The number list is logged first whatever the outcome; a second line appears only for
        // Sent.
        QCOMPARE(m_log.first(), QStringLiteral("0571888;13900000001"));
        QCOMPARE(m_log.size(), outcome == SendOutcome::Sent ? 2 : 1);
        if (outcome == SendOutcome::Sent)
            QCOMPARE(m_log.last(), QStringLiteral("成功发送"));
        // A stopped server records no request, so the parameter checks are skipped for that row.
        QCOMPARE(server.requestCount(), stopServer ? 0 : 1);
        if (stopServer)
            return;
        const SoapCall c = ParseSoapCall(server.requests().first());
        QCOMPARE(c.operation, QStringLiteral("UserSendMessageMul"));
        // This test never logs in, so the send goes out with the zero id.
        QCOMPARE(c.params.value("UserId"), QStringLiteral("0")); // no login yet
        QCOMPARE(c.params.value("Msg"), QStringLiteral("会议\r\n改期"));
        // The value follows from the date fixed above.
        QCOMPARE(c.params.value("sendTime"), QStringLiteral("46370"));
        QCOMPARE(c.params.value("isXLT"), QStringLiteral("1"));
        QCOMPARE(c.params.value("uniqueName"), QString());
    }

    // Rows traced: return must be exactly "0". " 0" with a blank and "" both fail with info as the
    // reason. Sent logs info after the numbers. Missing attributes are named in the box. A body
    // that is not XML, or is empty, shows the generic box. A fault is MaybeSent with no box. An
    // empty address is Fault with no request.
    void sendChannel2_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QString>("address"); // "" means the peer
        QTest::addColumn<SendOutcome>("outcome");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QStringList>("log");
        const QString failed = QStringLiteral("发送失败, 原因:");
        const QString numbers = "13900000001;13900000002";
        QTest::newRow("return 0") << outReply("<root return=\"0\" info=\"提交成功\"/>") << "" << SendOutcome::Sent << ""
                                  << QStringList{numbers, QStringLiteral("提交成功")};
        QTest::newRow("return  0") << outReply("<root return=\" 0\" info=\"余额不足\"/>") << "" << SendOutcome::Failed
                                   << failed + QStringLiteral("余额不足") << QStringList{numbers};
        QTest::newRow("return empty") << outReply("<root return=\"\" info=\"x\"/>") << "" << SendOutcome::Failed
                                      << failed + "x" << QStringList{numbers};
        QTest::newRow("no info") << outReply("<root return=\"0\"/>") << "" << SendOutcome::Failed
                                 << failed + QStringLiteral("服务器回复缺少“info”") << QStringList{numbers};
        QTest::newRow("no attributes") << outReply("<root/>") << "" << SendOutcome::Failed
                                       << failed + QStringLiteral("服务器回复缺少“return”、“info”")
                                       << QStringList{numbers};
        QTest::newRow("not XML") << outReply("OK") << "" << SendOutcome::Failed << QStringLiteral("未知原因发送失败!")
                                 << QStringList{numbers};
        QTest::newRow("empty") << outReply("") << "" << SendOutcome::Failed << QStringLiteral("未知原因发送失败!")
                               << QStringList{numbers};
        QTest::newRow("fault") << faultReply() << "" << SendOutcome::MaybeSent << "" << QStringList{numbers};
        // The reply is enqueued but never fetched, since no request is made.
        QTest::newRow("empty address") << Reply{} << "-" << SendOutcome::Fault << "" << QStringList{numbers};
    }
    void sendChannel2()
    {
        QFETCH(Reply, reply);
        QFETCH(QString, address);
        QFETCH(SendOutcome, outcome);
        QFETCH(QString, box);
        QFETCH(QStringList, log);
        ScriptedHttpServer server;
        MessageBoxRecorder recorder;
        WebChannel2 channel(sink(), settingsFor(server));
        // Before setAccount the address is built from service2Host with port 9801 and the SmsAPI
        // path.
        QCOMPARE(channel.account().address, QStringLiteral("http://127.0.0.1:9801/CASServer/services/SmsAPI"));
        // Non-ASCII, markup and CR in the password test its encoding into in1 and its absence from
        // the reason.
        const QString password = QStringLiteral("pä<ss>\r");
        channel.setAccount(
            {QStringLiteral("用户"), password, address == "-" ? QString() : server.url("/CASServer/services/SmsAPI")});
        server.enqueue(reply);
        const SendResult result = channel.send("13900000001;13900000002", QStringLiteral("你好\r\n"));
        QCOMPARE(result.outcome, outcome);
        QCOMPARE(recorder.texts(), box.isEmpty() ? QStringList{} : QStringList{box});
        // The log is compared even with no address: the numbers are logged before the empty
        // address stops the send.
        QCOMPARE(m_log, log);
        QVERIFY(!result.reason.contains(password));
        if (address == "-") {
            QCOMPARE(server.requestCount(), 0);
            return;
        }
        QCOMPARE(server.requestCount(), 1);
        const auto request = server.requests().first();
        QCOMPARE(request.target, QByteArray("/CASServer/services/SmsAPI"));
        // Service 2 sends an empty quoted SOAPAction.
        QCOMPARE(request.header("SOAPAction"), QByteArray("\"\""));
        const SoapCall c = ParseSoapCall(request);
        QCOMPARE(c.operation, QStringLiteral("SendMessage"));
        // Exactly the five parameters in0 to in4, nothing more.
        QCOMPARE(c.params.keys(), (QStringList{"in0", "in1", "in2", "in3", "in4"}));
        QCOMPARE(c.params.value("in1"), password);
        QCOMPARE(c.params.value("in3"), QStringLiteral("你好\r\n"));
        QCOMPARE(c.params.value("in4"), QString());
    }

    void balanceOfChannel2_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QStringList>("counters");
        // Counters are kept as the text sent: "1,000" keeps its comma, " 12" its blank, and a
        // non-numeric RICHES passes through.
        QTest::newRow("return 0, texts as sent")
            << outReply("<root return=\"0\" info=\"\"><TOTALIN>1,000</TOTALIN><TOTALSEND> 12</TOTALSEND>"
                        "<RICHES>不限</RICHES></root>")
            << "" << QStringList{"1,000", " 12", QStringLiteral("不限")};
        // A nonzero return shows info after the failure text; missing counters are named, a body
        // that is not XML gets the bare failure text, and a fault shows the faultstring.
        QTest::newRow("refused") << outReply("<root return=\"-1\" info=\"密码错误\"/>")
                                 << QStringLiteral("余额查询失败!密码错误") << QStringList{};
        QTest::newRow("no counter") << outReply("<root return=\"0\"><TOTALIN>1</TOTALIN></root>")
                                    << QStringLiteral("余额查询失败!服务器回复缺少“TOTALSEND”、“RICHES”")
                                    << QStringList{};
        QTest::newRow("not XML") << outReply("x") << QStringLiteral("余额查询失败!") << QStringList{};
        QTest::newRow("fault") << faultReply() << QStringLiteral("服务维护中") << QStringList{};
    }
    void balanceOfChannel2()
    {
        QFETCH(Reply, reply);
        QFETCH(QString, box);
        QFETCH(QStringList, counters);
        ScriptedHttpServer server;
        MessageBoxRecorder recorder;
        WebChannel2 channel(sink(), settingsFor(server));
        channel.setAccount({"u", "p", server.url("/CASServer/services/SmsAPI")});
        server.enqueue(reply);
        const std::optional<WebBalance> b = channel.WebBalanceQuery();
        QCOMPARE(recorder.texts(), box.isEmpty() ? QStringList{} : QStringList{box});
        // No counters are expected whenever a box is shown.
        QCOMPARE((b ? QStringList{b->total, b->send, b->rest} : QStringList{}), counters);
        // Every row makes exactly one QueryUserInfo request with in0 and in1.
        const SoapCall c = ParseSoapCall(server.requests().first());
        QCOMPARE(c.operation, QStringLiteral("QueryUserInfo"));
        QCOMPARE(c.params.keys(), (QStringList{"in0", "in1"}));
    }
};

QTEST_GUILESS_MAIN(TestWebChannels)
#include "tst_webchannels.moc"
