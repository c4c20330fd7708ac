// sms-send end to end: the real executable as a child process without a
// display, on a temporary program folder, against the REST service peer and
// the modem simulator on a pseudo-terminal.

#include "modemsimulator.h"
#include "scriptedhttpserver.h"
#include "soapcall.h"
#include "tempfolder.h"

#include "journal/batchrecords.h"
#include "modem/pdu.h"
#include "platform/batchlock.h"
#include "platform/codec.h"
#include "rest/restaccountfile.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <csignal>

namespace {

using Reply = ScriptedHttpServer::Reply;

const QString kTemplateText =
    QStringLiteral("{\"template_type\":\"通知\",\"SMSTYPE\":\"充值\",\"cardid\":\"[卡号]\",\"date\":\"2024\"}");

struct Run
{
    int exitCode = -1;
    QString out;
    QString err;
    QJsonObject json; // standard output as a JSON object, with --json
};

// A program folder with the options every run needs: no pacing, short
// time limits, the REST service at the peer.
struct Folder
{
    TempProgramFolder dir;

    void options(const QString &extra = {}) const
    {
        dir.write(QStringLiteral("SMS.ini"),
                  ("[Options]\r\nTickMs=0\r\nHttpTimeoutMs=3000\r\nModemCommandTimeoutMs=1000\r\n"
                   "ModemPromptTimeoutMs=1000\r\nModemSendTimeoutMs=2000\r\n" +
                   extra)
                      .toUtf8());
    }
    void restService(const ScriptedHttpServer &server) const
    {
        options(QStringLiteral("RestBaseUrl=%1\r\n").arg(server.url(QStringLiteral("/sms-rest/"))));
        QVERIFY(RestAccountFile(QStringLiteral("mirtz")).save(QStringLiteral("shop"), QStringLiteral("secret")));
        dir.write(QStringLiteral("TavrelTemplate.ini"),
                  Codec::legacy().fromUnicode(QStringLiteral("[充值]\r\nTemplateID=SMS_1\r\n")));
    }
    void text(const QString &name, const QByteArray &bytes) const { dir.write(name, bytes); }

    QProcess *start(const QStringList &arguments) const
    {
        auto *p = new QProcess;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // No display of any kind, and no platform plugin to fall back on.
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("SMS_HOME"), dir.path());
        p->setProcessEnvironment(env);
        p->setWorkingDirectory(dir.path());
        p->start(QStringLiteral(SMS_SEND_PATH), arguments);
        return p;
    }
    Run run(const QStringList &arguments, const QByteArray &input = {}) const
    {
        std::unique_ptr<QProcess> p(start(arguments));
        if (!p->waitForStarted(10000))
            return {};
        if (!input.isEmpty())
            p->write(input);
        p->closeWriteChannel();
        if (!p->waitForFinished(60000)) {
            p->kill();
            p->waitForFinished();
        }
        return finished(*p);
    }
    static Run finished(QProcess &p)
    {
        Run r;
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        r.json = QJsonDocument::fromJson(r.out.toUtf8()).object();
        return r;
    }
};

QStringList numbers(int count, qint64 first = 13900000001)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << QString::number(first + i);
    return list;
}

// The numbers the REST peer was asked to send to, in order.
QStringList restNumbers(const ScriptedHttpServer &server)
{
    QStringList sent;
    for (const auto &request : server.requests()) {
        const QJsonObject body = QJsonDocument::fromJson(request.body).object();
        for (auto it = body.begin(); it != body.end(); ++it)
            if (it.value().toString().startsWith(u"139"))
                sent << it.value().toString();
    }
    return sent;
}

Reply success()
{
    return Reply::ok("{\"success\":true}", "application/json");
}

} // namespace

