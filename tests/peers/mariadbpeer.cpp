/*
 * Runs a private MariaDB server for the tests and talks to it through the command-line client.
 * start() creates the data folder once with mariadb-install-db, picks a loopback port, launches
 * mariadbd on that port and on a socket in the temporary folder, then polls until a trivial query
 * succeeds. sql() and sqlFile() each start a fresh client over that socket as root, so they need a
 * running server. The gateway helpers build the gw database and its user through sql(), and the
 * ODBC helpers ask unixODBC for the connector's driver name.
 */
#include "mariadbpeer.h"

#include "gateway/gatewaystatement.h"
#include "gateway/mobileinfo.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTcpServer>
#include <QThread>

#include <unistd.h>

namespace {

// Looks on PATH first, then in the two sbin folders that PATH may leave out; an empty result makes
// start() fail with the package hint.
QString findProgram(const QString &name)
{
    QString path = QStandardPaths::findExecutable(name);
    if (path.isEmpty())
        path = QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/local/sbin")});
    return path;
}

// Listening on port 0 lets the system pick a free port; the probe closes when it goes out of
// scope, so the server can bind that number right after. Returns 0 when listening fails.
int freeLoopbackPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

QStringList userArgument()
{
    // The server refuses to run as root unless told to.
    return geteuid() == 0 ? QStringList{QStringLiteral("--user=root")} : QStringList{};
}

} // namespace

// Merged channels put the server's error output into readAll(), which start() quotes when the
// server ends or never gets ready.
MariaDbPeer::MariaDbPeer()
{
    m_server.setProcessChannelMode(QProcess::MergedChannels);
}

MariaDbPeer::~MariaDbPeer()
{
    stop();
}

QString MariaDbPeer::socketPath() const
{
    return m_dir.filePath(QStringLiteral("mysqld.sock"));
}

bool MariaDbPeer::start(QString *error)
{
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (!m_dir.isValid())
        return fail(QStringLiteral("no temporary folder"));
    const QString data = m_dir.filePath(QStringLiteral("data"));
    // The install and the port choice happen only on the first start; a start after stop() reuses
    // the data folder and the same port, so saved connection settings still point at the server.
    if (!m_installed) {
        const QString install = findProgram(QStringLiteral("mariadb-install-db"));
        if (install.isEmpty())
            return fail(QStringLiteral("mariadb-install-db not found (package mariadb-server)"));
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        // Temporary tables in a folder of its own: /tmp is shared with whatever else runs.
        if (!QDir().mkpath(m_dir.filePath(QStringLiteral("tmp"))))
            return fail(QStringLiteral("no temporary folder for the server"));
        p.start(install, QStringList{QStringLiteral("--no-defaults"), QStringLiteral("--datadir=") + data,
                                     QStringLiteral("--tmpdir=") + m_dir.filePath(QStringLiteral("tmp")),
                                     QStringLiteral("--auth-root-authentication-method=normal"),
                                     QStringLiteral("--skip-test-db")} +
                             userArgument());
        // Two minutes for the install; a timeout and a nonzero exit both fail with the tool's
        // merged output.
        if (!p.waitForFinished(120000) || p.exitCode() != 0)
            return fail(QStringLiteral("mariadb-install-db failed: ") + QString::fromLocal8Bit(p.readAll()));
        m_installed = true;
        m_port = freeLoopbackPort();
    }
    const QString server = findProgram(QStringLiteral("mariadbd"));
    if (server.isEmpty())
        return fail(QStringLiteral("mariadbd not found (package mariadb-server)"));
    m_server.start(server,
                   QStringList{QStringLiteral("--no-defaults"), QStringLiteral("--datadir=") + data,
                               QStringLiteral("--tmpdir=") + m_dir.filePath(QStringLiteral("tmp")),
                               QStringLiteral("--port=%1").arg(m_port), QStringLiteral("--bind-address=127.0.0.1"),
                               QStringLiteral("--socket=") + socketPath(),
                               QStringLiteral("--pid-file=") + m_dir.filePath(QStringLiteral("mysqld.pid")),
                               QStringLiteral("--skip-name-resolve"), QStringLiteral("--skip-log-bin"),
                               QStringLiteral("--innodb-buffer-pool-size=64M"),
                               QStringLiteral("--innodb-flush-log-at-trx-commit=2"),
                               QStringLiteral("--character-set-server=utf8mb4")} +
                       userArgument());
    if (!m_server.waitForStarted(30000))
        return fail(QStringLiteral("mariadbd did not start: ") + m_server.errorString());
    // Polls every 100 ms for up to a minute: a server that exits ends the wait at once with its
    // output, and readiness needs both the socket file and a query that succeeds through it.
    const QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired()) {
        if (m_server.state() == QProcess::NotRunning)
            return fail(QStringLiteral("mariadbd ended: ") + QString::fromLocal8Bit(m_server.readAll()));
        if (QFile::exists(socketPath()) && sql(QStringLiteral("select 1")))
            return true;
        QThread::msleep(100);
    }
    return fail(QStringLiteral("mariadbd did not get ready: ") + QString::fromLocal8Bit(m_server.readAll()));
}

// Asks the server to shut down and gives it a minute, then kills it and waits up to ten seconds
// more; nothing happens when it is not running.
void MariaDbPeer::stop()
{
    if (m_server.state() == QProcess::NotRunning)
        return;
    m_server.terminate();
    if (!m_server.waitForFinished(60000)) {
        m_server.kill();
        m_server.waitForFinished(10000);
    }
}

