// The database channel against a real MariaDB server (started by the test on
// a temporary data folder and a loopback port), through both the MariaDB
// driver and ODBC with the MariaDB ODBC driver, so that everything but the
// driver is proven twice: connecting, flushes of GatewayBatchRows rows in one
// transaction, pause, failures that roll a whole flush back, the server
// going away between two flushes, and values stored exactly as typed.

#include "mariadbpeer.h"
#include "recordingcontext.h"

#include "batch/batchengine.h"
#include "gateway/databasebatch.h"
#include "gateway/gatewaystatement.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

namespace {

QStringList numbers(int count, int first = 0)
{
    QStringList lines;
    lines.reserve(count);
    for (int i = 0; i < count; ++i)
        lines << QStringLiteral("139%1").arg(first + i, 8, 10, QLatin1Char('0'));
    return lines;
}

QString hexUtf8(const QString &text)
{
    return QString::fromLatin1(text.toUtf8().toHex().toUpper());
}

} // namespace

class TestGatewayMariaDb : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase() { m_peer.stop(); }

    void connectAndLogin_data();
    void connectAndLogin();
    void flushes_data();
    void flushes();
    void valuesAsTyped_data() { drivers(); }
    void valuesAsTyped();
    void pause_data() { drivers(); }
    void pause();
    void refusedFlushRollsBack_data() { drivers(); }
    void refusedFlushRollsBack();
    void schemaNotAnIdentifier_data();
    void schemaNotAnIdentifier();
    void serverGoneBetweenFlushes_data() { drivers(); }
    void serverGoneBetweenFlushes();
    void continueAfterTheServerCameBack_data() { drivers(); }
    void continueAfterTheServerCameBack();
    void unreachableStopsAtFirstFlush_data() { drivers(); }
    void unreachableStopsAtFirstFlush();
    void flushBlockedByALock_data() { drivers(); }
    void flushBlockedByALock();
    void commitBreaksOff_data() { drivers(); }
    void commitBreaksOff();
    void journalNamesAFlushAtItsCommit_data() { drivers(); }
    void journalNamesAFlushAtItsCommit();

private:
    void drivers();
    [[nodiscard]] GatewayConfig config(const QString &driver) const;
    [[nodiscard]] GatewayLogin
    login(const QString &password = QString::fromLatin1(MariaDbPeer::kGatewayPassword)) const;
    // A connected batch of the current data row's driver.
    [[nodiscard]] std::unique_ptr<DatabaseBatch> connectedBatch();
    [[nodiscard]] QString query(const QString &sql);
    [[nodiscard]] int rowCount() { return query(QStringLiteral("select count(*) from gw.sm")).trimmed().toInt(); }

    MariaDbPeer m_peer;
};

void TestGatewayMariaDb::initTestCase()
{
    for (const char *driver : {"QMYSQL", "QODBC"})
        if (!QSqlDatabase::isDriverAvailable(QLatin1String(driver)))
            QFAIL(qPrintable(QStringLiteral("Qt SQL driver %1 missing (libqt6sql6-mysql, libqt6sql6-odbc)")
                                 .arg(QLatin1String(driver))));
    QString error;
    QVERIFY2(m_peer.start(&error), qPrintable(error));
    QVERIFY2(m_peer.createGateway(&error), qPrintable(error));
}

void TestGatewayMariaDb::init()
{
    if (!m_peer.isRunning()) {
        QString error;
        QVERIFY2(m_peer.start(&error), qPrintable(error));
    }
    QVERIFY(m_peer.clearGateway());
}

void TestGatewayMariaDb::drivers()
{
    QTest::addColumn<QString>("driver");
    QTest::newRow("QMYSQL") << "QMYSQL";
    QTest::newRow("QODBC") << "QODBC";
}

GatewayConfig TestGatewayMariaDb::config(const QString &driver) const
{
    GatewayConfig c;
    c.driver = driver;
    c.odbcTemplate = MariaDbPeer::odbcConnectionTemplate();
    c.batchRows = 1000;
    return c;
}