class TestSmsSend : public QObject
{
    Q_OBJECT
private slots:
    void restAllSent();
    void restRefusal();
    void restServiceDown();
    void discardUnfinished();
    void badInput_data();
    void badInput();
    void secondRunRefused();
    void modemBatch();
    void modemLongSmsSetting();
    void webChannel2Groups_data();
    void webChannel2Groups();
    void webChannel1Session_data();
    void webChannel1Session();
    void stopSignal();
    void textInputs_data();
    void textInputs();
    void numberTables_data();
    void numberTables();
};

void TestSmsSend::restAllSent()
{
    Folder f;
    ScriptedHttpServer server;
    server.setResponder([](const auto &) { return success(); });
    f.restService(server);
    f.text(QStringLiteral("numbers.txt"), "13900000001\n13900000002;13900000003\n");
    f.text(QStringLiteral("text.txt"), kTemplateText.toUtf8() + '\n');

    const Run r = f.run({QStringLiteral("--numbers"), QStringLiteral("numbers.txt"), QStringLiteral("--text"),
                         QStringLiteral("text.txt")});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, QStringLiteral("岚朵短信: 3个号码发送成功,0个号码发送失败\n"));
    // The split pass as in the window: the ";" pieces go to the end.
    QCOMPARE(restNumbers(server), (QStringList{QStringLiteral("13900000001"), QStringLiteral("13900000003"),
                                               QStringLiteral("13900000002")}));
    // Not a terminal: plain progress lines, the last one at 100 %.
    QVERIFY2(r.err.contains(QStringLiteral("岚朵短信: 3/3 (100%)")), qPrintable(r.err));
    QVERIFY(!r.err.contains(u'\r'));
    // The run log of the program folder has the batch, as for the window.
    const QStringList logs = QDir(f.dir.file(QStringLiteral("SMSLogs"))).entryList(QDir::Files);
    QCOMPARE(logs.size(), 1);
    const QString log = Codec::legacy().toUnicode(f.dir.read(QStringLiteral("SMSLogs/") + logs.first()));
    QVERIFY(log.contains(QStringLiteral("岚朵短信: 3个号码发送成功,0个号码发送失败")));
}

void TestSmsSend::restRefusal()
{
    Folder f;
    ScriptedHttpServer server;
    server.setResponder([](const ScriptedHttpServer::Request &request) {
        if (request.body.contains("13900000002"))
            return Reply::ok("{\"success\":\"false\",\"msg\":\"号码已退订\"}", "application/json");
        return success();
    });
    f.restService(server);
    const Run r =
        f.run({QStringLiteral("--numbers"), QStringLiteral("-"), QStringLiteral("--json"), QStringLiteral("--channel"),
               QStringLiteral("rest"), QStringLiteral("--text"), QStringLiteral("t.txt")},
              numbers(3).join(u'\n').toUtf8());
    QCOMPARE(r.exitCode, 3); // t.txt is missing: nothing sent
    QCOMPARE(server.requestCount(), 0);

    f.text(QStringLiteral("t.txt"), kTemplateText.toUtf8());
    const Run sent = f.run({QStringLiteral("--numbers"), QStringLiteral("-"), QStringLiteral("--json"),
                            QStringLiteral("--text"), QStringLiteral("t.txt")},
                           numbers(3).join(u'\n').toUtf8());
    QCOMPARE(sent.exitCode, 1);
    QVERIFY2(sent.err.contains(QStringLiteral("13900000002 发送失败: 号码已退订")), qPrintable(sent.err));
    QCOMPARE(sent.json.value(QStringLiteral("channel")).toString(), QStringLiteral("岚朵短信"));
    QCOMPARE(sent.json.value(QStringLiteral("sent")).toInt(), 2);
    QCOMPARE(sent.json.value(QStringLiteral("failed")).toInt(), 1);
    QCOMPARE(sent.json.value(QStringLiteral("maybe_sent")).toInt(), 0);
    QCOMPARE(sent.json.value(QStringLiteral("not_sent")).toInt(), 0);
    QCOMPARE(server.requestCount(), 3);
}

