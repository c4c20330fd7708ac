// sms-send on the database channel: the real executable without a display,
// the gateway settings of "SMSSetup.ini" as the window's dialog stores them,
// a real MariaDB server through QMYSQL.

#include "journal/batchhistory.h"
#include "mariadbpeer.h"
#include "tempfolder.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlDatabase>
#include <QTest>

// Runs the sms-send executable against a MariaDB server started by the peer helper, and checks
// what reaches the gw.sm table, standard output, the CSV report and the batch history.
// initTestCase starts the server and creates the gateway once for the whole case. Each test builds
// a fresh TempProgramFolder with prepare and launches the program through run. Tests that count
// rows clear the gateway table first. databaseDown stops the server and restarts it, so
// personalTexts, which runs after it, finds the server up again.
class TestSmsSendDatabase : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void rowsWritten_data();
    void rowsWritten();
    void databaseDown();
    void personalTexts();

private:
    struct Run
    {
        // Stays -1 when the program crashed or was killed, because run takes the program's own
        // code only on a normal exit.
        int exitCode = -1;
        QString out;
        QString err;
    };
    // The default arguments name the two files that prepare writes.
    [[nodiscard]] Run run(const TempProgramFolder &dir, const QStringList &arguments = {"--numbers", "n.txt", "--text",
                                                                                        "t.txt"}) const;
    void prepare(const TempProgramFolder &dir) const;
    [[nodiscard]] QString query(const QString &sql) const;

    MariaDbPeer m_peer;
};

void TestSmsSendDatabase::initTestCase()
{
    // Without this driver no test can reach the server, so the whole case fails here rather than
    // being skipped.
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QMYSQL")))
        QFAIL("Qt SQL driver QMYSQL missing (libqt6sql6-mysql)");
    QString error;
    QVERIFY2(m_peer.start(&error), qPrintable(error));
    QVERIFY2(m_peer.createGateway(&error), qPrintable(error));
}

void TestSmsSendDatabase::prepare(const TempProgramFolder &dir) const
{
    // GatewayDriver names the same Qt driver that initTestCase checks for.
    dir.write(QStringLiteral("SMS.ini"), "[Options]\r\nTickMs=0\r\nGatewayDriver=QMYSQL\r\n");
    // The channel checked in the window, and its dialog's values.
    dir.write(QStringLiteral("ZAZARAD1.Ini"), "[ZOdodIVIZova]\r\nrbPhone.Checked=False\r\nrbMobile.Checked=True\r\n");
    QString error;
    QVERIFY2(m_peer.saveGatewayDialog(&error), qPrintable(error));
    // Three numbers on two lines; the second line holds two numbers separated by ";".
    dir.write(QStringLiteral("n.txt"), "13900000001\n13900000002;13900000003\n");
    dir.write(QStringLiteral("t.txt"), QStringLiteral("数据库通道测试").toUtf8());
}

TestSmsSendDatabase::Run TestSmsSendDatabase::run(const TempProgramFolder &dir, const QStringList &arguments) const
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Removing the display variables makes the program run as it would with no graphical session.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    // SMS_HOME points the program at the temporary folder, where prepare wrote its ini files.
    env.insert(QStringLiteral("SMS_HOME"), dir.path());
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(dir.path());
    p.start(QStringLiteral(SMS_SEND_PATH), arguments);
    // A hung program is killed after 120 s. The second wait collects it, and the crash exit status
    // then turns into exitCode -1.
    if (!p.waitForFinished(120000))
        p.kill();
    p.waitForFinished();
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

QString TestSmsSendDatabase::query(const QString &sql) const
{
    QString out, error;
    // A failed query only warns, and the empty result then fails the caller's QCOMPARE, with the
    // SQL shown in the log.
    if (!m_peer.sql(sql, &out, &error))
        qWarning("%s: %s", qPrintable(sql), qPrintable(error));
    // The peer returns one row per line; trimming drops the trailing newline, so the expected
    // strings end without one.
    return out.trimmed();
}

