// sms-send end to end: the real executable as a child process without a
// display, on a temporary program folder, against the REST service peer and
// the modem simulator on a pseudo-terminal.

#include "modemsimulator.h"
#include "scriptedhttpserver.h"
#include "smssendrun.h"
#include "soapcall.h"
#include "tempfolder.h"

#include "journal/batchrecords.h"
#include "modem/pdu.h"
#include "platform/batchlock.h"
#include "platform/codec.h"
#include "rest/restaccountfile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringEncoder>
#include <QTest>

#include <array>
#include <csignal>
#include <mutex>

namespace {

using Reply = ScriptedHttpServer::Reply;

// A program folder with the options every run needs: no pacing, short
// time limits, the REST service at the peer.
struct Folder
{
    // The temporary program folder of one case. prepare() points both SMS_HOME and the working
    // directory at it, so every file a run reads or writes lies under it, and relative names such
    // as "n.txt" resolve there.
    TempProgramFolder dir;

    // Writes SMS.ini with an [Options] section: no pacing (TickMs=0) and short time limits, so a
    // failing case ends in seconds. extra follows the fixed keys, so it can add keys to [Options]
    // or open further sections such as [SerialPorts]. Callers repeat every key they still need,
    // because a call writes the file with only its own text.
    void options(const QString &extra = {}) const
    {
        dir.write(QStringLiteral("SMS.ini"),
                  ("[Options]\r\nTickMs=0\r\nHttpTimeoutMs=3000\r\nModemCommandTimeoutMs=1000\r\n"
                   "ModemPromptTimeoutMs=1000\r\nModemSendTimeoutMs=2000\r\n" +
                   extra)
                      .toUtf8());
    }
    // One request in flight unless extra says otherwise: most cases here
    // script the service's answers in the order of the list.
    void restService(const ScriptedHttpServer &server,
                     const QString &extra = QStringLiteral("RestInFlight=1\r\n")) const
    {
        // The REST base address is the peer's own URL under "/sms-rest/", and extra comes after
        // it. The default extra of RestInFlight=1 makes requests reach the peer one at a time,
        // which the order comparisons of restNumbers depend on.
        options(QStringLiteral("RestBaseUrl=%1\r\n").arg(server.url(QStringLiteral("/sms-rest/"))) + extra);
        // QVERIFY inside a void helper returns only from the helper, so a failed save stops the
        // setup here but the calling case goes on.
        QVERIFY(RestAccountFile(QStringLiteral("mirtz")).save(QStringLiteral("shop"), QStringLiteral("secret")));
        // The template list is written in the legacy code page with one section whose name equals
        // the SMSTYPE value of kTemplateText.
        dir.write(QStringLiteral("TavrelTemplate.ini"),
                  Codec::legacy().fromUnicode(QStringLiteral("[充值]\r\nTemplateID=SMS_1\r\n")));
    }
    // Writes the bytes exactly as given. The caller picks the encoding (UTF-8, UTF-16, GBK, or raw
    // program bytes) that the case is about.
    void text(const QString &name, const QByteArray &bytes) const { dir.write(name, bytes); }

    // Used by the cases that signal or watch a running process. run() also uses it and then waits.
    QProcess *start(const QStringList &arguments, const QStringList &environment = {}) const
    {
        QProcess *p = prepare(arguments, environment);
        p->start();
        return p;
    }
    // The process, not started yet. environment: "NAME=value" sets a
    // variable, "-NAME" removes one.
    QProcess *prepare(const QStringList &arguments, const QStringList &environment = {}) const
    {
        // No parent: the caller owns the process, and every caller wraps it in a std::unique_ptr.
        auto *p = new QProcess;
        // Starts from the test's own environment so that PATH and the locale stay. Only the
        // display variables and the changes below differ.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // No display of any kind, and no platform plugin to fall back on.
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        // Set before the changes are applied, so a case can still replace it
        // ("SMS_HOME={dir}/nope") or remove it ("-SMS_HOME").
        env.insert(QStringLiteral("SMS_HOME"), dir.path());
        // Example: "SMS_HOME={dir}/nope" becomes the name SMS_HOME with the folder's path followed
        // by "/nope". section(u'=', 1) keeps everything after the first "=", including any later
        // "=".
        for (const QString &change : environment) {
            if (change.startsWith(u'-'))
                env.remove(change.mid(1));
            else
                env.insert(change.section(u'=', 0, 0),
                           change.section(u'=', 1).replace(QStringLiteral("{dir}"), dir.path()));
        }
        p->setProcessEnvironment(env);
        p->setWorkingDirectory(dir.path());
        // SMS_SEND_PATH is a compile-time definition: the program under test is the executable
        // that was built.
        p->setProgram(QStringLiteral(SMS_SEND_PATH));
        p->setArguments(arguments);
        return p;
    }
    // Runs the command to its end. It feeds input to standard input and returns what the process
    // left behind.
    Run run(const QStringList &arguments, const QByteArray &input = {}, const QStringList &environment = {}) const
    {
        std::unique_ptr<QProcess> p(start(arguments, environment));
        // A process that never starts yields a default Run: exitCode -1 and empty outputs, so
        // every later comparison fails.
        if (!p->waitForStarted(10000))
            return {};
        if (!input.isEmpty())
            p->write(input);
        // Closed even when there is no input, so a run that reads numbers from "-" gets end of
        // file instead of waiting forever.
        p->closeWriteChannel();
        // After 60 s the child is killed. finished() then reports exitCode -1, because a kill is
        // not a normal exit.
        if (!p->waitForFinished(60000)) {
            p->kill();
            p->waitForFinished();
        }
        return finished(*p);
    }
    // Static, so the cases that start and signal their own process can collect its outputs the
    // same way.
    static Run finished(QProcess &p)
    {
        Run r;
        // A death by signal reads as -1 and never as an exit code. A stop the program handles
        // itself ends normally, with code 130.
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        // When standard output is not one JSON object (the plain summary line, or empty output),
        // this yields an empty object, and every value read from it is 0 or empty. JSON checks
        // therefore mean something only for runs with --json.
        r.json = QJsonDocument::fromJson(r.out.toUtf8()).object();
        return r;
    }
};

// Consecutive numbers starting at first: numbers(3) is 13900000001, 13900000002, 13900000003;
// numbers(0) is empty.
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
    // Each request body is read as a JSON object. Every member whose string value starts with
    // "139" counts as a number sent. A body that is not JSON adds nothing. Template members such
    // as "[卡号]" never match.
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
    // The success answer shared by most responders.
    return Reply::ok("{\"success\":true}", "application/json");
}

// The service takes the first answers requests, then goes away.
void goesAwayAfter(ScriptedHttpServer &server, int answers)
{
    // The counter is held by a shared pointer so that every copy of the responder counts the same
    // answers. With answers = 2, the second reply carries stopAfter, and the requests after it
    // find no service.
    server.setResponder([answered = std::make_shared<int>(0), answers](const auto &) {
        Reply r = success();
        r.stopAfter = ++*answered == answers;
        return r;
    });
}

} // namespace

// Each case builds its own Folder and peers, so no case sees another case's journal, lock or
// settings.
class TestSmsSend : public QObject
{
    Q_OBJECT
private slots:
    void restAllSent();
    void restRefusal();
    void restServiceDown();
    void restPasswordMasked();
    void discardUnfinished();
    void restInFlight_data();
    void restInFlight();
    void restBusyService_data();
    void restBusyService();
    void restKilledInFlight();
    void badInput_data();
    void badInput();
    void secondRunRefused();
    void modemBatch_data();
    void modemBatch();
    void replyOptsOutMidBatch();
    void optOutCommands();
    void modemLongSmsSetting();
    void webChannel2Groups_data();
    void webChannel2Groups();
    void webChannel1Session_data();
    void webChannel1Session();
    void stopSignal_data();
    void stopSignal();
    void invocations_data();
    void invocations();
    void resumeSameCommand_data();
    void resumeSameCommand();
    void stopWhileReadingInput_data();
    void stopWhileReadingInput();
    void secondStopSignal();
    void outputCannotBeWritten();
    void textInputs_data();
    void textInputs();
    void numberTables_data();
    void numberTables();
};