void TestSmsSend::restServiceDown()
{
    Folder f;
    ScriptedHttpServer server;
    int answered = 0;
    server.setResponder([&answered](const auto &) {
        Reply r = success();
        // The service goes away after its second answer.
        r.stopAfter = ++answered == 2;
        return r;
    });
    f.restService(server);
    f.text(QStringLiteral("n.txt"), numbers(4).join(u'\n').toUtf8());
    f.text(QStringLiteral("t.txt"), kTemplateText.toUtf8());
    const Run r = f.run({QStringLiteral("--numbers"), QStringLiteral("n.txt"), QStringLiteral("--text"),
                         QStringLiteral("t.txt"), QStringLiteral("--json")});
    QCOMPARE(r.exitCode, 2);
    QCOMPARE(restNumbers(server), numbers(2));
    QCOMPARE(r.json.value(QStringLiteral("sent")).toInt(), 2);
    QCOMPARE(r.json.value(QStringLiteral("not_sent")).toInt(), 2);
    // Why the batch stopped, for the operator.
    QVERIFY2(r.err.contains(QStringLiteral("13900000003未发送")), qPrintable(r.err));

    // The journal keeps the batch: a new one is refused until it is resumed
    // or discarded.
    const Run refused = f.run(
        {QStringLiteral("--numbers"), QStringLiteral("n.txt"), QStringLiteral("--text"), QStringLiteral("t.txt")});
    QCOMPARE(refused.exitCode, 3);
    QVERIFY2(refused.err.contains(QStringLiteral("还有2个号码没有发送")), qPrintable(refused.err));

    // The service is back (at another address): the rest goes, each number once.
    ScriptedHttpServer back;
    back.setResponder([](const auto &) { return success(); });
    f.restService(back);
    const Run resumed = f.run({QStringLiteral("--resume"), QStringLiteral("--json"), QStringLiteral("--report"),
                               QStringLiteral("report.csv")});
    QVERIFY2(resumed.exitCode == 0, qPrintable(resumed.err));
    QCOMPARE(restNumbers(server) + restNumbers(back), numbers(4));
    QCOMPARE(resumed.json.value(QStringLiteral("sent")).toInt(), 4);
    QCOMPARE(resumed.json.value(QStringLiteral("not_sent")).toInt(), 0);
    QCOMPARE(resumed.json.value(QStringLiteral("report")).toString(), f.dir.file(QStringLiteral("report.csv")));
    // The report: UTF-8 with a byte-order mark, a header and one row per number.
    const QByteArray csv = f.dir.read(QStringLiteral("report.csv"));
    QVERIFY(csv.startsWith("\xEF\xBB\xBF"));
    const QStringList rows = QString::fromUtf8(csv.mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QCOMPARE(rows.size(), 5);
    for (const QString &number : numbers(4))
        QVERIFY2(csv.contains(number.toUtf8()), csv.constData());

    // Nothing left to resume.
    QCOMPARE(f.run({QStringLiteral("--resume")}).exitCode, 3);
}

void TestSmsSend::discardUnfinished()
{
    Folder f;
    ScriptedHttpServer server;
    server.enqueue(success());
    server.enqueue(Reply::withStatus(503)); // may have gone out: the batch stops after it
    server.setResponder([](const auto &) { return success(); });
    f.restService(server);
    f.text(QStringLiteral("n.txt"), numbers(3).join(u'\n').toUtf8());
    f.text(QStringLiteral("t.txt"), kTemplateText.toUtf8());
    const QStringList args{QStringLiteral("--numbers"), QStringLiteral("n.txt"), QStringLiteral("--text"),
                           QStringLiteral("t.txt"), QStringLiteral("--json")};
    const Run broken = f.run(args);
    QCOMPARE(broken.exitCode, 2);
    QCOMPARE(broken.json.value(QStringLiteral("maybe_sent")).toInt(), 1);
    QCOMPARE(broken.json.value(QStringLiteral("not_sent")).toInt(), 1);
    // Named with what became of it, not called failed.
    QVERIFY2(broken.err.contains(QStringLiteral("13900000002可能已发送(")), qPrintable(broken.err));
    QVERIFY2(!broken.err.contains(QStringLiteral("发送失败")), qPrintable(broken.err));

    const Run discarded = f.run({QStringLiteral("--discard"), QStringLiteral("--report"), QStringLiteral("r.csv")});
    QCOMPARE(discarded.exitCode, 0);
    QVERIFY2(discarded.err.contains(QStringLiteral("还有1个号码没有发送")), qPrintable(discarded.err));
    QVERIFY(f.dir.read(QStringLiteral("r.csv")).contains("13900000003"));
    QCOMPARE(server.requestCount(), 2);
    // A new batch goes ahead.
    QCOMPARE(f.run(args).exitCode, 0);
    QCOMPARE(server.requestCount(), 5);
}

void TestSmsSend::badInput_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    const QString n = QStringLiteral("--numbers");
    const QString t = QStringLiteral("--text");
    QTest::newRow("no text") << QStringList{n, QStringLiteral("n.txt"), t, QStringLiteral("empty.txt")}
                             << QStringLiteral("不能发送空内容");
    QTest::newRow("numbers file missing")
        << QStringList{n, QStringLiteral("none.txt"), t, QStringLiteral("t.txt")} << QStringLiteral("无法读取文件");
    QTest::newRow("numbers file a folder")
        << QStringList{n, QStringLiteral("SMSLogs"), t, QStringLiteral("t.txt")} << QStringLiteral("这是一个文件夹");
    QTest::newRow("no numbers") << QStringList{n, QStringLiteral("blank.txt"), t, QStringLiteral("t.txt")}
                                << QStringLiteral("没有要发送的号码");
    QTest::newRow("unknown channel") << QStringList{n,
                                                    QStringLiteral("n.txt"),
                                                    t,
                                                    QStringLiteral("t.txt"),
                                                    QStringLiteral("--channel"),
                                                    QStringLiteral("fax")}
                                     << QStringLiteral("未知的发送通道“fax”");
    QTest::newRow("unknown option") << QStringList{QStringLiteral("--fast")} << QStringLiteral("fast");
    QTest::newRow("no sms.txt") << QStringList{} << QStringLiteral("sms.txt");
    QTest::newRow("rest without JSON") << QStringList{n,
                                                      QStringLiteral("n.txt"),
                                                      t,
                                                      QStringLiteral("plain.txt"),
                                                      QStringLiteral("--channel"),
                                                      QStringLiteral("rest")}
                                       << QStringLiteral("模板 JSON");
}