GatewayLogin TestGatewayMariaDb::login(const QString &password) const
{
    return {QStringLiteral("gw_send"), password, m_peer.host(), QString::number(m_peer.port()), QStringLiteral("gw")};
}

std::unique_ptr<DatabaseBatch> TestGatewayMariaDb::connectedBatch()
{
    QFETCH(QString, driver);
    auto batch = std::make_unique<DatabaseBatch>(config(driver));
    QString reason;
    if (!batch->connect(login(), &reason))
        qWarning("connect: %s", qPrintable(reason));
    batch->setRowValues(QStringLiteral("gw"), QStringLiteral("营业厅"), QStringLiteral("10086"));
    return batch;
}

QString TestGatewayMariaDb::query(const QString &sql)
{
    QString out, error;
    if (!m_peer.sql(sql, &out, &error))
        qWarning("%s: %s", qPrintable(sql), qPrintable(error));
    return out;
}

void TestGatewayMariaDb::connectAndLogin_data()
{
    QTest::addColumn<QString>("driver");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("port");
    QTest::addColumn<bool>("ok");
    for (const char *name : {"QMYSQL", "QODBC"}) {
        const QString driver = QString::fromLatin1(name);
        const QString port = QString::number(m_peer.port());
        const QString right = QString::fromLatin1(MariaDbPeer::kGatewayPassword);
        QTest::addRow("%s right", qPrintable(driver)) << driver << right << port << true;
        QTest::addRow("%s wrong password", qPrintable(driver)) << driver << "nope" << port << false;
        QTest::addRow("%s port not a number", qPrintable(driver)) << driver << right << "33o6" << false;
    }
}

void TestGatewayMariaDb::connectAndLogin()
{
    QFETCH(QString, driver);
    QFETCH(QString, password);
    QFETCH(QString, port);
    QFETCH(bool, ok);
    GatewayConnection connection(config(driver));
    GatewayLogin values = login(password);
    values.serverPort = port;
    QString reason;
    QCOMPARE(connection.connect(values, &reason), ok);
    QCOMPARE(connection.isOpen(), ok);
    QCOMPARE(reason.isEmpty(), ok);
    if (ok) {
        // Connecting again starts from a closed connection and opens it.
        QVERIFY(connection.connect(values, &reason));
        QVERIFY(connection.isOpen());
    }
}

void TestGatewayMariaDb::flushes_data()
{
    QTest::addColumn<QString>("driver");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("autoMode");
    QTest::addColumn<QStringList>("audit");
    for (const char *name : {"QMYSQL", "QODBC"}) {
        const QString driver = QString::fromLatin1(name);
        QTest::addRow("%s 2500", qPrintable(driver))
            << driver << 2500 << false
            << QStringList{"数据库通道: 1000个号码发送成功", "数据库通道: 1000个号码发送成功",
                           "数据库通道: 500个号码发送成功", "数据库通道: 2500个号码发送成功,0个号码发送失败"};
        QTest::addRow("%s 999", qPrintable(driver))
            << driver << 999 << false
            << QStringList{"数据库通道: 999个号码发送成功", "数据库通道: 999个号码发送成功,0个号码发送失败"};
        QTest::addRow("%s empty list, auto", qPrintable(driver))
            << driver << 0 << true << QStringList{"数据库通道: 0个号码发送成功,0个号码发送失败"};
    }
}