// Sends three numbers over REST with no --channel. The settings name a REST base address and no
// other channel's settings are present.
void TestSmsSend::restAllSent()
{
    Folder f;
    ScriptedHttpServer server;
    server.setResponder([](const auto &) { return success(); });
    f.restService(server);
    // The second line holds two numbers joined by ";". The expected order below shows that the
    // piece before ";" goes out after every other line, and the piece after it keeps the line's
    // place.
    f.text(QStringLiteral("numbers.txt"), "13900000001\n13900000002;13900000003\n");
    // A trailing newline after the JSON is accepted as part of the text file.
    f.text(QStringLiteral("text.txt"), kTemplateText.toUtf8() + '\n');

    const Run r = f.run({QStringLiteral("--numbers"), QStringLiteral("numbers.txt"), QStringLiteral("--text"),
                         QStringLiteral("text.txt")});
    // Exit 0: every number was sent.
    QCOMPARE(r.exitCode, 0);
    // The summary goes to standard output, with the four outcomes (sent, failed, maybe sent, not
    // sent) always listed, even when they are zero.
    QCOMPARE(r.out, QStringLiteral("岚朵短信: 已发送3个号码,失败0个,可能已发送0个,没有发送0个\n"));
    // The split pass as in the window: the ";" pieces go to the end.
    QCOMPARE(restNumbers(server), (QStringList{QStringLiteral("13900000001"), QStringLiteral("13900000003"),
                                               QStringLiteral("13900000002")}));
    // Not a terminal: plain progress lines, the last one at 100 %.
    QVERIFY2(r.err.contains(QStringLiteral("岚朵短信: 3/3 (100%)")), qPrintable(r.err));
    // Standard error is a pipe here, so no carriage return redraws a bar in place.
    QVERIFY(!r.err.contains(u'\r'));
    // The run log of the program folder has the batch, as for the window.
    const QStringList logs = QDir(f.dir.file(QStringLiteral("SMSLogs"))).entryList(QDir::Files);
    QCOMPARE(logs.size(), 1);
    const QString log = Codec::legacy().toUnicode(f.dir.read(QStringLiteral("SMSLogs/") + logs.first()));
    QVERIFY(log.contains(QStringLiteral("岚朵短信: 3个号码发送成功,0个号码发送失败")));
}

// A refusal for one number fails that number only. The rest of the batch still goes out.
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
    // The first run names a text file that does not exist yet. The refusal (exit 3) comes before
    // any request.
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
    // Exit 1: the batch ran to its end, but at least one number failed.
    QCOMPARE(sent.exitCode, 1);
    QVERIFY2(sent.err.contains(QStringLiteral("13900000002 发送失败: 号码已退订")), qPrintable(sent.err));
    QCOMPARE(sent.json.value(QStringLiteral("channel")).toString(), QStringLiteral("岚朵短信"));
    QCOMPARE(sent.json.value(QStringLiteral("sent")).toInt(), 2);
    QCOMPARE(sent.json.value(QStringLiteral("failed")).toInt(), 1);
    QCOMPARE(sent.json.value(QStringLiteral("maybe_sent")).toInt(), 0);
    QCOMPARE(sent.json.value(QStringLiteral("not_sent")).toInt(), 0);
    // Three requests for three numbers: a refused number is not asked for again.
    QCOMPARE(server.requestCount(), 3);
}

void TestSmsSend::restServiceDown()
{
    // The peer answers two requests and then goes away, so the third number meets no service at
    // all.
    Folder f;
    ScriptedHttpServer server;
    goesAwayAfter(server, 2);
    f.restService(server);
    f.text(QStringLiteral("n.txt"), numbers(4).join(u'\n').toUtf8());
    f.text(QStringLiteral("t.txt"), kTemplateText.toUtf8());
    const Run r = f.run({QStringLiteral("--numbers"), QStringLiteral("n.txt"), QStringLiteral("--text"),
                         QStringLiteral("t.txt"), QStringLiteral("--json")});
    // Exit 2: the batch stopped unfinished. The third number never reached a service, so it counts
    // as not sent, not as maybe sent.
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
    // A new batch is refused with exit 3 while the journal holds two unsent numbers. No request is
    // made.
    QCOMPARE(refused.exitCode, 3);
    QVERIFY2(refused.err.contains(QStringLiteral("还有2个号码没有发送")), qPrintable(refused.err));

    // The service is back (at another address): the rest goes, each number once.
    ScriptedHttpServer back;
    back.setResponder([](const auto &) { return success(); });
    // The settings are rewritten to point at the new peer's address. --resume takes the numbers
    // and the text from the journal, with no --numbers or --text given.
    f.restService(back);
    const Run resumed = f.run({QStringLiteral("--resume"), QStringLiteral("--json"), QStringLiteral("--report"),
                               QStringLiteral("report.csv")});
    QVERIFY2(resumed.exitCode == 0, qPrintable(resumed.err));
    // The first peer's two numbers plus the second peer's equal all four numbers in order, so none
    // went twice.
    QCOMPARE(restNumbers(server) + restNumbers(back), numbers(4));
    QCOMPARE(resumed.json.value(QStringLiteral("sent")).toInt(), 4);
    QCOMPARE(resumed.json.value(QStringLiteral("not_sent")).toInt(), 0);
    // The JSON names the report by its full path in the program folder.
    QCOMPARE(resumed.json.value(QStringLiteral("report")).toString(), f.dir.file(QStringLiteral("report.csv")));
    // The report: UTF-8 with a byte-order mark, a header and one row per number.
    const QByteArray csv = f.dir.read(QStringLiteral("report.csv"));
    // The first three bytes are the UTF-8 byte-order mark. The rows are split on CR LF: one header
    // row and four number rows.
    QVERIFY(csv.startsWith("\xEF\xBB\xBF"));
    const QStringList rows = QString::fromUtf8(csv.mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QCOMPARE(rows.size(), 5);
    for (const QString &number : numbers(4))
        QVERIFY2(csv.contains(number.toUtf8()), csv.constData());

    // Nothing left to resume.
    QCOMPARE(f.run({QStringLiteral("--resume")}).exitCode, 3);
}

// The peer's error page echoes the request body and also the raw password, so the program has both
// forms in hand to mask.
void TestSmsSend::restPasswordMasked()
{
    // A service whose error page echoes the request: the password of the
    // account reaches no record and no output, in any form the request had.
    const QString password = QStringLiteral("pa\"ss+w0rd");
    Folder f;
    ScriptedHttpServer server;
    server.setResponder([](const ScriptedHttpServer::Request &request) {
        return Reply::ok("<html>Bad request: " + request.body + " raw=pa\"ss+w0rd</html>", "text/html");
    });
    f.restService(server);
    // Replaces the account that restService saved, giving it this password.
    QVERIFY(RestAccountFile(QStringLiteral("mirtz")).save(QStringLiteral("shop"), password));
    f.text(QStringLiteral("t.txt"), kTemplateText.toUtf8());
    const Run r = f.run({QStringLiteral("--numbers"), QStringLiteral("-"), QStringLiteral("--text"),
                         QStringLiteral("t.txt"), QStringLiteral("--report"), QStringLiteral("report.csv")},
                        numbers(2).join(u'\n').toUtf8());
    // An HTML page is no success answer, so both numbers fail: exit 1.
    QCOMPARE(r.exitCode, 1);
    // Proves the password did go out, in its JSON-escaped form, so the checks below are not empty
    // ones.
    QVERIFY(server.requests().first().body.contains("pa\\\"ss+w0rd")); // it did go out, JSON-escaped
    // The masked form shows in place of the password on standard error.
    QVERIFY2(r.err.contains(QStringLiteral("***")), qPrintable(r.err));

    // The report named on the command line, plus every file the run created in the log, journal
    // and report folders.
    QStringList records{f.dir.file(QStringLiteral("report.csv"))};
    for (const QString &folder :
         {QStringLiteral("SMSLogs"), QStringLiteral("SMSJournal"), QStringLiteral("SMSReports")})
        for (const QFileInfo &info : QDir(f.dir.file(folder)).entryInfoList(QDir::Files))
            records << info.filePath();
    // the copy, the run log, the journal, the report and its summary
    QCOMPARE(records.size(), 5);
    QStringList texts{r.err, r.out};
    for (const QString &path : std::as_const(records)) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // Each record is searched both as UTF-8 and as the legacy code page, so a password in
        // either encoding would be found.
        texts << QString::fromUtf8(bytes) << Codec::legacy().toUnicode(bytes);
    }
    for (const QString &text : std::as_const(texts)) {
        // "ss+w0rd" is the tail after the quote. It is found in the raw form and in the
        // JSON-escaped form alike.
        QVERIFY2(!text.contains(QStringLiteral("ss+w0rd")), qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("ss%2Bw0rd")), qPrintable(text));
    }
}