void TestSmsSend::badInput()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    Folder f;
    ScriptedHttpServer server;
    f.restService(server);
    f.text(QStringLiteral("n.txt"), "13900000001\n");
    f.text(QStringLiteral("blank.txt"), "\n  \n\n");
    f.text(QStringLiteral("empty.txt"), "\r\n");
    f.text(QStringLiteral("t.txt"), kTemplateText.toUtf8());
    f.text(QStringLiteral("plain.txt"), "hello");
    QDir(f.dir.path()).mkdir(QStringLiteral("SMSLogs"));
    const Run r = f.run(arguments);
    QCOMPARE(r.exitCode, 3);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    QCOMPARE(server.requestCount(), 0);
}

void TestSmsSend::secondRunRefused()
{
    Folder f;
    ScriptedHttpServer server;
    server.setResponder([](const auto &) { return success(); });
    f.restService(server);
    f.text(QStringLiteral("n.txt"), "13900000001\n");
    f.text(QStringLiteral("t.txt"), kTemplateText.toUtf8());
    const QStringList args{QStringLiteral("--numbers"), QStringLiteral("n.txt"), QStringLiteral("--text"),
                           QStringLiteral("t.txt")};
    {
        // Another batch of the same program folder holds the lock.
        BatchLock other(f.dir.path());
        QString reason;
        QVERIFY(other.tryLock(&reason));
        const Run r = f.run(args);
        QCOMPARE(r.exitCode, 3);
        QVERIFY2(r.err.contains(QStringLiteral("另一个发送批次正在使用程序文件夹")), qPrintable(r.err));
        QCOMPARE(server.requestCount(), 0);
    }
    // Released: the next run goes ahead, and leaves the lock free behind it.
    QCOMPARE(f.run(args).exitCode, 0);
    QCOMPARE(f.run(args).exitCode, 0);
    QCOMPARE(server.requestCount(), 2);
}

