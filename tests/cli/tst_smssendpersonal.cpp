// sms-send with personalised texts end to end: a numbers sheet with a header
// and a text with placeholders, through the modem simulator on a
// pseudo-terminal and the REST service peer on 127.0.0.1; the refusals; a
// resume after kill -9.

#include "modemsimulator.h"
#include "scriptedhttpserver.h"
#include "smssendrun.h"
#include "tempfolder.h"

#include "modem/pdu.h"
#include "platform/codec.h"
#include "rest/restaccountfile.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <csignal>
#include <memory>

namespace {

using Reply = ScriptedHttpServer::Reply;

// Drives sms-send with a numbers sheet whose header names the columns used as {placeholders} in
// the text, over the modem channel through ModemSimulator and over the REST channel through
// ScriptedHttpServer. Folder owns a temporary program folder: it writes SMS.ini, the REST account
// and the template file, then starts the executable without display variables and with SMS_HOME
// set. restCards turns the requests a server received into "number=cardid" strings in arrival
// order, and the tests compare these. refusals expects exit 3 with no request sent.
// resumeAfterKill kills the program mid-batch, changes the sheet, and checks that --resume sends
// only the remaining number with its first-pass text.
const QByteArray kSheet = "手机,姓名,卡号\n13900000001,张三,A-1\n13900000002,李四,B-2\n13900000003,王五,C-3\n";
const QStringList kNames{"张三", "李四", "王五"};
const QStringList kCards{"A-1", "B-2", "C-3"};
// Its SMSTYPE value 充值 matches the section that restService writes to TavrelTemplate.ini, and
// cardid takes the {卡号} column.
const QString kRestTemplate =
    QStringLiteral("{\"template_type\":\"通知\",\"SMSTYPE\":\"充值\",\"cardid\":\"{卡号}\",\"date\":\"2024\"}");

struct Folder
{
    TempProgramFolder dir;

    void options(const QString &extra) const
    {
        // The short timeouts make failures quick. extra is appended after the [Options] keys, so
        // it can add more keys or open a new section, as modemFrames does with [SerialPorts].
        dir.write(QStringLiteral("SMS.ini"), ("[Options]\r\nTickMs=0\r\nHttpTimeoutMs=3000\r\n"
                                              "ModemCommandTimeoutMs=1000\r\nModemPromptTimeoutMs=1000\r\n"
                                              "ModemSendTimeoutMs=2000\r\n" +
                                              extra)
                                                 .toUtf8());
    }
    void restService(const ScriptedHttpServer &server, const QString &extra = {}) const
    {
        options(QStringLiteral("RestBaseUrl=%1\r\nRestInFlight=1\r\n").arg(server.url(QStringLiteral("/sms-rest/"))) +
                extra);
        // A QVERIFY inside a helper records the failure but returns only from the helper, so the
        // calling test keeps going.
        QVERIFY(RestAccountFile(QStringLiteral("mirtz")).save(QStringLiteral("shop"), QStringLiteral("secret")));
        // This file is encoded with the legacy codec, unlike the UTF-8 sheet and text.
        dir.write(QStringLiteral("TavrelTemplate.ini"),
                  Codec::legacy().fromUnicode(QStringLiteral("[充值]\r\nTemplateID=SMS_1\r\n")));
    }
    // Returns the running process without waiting, so resumeAfterKill can kill it partway through;
    // run is the waiting form.
    std::unique_ptr<QProcess> start(const QStringList &arguments) const
    {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("SMS_HOME"), dir.path());
        p->setProcessEnvironment(env);
        p->setWorkingDirectory(dir.path());
        p->start(QStringLiteral(SMS_SEND_PATH), arguments);
        return p;
    }
    Run run(const QStringList &arguments) const
    {
        const std::unique_ptr<QProcess> p = start(arguments);
        // Closing the write channel gives the program end of file on standard input.
        p->closeWriteChannel();
        // Same cap-then-kill pattern as the database test: 60 s, then exitCode -1.
        if (!p->waitForFinished(60000))
            p->kill();
        p->waitForFinished();
        Run r;
        r.exitCode = p->exitStatus() == QProcess::NormalExit ? p->exitCode() : -1;
        r.out = QString::fromUtf8(p->readAllStandardOutput());
        r.err = QString::fromUtf8(p->readAllStandardError());
        return r;
    }
};