namespace {

// Arrival times (ms) at a REST peer that answers each request after delayMs.
struct TimedPeer
{
    // One peer whose responder records arrival times. The responder and mostWithin take the same
    // mutex around arrivals.
    ScriptedHttpServer server;
    std::mutex mutex;
    QElapsedTimer clock;
    QList<qint64> arrivals;

    // The clock starts at construction, so arrivals are milliseconds since the peer was made.
    // delayMs keeps every request open that long before its answer.
    explicit TimedPeer(int delayMs)
    {
        clock.start();
        server.setResponder([this, delayMs](const auto &) {
            std::lock_guard lock(mutex);
            arrivals << clock.elapsed();
            Reply r = success();
            r.delayMs = delayMs;
            return r;
        });
    }
    // The most requests that arrived within any span of ms.
    int mostWithin(qint64 ms)
    {
        std::lock_guard lock(mutex);
        QList<qint64> at = arrivals;
        std::sort(at.begin(), at.end());
        int most = 0;
        for (qsizetype i = 0, j = 0; i < at.size(); ++i) {
            while (at[i] - at[j] >= ms)
                ++j;
            most = std::max(most, int(i - j + 1));
        }
        return most;
    }
};

} // namespace

// Several requests open at once, and the cap on starts per second, seen by a
// real peer: every number once, never more open than RestInFlight (a request
// stays open the peer's delay), never more started in a second than the cap.
void TestSmsSend::restInFlight_data()
{
    // The options are appended to the settings by restService and replace its default
    // RestInFlight=1 (an empty string leaves the program's own default).
    QTest::addColumn<QString>("options");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<qint64>("span");     // arrivals counted within this span ...
    QTest::addColumn<int>("mostWithin");  // ... are at most this many
    QTest::addColumn<int>("leastWithin"); // ... and at least this many somewhere
    // 48 numbers, each held 300 ms: at most 8 may arrive within 290 ms, and at least 6 somewhere,
    // so the requests really did overlap.
    QTest::newRow("8 in flight") << QStringLiteral("RestInFlight=8\r\n") << 48 << 300 << qint64(300) << 8 << 6;
    QTest::newRow("default: 4 in flight") << QString() << 24 << 300 << qint64(300) << 4 << 3;
    // A short delay of 20 ms, so the rate cap and not the in-flight limit holds the pace: at most
    // 10, and at least 8, arrivals within 990 ms.
    QTest::newRow("cap of 10 a second") << QStringLiteral("RestInFlight=8\r\nRestMaxPerSecond=10\r\n") << 25 << 20
                                        << qint64(1000) << 10 << 8;
}

void TestSmsSend::restInFlight()
{
    QFETCH(QString, options);
    QFETCH(int, count);
    QFETCH(int, delayMs);
    QFETCH(qint64, span);
    QFETCH(int, mostWithin);
    QFETCH(int, leastWithin);
    Folder f;
    TimedPeer peer(delayMs);
    f.restService(peer.server, options);
    f.text(QStringLiteral("n.txt"), numbers(count).join(u'\n').toUtf8());
    f.text(QStringLiteral("t.txt"), kTemplateText.toUtf8());
    const Run r = f.run({QStringLiteral("--numbers"), QStringLiteral("n.txt"), QStringLiteral("--text"),
                         QStringLiteral("t.txt"), QStringLiteral("--json")});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    // Every number counted as sent, and after sorting each appears exactly once. With requests in
    // parallel, the arrival order is not fixed.
    QCOMPARE(r.json.value(QStringLiteral("sent")).toInt(), count);
    QStringList sent = restNumbers(peer.server);
    sent.sort();
    QCOMPARE(sent, numbers(count));
    // A request arriving within the delay of another's arrival is open with it.
    const int most = peer.mostWithin(span - 10);
    QVERIFY2(most <= mostWithin && most >= leastWithin, qPrintable(QString::number(most)));
}