void TestSmsSend::modemBatch()
{
    ModemSimulator sim;
    if (!sim.isValid())
        QSKIP(qPrintable(sim.setupError()));
    sim.setFrameAnswerFor(QStringLiteral("8613900000002"), ModemSimulator::reply("\r\n+CMS ERROR: 500\r\n"));
    Folder f;
    f.options(QStringLiteral("[SerialPorts]\r\n7=%1\r\n").arg(sim.devicePath()));
    // The window's stored settings: another channel checked, port 7.
    f.text(QStringLiteral("ZAZARAD1.Ini"),
           "[ZOdodIVIZova]\r\ncbCom.Text=\"7\"\r\nrbPhone.Checked=False\r\nrbWeb1.Checked=True\r\n");
    f.text(QStringLiteral("n.txt"), numbers(3).join(u'\n').toUtf8());
    f.text(QStringLiteral("t.txt"), QStringLiteral("你好").toUtf8());
    const Run r = f.run({QStringLiteral("--channel"), QStringLiteral("modem"), QStringLiteral("--numbers"),
                         QStringLiteral("n.txt"), QStringLiteral("--text"), QStringLiteral("t.txt")});
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.out, QStringLiteral("短信猫: 2个号码发送成功,1个号码发送失败\n"));
    QVERIFY2(r.err.contains(QStringLiteral("13900000002 发送失败: ")), qPrintable(r.err));
    QCOMPARE(sim.numbers(), (QStringList{QStringLiteral("8613900000001"), QStringLiteral("8613900000002"),
                                         QStringLiteral("8613900000003")}));
    const QStringList frames = sim.frames();
    QCOMPARE(frames.size(), 3);
    for (const QString &frame : frames)
        QVERIFY2(frame.endsWith(EncodeUcs2Hex(QStringLiteral("你好"))), qPrintable(frame));
}

// The modem takes SMS.ini's long-SMS setting as in the window: a text of
// two parts goes out as one concatenated message (each part with its user
// data header).
void TestSmsSend::modemLongSmsSetting()
{
    ModemSimulator sim;
    if (!sim.isValid())
        QSKIP(qPrintable(sim.setupError()));
    Folder f;
    f.options(QStringLiteral("LongSms=concatenated\r\n[SerialPorts]\r\n7=%1\r\n").arg(sim.devicePath()));
    f.text(QStringLiteral("ZAZARAD1.Ini"), "[ZOdodIVIZova]\r\ncbCom.Text=\"7\"\r\n");
    f.text(QStringLiteral("n.txt"), "13900000001\n");
    f.text(QStringLiteral("t.txt"), QString(100, u'会').toUtf8());
    const Run r = f.run({QStringLiteral("--channel"), QStringLiteral("modem"), QStringLiteral("--numbers"),
                         QStringLiteral("n.txt"), QStringLiteral("--text"), QStringLiteral("t.txt")});
    QCOMPARE(r.exitCode, 0);
    const QStringList frames = sim.frames();
    QCOMPARE(frames.size(), 2);
    for (const QString &frame : frames) {
        // After the empty service centre address: the first octet, whose bit 6 says a header leads the user data.
        const int firstOctet = frame.mid(2, 2).toInt(nullptr, 16);
        QVERIFY2(firstOctet & 0x40, qPrintable(frame));
    }
}