const QStringList kSend{"--numbers", "n.csv", "--column", "手机", "--text", "t.txt"};

// The cardid of each request the REST peer took, by the number it went to.
QStringList restCards(const ScriptedHttpServer &server)
{
    QStringList cards;
    for (const auto &request : server.requests()) {
        const QJsonObject body = QJsonDocument::fromJson(request.body).object();
        QString number;
        // The number is taken from whichever string value starts with "139", so no key name is
        // assumed; if several do, the last one wins.
        for (auto it = body.begin(); it != body.end(); ++it)
            if (it.value().toString().startsWith(u"139"))
                number = it.value().toString();
        // The template's own members travel as the JSON text of sms_param.
        const QJsonObject param =
            QJsonDocument::fromJson(body.value(QStringLiteral("sms_param")).toString().toUtf8()).object();
        // A missing cardid yields "number=", which then fails the comparison visibly.
        cards << number + u'=' + param.value(QStringLiteral("cardid")).toString();
    }
    return cards;
}

Reply success()
{
    return Reply::ok("{\"success\":true}", "application/json");
}

} // namespace

class TestSmsSendPersonal : public QObject
{
    Q_OBJECT
private slots:
    void modemFrames();
    void restTemplateValues();
    void refusals_data();
    void refusals();
    void resumeAfterKill();
};

// Every frame carries its own number's text, decoded from the PDU's user data.
void TestSmsSendPersonal::modemFrames()
{
    // Skipped rather than failed when no pseudo-terminal can be set up.
    ModemSimulator sim;
    if (!sim.isValid())
        QSKIP(qPrintable(sim.setupError()));
    Folder f;
    // Port 7 is mapped to the simulator's device, and ZAZARAD1.Ini selects port 7.
    f.options(QStringLiteral("[SerialPorts]\r\n7=%1\r\n").arg(sim.devicePath()));
    f.dir.write(QStringLiteral("ZAZARAD1.Ini"), "[ZOdodIVIZova]\r\ncbCom.Text=\"7\"\r\n");
    f.dir.write(QStringLiteral("n.csv"), kSheet);
    f.dir.write(QStringLiteral("t.txt"), QStringLiteral("{姓名}您好,卡号{卡号}").toUtf8());
    const Run r = f.run(QStringList{"--channel", "modem"} + kSend);
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    // The modem receives the numbers with an 86 prefix, in sheet order.
    QCOMPARE(sim.numbers(), (QStringList{"8613900000001", "8613900000002", "8613900000003"}));
    const QStringList frames = sim.frames();
    QCOMPARE(frames.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const QString text = kNames[i] + QStringLiteral("您好,卡号") + kCards[i];
        // Only the tail of each frame is compared: the UCS-2 hex of, for example, row 2's
        // "李四您好,卡号B-2".
        QVERIFY2(frames[i].endsWith(EncodeUcs2Hex(text)), qPrintable(frames[i]));
    }
}

// The REST channel puts the placeholders into the template JSON's values.
void TestSmsSendPersonal::restTemplateValues()
{
    Folder f;
    ScriptedHttpServer server;
    server.setResponder([](const auto &) { return success(); });
    f.restService(server);
    f.dir.write(QStringLiteral("n.csv"), kSheet);
    f.dir.write(QStringLiteral("t.txt"), kRestTemplate.toUtf8());
    const Run r = f.run(kSend + QStringList{"--report", "r.csv"});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QCOMPARE(restCards(server), (QStringList{"13900000001=A-1", "13900000002=B-2", "13900000003=C-3"}));
    // The report names each number's own text.
    const QString report = QString::fromUtf8(f.dir.read(QStringLiteral("r.csv")));
    QVERIFY2(report.contains(QStringLiteral("短信内容")), qPrintable(report));
    // CSV quoting doubles every quote in the JSON text, so "cardid":"B-2" appears as
    // ""cardid"":""B-2"".
    QVERIFY2(report.contains(QStringLiteral("\"\"cardid\"\":\"\"B-2\"\"")), qPrintable(report));
}

