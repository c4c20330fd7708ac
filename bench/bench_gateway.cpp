// Rows per second of the database channel against a MariaDB server started
// for the benchmark (temporary data folder, loopback port): 100,000 numbers
// through SendByDatabase (QMYSQL and QODBC), and the same rows written by the
// mariadb command-line client running literal insert scripts of 1000
// statements and "commit;" each, on the same server in the same run.
// Prints figures; asserts nothing.
#include "mariadbpeer.h"
#include "recordingcontext.h"

#include "gateway/databasebatch.h"
#include "gateway/gatewaystatement.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Both runConsole and runClient fail unless exactly this many rows end up in the table.
constexpr int kRows = 100000;
// Statements per commit in the client's script; the header line prints it as the flush size.
constexpr int kScriptRows = 1000;
const QString kMessage = QStringLiteral("【通知】本周五下午三点在三楼会议室开会,请准时参加。");

// "139" plus i padded with zeros to 8 digits: i = 42 gives 13900000042, so all kRows numbers are
// distinct.
QStringList numbers()
{
    QStringList lines;
    lines.reserve(kRows);
    for (int i = 0; i < kRows; ++i)
        lines << QStringLiteral("139%1").arg(i, 8, 10, QLatin1Char('0'));
    return lines;
}

// Row count of gw.sm through the peer's SQL call, or -1 when the query fails, so a failed count
// never equals kRows.
int tableRows(const MariaDbPeer &peer)
{
    QString out;
    return peer.sql(QStringLiteral("select count(*) from gw.sm"), &out) ? out.trimmed().toInt() : -1;
}

// Seconds for one batch over the named Qt driver, or -1 when connecting fails or the rows marked
// handed over or the rows in the table are not exactly kRows.
double runConsole(MariaDbPeer &peer, const QString &driver, const QStringList &lines)
{
    (void)peer.clearGateway();
    GatewayConfig config;
    config.driver = driver;
    config.odbcTemplate = MariaDbPeer::odbcConnectionTemplate();
    DatabaseBatch batch(config);
    QString reason;
    if (!batch.connect({QStringLiteral("gw_send"), QString::fromLatin1(MariaDbPeer::kGatewayPassword), peer.host(),
                        QString::number(peer.port()), QStringLiteral("gw")},
                       &reason)) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(driver), qPrintable(reason));
        return -1;
    }
    batch.setRowValues(QStringLiteral("gw"), QStringLiteral("营业厅"), QStringLiteral("10086"));
    RecordingContext context(lines);
    QElapsedTimer t;
    // The timer starts after connecting and setting the row values, so only the batch's run is
    // measured.
    t.start();
    batch.run(kMessage, context);
    const double s = double(t.nsecsElapsed()) / 1e9;
    // Both checks must pass: every number handed over to the context and every row present in the
    // table.
    if (context.handedOver.size() != kRows || tableRows(peer) != kRows) {
        std::fprintf(stderr, "%s: %lld rows marked, %d in the table\n", qPrintable(driver),
                     qlonglong(context.handedOver.size()), tableRows(peer));
        return -1;
    }
    return s;
}

// Writes all rows into one SQL file and feeds it to the mariadb client on standard input; returns
// seconds, or -1 when the file can't be opened, the client fails or the table holds a different
// number of rows.
double runClient(MariaDbPeer &peer, const QStringList &lines)
{
    (void)peer.clearGateway();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("script.sql"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return -1;
    // The session as the console has it, one transaction per script.
    QString script = kMySqlSessionStatement + QStringLiteral(";\nSET autocommit=0;\n");
    for (int i = 0; i < kRows; ++i) {
        script += GatewayLiteralStatement(QStringLiteral("gw"), QStringLiteral("营业厅"), QStringLiteral("10086"),
                                          lines.at(i), kMessage);
        // A commit follows every 1000th statement and the last one, so 100000 rows give 100
        // commits; the other statements end with a newline.
        if ((i + 1) % kScriptRows == 0 || i + 1 == kRows)
            script += QStringLiteral("commit;\n");
        else
            script += u'\n';
    }
    file.write(script.toUtf8());
    file.close();

    QProcess client;
    client.setStandardInputFile(path);
    QElapsedTimer t;
    // The script is fully written before the timer starts, so only the client's run is timed.
    t.start();
    client.start(QStandardPaths::findExecutable(QStringLiteral("mariadb")),
                 {QStringLiteral("--no-defaults"), QStringLiteral("--host=") + peer.host(),
                  QStringLiteral("--port=%1").arg(peer.port()), QStringLiteral("--protocol=TCP"),
                  QStringLiteral("--user=gw_send"),
                  QStringLiteral("--password=") + QString::fromLatin1(MariaDbPeer::kGatewayPassword),
                  QStringLiteral("--default-character-set=utf8mb4"), QStringLiteral("gw")});
    // Waits without a time limit; on a nonzero exit the client's standard error is printed.
    if (!client.waitForFinished(-1) || client.exitCode() != 0) {
        std::fprintf(stderr, "client: %s\n", client.readAllStandardError().constData());
        return -1;
    }
    const double s = double(t.nsecsElapsed()) / 1e9;
    if (tableRows(peer) != kRows) {
        std::fprintf(stderr, "client wrote %d rows\n", tableRows(peer));
        return -1;
    }
    return s;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    MariaDbPeer peer;
    QString error;
    if (!peer.start(&error) || !peer.createGateway(&error)) {
        std::fprintf(stderr, "MariaDB: %s\n", qPrintable(error));
        return 1;
    }
    const QStringList lines = numbers();
    std::printf("database channel, %d numbers, flushes of %d rows, MariaDB on 127.0.0.1 (TCP)\n", kRows, kScriptRows);
    // The client runs first; its time is the baseline that each driver's time is compared against.
    const double client = runClient(peer, lines);
    if (client < 0)
        return 1;
    std::printf("  mariadb client, literal scripts  %7.2f s  %8.0f rows/s\n", client, kRows / client);
    for (const char *name : {"QMYSQL", "QODBC"}) {
        const QString driver = QString::fromLatin1(name);
        // A driver that Qt does not have is skipped; it does not fail the run.
        if (!QSqlDatabase::isDriverAvailable(driver))
            continue;
        const double s = runConsole(peer, driver, lines);
        if (s < 0)
            return 1;
        // client / s above 1.0 means the driver wrote the rows faster than the client did.
        std::printf("  SendByDatabase via %-6s         %7.2f s  %8.0f rows/s  %.2fx the client (goal >= 1.0x)\n",
                    qPrintable(driver), s, kRows / s, client / s);
    }
    return 0;
}