void TestSmsSend::webChannel2Groups_data()
{
    QTest::addColumn<QByteArray>("oneByOne");
    QTest::addColumn<QStringList>("groups");
    const QStringList three = numbers(3);
    QTest::newRow("one group") << QByteArray("False") << QStringList{three.join(u';')};
    QTest::newRow("逐个发送") << QByteArray("True") << three;
}

void TestSmsSend::webChannel2Groups()
{
    QFETCH(QByteArray, oneByOne);
    QFETCH(QStringList, groups);
    QStringList seen;
    ScriptedHttpServer server;
    server.setResponder([&seen](const ScriptedHttpServer::Request &request) {
        const SoapCall call = ParseSoapCall(request);
        seen << call.params.values();
        const QString out = QStringLiteral("<root return=\"0\" info=\"提交成功\"/>").toHtmlEscaped();
        return Reply::ok("<?xml version=\"1.0\" encoding=\"UTF-8\"?><SOAP-ENV:Envelope "
                         "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"><SOAP-ENV:Body>"
                         "<ns1:SendMessageResponse xmlns:ns1=\"http://sms.example\"><ns1:out>" +
                         out.toUtf8() + "</ns1:out></ns1:SendMessageResponse></SOAP-ENV:Body></SOAP-ENV:Envelope>");
    });
    Folder f;
    f.options(QStringLiteral("WebService2Namespace=http://sms.example\r\n"));
    // The window's stored channel 2 with its account and address.
    f.text(QStringLiteral("ZAZARAD1.Ini"),
           "[ZOdodIVIZova]\r\nrbPhone.Checked=False\r\nrbWeb1.Checked=True\r\nedtUser.Text=\"shop\"\r\n"
           "edtPassword.Text=\"pw\"\r\nchkOneSend.Checked=" +
               oneByOne + "\r\nedtWeb1Http.Text=\"" +
               server.url(QStringLiteral("/CASServer/services/SmsAPI")).toUtf8() + "\"\r\n");
    f.text(QStringLiteral("n.txt"), numbers(3).join(u'\n').toUtf8());
    f.text(QStringLiteral("t.txt"), "hello");
    const Run r = f.run(
        {QStringLiteral("--numbers"), QStringLiteral("n.txt"), QStringLiteral("--text"), QStringLiteral("t.txt")});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QCOMPARE(r.out, QStringLiteral("上网通道2: 3个号码发送成功,0个号码发送失败\n"));
    QCOMPARE(server.requestCount(), groups.size());
    for (const QString &group : groups)
        QVERIFY2(seen.contains(group), qPrintable(seen.join(u',')));
}

void TestSmsSend::webChannel1Session_data()
{
    QTest::addColumn<int>("loginId");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("operations");
    QTest::addColumn<QString>("out");
    const QString busy = QStringLiteral("busyTest");
    const QString login = QStringLiteral("UserLoginIn");
    QTest::newRow("logged in, sent, logged out")
        << 77 << 0
        << QStringList{busy, login, QStringLiteral("UserSendMessageMul"), QStringLiteral("UserLoginCheck"),
                       QStringLiteral("UserLoginOut")}
        << QStringLiteral("上网通道1: 3个号码发送成功,0个号码发送失败\n");
    // A refused login is a matter of the settings: nothing is sent.
    QTest::newRow("login refused") << -3 << 3 << QStringList{busy, login}
                                   << QStringLiteral("上网通道1: 0个号码发送成功,0个号码发送失败\n");
}