void TestSmsSendPersonal::refusals_data()
{
    QTest::addColumn<QByteArray>("sheet");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::newRow("a placeholder naming no column")
        << kSheet << QStringLiteral("{\"cardid\":\"{卡号}\",\"c\":\"{班级}\"}")
        << QStringLiteral("短信内容中的{班级}不是号码表中的列名");
    QTest::newRow("an empty cell") << QByteArray("手机,姓名,卡号\n13900000001,张三,A-1\n13900000002,,B-2\n")
                                   << QString(kRestTemplate).replace(QStringLiteral("{卡号}"), QStringLiteral("{姓名}"))
        << QStringLiteral("第3行的“姓名”为空");
}

// Refused before anything goes out: exit 3, the reason on standard error.
void TestSmsSendPersonal::refusals()
{
    QFETCH(QByteArray, sheet);
    QFETCH(QString, text);
    QFETCH(QString, message);
    Folder f;
    ScriptedHttpServer server;
    server.setResponder([](const auto &) { return success(); });
    f.restService(server);
    f.dir.write(QStringLiteral("n.csv"), sheet);
    f.dir.write(QStringLiteral("t.txt"), text.toUtf8());
    const Run r = f.run(kSend);
    QCOMPARE(r.exitCode, 3);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    // Nothing may reach the server before the refusal.
    QCOMPARE(server.requestCount(), 0);
}

// Killed with a request in flight: the resume sends the rest with the texts
// of the first pass, and the number in flight is not sent again.
void TestSmsSendPersonal::resumeAfterKill()
{
    Folder f;
    ScriptedHttpServer first;
    // The counter is shared through a shared_ptr so that every call of the copied responder sees
    // it. The first request gets an answer at once; later ones wait 60 s, which keeps the second
    // request in flight.
    first.setResponder([answered = std::make_shared<int>(0)](const auto &) {
        return ++*answered <= 1 ? success() : Reply::slow(60000, "{}");
    });
    // A 120 s HTTP timeout keeps the program waiting on the slow reply, so it is still in flight
    // when the kill arrives.
    f.restService(first, QStringLiteral("HttpTimeoutMs=120000\r\n"));
    f.dir.write(QStringLiteral("n.csv"), kSheet);
    f.dir.write(QStringLiteral("t.txt"), kRestTemplate.toUtf8());
    const std::unique_ptr<QProcess> p = f.start(kSend);
    // Two requests means one answered and one in flight; the short extra wait lets the program
    // record the first answer before SIGKILL, which allows no cleanup.
    QTRY_COMPARE_WITH_TIMEOUT(first.requestCount(), 2, 20000);
    QTest::qWait(200);
    ::kill(pid_t(p->processId()), SIGKILL);
    QVERIFY(p->waitForFinished(10000));

    // The sheet changes in between: the resume goes by the journal.
    f.dir.write(QStringLiteral("n.csv"), QByteArray(kSheet).replace("C-3", "X-9"));
    ScriptedHttpServer back;
    back.setResponder([](const auto &) { return success(); });
    // Rewrites SMS.ini so the resume talks to the new server.
    f.restService(back);
    const Run resumed = f.run({QStringLiteral("--resume")});
    QVERIFY2(resumed.exitCode == 1 || resumed.exitCode == 0, qPrintable(resumed.err));
    // 13900000002 was in flight at the kill and reached only the first server; the resume does not
    // send it again.
    QCOMPARE(restCards(first), (QStringList{"13900000001=A-1", "13900000002=B-2"}));
    QCOMPARE(restCards(back), QStringList{"13900000003=C-3"});
}

QTEST_GUILESS_MAIN(TestSmsSendPersonal)
#include "tst_smssendpersonal.moc"