// HTTP 429 (or 503 with Retry-After): the number goes again after the wait,
// never failed; after five in a row for one number the batch pauses.
void TestSmsSend::restBusyService_data()
{
    // Enqueued replies answer the first requests in order. After them the responder answers every
    // request with success.
    QTest::addColumn<QList<Reply>>("replies"); // the first answers, in order
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<int>("requests");
    QTest::addColumn<int>("sent");
    QTest::addColumn<QString>("says");
    Reply seconds = Reply::withStatus(429, "Too Many Requests");
    seconds.headers = {{"Retry-After", "1"}};
    Reply date = Reply::withStatus(503, "busy");
    // A Retry-After date five seconds in the past: the wait is already over, and the number goes
    // again at once.
    date.headers = {{"Retry-After", QDateTime::currentDateTimeUtc()
                                        .addSecs(-5)
                                        .toString(QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"))
                                        .toLatin1()}};
    const Reply bare = Reply::withStatus(429, "Too Many Requests");
    // The first number is refused once and then sent: 4 requests for 3 numbers, exit 0.
    QTest::newRow("429 with Retry-After seconds") << QList<Reply>{seconds} << 0 << 4 << 3 << QString();
    QTest::newRow("503 with an HTTP date gone by") << QList<Reply>{date} << 0 << 4 << 3 << QString();
    // Two bare 429 answers: two waits, then success: 5 requests, 3 sent.
    QTest::newRow("429 without Retry-After: 1 s, then 2 s") << QList<Reply>{bare, bare} << 0 << 5 << 3 << QString();
    // Five refusals in a row for one number pause the batch: exit 2, nothing sent, and the pause
    // is reported on standard error.
    QTest::newRow("five in a row: paused") << QList<Reply>{seconds, seconds, seconds, seconds, seconds} << 2 << 5 << 0
                                           << QStringLiteral("短信服务繁忙(HTTP 429),已暂停");
}

void TestSmsSend::restBusyService()
{
    QFETCH(QList<Reply>, replies);
    QFETCH(int, exitCode);
    QFETCH(int, requests);
    QFETCH(int, sent);
    QFETCH(QString, says);
    Folder f;
    ScriptedHttpServer server;
    for (const Reply &reply : replies)
        server.enqueue(reply);
    server.setResponder([](const auto &) { return success(); });
    f.restService(server);
    f.text(QStringLiteral("n.txt"), numbers(3).join(u'\n').toUtf8());
    f.text(QStringLiteral("t.txt"), kTemplateText.toUtf8());
    const Run r = f.run({QStringLiteral("--numbers"), QStringLiteral("n.txt"), QStringLiteral("--text"),
                         QStringLiteral("t.txt"), QStringLiteral("--json")});
    QVERIFY2(r.exitCode == exitCode, qPrintable(r.err));
    QCOMPARE(server.requestCount(), requests);
    QCOMPARE(r.json.value(QStringLiteral("sent")).toInt(), sent);
    // A busy answer never counts as a failure, in any row.
    QCOMPARE(r.json.value(QStringLiteral("failed")).toInt(), 0);
    if (!says.isEmpty())
        QVERIFY2(r.err.contains(says), qPrintable(r.err));
    // Only the first number was ever asked for again.
    const QStringList asked = restNumbers(server);
    // The asks for the first number are the requests not matched by a sent number, plus its own
    // success when anything was sent. For the 429-seconds row, 4 - 3 + 1 = 2; for the paused row,
    // 5 - 0 + 0 = 5. This relies on one request in flight, so the repeated number is always the
    // first one.
    QCOMPARE(asked.count(numbers(1).first()), requests - sent + (sent ? 1 : 0));
}

// Killed with 8 requests in flight that never get their answer: the resume
// sends none of them again; they, and only they, are "可能已发送".
void TestSmsSend::restKilledInFlight()
{
    Folder f;
    ScriptedHttpServer silent;
    // Answers take 60 s, and the time limit is 120 s, so the 8 requests are still open when the
    // process is killed.
    silent.setResponder([](const auto &) { return Reply::slow(60000, "{}"); });
    f.restService(silent, QStringLiteral("RestInFlight=8\r\nHttpTimeoutMs=120000\r\n"));
    f.text(QStringLiteral("n.txt"), numbers(20).join(u'\n').toUtf8());
    f.text(QStringLiteral("t.txt"), kTemplateText.toUtf8());
    std::unique_ptr<QProcess> p(f.start(
        {QStringLiteral("--numbers"), QStringLiteral("n.txt"), QStringLiteral("--text"), QStringLiteral("t.txt")}));
    // Waits until all 8 have arrived. The pause after it would let a ninth show, which the count
    // below rules out.
    QTRY_COMPARE_WITH_TIMEOUT(silent.requestCount(), 8, 20000);
    QTest::qWait(200);
    ::kill(pid_t(p->processId()), SIGKILL);
    QVERIFY(p->waitForFinished(10000));
    QCOMPARE(silent.requestCount(), 8);
    const QStringList inFlight = restNumbers(silent);

    ScriptedHttpServer back;
    back.setResponder([](const auto &) { return success(); });
    f.restService(back, QStringLiteral("RestInFlight=8\r\n"));
    // The journal counts the 8 requests that never got an answer as maybe sent. Only the other 12
    // go out on resume.
    const Run resumed = f.run({QStringLiteral("--resume"), QStringLiteral("--json")});
    QCOMPARE(resumed.json.value(QStringLiteral("maybe_sent")).toInt(), 8);
    QCOMPARE(resumed.json.value(QStringLiteral("sent")).toInt(), 12);
    QStringList all = inFlight + restNumbers(back);
    all.sort();
    // Together, the in-flight numbers of the first run and the resumed run's numbers make up each
    // of the 20 exactly once.
    QCOMPARE(all, numbers(20)); // each number exactly once
}

void TestSmsSend::discardUnfinished()
{
    Folder f;
    ScriptedHttpServer server;
    // Success for the first number, a 503 for the second, then the responder's successes for
    // anything after.
    server.enqueue(success());
    server.enqueue(Reply::withStatus(503)); // may have gone out: the batch stops after it
    server.setResponder([](const auto &) { return success(); });
    f.restService(server);
    f.text(QStringLiteral("n.txt"), numbers(3).join(u'\n').toUtf8());
    f.text(QStringLiteral("t.txt"), kTemplateText.toUtf8());
    const QStringList args{QStringLiteral("--numbers"), QStringLiteral("n.txt"), QStringLiteral("--text"),
                           QStringLiteral("t.txt"), QStringLiteral("--json")};
    const Run broken = f.run(args);
    // Exit 2 after the 503: one number maybe sent, and one never tried.
    QCOMPARE(broken.exitCode, 2);
    QCOMPARE(broken.json.value(QStringLiteral("maybe_sent")).toInt(), 1);
    QCOMPARE(broken.json.value(QStringLiteral("not_sent")).toInt(), 1);
    // One line for the number, in the command's own words (no button to press).
    QCOMPARE(broken.err.count(QStringLiteral("13900000002")), 1);
    QVERIFY2(broken.err.contains(QStringLiteral("13900000002 可能已发送: 短信服务出错(HTTP 503)\n")),
             qPrintable(broken.err));
    QVERIFY2(!broken.err.contains(QStringLiteral("继续")), qPrintable(broken.err));
    QCOMPARE(broken.json.value(QStringLiteral("status")).toInt(), 2);

    // Ending the batch is exit 0. It reports how many numbers were never sent and lists them in
    // the report, with no request made (the count stays at 2).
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
    QTest::newRow("a text of blanks") << QStringList{n, QStringLiteral("n.txt"), t, QStringLiteral("blank.txt")}
                                      << QStringLiteral("不能发送空内容");
    QTest::newRow("a text that is a program") << QStringList{n, QStringLiteral("n.txt"), t, QStringLiteral("prog.bin")}
                                              << QStringLiteral("短信内容文件prog.bin不是文本文件");
    QTest::newRow("unknown channel") << QStringList{n,
                                                    QStringLiteral("n.txt"),
                                                    t,
                                                    QStringLiteral("t.txt"),
                                                    QStringLiteral("--channel"),
                                                    QStringLiteral("fax")}
                                     << QStringLiteral("未知的发送通道“fax”");
    // The option's name alone is checked: the message has to name what was not understood.
    QTest::newRow("unknown option") << QStringList{QStringLiteral("--fast")} << QStringLiteral("fast");
    // With no arguments at all, the refusal names the default text file.
    QTest::newRow("no sms.txt") << QStringList{} << QStringLiteral("sms.txt");
    // The REST channel needs the template JSON. A plain text is refused before any request.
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
    // A peer with no responder: no row may reach it, which the request count at the end checks.
    f.restService(server);
    f.text(QStringLiteral("n.txt"), "13900000001\n");
    f.text(QStringLiteral("blank.txt"), "\n  \n\n");
    f.text(QStringLiteral("empty.txt"), "\r\n");
    f.text(QStringLiteral("t.txt"), kTemplateText.toUtf8());
    f.text(QStringLiteral("plain.txt"), "hello");
    // The literal is split so that "\x7F" does not take the "E" and "F" that follow as further hex
    // digits. The length 10 keeps the embedded NUL bytes.
    f.text(QStringLiteral("prog.bin"), QByteArray("\x7F"
                                                  "ELF\x02\x01\x01\0\0\0",
                                                  10));
    // A folder for the row that names a folder as the numbers file.
    QDir(f.dir.path()).mkdir(QStringLiteral("SMSLogs"));
    const Run r = f.run(arguments);
    // Every refusal is exit 3, with its reason on standard error and no request sent.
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

void TestSmsSend::modemBatch_data()
{
    QTest::addColumn<int>("modems");
    QTest::newRow("one modem") << 1;
    QTest::newRow("ModemPorts=7,8") << 2;
}

void TestSmsSend::modemBatch()
{
    QFETCH(int, modems);
    // Two simulated modems on pseudo-terminals. The case is skipped where either cannot be set up.
    std::array<ModemSimulator, 2> sims;
    if (!sims[0].isValid() || !sims[1].isValid())
        QSKIP(qPrintable(sims[0].setupError() + sims[1].setupError()));
    // Both simulators refuse the second number, so it fails whichever modem is given it.
    for (ModemSimulator &sim : sims)
        sim.setFrameAnswerFor(QStringLiteral("8613900000002"), ModemSimulator::reply("\r\n+CMS ERROR: 500\r\n"));
    Folder f;
    // Ports 7 and 8 are mapped to the simulators' devices. ModemPorts lists both only in the
    // two-modem row.
    f.options((modems > 1 ? QStringLiteral("ModemPorts=7,8\r\n") : QString()) +
              QStringLiteral("[SerialPorts]\r\n7=%1\r\n8=%2\r\n").arg(sims[0].devicePath(), sims[1].devicePath()));
    // The window's stored settings: another channel checked, port 7.
    f.text(QStringLiteral("ZAZARAD1.Ini"),
           "[ZOdodIVIZova]\r\ncbCom.Text=\"7\"\r\nrbPhone.Checked=False\r\nrbWeb1.Checked=True\r\n");
    f.text(QStringLiteral("n.txt"), numbers(3).join(u'\n').toUtf8());
    f.text(QStringLiteral("t.txt"), QStringLiteral("你好").toUtf8());
    const Run r = f.run({QStringLiteral("--channel"), QStringLiteral("modem"), QStringLiteral("--numbers"),
                         QStringLiteral("n.txt"), QStringLiteral("--text"), QStringLiteral("t.txt")});
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.out, QStringLiteral("短信猫: 已发送2个号码,失败1个,可能已发送0个,没有发送0个\n"));
    QVERIFY2(r.err.contains(QStringLiteral("13900000002 发送失败: ")), qPrintable(r.err));
    // Each number once, through the modems of the batch.
    QStringList sent = sims[0].numbers() + sims[1].numbers();
    sent.sort();
    QCOMPARE(sent, (QStringList{QStringLiteral("8613900000001"), QStringLiteral("8613900000002"),
                                QStringLiteral("8613900000003")}));
    // With one modem the second simulator receives nothing; with two it receives at least one
    // number.
    QCOMPARE(sims[1].numbers().isEmpty(), modems == 1);
    const QStringList frames = sims[0].frames() + sims[1].frames();
    QCOMPARE(frames.size(), 3);
    // Every frame ends with the text's UCS-2 hex, so the text went out unchanged on either modem.
    for (const QString &frame : frames)
        QVERIFY2(frame.endsWith(EncodeUcs2Hex(QStringLiteral("你好"))), qPrintable(frame));
}

// A reply "TD" that comes in during a modem batch: stored in the inbox,
// deleted on the modem, its sender on the opt-out list; the next batches
// leave that number out, on the modem and on the REST service.
void TestSmsSend::replyOptsOutMidBatch()
{
    ModemSimulator sim;
    if (!sim.isValid())
        QSKIP(qPrintable(sim.setupError()));
    ScriptedHttpServer server;
    server.setResponder([](const auto &) { return success(); });
    Folder f;
    // The serial port section follows the REST options in the same SMS.ini, so one folder serves
    // the modem run and the later REST run.
    f.restService(server, QStringLiteral("RestInFlight=1\r\n[SerialPorts]\r\n7=%1\r\n").arg(sim.devicePath()));
    f.text(QStringLiteral("ZAZARAD1.Ini"), "[ZOdodIVIZova]\r\ncbCom.Text=\"7\"\r\n");
    // Stored before the batch; the modem announces it right after the first frame.
    ModemSimulator::Delivered td;
    td.sender = QStringLiteral("+8613900000002");
    td.text = QStringLiteral("TD");
    td.coding = ModemSimulator::Coding::Gsm7;
    // The reply is stored in the simulator first. Its index is announced by +CMTI only after the
    // first number's frame has been answered.
    const int index = sim.deliver(td);
    sim.setFrameAnswerFor(
        QStringLiteral("8613900000001"),
        ModemSimulator::reply("\r\n+CMGS: {mr}\r\n\r\nOK\r\n\r\n+CMTI: \"SM\"," + QByteArray::number(index) + "\r\n"));
    // The list leaves out the replying number, so the first batch is not affected by the opt-out
    // it records.
    f.text(QStringLiteral("n.txt"), "13900000001\n13900000003\n13900000004\n");
    f.text(QStringLiteral("t.txt"), QStringLiteral("你好").toUtf8());
    const QStringList modem{QStringLiteral("--channel"), QStringLiteral("modem"),  QStringLiteral("--numbers"),
                            QStringLiteral("n.txt"),     QStringLiteral("--text"), QStringLiteral("t.txt")};
    Run r = f.run(modem);
    QCOMPARE(r.exitCode, 0);
    // Read with AT+CMGR during the batch (not by the AT+CMGL=4 at its end), then deleted.
    const QStringList commands = sim.readCommands();
    QVERIFY2(commands.indexOf(QStringLiteral("AT+CMGR=%1").arg(index)) >= 0, qPrintable(commands.join(u' ')));
    // The reply is read while the batch runs, before the listing of stored messages at its end.
    QVERIFY(commands.indexOf(QStringLiteral("AT+CMGR=%1").arg(index)) < commands.indexOf(QStringLiteral("AT+CMGL=4")));
    QVERIFY(commands.contains(QStringLiteral("AT+CMGD=%1").arg(index)));
    QVERIFY(sim.storedMessages().isEmpty());
    // The inbox file is named after the reply's date, as yyyyMMdd.csv.
    const QString inbox = QString::fromUtf8(f.dir.read(
        QStringLiteral("SMSInbox/") + td.time.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".csv")));
    // A leading "+" is kept from the spreadsheet's formulas as in the reports.
    QVERIFY2(inbox.contains(QStringLiteral(",'+8613900000002,TD\r\n")), qPrintable(inbox));
    // The opt-out list stores the number without the country code, ending in CR LF.
    QCOMPARE(f.dir.read(QStringLiteral("SMSOptOut.txt")), QByteArray("13900000002\r\n"));
    const QStringList logs = QDir(f.dir.file(QStringLiteral("SMSLogs"))).entryList(QDir::Files);
    QCOMPARE(logs.size(), 1);
    const QString log = Codec::legacy().toUnicode(f.dir.read(QStringLiteral("SMSLogs/") + logs.first()));
    QVERIFY2(log.contains(QStringLiteral("13900000002回复“TD”,已加入退订名单")), qPrintable(log));

    // The next batch on the modem.
    f.text(QStringLiteral("n.txt"), "13900000001\n+86 139 0000 0002\n");
    sim.clearReceived();
    // The simulator keeps earlier numbers, so only the frames after this point are compared.
    const qsizetype framesBefore = sim.numbers().size();
    r = f.run(modem);
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(sim.numbers().mid(framesBefore), QStringList{QStringLiteral("8613900000001")});
    QCOMPARE(r.out, QStringLiteral("短信猫: 已发送1个号码,失败0个,可能已发送0个,没有发送1个,1个号码已退订,没有发送\n"));
    // Sorted by time, newest first, so the first entry is this batch's report.
    const QStringList reports = QDir(f.dir.file(QStringLiteral("SMSReports"))).entryList({QStringLiteral("*.csv")}, QDir::Files, QDir::Time);
    QVERIFY(!reports.isEmpty());
    const QString report = QString::fromUtf8(f.dir.read(QStringLiteral("SMSReports/") + reports.first()));
    // The report keeps the number as written, behind an apostrophe, and gives the reason it was
    // not sent.
    QVERIFY2(report.contains(QStringLiteral("2,'+86 139 0000 0002,短信猫,未发送,已退订,")), qPrintable(report));

    // And on the REST service.
    f.text(QStringLiteral("n.txt"), "13900000002\n13900000001\n");
    f.text(QStringLiteral("text.txt"), kTemplateText.toUtf8() + '\n');
    r = f.run({QStringLiteral("--channel"), QStringLiteral("rest"), QStringLiteral("--numbers"),
               QStringLiteral("n.txt"), QStringLiteral("--text"), QStringLiteral("text.txt")});
    QCOMPARE(r.exitCode, 0);
    // The REST channel leaves out the opted-out number too, even though it comes first in the
    // list.
    QCOMPARE(restNumbers(server), QStringList{QStringLiteral("13900000001")});
}