void TestSmsSend::webChannel1Session()
{
    QFETCH(int, loginId);
    QFETCH(int, exitCode);
    QFETCH(QStringList, operations);
    QFETCH(QString, out);
    auto envelope = [](const QByteArray &inner) {
        return Reply::ok("<?xml version=\"1.0\" encoding=\"UTF-8\"?><SOAP-ENV:Envelope "
                         "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"><SOAP-ENV:Body>"
                         "<ns1:R xmlns:ns1=\"urn:SmsServer_wsdl\"><return>" +
                         inner + "</return></ns1:R></SOAP-ENV:Body></SOAP-ENV:Envelope>");
    };
    QStringList seen;
    QStringList sentNumbers;
    ScriptedHttpServer server;
    server.setResponder([&, loginId](const ScriptedHttpServer::Request &request) {
        const SoapCall call = ParseSoapCall(request);
        seen << call.operation;
        if (call.operation == u"UserLoginIn")
            return envelope(QByteArray::number(loginId));
        if (call.operation == u"UserSendMessageMul") {
            sentNumbers << call.params.values();
            return envelope("<state>0</state><WrongNumbers/><smsGroupID>1</smsGroupID>");
        }
        return envelope("1");
    });
    Folder f;
    f.options(QStringLiteral("WebService1Host=127.0.0.1:%1\r\nWebLogoutWaitMs=0\r\n").arg(server.port()));
    f.text(QStringLiteral("ZAZARAD1.Ini"), "[ZOdodIVIZova]\r\nrbPhone.Checked=False\r\nrbWeb.Checked=True\r\n"
                                           "edtUser.Text=\"shop\"\r\nedtPassword.Text=\"pw\"\r\n");
    f.text(QStringLiteral("n.txt"), numbers(3).join(u'\n').toUtf8());
    f.text(QStringLiteral("t.txt"), "hello");
    const Run r = f.run(
        {QStringLiteral("--numbers"), QStringLiteral("n.txt"), QStringLiteral("--text"), QStringLiteral("t.txt")});
    QCOMPARE(r.exitCode, exitCode);
    QCOMPARE(seen, operations);
    QCOMPARE(r.out, out);
    if (exitCode == 0)
        QVERIFY2(sentNumbers.contains(numbers(3).join(u';')), qPrintable(sentNumbers.join(u',')));
}

void TestSmsSend::stopSignal()
{
    Folder f;
    ScriptedHttpServer server;
    server.setResponder([](const auto &) {
        Reply r = success();
        r.delayMs = 50;
        return r;
    });
    f.restService(server);
    f.text(QStringLiteral("n.txt"), numbers(60).join(u'\n').toUtf8());
    f.text(QStringLiteral("t.txt"), kTemplateText.toUtf8());
    std::unique_ptr<QProcess> p(f.start({QStringLiteral("--numbers"), QStringLiteral("n.txt"), QStringLiteral("--text"),
                                         QStringLiteral("t.txt"), QStringLiteral("--json")}));
    QVERIFY(p->waitForStarted(10000));
    QTRY_VERIFY_WITH_TIMEOUT(server.requestCount() >= 3, 30000);
    // While it runs, its open journal is its own: another process (a window
    // starting now) finds nothing to resume or end.
    QVERIFY(!QDir(f.dir.file(QStringLiteral("SMSJournal"))).entryList({QStringLiteral("*.open")}).isEmpty());
    QVERIFY(BatchLock::heldByAnotherProcess(f.dir.path()));
    QVERIFY(!FindUnfinishedJournal(f.dir.path()));
    p->terminate(); // SIGTERM
    QVERIFY(p->waitForFinished(30000));
    const Run r = Folder::finished(*p);
    QCOMPARE(r.exitCode, 130);
    // Stopped before the next number: every request went out once and was answered.
    const QStringList sent = restNumbers(server);
    QCOMPARE(sent, numbers(int(sent.size())));
    QVERIFY(sent.size() < 60);
    QCOMPARE(r.json.value(QStringLiteral("sent")).toInt(), sent.size());
    QCOMPARE(r.json.value(QStringLiteral("not_sent")).toInt(), 60 - sent.size());
    QVERIFY(!BatchLock::heldByAnotherProcess(f.dir.path()));
    QCOMPARE(FindUnfinishedJournal(f.dir.path())->remainingCount, 60 - sent.size());

    // The rest after --resume: no number twice, none left out.
    const Run resumed = f.run({QStringLiteral("--resume"), QStringLiteral("--json")});
    QVERIFY2(resumed.exitCode == 0, qPrintable(resumed.err));
    QCOMPARE(restNumbers(server), numbers(60));
    QCOMPARE(resumed.json.value(QStringLiteral("sent")).toInt(), 60);
}