void TestGatewayMariaDb::flushes()
{
    QFETCH(int, count);
    QFETCH(bool, autoMode);
    QFETCH(QStringList, audit);
    auto batch = connectedBatch();
    const QStringList list = numbers(count);
    RecordingContext context(list, autoMode);
    batch->run(QStringLiteral("会议改到周五"), context);

    QCOMPARE(context.runEntries, audit);
    QVERIFY(context.runErrors.isEmpty());
    QVERIFY(context.completed);
    QCOMPARE(context.summary, QString()); // nothing failed: no message
    QCOMPARE(context.sendNum(), count);
    QCOMPARE(rowCount(), count);
    QCOMPARE(
        query(QStringLiteral("select count(distinct DEST_TELE_NUM), count(distinct sm_seq_id) from gw.sm")).trimmed(),
        QStringLiteral("%1\t%1").arg(count));
    QStringList sorted = context.handedOver;
    sorted.sort();
    QCOMPARE(sorted, list);
    QCOMPARE(context.screen.size(), count);
    // The journal: one handing over per flush with its rows, each sent.
    QStringList journal;
    for (int first = 1; first <= count; first += 1000)
        journal << QStringLiteral("%1-%2").arg(first).arg(std::min(first + 999, count))
                << QString::number(int(SendOutcome::Sent));
    QCOMPARE(context.journal, journal);
    if (count > 0) // marked from the last row of a flush back to its first
        QCOMPARE(context.screen.first(), list.at(999 < count - 1 ? 999 : count - 1) + QStringLiteral("发送成功"));
}

void TestGatewayMariaDb::valuesAsTyped()
{
    auto batch = connectedBatch();
    // An empty sending number stays the empty text, not NULL.
    batch->setRowValues(QStringLiteral("gw"), QStringLiteral("O'Brien \\ 张"), QString());
    const QString message = QStringLiteral("it's 5\\n o'clock\r\n第二行 \\' ; -- 'x'");
    RecordingContext context({QStringLiteral("13900000001"), QString(), QStringLiteral("1390000'0002"),
                              QStringLiteral("13900000003"), QString(), QStringLiteral("13900000004"),
                              QStringLiteral("13900000005")});
    batch->run(message, context);

    QVERIFY(context.completed);
    QCOMPARE(context.summary, QStringLiteral("2个号码发送失败, 请重新发送")); // the blank lines
    // The pass's summary, on screen and in the run log, as every channel writes it.
    QCOMPARE(context.passSummary, QStringLiteral("5个号码发送成功,2个号码发送失败"));
    QCOMPARE(context.runEntries.last(), QStringLiteral("数据库通道: 5个号码发送成功,2个号码发送失败"));
    QCOMPARE(context.handedOver.size(), 5);
    QCOMPARE(rowCount(), 5);
    const QString rows =
        query(QStringLiteral("select distinct hex(user_name), SRC_TELE_NUM is null, hex(SRC_TELE_NUM), "
                             "hex(MSG) from gw.sm"))
            .trimmed();
    QCOMPARE(rows, QStringLiteral("%1\t0\t\t%2").arg(hexUtf8(QStringLiteral("O'Brien \\ 张")), hexUtf8(message)));
    QCOMPARE(query(QStringLiteral("select count(*) from gw.sm where DEST_TELE_NUM = '1390000''0002'")).trimmed(),
             QStringLiteral("1"));
}

void TestGatewayMariaDb::pause()
{
    // Reachable: the rows gathered so far are written and marked, the loop
    // stops, no message.
    {
        auto batch = connectedBatch();
        RecordingContext context(numbers(2500));
        context.onLine = [&](int line) {
            if (line == 1500)
                context.stop = true;
        };
        batch->run(QStringLiteral("x"), context);
        QVERIFY(!context.completed);
        QCOMPARE(context.sendNum(), 1500);
        QCOMPARE(rowCount(), 1500);
        QCOMPARE(context.handedOver.size(), 1500);
        QVERIFY(context.stop);
    }
    QVERIFY(m_peer.clearGateway());
    // Pause with nothing pending: nothing to write, the database is not
    // asked, nothing is logged (not "0个号码发送失败").
    {
        QFETCH(QString, driver);
        DatabaseBatch batch(config(driver));
        GatewayLogin values = login();
        values.serverPort = QString::number(m_peer.port() + 1); // nobody listens there
        QVERIFY(!batch.connect(values));
        batch.setRowValues(QStringLiteral("gw"), QStringLiteral("a"), QStringLiteral("b"));
        RecordingContext context(numbers(30));
        context.stop = true;
        batch.run(QStringLiteral("x"), context);
        QVERIFY(!context.completed);
        QVERIFY(context.handedOver.isEmpty());
        QCOMPARE(context.runErrors, QStringList{});
        QCOMPARE(context.screen, QStringList{});
    }
}