void TestSmsSend::optOutCommands()
{
    Folder f;
    f.options();
    // "+86 139-0000-0005" is stored as 13900000005, and the same number given twice is reported
    // once.
    Run r = f.run({QStringLiteral("--opt-out-add"), QStringLiteral("+86 139-0000-0005"), QStringLiteral("13900000006"),
                   QStringLiteral("13900000005")});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, QStringLiteral("已加入退订名单: 13900000005\n已加入退订名单: 13900000006\n"));
    // "abc" is refused with exit 3, yet 13900000007 on the same command line is still added, as
    // the listing below shows.
    r = f.run({QStringLiteral("--opt-out-add"), QStringLiteral("abc"), QStringLiteral("13900000007")});
    QCOMPARE(r.exitCode, 3);
    QVERIFY2(r.err.contains(QStringLiteral("不是号码, 没有加入: abc")), qPrintable(r.err));
    r = f.run({QStringLiteral("--opt-out-list")});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, QStringLiteral("13900000005\n13900000006\n13900000007\n"));
    // --opt-out-add with no number is refused.
    r = f.run({QStringLiteral("--opt-out-add")});
    QCOMPARE(r.exitCode, 3);
    QVERIFY2(r.err.contains(QStringLiteral("--opt-out-add 后面要给出号码")), qPrintable(r.err));
    // --opt-out-list refuses a --channel option.
    r = f.run({QStringLiteral("--opt-out-list"), QStringLiteral("--channel"), QStringLiteral("modem")});
    QCOMPARE(r.exitCode, 3);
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
    // 100 UCS-2 characters are more than one single message holds, so the text goes out in two
    // parts.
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
    // When sending one by one is off, the three numbers go in one request, joined by ";". When it
    // is on, there is one request per number.
    QTest::newRow("one group") << QByteArray("False") << QStringList{three.join(u';')};
    QTest::newRow("逐个发送") << QByteArray("True") << three;
}