void TestSmsSend::textInputs_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray json = kTemplateText.toUtf8();
    QTest::newRow("UTF-8") << json;
    QTest::newRow("UTF-8 with BOM, CR LF") << QByteArray("\xEF\xBB\xBF" + json + "\r\n");
    QTest::newRow("legacy code page") << Codec(QByteArrayLiteral("GBK")).fromUnicode(kTemplateText);
}

void TestSmsSend::textInputs()
{
    QFETCH(QByteArray, bytes);
    Folder f;
    ScriptedHttpServer server;
    server.setResponder([](const auto &) { return success(); });
    f.restService(server);
    f.text(QStringLiteral("t.txt"), bytes);
    const Run sent =
        f.run({QStringLiteral("--numbers"), QStringLiteral("-"), QStringLiteral("--text"), QStringLiteral("t.txt")},
              "13900000001\n");
    QCOMPARE(sent.exitCode, 0);
    QCOMPARE(server.requestCount(), 1);
    // The template's member reached the service as the text said it.
    QVERIFY2(QString::fromUtf8(server.requests().first().body).contains(QStringLiteral("[卡号]")),
             server.requests().first().body.constData());
}

void TestSmsSend::numberTables_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("column");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("sent");
    const QByteArray csv = "姓名,手机,备注\n张三,13900000001,a\n李四,13900000002,b\n";
    const QStringList two{QStringLiteral("13900000001"), QStringLiteral("13900000002")};
    QTest::newRow("CSV, the number column found") << QStringLiteral("list.csv") << csv << QStringList{} << 0 << two;
    QTest::newRow("CSV, column by header")
        << QStringLiteral("list.csv") << csv << QStringList{QStringLiteral("--column"), QStringLiteral("手机")} << 0
        << two;
    QTest::newRow("CSV on standard input, column by number")
        << QStringLiteral("-") << csv << QStringList{QStringLiteral("--column"), QStringLiteral("2")} << 0 << two;
    QTest::newRow("no such column") << QStringLiteral("list.csv") << csv
                                    << QStringList{QStringLiteral("--column"), QStringLiteral("邮箱")} << 3
                                    << QStringList{};
    // A text file keeps the number box's rule: ";" joins numbers, it never
    // separates columns.
    QTest::newRow("text file with ;") << QStringLiteral("list.txt") << QByteArray("13900000001;13900000002\n")
                                      << QStringList{} << 0 << QStringList{two.last(), two.first()};
}

void TestSmsSend::numberTables()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, column);
    QFETCH(int, exitCode);
    QFETCH(QStringList, sent);
    Folder f;
    ScriptedHttpServer server;
    server.setResponder([](const auto &) { return success(); });
    f.restService(server);
    f.text(QStringLiteral("t.txt"), kTemplateText.toUtf8());
    if (file != u"-")
        f.text(file, bytes);
    const Run r = f.run(
        QStringList{QStringLiteral("--numbers"), file, QStringLiteral("--text"), QStringLiteral("t.txt")} + column,
        file == u"-" ? bytes : QByteArray());
    QCOMPARE(r.exitCode, exitCode);
    QCOMPARE(restNumbers(server), sent);
    if (exitCode == 3)
        QVERIFY2(r.err.contains(QStringLiteral("无法导入号码文件")), qPrintable(r.err));
}

QTEST_GUILESS_MAIN(TestSmsSend)
#include "tst_smssend.moc"
