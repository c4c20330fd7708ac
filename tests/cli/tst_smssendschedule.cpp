// sms-send waiting to start: "--at" and the sending window (SendHours), end
// to end with the real executable against the REST service peer. A stop
// signal during the wait ends the run with nothing sent.

#include "scriptedhttpserver.h"
#include "smssendrun.h"
#include "tempfolder.h"

#include "journal/batchrecords.h"
#include "platform/codec.h"
#include "rest/restaccountfile.h"

#include <QDateTime>
#include <QProcess>
#include <QTest>

#include <csignal>

// Each row starts the real sms-send with --numbers and --text plus the row's own arguments, and
// writes the row's SendHours into SMS.ini. It may signal the process once sms-send reports a wait.
// It then checks the exit code, a message on standard error, that the REST peer got no request,
// and how many numbers an unfinished journal keeps.
class TestSmsSendSchedule : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void waitsAndStops_data();
    void waitsAndStops();
};

void TestSmsSendSchedule::waitsAndStops_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("sendHours");
    QTest::addColumn<int>("signalNumber"); // 0: the run ends by itself
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message"); // on standard error
    QTest::addColumn<int>("left");        // numbers an unfinished batch keeps, -1 none

    // Times come from the clock when the rows are built, so the rows hold at any hour of the run.
    // The signalled rows only need their target to lie well beyond the 20 seconds the test waits
    // for the process.
    const QDateTime now = QDateTime::currentDateTime();
    const QString inAnHour = now.addSecs(3600).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    const QString at = QStringLiteral("--at");
    QTest::newRow("--at, SIGINT in the wait")
        << QStringList{at, inAnHour} << QString() << int(SIGINT) << 130 << QStringLiteral("等待") << -1;
    // A bare HH:mm two minutes back still leads to a wait and no error. The full past date and
    // time two rows down instead ends at once with exit code 3.
    QTest::newRow("--at HH:MM, SIGTERM in the wait")
        << QStringList{at, now.addSecs(-120).toString(QStringLiteral("HH:mm"))} << QString() << int(SIGTERM) << 130
        << QStringLiteral("等待") << -1;
    // Two hours ahead to three: now is outside whatever the hour.
    const QString closed = now.addSecs(7200).toString(QStringLiteral("HH:mm")) + u'-' +
                           now.addSecs(10800).toString(QStringLiteral("HH:mm"));
    // Only the window wait leaves a journal behind, with all three numbers remaining. The --at
    // rows and the refusals leave none (-1).
    QTest::newRow("outside SendHours, SIGTERM in the wait")
        << QStringList{} << closed << int(SIGTERM) << 130 << QStringLiteral("不在发送时段(%1),等待到").arg(closed) << 3;
    // The refusals get no signal: sms-send ends on its own with exit code 3 before any wait.
    QTest::newRow("--at not a time") << QStringList{at, QStringLiteral("25:00")} << QString() << 0 << 3
                                     << QStringLiteral("定时发送的时间“25:00”不是有效的时间") << -1;
    QTest::newRow("--at in the past") << QStringList{at,
                                                     now.addSecs(-3600).toString(QStringLiteral("yyyy-MM-dd HH:mm"))}
                                      << QString() << 0 << 3 << QStringLiteral("已经过去") << -1;
    QTest::newRow("SendHours unreadable") << QStringList{} << QStringLiteral("8 bis 21") << 0 << 3
                                          << QStringLiteral("SMS.ini中的SendHours=8 bis 21 无法识别") << -1;
}

void TestSmsSendSchedule::waitsAndStops()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, sendHours);
    QFETCH(int, signalNumber);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    QFETCH(int, left);

    TempProgramFolder dir;
    ScriptedHttpServer server;
    server.setResponder(
        [](const auto &) { return ScriptedHttpServer::Reply::ok("{\"success\":true}", "application/json"); });
    // An empty sendHours still writes the SendHours key, with nothing after the equals sign.
    dir.write(QStringLiteral("SMS.ini"), QStringLiteral("[Options]\r\nTickMs=0\r\nRestBaseUrl=%1\r\nSendHours=%2\r\n")
                                             .arg(server.url(QStringLiteral("/sms-rest/")), sendHours)
                                             .toUtf8());
    QVERIFY(RestAccountFile(QStringLiteral("mirtz")).save(QStringLiteral("shop"), QStringLiteral("secret")));
    dir.write(QStringLiteral("TavrelTemplate.ini"),
              Codec::legacy().fromUnicode(QStringLiteral("[充值]\r\nTemplateID=SMS_1\r\n")));
    dir.write(QStringLiteral("n.txt"), "13900000001\n13900000002\n13900000003\n");
    dir.write(QStringLiteral("t.txt"), kTemplateText.toUtf8());

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.insert(QStringLiteral("SMS_HOME"), dir.path());
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(dir.path());
    // The row's arguments follow the fixed ones, and no --channel is given.
    p.start(QStringLiteral(SMS_SEND_PATH), QStringList{QStringLiteral("--numbers"), QStringLiteral("n.txt"),
                                                       QStringLiteral("--text"), QStringLiteral("t.txt")} +
                                               arguments);
    QVERIFY(p.waitForStarted(10000));
    QString err;
    // Standard error is read into err chunk by chunk, so the check after the run still sees what
    // was read before the signal.
    if (signalNumber != 0) {
        // Stopped only once it says it waits.
        QTRY_VERIFY_WITH_TIMEOUT((err += QString::fromUtf8(p.readAllStandardError())).contains(u"等待"), 20000);
        ::kill(pid_t(p.processId()), signalNumber);
    }
    QVERIFY(p.waitForFinished(20000));
    err += QString::fromUtf8(p.readAllStandardError());
    QCOMPARE(p.exitCode(), exitCode);
    QVERIFY2(err.contains(message), qPrintable(err));
    // The peer answers success to any request, so a count of zero shows that no number went out in
    // any row, signalled or refused.
    QCOMPARE(server.requestCount(), 0);
    // With no unfinished journal the value compared is -1, which matches the rows that leave none.
    const std::optional<UnfinishedJournal> unfinished = FindUnfinishedJournal(dir.path());
    QCOMPARE(unfinished ? unfinished->remainingCount : -1, left);
}

QTEST_GUILESS_MAIN(TestSmsSendSchedule)
#include "tst_smssendschedule.moc"