// A host that cannot be reached: the first flush stops the batch, with every
// number left for a new Send and one line that says so.
void TestGatewayMariaDb::unreachableStopsAtFirstFlush()
{
    QFETCH(QString, driver);
    DatabaseBatch batch(config(driver));
    GatewayLogin values = login();
    values.serverPort = QString::number(m_peer.port() + 1); // nobody listens there
    QVERIFY(!batch.connect(values));
    batch.setRowValues(QStringLiteral("gw"), QStringLiteral("a"), QStringLiteral("b"));
    QStringList list = numbers(2500);
    list[5] = QString(); // blank lines are no numbers
    RecordingContext context(list);
    int linesSeen = 0;
    context.onLine = [&](int) { ++linesSeen; };
    batch.run(QStringLiteral("x"), context);
    QVERIFY(!context.completed);
    QCOMPARE(linesSeen, 1001); // the line that filled the first flush, nothing after it
    QVERIFY(context.handedOver.isEmpty());
    QCOMPARE(context.breakdowns.size(), 1);
    QCOMPARE(context.runErrors.size(), 1);
    QVERIFY2(context.runErrors.first().startsWith(QStringLiteral("数据库通道: 连接中断,2499个号码没有发送:")),
             qPrintable(context.runErrors.first()));
    QCOMPARE(context.screen, context.runErrors);

    // A batch that goes on from line 2001 (a Continue, a resume): only the
    // numbers from there on are left.
    RecordingContext resumed(list);
    resumed.setSendNum(2000);
    batch.run(QStringLiteral("x"), resumed);
    QCOMPARE(resumed.runErrors.size(), 1);
    QVERIFY2(resumed.runErrors.first().startsWith(QStringLiteral("数据库通道: 连接中断,500个号码没有发送:")),
             qPrintable(resumed.runErrors.first()));
}

// Another session holds a lock on the table: the flush waits no longer than
// the statement time limit, then the batch stops with its rows unsent, and
// the connection closes without hanging.
void TestGatewayMariaDb::flushBlockedByALock()
{
    QFETCH(QString, driver);
    QSqlDatabase holder = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), QStringLiteral("lock-holder"));
    {
        holder.setConnectOptions(QStringLiteral("UNIX_SOCKET=") + m_peer.socketPath());
        holder.setUserName(QStringLiteral("root"));
        QVERIFY2(holder.open(), qPrintable(holder.lastError().text()));
        QSqlQuery lock(holder);
        QVERIFY2(lock.exec(QStringLiteral("LOCK TABLES gw.sm WRITE")), qPrintable(lock.lastError().text()));

        GatewayConfig c = config(driver);
        c.statementTimeoutS = 1;
        // The MariaDB ODBC driver takes its limits from the connection string.
        c.odbcTemplate += QStringLiteral(";READ_TIMEOUT=%TIMEOUT%;WRITE_TIMEOUT=%TIMEOUT%");
        auto batch = std::make_unique<DatabaseBatch>(c);
        QString reason;
        QVERIFY2(batch->connect(login(), &reason), qPrintable(reason));
        batch->setRowValues(QStringLiteral("gw"), QStringLiteral("a"), QStringLiteral("b"));
        RecordingContext context(numbers(1500));
        batch->run(QStringLiteral("x"), context);
        QVERIFY(!context.completed);
        QVERIFY(context.handedOver.isEmpty());
        QCOMPARE(context.breakdowns.size(), 1);
        QVERIFY2(context.runErrors.last().startsWith(QStringLiteral("数据库通道: 连接中断,1500个号码没有发送:")),
                 qPrintable(context.runErrors.join(u'|')));
        batch.reset(); // closing the window: returns at once

        QSqlQuery unlock(holder);
        QVERIFY(unlock.exec(QStringLiteral("UNLOCK TABLES")));
        holder.close();
    }
    holder = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("lock-holder"));
    QCOMPARE(rowCount(), 0);
}