QStringList MariaDbPeer::clientArguments() const
{
    return {QStringLiteral("--no-defaults"),       QStringLiteral("--socket=") + socketPath(),
            QStringLiteral("--user=root"),         QStringLiteral("--batch"),
            QStringLiteral("--skip-column-names"), QStringLiteral("--default-character-set=utf8mb4")};
}

// Each call starts its own client process and waits up to five minutes; a crash, a timeout or a
// nonzero exit all return false with standard error only, and output is filled only on success.
bool MariaDbPeer::sql(const QString &statements, QString *output, QString *error) const
{
    QProcess client;
    client.start(findProgram(QStringLiteral("mariadb")),
                 clientArguments() + QStringList{QStringLiteral("-e"), statements});
    if (!client.waitForFinished(300000) || client.exitStatus() != QProcess::NormalExit || client.exitCode() != 0) {
        if (error)
            *error = QString::fromUtf8(client.readAllStandardError());
        return false;
    }
    if (output)
        *output = QString::fromUtf8(client.readAllStandardOutput());
    return true;
}

bool MariaDbPeer::sqlFile(const QString &path, QString *error) const
{
    QProcess client;
    client.setStandardInputFile(path);
    client.start(findProgram(QStringLiteral("mariadb")), clientArguments());
    // Waits without a time limit, unlike sql(); a failure reports standard error as there.
    if (!client.waitForFinished(-1) || client.exitStatus() != QProcess::NormalExit || client.exitCode() != 0) {
        if (error)
            *error = QString::fromUtf8(client.readAllStandardError());
        return false;
    }
    return true;
}

bool MariaDbPeer::saveGatewayDialog(QString *error) const
{
    // The values point at this server's host and port with the user and database that
    // createGateway() creates.
    const MobileInfo info{QStringLiteral("gw_send"),
                          QString::fromLatin1(kGatewayPassword),
                          host(),
                          QString::number(port()),
                          QStringLiteral("gw"),
                          QStringLiteral("10086"),
                          QStringLiteral("营业厅")};
    return SaveMobileInfo(info, QStringLiteral("mirtz"), error);
}

bool MariaDbPeer::createGateway(QString *error)
{
    // Backslashes and single quotes are doubled so the password keeps its value inside the
    // single-quoted literal of CREATE USER.
    const QString password = QString::fromLatin1(kGatewayPassword)
                                 .replace(u'\\', QStringLiteral("\\\\"))
                                 .replace(u'\'', QStringLiteral("''"));
    // CREATE DATABASE has no IF NOT EXISTS, so this fails on a server where gw already exists;
    // gw_send gets insert on the table and select and insert on the sequence, nothing more.
    return sql(QStringLiteral("CREATE DATABASE gw CHARACTER SET utf8mb4;"
                              "CREATE TABLE gw.sm ("
                              " sm_seq_id BIGINT NOT NULL PRIMARY KEY,"
                              " user_name VARCHAR(64), SRC_TELE_NUM VARCHAR(32), DEST_TELE_NUM VARCHAR(32),"
                              " MSG VARCHAR(2000), SET_SEND_TIME DATETIME) DEFAULT CHARSET=utf8mb4;"
                              "CREATE SEQUENCE gw.SM_SEQ START WITH 1 INCREMENT BY 1;"
                              "CREATE USER 'gw_send'@'127.0.0.1' IDENTIFIED BY '%1';"
                              "GRANT INSERT ON gw.sm TO 'gw_send'@'127.0.0.1';"
                              "GRANT SELECT, INSERT ON gw.SM_SEQ TO 'gw_send'@'127.0.0.1';")
                   .arg(password),
               nullptr, error);
}

bool MariaDbPeer::clearGateway(QString *error)
{
    // Only the rows go; the sequence is not reset, so ids after a clear continue from where they
    // were.
    return sql(QStringLiteral("DELETE FROM gw.sm"), nullptr, error);
}

QString MariaDbPeer::odbcDriverName()
{
    // unixODBC lists its drivers as "[name]" lines; the connector registers
    // "MariaDB Unicode" (odbc-mariadb).
    QProcess p;
    // Falls back to the connector's usual name when odbcinst does not finish within ten seconds or
    // lists no driver whose name contains MariaDB.
    p.start(QStringLiteral("odbcinst"), {QStringLiteral("-q"), QStringLiteral("-d")});
    if (p.waitForFinished(10000)) {
        for (const QByteArray &line : p.readAllStandardOutput().split('\n')) {
            // A line such as "[MariaDB Unicode]" becomes "MariaDB Unicode"; the first name
            // containing MariaDB in any case wins.
            const QString name = QString::fromUtf8(line.trimmed()).remove(u'[').remove(u']');
            if (name.contains(QLatin1String("MariaDB"), Qt::CaseInsensitive))
                return name;
        }
    }
    return QStringLiteral("MariaDB Unicode");
}

QString MariaDbPeer::odbcConnectionTemplate()
{
    // Only %1 and %2 are filled here; %SERVER%, %PORT% and %DATABASE% have no digit after the
    // percent sign, so arg() leaves them as they are.
    return QStringLiteral("DRIVER={%1};SERVER=%SERVER%;PORT=%PORT%;DATABASE=%DATABASE%;CHARSET=utf8mb4;INITSTMT=%2")
        .arg(odbcDriverName(), kMySqlSessionStatement);
}