void TestSmsSendDatabase::rowsWritten_data()
{
    QTest::addColumn<QByteArray>("optOut");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("rows");
    QTest::addColumn<QStringList>("reportRows");
    // An empty optOut means no SMSOptOut.txt is written. The opt-out case writes the number with
    // +86, a space and hyphens, and the program still matches it to 13900000002.
    QTest::newRow("every number") << QByteArray()
                                  << QStringLiteral("数据库通道: 已发送3个号码,失败0个,可能已发送0个,没有发送0个\n")
                                  << QStringLiteral("13900000001\n13900000002\n13900000003")
                                  << QStringList{QStringLiteral("3,13900000002,数据库通道,成功,")};
    // A listed number gets no row in the gateway table; the report and the
    // summary say it was left out ("13900000002;13900000003" is two lines,
    // the number before the ";" at the end of the list).
    QTest::newRow("a listed number left out")
        << QByteArray("+86 139-0000-0002\r\n")
        << QStringLiteral("数据库通道: 已发送2个号码,失败0个,可能已发送0个,没有发送1个,1个号码已退订,没有发送\n")
        << QStringLiteral("13900000001\n13900000003")
        << QStringList{QStringLiteral("1,13900000001,数据库通道,成功,"),
                       QStringLiteral("2,13900000003,数据库通道,成功,"),
                       QStringLiteral("3,13900000002,数据库通道,未发送,已退订,")};
}

void TestSmsSendDatabase::rowsWritten()
{
    QFETCH(QByteArray, optOut);
    QFETCH(QString, out);
    QFETCH(QString, rows);
    QFETCH(QStringList, reportRows);
    // Clearing first means the select below sees only this run's rows.
    QVERIFY(m_peer.clearGateway());
    TempProgramFolder dir;
    prepare(dir);
    if (!optOut.isEmpty())
        dir.write(QStringLiteral("SMSOptOut.txt"), optOut);
    const Run r = run(dir);
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QCOMPARE(r.out, out);
    QCOMPARE(query(QStringLiteral("select DEST_TELE_NUM from gw.sm order by DEST_TELE_NUM")), rows);
    // Each run gets a new folder, so exactly one CSV report should exist.
    const QStringList reports =
        QDir(dir.file(QStringLiteral("SMSReports"))).entryList({QStringLiteral("*.csv")}, QDir::Files);
    QCOMPARE(reports.size(), 1);
    const QString report = QString::fromUtf8(dir.read(QStringLiteral("SMSReports/") + reports.first()));
    for (const QString &row : reportRows)
        QVERIFY2(report.contains(row), qPrintable(report));
    // The batch's summary beside its report counts the listed numbers apart.
    const QList<BatchSummary> history = ReadBatchHistory(dir.path(), 1);
    QCOMPARE(history.size(), 1);
    // With the opt-out file the counts are 1 opted out and 2 sent, otherwise 0 and 3, which agrees
    // with the summary line on standard output.
    QCOMPARE(history.first().optedOut, optOut.isEmpty() ? 0 : 1);
    QCOMPARE(history.first().sent, optOut.isEmpty() ? 3 : 2);
}

void TestSmsSendDatabase::databaseDown()
{
    TempProgramFolder dir;
    prepare(dir);
    m_peer.stop();
    const Run r = run(dir);
    QString error;
    // The server is restarted before any check, because a failing QCOMPARE returns early and would
    // otherwise leave it down for personalTexts.
    QVERIFY2(m_peer.start(&error), qPrintable(error));
    // Exit code 2 with the reason on standard error marks a failed connection.
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.contains(QStringLiteral("数据库通道: 连接失败")), qPrintable(r.err));
}

// A personalised text: each row of the table holds its own number's text.
void TestSmsSendDatabase::personalTexts()
{
    QVERIFY(m_peer.clearGateway());
    TempProgramFolder dir;
    prepare(dir);
    // A sheet with a header; --column picks the number column, and the other columns fill the
    // placeholders in the text.
    dir.write(QStringLiteral("n.csv"), "手机,户名,金额\n13900000001,张三,12\n13900000002,李四,7.5\n");
    dir.write(QStringLiteral("t.txt"), QStringLiteral("{户名}您好,本月水费{金额}元").toUtf8());
    const Run r = run(dir, {"--numbers", "n.csv", "--column", "手机", "--text", "t.txt"});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    // Each row pairs its number with its own filled text; the amount 7.5 is kept as written in the
    // sheet.
    QCOMPARE(query(QStringLiteral("select concat(DEST_TELE_NUM, ' ', MSG) from gw.sm order by DEST_TELE_NUM")),
             QStringLiteral("13900000001 张三您好,本月水费12元\n13900000002 李四您好,本月水费7.5元"));
}

// Runs under a QCoreApplication with no GUI.
QTEST_GUILESS_MAIN(TestSmsSendDatabase)
#include "tst_smssenddatabase.moc"