void TestGatewayMariaDb::refusedFlushRollsBack()
{
    // A number too long for its column in the second flush: that whole flush
    // is rolled back and its numbers stay; the others are written.
    auto batch = connectedBatch();
    QStringList list = numbers(2500);
    list[1200] = QString(40, u'9');
    RecordingContext context(list);
    batch->run(QStringLiteral("x"), context);

    QVERIFY(context.completed);
    QCOMPARE(context.summary, QStringLiteral("1000个号码发送失败, 请重新发送"));
    QCOMPARE(rowCount(), 1500);
    QCOMPARE(query(QStringLiteral("select count(*) from gw.sm where DEST_TELE_NUM between '%1' and '%2'")
                       .arg(list.at(1000), list.at(1999)))
                 .trimmed(),
             QStringLiteral("0"));
    QCOMPARE(context.handedOver.size(), 1500);
    QVERIFY(!context.handedOver.contains(list.at(1000)));
    QCOMPARE(context.runErrors.size(), 1);
    QVERIFY2(context.runErrors.first().startsWith(QStringLiteral("数据库通道: 1000个号码发送失败:")),
             qPrintable(context.runErrors.first()));
    QCOMPARE(context.screen.filter(QStringLiteral("发送失败")), context.runErrors);
}

void TestGatewayMariaDb::schemaNotAnIdentifier_data()
{
    QTest::addColumn<QString>("driver");
    QTest::addColumn<QString>("schema");
    QTest::newRow("empty") << "QMYSQL"
                           << "";
    QTest::newRow("statement") << "QMYSQL"
                               << "gw.sm values(1);--";
    QTest::newRow("quote") << "QODBC"
                           << "gw'";
}

void TestGatewayMariaDb::schemaNotAnIdentifier()
{
    QFETCH(QString, schema);
    auto batch = connectedBatch();
    batch->setRowValues(schema, QStringLiteral("a"), QStringLiteral("b"));
    RecordingContext context(numbers(1200));
    batch->run(QStringLiteral("x"), context);
    QVERIFY(context.completed);
    QCOMPARE(context.summary, QStringLiteral("1200个号码发送失败, 请重新发送"));
    QCOMPARE(rowCount(), 0);
    QVERIFY(context.handedOver.isEmpty());
    QCOMPARE(context.runErrors.size(), 2); // the flush of 1000 and the one of 200
}

void TestGatewayMariaDb::serverGoneBetweenFlushes()
{
    auto batch = connectedBatch();
    const QStringList list = numbers(2500);
    RecordingContext context(list);
    QString error;
    bool restarted = false;
    context.onLine = [&](int line) {
        if (line == 1500)
            m_peer.stop();
        if (line == 2300)
            restarted = m_peer.start(&error);
    };
    batch->run(QStringLiteral("x"), context);

    // The batch stopped at the flush that found the server gone: the first
    // flush is in, the rest stays for a new Send.
    QVERIFY(!context.completed);
    QStringList handedOver = context.handedOver;
    handedOver.sort();
    QCOMPARE(handedOver, list.mid(0, 1000));
    QCOMPARE(context.breakdowns.size(), 1);
    QCOMPARE(context.runErrors.size(), 1);
    QVERIFY2(context.runErrors.first().startsWith(QStringLiteral("数据库通道: 连接中断,1500个号码没有发送:")),
             qPrintable(context.runErrors.first()));
    QCOMPARE(restarted, false); // never reached line 2300
    QVERIFY2(m_peer.start(&error), qPrintable(error));

    // A new Send with what is left: nothing lost, nothing doubled.
    RecordingContext again(list.mid(1000));
    batch->run(QStringLiteral("x"), again);
    QVERIFY(again.completed);
    QCOMPARE(again.summary, QString());
    QCOMPARE(query(QStringLiteral("select count(*), count(distinct DEST_TELE_NUM) from gw.sm")).trimmed(),
             QStringLiteral("2500\t2500"));
    QCOMPARE(again.handedOver.size(), 1500);
}