void TestSmsSend::webChannel2Groups()
{
    QFETCH(QByteArray, oneByOne);
    QFETCH(QStringList, groups);
    QStringList seen;
    ScriptedHttpServer server;
    // Each call's parameter values are collected, so a group joined by ";" is found as one value.
    server.setResponder([&seen](const ScriptedHttpServer::Request &request) {
        const SoapCall call = ParseSoapCall(request);
        seen << call.params.values();
        // The result element is HTML-escaped, because it travels as text inside the out element.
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
    QCOMPARE(r.out, QStringLiteral("上网通道2: 已发送3个号码,失败0个,可能已发送0个,没有发送0个\n"));
    // One request per group, and each group seen among the parameters.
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
    // A login answer of 77 counts as a session, and -3 as a refusal. A refused login ends the
    // batch with exit 3 and nothing sent.
    QTest::newRow("logged in, sent, logged out")
        << 77 << 0
        << QStringList{busy, login, QStringLiteral("UserSendMessageMul"), QStringLiteral("UserLoginCheck"),
                       QStringLiteral("UserLoginOut")}
        << QStringLiteral("上网通道1: 已发送3个号码,失败0个,可能已发送0个,没有发送0个\n");
    // A refused login is a matter of the settings: nothing is sent.
    QTest::newRow("login refused") << -3 << 3 << QStringList{busy, login}
                                   << QStringLiteral("上网通道1: 已发送0个号码,失败0个,可能已发送0个,没有发送3个\n");
}

void TestSmsSend::webChannel1Session()
{
    QFETCH(int, loginId);
    QFETCH(int, exitCode);
    QFETCH(QStringList, operations);
    QFETCH(QString, out);
    // Wraps an inner result in the SOAP envelope the channel reads.
    auto envelope = [](const QByteArray &inner) {
        return Reply::ok("<?xml version=\"1.0\" encoding=\"UTF-8\"?><SOAP-ENV:Envelope "
                         "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"><SOAP-ENV:Body>"
                         "<ns1:R xmlns:ns1=\"urn:SmsServer_wsdl\"><return>" +
                         inner + "</return></ns1:R></SOAP-ENV:Body></SOAP-ENV:Envelope>");
    };
    QStringList seen;
    QStringList sentNumbers;
    ScriptedHttpServer server;
    // seen and sentNumbers are captured by reference and filled as the requests come. loginId is
    // copied from the row.
    server.setResponder([&, loginId](const ScriptedHttpServer::Request &request) {
        const SoapCall call = ParseSoapCall(request);
        seen << call.operation;
        if (call.operation == u"UserLoginIn")
            return envelope(QByteArray::number(loginId));
        if (call.operation == u"UserSendMessageMul") {
            sentNumbers << call.params.values();
            return envelope("<state>0</state><WrongNumbers/><smsGroupID>1</smsGroupID>");
        }
        // Any other operation (busy test, login check, logout) gets "1".
        return envelope("1");
    });
    Folder f;
    // The host and port of the peer. A zero wait after logging out keeps the run short.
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

void TestSmsSend::stopSignal_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    // A closed terminal or ssh session: stopped the same way, not killed in the middle of a number.
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

void TestSmsSend::stopSignal()
{
    QFETCH(int, signalNumber);
    Folder f;
    ScriptedHttpServer server;
    server.setResponder([](const auto &) {
        Reply r = success();
        // 50 ms per answer, one at a time: 60 numbers take about 3 s, time enough to stop the
        // batch in the middle.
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
    ::kill(pid_t(p->processId()), signalNumber);
    QVERIFY(p->waitForFinished(30000));
    const Run r = Folder::finished(*p);
    // A stop signal ends the run with 130, after the number in hand has been answered.
    QCOMPARE(r.exitCode, 130);
    // Stopped before the next number: every request went out once and was answered.
    const QStringList sent = restNumbers(server);
    // The numbers sent are a leading run of the list: in order, with no gap and no repeat.
    QCOMPARE(sent, numbers(int(sent.size())));
    QVERIFY(sent.size() < 60);
    QCOMPARE(r.json.value(QStringLiteral("sent")).toInt(), sent.size());
    QCOMPARE(r.json.value(QStringLiteral("not_sent")).toInt(), 60 - sent.size());
    QVERIFY(!BatchLock::heldByAnotherProcess(f.dir.path()));
    // The lock is free after the exit, and the journal holds exactly the numbers never sent.
    QCOMPARE(FindUnfinishedJournal(f.dir.path())->remainingCount, 60 - sent.size());

    // The rest after --resume: no number twice, none left out.
    const Run resumed = f.run({QStringLiteral("--resume"), QStringLiteral("--json")});
    QVERIFY2(resumed.exitCode == 0, qPrintable(resumed.err));
    // The same peer serves both runs, so its list is all 60 numbers in order: none twice, none
    // missing.
    QCOMPARE(restNumbers(server), numbers(60));
    QCOMPARE(resumed.json.value(QStringLiteral("sent")).toInt(), 60);
}

void TestSmsSend::invocations_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message"); // on standard error, or on standard output for 0
    const QString n = QStringLiteral("--numbers");
    const QString t = QStringLiteral("--text");
    const QString json = QStringLiteral("--json");
    const QStringList send{n, QStringLiteral("n.txt"), t, QStringLiteral("t.txt")};
    QTest::newRow("SMS_HOME names no folder")
        << send + QStringList{json} << QStringList{QStringLiteral("SMS_HOME={dir}/nope")} << 3
        << QStringLiteral("SMS_HOME 指定的程序文件夹");
    QTest::newRow("no HOME, no SMS_HOME")
        << send + QStringList{json}
        << QStringList{QStringLiteral("-SMS_HOME"), QStringLiteral("-HOME"), QStringLiteral("-XDG_DATA_HOME")} << 3
        << QStringLiteral("没有设置环境变量 HOME, 也没有设置 SMS_HOME");
    QTest::newRow("--report into a missing folder")
        << send + QStringList{json, QStringLiteral("--report"), QStringLiteral("none/r.csv")} << QStringList{} << 3
        << QStringLiteral("无法写入发送报告 none/r.csv");
    QTest::newRow("--report onto a folder") << send + QStringList{QStringLiteral("--report"), QStringLiteral("SMSLogs")}
                                            << QStringList{} << 3 << QStringLiteral("这是一个文件夹");
    QTest::newRow("unknown option, in Chinese")
        << QStringList{QStringLiteral("--fast"), json} << QStringList{} << 3 << QStringLiteral("未知的选项: --fast");
    QTest::newRow("value missing, in Chinese")
        << QStringList{json, n} << QStringList{} << 3 << QStringLiteral("选项 --numbers 缺少值");
    QTest::newRow("value given to a switch")
        << QStringList{QStringLiteral("--quiet=yes")} << QStringList{} << 3 << QStringLiteral("选项 --quiet 不带值");
    QTest::newRow("unknown channel, as JSON")
        << send + QStringList{json, QStringLiteral("--channel"), QStringLiteral("fax")} << QStringList{} << 3
        << QStringLiteral("未知的发送通道“fax”");
    QTest::newRow("--resume, nothing to resume") << QStringList{QStringLiteral("--resume"), json} << QStringList{} << 3
                                                 << QStringLiteral("程序文件夹中没有需要继续的批次");
    // A retry line never sends a finished list again.
    QTest::newRow("-c with the batch, nothing to resume") << send + QStringList{QStringLiteral("-c")} << QStringList{}
                                                          << 3 << QStringLiteral("程序文件夹中没有需要继续的批次");
    // Nothing to end is no refusal: exit 0 with status 0 in the JSON object.
    QTest::newRow("--discard, nothing to end, as JSON")
        << QStringList{QStringLiteral("--discard"), json} << QStringList{} << 0 << QStringLiteral("\"status\":0");
    QTest::newRow("--help names the folder, the files, the statuses")
        << QStringList{QStringLiteral("--help")} << QStringList{} << 0 << QStringLiteral("SMS_HOME");
    // SMS_VERSION_TEXT is a compile-time string literal, joined to the rest by the compiler.
    QTest::newRow("--version") << QStringList{QStringLiteral("--version")} << QStringList{} << 0
                               << QStringLiteral("sms-send " SMS_VERSION_TEXT "\n");
}

// Invocations that send nothing: a refusal is exit 3 with its reason (also
// as the one JSON object with --json) and creates nothing.
void TestSmsSend::invocations()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, environment);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    Folder f;
    ScriptedHttpServer server;
    server.setResponder([](const auto &) { return success(); });
    f.restService(server);
    f.text(QStringLiteral("n.txt"), "13900000001\n");
    f.text(QStringLiteral("t.txt"), kTemplateText.toUtf8());
    // The folder that the "--report onto a folder" row names.
    QDir(f.dir.path()).mkdir(QStringLiteral("SMSLogs"));
    const Run r = f.run(arguments, {}, environment);
    QCOMPARE(r.exitCode, exitCode);
    // The message is sought on standard output for exit 0, and on standard error otherwise.
    QVERIFY2((exitCode == 0 ? r.out : r.err).contains(message), qPrintable(r.out + r.err));
    QCOMPARE(server.requestCount(), 0);
    // A refusal creates nothing: not the folder SMS_HOME named, and no journal.
    QVERIFY(!QFileInfo::exists(f.dir.file(QStringLiteral("nope"))));
    QVERIFY(!QFileInfo::exists(f.dir.file(QStringLiteral("SMSJournal"))));
    if (arguments.contains(QStringLiteral("--json"))) {
        // One object, and nothing else, on standard output.
        QCOMPARE(r.out.count(u'\n'), 1);
        // -1 as the default, so a missing status fails even when the exit code is 0.
        QCOMPARE(r.json.value(QStringLiteral("status")).toInt(-1), exitCode);
        if (exitCode != 0)
            QVERIFY2(r.json.value(QStringLiteral("error")).toString().contains(message), qPrintable(r.out));
    }
    if (arguments == QStringList{QStringLiteral("--help")}) {
        for (const QString &named : {QStringLiteral("SMSJournal"), QStringLiteral("SMSReports"),
                                     QStringLiteral("SMS.ini"), QStringLiteral("退出状态"), QStringLiteral("130")})
            QVERIFY2(r.out.contains(named), qPrintable(named));
    }
}

void TestSmsSend::resumeSameCommand_data()
{
    QTest::addColumn<QStringList>("again");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    const QStringList same{QStringLiteral("--numbers"), QStringLiteral("n.txt"), QStringLiteral("--text"),
                           QStringLiteral("t.txt")};
    // Appending --resume to the stopped command carries on the batch.
    QTest::newRow("the same command with --resume") << same + QStringList{QStringLiteral("--resume")} << 0 << QString();
    // The same four numbers come on standard input, so the batch is recognised by its content, not
    // by a file name.
    QTest::newRow("the same numbers from standard input, -c")
        << QStringList{QStringLiteral("-c"), QStringLiteral("--numbers"), QStringLiteral("-"), QStringLiteral("--text"),
                       QStringLiteral("t.txt")}
        << 0 << QString();
    QTest::newRow("another numbers file")
        << QStringList{QStringLiteral("--resume"), QStringLiteral("--numbers"), QStringLiteral("n3.txt"),
                       QStringLiteral("--text"), QStringLiteral("t.txt")}
        << 3 << QStringLiteral("上次没有完成的批次是另一份号码(n3.txt有3行,上次的批次有4行)");
    QTest::newRow("a number changed") << QStringList{QStringLiteral("--resume"), QStringLiteral("--numbers"),
                                                     QStringLiteral("other.txt"), QStringLiteral("--text"),
                                                     QStringLiteral("t.txt")}
                                      << 3
                                      << QStringLiteral("other.txt的第4个号码是13900000009,上次的批次是13900000004");
    // t2.txt differs from t.txt only in its year, and that is enough to be another text.
    QTest::newRow("another text") << QStringList{QStringLiteral("--resume"), QStringLiteral("--numbers"),
                                                 QStringLiteral("n.txt"), QStringLiteral("--text"),
                                                 QStringLiteral("t2.txt")}
                                  << 3 << QStringLiteral("上次没有完成的批次是另一条内容");
    QTest::newRow("another channel") << QStringList{QStringLiteral("--resume"), QStringLiteral("--channel"),
                                                    QStringLiteral("web2"),     QStringLiteral("--numbers"),
                                                    QStringLiteral("n.txt"),    QStringLiteral("--text"),
                                                    QStringLiteral("plain.txt")}
                                     << 3 << QStringLiteral("上次没有完成的批次用岚朵短信发送,这次给出的是上网通道2");
}

// A stopped job is run again as it was with --resume appended: it goes on
// when it names the unfinished batch, and says what differs when not.
void TestSmsSend::resumeSameCommand()
{
    QFETCH(QStringList, again);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    Folder f;
    ScriptedHttpServer server;
    // The first run sends two numbers and stops with exit 2, leaving two for the resume.
    goesAwayAfter(server, 2);
    f.restService(server);
    f.text(QStringLiteral("n.txt"), numbers(4).join(u'\n').toUtf8());
    f.text(QStringLiteral("n3.txt"), numbers(3).join(u'\n').toUtf8());
    f.text(QStringLiteral("other.txt"), (numbers(3) << QStringLiteral("13900000009")).join(u'\n').toUtf8());
    f.text(QStringLiteral("t.txt"), kTemplateText.toUtf8());
    f.text(QStringLiteral("t2.txt"),
           QString(kTemplateText).replace(QStringLiteral("2024"), QStringLiteral("2025")).toUtf8());
    f.text(QStringLiteral("plain.txt"), "hello");
    QCOMPARE(
        f.run({QStringLiteral("--numbers"), QStringLiteral("n.txt"), QStringLiteral("--text"), QStringLiteral("t.txt")})
            .exitCode,
        2);

    ScriptedHttpServer back;
    back.setResponder([](const auto &) { return success(); });
    f.restService(back);
    // Four numbers are always written to standard input. Only the row that names "-" reads them.
    const Run r = f.run(again, numbers(4).join(u'\n').toUtf8());
    QVERIFY2(r.exitCode == exitCode, qPrintable(r.err));
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    if (exitCode == 0) {
        QCOMPARE(restNumbers(server) + restNumbers(back), numbers(4));
        QCOMPARE(r.out, QStringLiteral("岚朵短信: 已发送4个号码,失败0个,可能已发送0个,没有发送0个\n"));
    } else {
        // Nothing sent, the batch still there to go on with.
        QCOMPARE(back.requestCount(), 0);
        // A refused resume leaves the journal as it was, with two numbers remaining.
        QCOMPARE(FindUnfinishedJournal(f.dir.path())->remainingCount, 2);
    }
}

void TestSmsSend::stopWhileReadingInput_data()
{
    // The stop signals of stopSignal, plus an interrupt from the keyboard.
    stopSignal_data();
    QTest::newRow("SIGINT") << int(SIGINT);
}

// A stop while the numbers still come from standard input: 130, the lock
// released, nothing sent.
void TestSmsSend::stopWhileReadingInput()
{
    QFETCH(int, signalNumber);
    Folder f;
    ScriptedHttpServer server;
    server.setResponder([](const auto &) { return success(); });
    f.restService(server);
    f.text(QStringLiteral("t.txt"), kTemplateText.toUtf8());
    std::unique_ptr<QProcess> p(f.start({QStringLiteral("--numbers"), QStringLiteral("-"), QStringLiteral("--text"),
                                         QStringLiteral("t.txt"), QStringLiteral("--json")}));
    QVERIFY(p->waitForStarted(10000));
    // start() leaves standard input open, so the program is still waiting for numbers when it is
    // stopped.
    p->write("13900000001\n13900000002\n"); // and more to come: standard input stays open
    // The lock shows the run has begun its batch. The pause lets it settle into reading input.
    QTRY_VERIFY_WITH_TIMEOUT(BatchLock::heldByAnotherProcess(f.dir.path()), 10000);
    QTest::qWait(200);
    ::kill(pid_t(p->processId()), signalNumber);
    QVERIFY(p->waitForFinished(5000));
    const Run r = Folder::finished(*p);
    QCOMPARE(r.exitCode, 130);
    QCOMPARE(r.json.value(QStringLiteral("status")).toInt(), 130);
    QCOMPARE(server.requestCount(), 0);
    QVERIFY(!BatchLock::heldByAnotherProcess(f.dir.path()));
    // The lock is released and its file removed from the program folder.
    QVERIFY(!QFileInfo::exists(f.dir.file(BatchLock::kFileName)));
}

// A service that never answers: the first stop waits for the number in
// hand, the second ends it at once, the number recorded as maybe sent.
void TestSmsSend::secondStopSignal()
{
    Folder f;
    ScriptedHttpServer server;
    // The first number is answered at once. Every later request waits 60 s, longer than the
    // request's time limit.
    server.enqueue(success());
    server.setResponder([](const auto &) { return Reply::slow(60000, "{\"success\":true}"); });
    f.restService(server);
    // options writes SMS.ini anew, so the base address is given again along with the longer time
    // limit.
    f.options(QStringLiteral("RestBaseUrl=%1\r\nHttpTimeoutMs=30000\r\nRestInFlight=1\r\n")
                  .arg(server.url(QStringLiteral("/sms-rest/"))));
    f.text(QStringLiteral("n.txt"), numbers(5).join(u'\n').toUtf8());
    f.text(QStringLiteral("t.txt"), kTemplateText.toUtf8());
    std::unique_ptr<QProcess> p(f.start(
        {QStringLiteral("--numbers"), QStringLiteral("n.txt"), QStringLiteral("--text"), QStringLiteral("t.txt")}));
    QVERIFY(p->waitForStarted(10000));
    // At least two requests: the second number is in hand when the first stop comes.
    QTRY_VERIFY_WITH_TIMEOUT(server.requestCount() >= 2, 10000);
    p->terminate();
    // After the first stop the process is still waiting for its open request 500 ms later.
    QVERIFY(!p->waitForFinished(500)); // the first: the number in hand is waited for
    QElapsedTimer clock;
    clock.start();
    p->terminate();
    // Not the request's time limit (30 s) nor the service's delay (60 s).
    QVERIFY(p->waitForFinished(5000));
    qInfo("second stop signal to the exit: %lld ms", clock.elapsed());
    const Run r = Folder::finished(*p);
    QCOMPARE(r.exitCode, 130);
    QVERIFY2(r.err.contains(QStringLiteral("13900000002 可能已发送: ")), qPrintable(r.err));
    // The summary counts every outcome, also for a stopped batch.
    QCOMPARE(r.out, QStringLiteral("岚朵短信: 已发送1个号码,失败0个,可能已发送1个,没有发送3个\n"));
    const std::optional<UnfinishedJournal> unfinished = FindUnfinishedJournal(f.dir.path());
    QVERIFY(unfinished);
    QCOMPARE(unfinished->remainingCount, 3);
    // The last batch's record names the interrupted number as maybe sent.
    QCOMPARE(LastBatchNumbers(f.dir.path()).maybeSent, QStringList{QStringLiteral("13900000002")});
}

// The summary that cannot be written (a full disk) is not lost silently.
void TestSmsSend::outputCannotBeWritten()
{
    Folder f;
    ScriptedHttpServer server;
    server.setResponder([](const auto &) { return success(); });
    f.restService(server);
    f.text(QStringLiteral("n.txt"), "13900000001\n");
    f.text(QStringLiteral("t.txt"), kTemplateText.toUtf8());
    std::unique_ptr<QProcess> p(f.prepare(
        {QStringLiteral("--numbers"), QStringLiteral("n.txt"), QStringLiteral("--text"), QStringLiteral("t.txt")}));
    // Every write to /dev/full fails as if the disk were full, so the summary cannot be written.
    p->setStandardOutputFile(QStringLiteral("/dev/full"));
    p->start();
    QVERIFY(p->waitForFinished(30000));
    const Run r = Folder::finished(*p);
    // The number was sent before the summary failed. The failure is exit 4, and it is reported on
    // standard error.
    QCOMPARE(server.requestCount(), 1);
    QCOMPARE(r.exitCode, 4);
    QVERIFY2(r.err.contains(QStringLiteral("无法写出标准输出")), qPrintable(r.err));
}

void TestSmsSend::textInputs_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray json = kTemplateText.toUtf8();
    QTest::newRow("UTF-8") << json;
    QTest::newRow("UTF-8 with BOM, CR LF") << QByteArray("\xEF\xBB\xBF" + json + "\r\n");
    // The same template in a legacy code page, read as text like the UTF-8 forms.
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
    QTest::addColumn<QStringList>("told"); // lines standard error holds
    const QByteArray csv = "姓名,手机,备注\n张三,13900000001,a\n李四,13900000002,b\n";
    const QStringList two{QStringLiteral("13900000001"), QStringLiteral("13900000002")};
    const QString failed = QStringLiteral("无法导入号码文件");
    QTest::newRow("CSV, the number column found")
        << QStringLiteral("list.csv") << csv << QStringList{} << 0 << two << QStringList{"没有导入第1行: 手机"};
    QTest::newRow("CSV, column by header")
        << QStringLiteral("list.csv") << csv << QStringList{QStringLiteral("--column"), QStringLiteral("手机")} << 0
        << two << QStringList{};
    QTest::newRow("CSV on standard input, column by number")
        << QStringLiteral("-") << csv << QStringList{QStringLiteral("--column"), QStringLiteral("2")} << 0 << two
        << QStringList{};
    // A column that does not exist fails the import with exit 3, and nothing is sent.
    QTest::newRow("no such column") << QStringLiteral("list.csv") << csv
                                    << QStringList{QStringLiteral("--column"), QStringLiteral("邮箱")} << 3
                                    << QStringList{} << QStringList{failed};
    // A text file keeps the number box's rule: ";" joins numbers, it never
    // separates columns.
    QTest::newRow("text file with ;") << QStringLiteral("list.txt") << QByteArray("13900000001;13900000002\n")
                                      << QStringList{} << 0 << QStringList{two.last(), two.first()} << QStringList{};
    QTest::newRow("text file with ; and a word line")
        << QStringLiteral("名单.txt") << QByteArray("13900000001\n13900000002;13900000003\nabc\n13900000004\n")
        << QStringList{} << 0 << QStringList{"13900000001", "13900000003", "13900000004", "13900000002"}
        << QStringList{"没有导入第3行: abc"};
    // UTF-16LE with a byte-order mark. The spaces and tab around the numbers are dropped.
    QTest::newRow("UTF-16LE with BOM, a header, blanks around numbers")
        << QStringLiteral("n.txt")
        << QByteArray(QStringEncoder(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom)(
               QStringLiteral("号码\r\n 13900000001 \r\n13900000002\t\r\n")))
        << QStringList{} << 0 << two << QStringList{"没有导入第1行: 号码"};
    QTest::newRow("header on standard input")
        << QStringLiteral("-") << QByteArray("手机\n13900000001 ;13900000002\n") << QStringList{} << 0
        << QStringList{two.last(), two.first()} << QStringList{"没有导入第1行: 手机"};
    // Split for the same reason as the other program bytes: "\x7F" must not take "E" and "F" as
    // hex digits. The length 24 keeps the NUL bytes.
    const QByteArray program("\x7F"
                             "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0>\0\x01\0\0\0",
                             24);
    // A program is refused by its content, whatever its name ends in and also on standard input.
    QTest::newRow("a program") << QStringLiteral("prog.txt") << program << QStringList{} << 3 << QStringList{}
                               << QStringList{"号码文件prog.txt不是文本文件"};
    QTest::newRow("a program as CSV") << QStringLiteral("prog.csv") << program << QStringList{} << 3 << QStringList{}
                                      << QStringList{"号码文件prog.csv不是文本文件"};
    QTest::newRow("a program on standard input") << QStringLiteral("-") << program << QStringList{} << 3
                                                 << QStringList{} << QStringList{"号码文件(标准输入)不是文本文件"};
}

void TestSmsSend::numberTables()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, column);
    QFETCH(int, exitCode);
    QFETCH(QStringList, sent);
    QFETCH(QStringList, told);
    Folder f;
    ScriptedHttpServer server;
    server.setResponder([](const auto &) { return success(); });
    f.restService(server);
    f.text(QStringLiteral("t.txt"), kTemplateText.toUtf8());
    // For "-" no file is written: the bytes go to standard input instead.
    if (file != u"-")
        f.text(file, bytes);
    const Run r = f.run(
        QStringList{QStringLiteral("--numbers"), file, QStringLiteral("--text"), QStringLiteral("t.txt")} + column,
        file == u"-" ? bytes : QByteArray());
    QCOMPARE(r.exitCode, exitCode);
    // The exact order sent, so the ";" rule for text files is checked as well.
    QCOMPARE(restNumbers(server), sent);
    for (const QString &line : told)
        QVERIFY2(r.err.contains(line), qPrintable(r.err));
}

// A core application without widgets: the event loop that qWait and QTRY rely on runs with no
// display.
QTEST_GUILESS_MAIN(TestSmsSend)
#include "tst_smssend.moc"