// A batch that the server's end stopped stays paused: Continue, once the
// server is back, writes every row not committed yet, and none twice.
void TestGatewayMariaDb::continueAfterTheServerCameBack()
{
    auto batch = connectedBatch();
    BatchRoutes routes;
    routes.database = batch.get();
    BatchEngine engine(routes);
    BatchSnapshot snapshot;
    snapshot.lines = numbers(2500);
    snapshot.text = QStringLiteral("x");
    snapshot.channel = BatchChannel::Database;
    snapshot.autoMode = true;
    m_peer.stop();
    QVERIFY(engine.send(snapshot));
    QCOMPARE(engine.state(), BatchState::Paused);
    QVERIFY(engine.isStop());
    QString error;
    QVERIFY2(m_peer.start(&error), qPrintable(error));
    QCOMPARE(engine.togglePause(), false); // 继续
    QCOMPARE(engine.state(), BatchState::Idle);
    QCOMPARE(engine.sendSuccNum(), 2500);
    QCOMPARE(query(QStringLiteral("select count(*), count(distinct DEST_TELE_NUM) from gw.sm")).trimmed(),
             QStringLiteral("2500\t2500"));
}

// The line breaks while a commit runs: nobody can tell whether the rows are in
// the table. They are never written again: they leave the number box, each
// shown as failed with "可能已发送", and the batch stops there.
void TestGatewayMariaDb::commitBreaksOff()
{
    auto batch = connectedBatch();
    bool broken = false;
    batch->connection().setBeforeCommit([&] {
        if (!broken)
            m_peer.stop();
        broken = true;
    });
    const QStringList list = numbers(2500);
    RecordingContext context(list);
    batch->run(QStringLiteral("x"), context);

    QVERIFY(!context.completed);
    QVERIFY(context.isStop());
    QCOMPARE(context.breakdowns.size(), 1);
    QVERIFY(context.breakdowns.first().startsWith(QStringLiteral("可能已发送")));
    QCOMPARE(context.handedOver, list.mid(0, 1000));
    QCOMPARE(context.sendSuccNum(), 0);
    QCOMPARE(context.journal, (QStringList{"1-1000", QString::number(int(SendOutcome::MaybeSent))}));
    QVERIFY(context.screen.contains(list.first() + context.breakdowns.first()));
    QVERIFY(context.runErrors.last().startsWith(QStringLiteral("数据库通道: 1000个号码可能已发送(")));
    QString error;
    QVERIFY2(m_peer.start(&error), qPrintable(error));
    QCOMPARE(rowCount(), 0); // here the server took nothing; the console cannot know that
}

// A program killed while the rows of a flush are written leaves them out of
// the table (the open transaction is rolled back when its connection ends):
// the journal must not name them yet, so that a resume writes them. It names
// them once they wait for the commit alone; from then on a kill leaves them
// "可能已发送", never written again.
void TestGatewayMariaDb::journalNamesAFlushAtItsCommit()
{
    struct Context : RecordingContext
    {
        using RecordingContext::RecordingContext;
        std::function<void()> atHandingOver;
        void handingOver(int firstLine, int lastLine) override
        {
            RecordingContext::handingOver(firstLine, lastLine);
            atHandingOver();
        }
    };
    auto batch = connectedBatch();
    Context context(numbers(2500));
    QStringList seen; // rows written (committed or not), rows committed
    context.atHandingOver = [&] {
        seen << query(QStringLiteral("set session transaction isolation level read uncommitted;"
                                     "select count(*) from gw.sm;"
                                     "set session transaction isolation level read committed;"
                                     "select count(*) from gw.sm"))
                    .simplified();
    };
    batch->run(QStringLiteral("x"), context);
    QVERIFY(context.completed);
    QCOMPARE(seen, (QStringList{"1000 0", "2000 1000", "2500 2000"}));
    QCOMPARE(rowCount(), 2500);
}

QTEST_GUILESS_MAIN(TestGatewayMariaDb)
#include "tst_gatewaymariadb.moc"
