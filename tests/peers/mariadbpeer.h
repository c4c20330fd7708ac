#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A real MariaDB server for the tests: its own data folder in a temporary
// directory, a TCP port on 127.0.0.1 only, and a socket in the data folder
// through which the tests run administrative SQL as root with the mariadb
// command-line client. Stops (and deletes everything) when destroyed.
class MariaDbPeer
{
public:
    MariaDbPeer();
    ~MariaDbPeer();
    MariaDbPeer(const MariaDbPeer &) = delete;
    MariaDbPeer &operator=(const MariaDbPeer &) = delete;

    // Creates the data folder on the first start, then starts the server and
    // waits until it takes connections. Starting again after stop() keeps the
    // data and the port.
    [[nodiscard]] bool start(QString *error);
    // Stops the server and waits for it to end.
    void stop();
    [[nodiscard]] bool isRunning() const { return m_server.state() != QProcess::NotRunning; }

    [[nodiscard]] int port() const { return m_port; }
    [[nodiscard]] QString host() const { return QStringLiteral("127.0.0.1"); }
    [[nodiscard]] QString socketPath() const;

    // Runs SQL as root through the command-line client; output in batch form
    // (tab-separated, no column names). False with the client's error text.
    [[nodiscard]] bool sql(const QString &statements, QString *output = nullptr, QString *error = nullptr) const;
    // The same with a file of statements fed to the client's standard input.
    [[nodiscard]] bool sqlFile(const QString &path, QString *error = nullptr) const;

    // The gateway as the tests expect it: database "gw" with the table sm and
    // the sequence SM_SEQ, user gw_send with password kGatewayPassword that
    // may insert into it. DEST_TELE_NUM holds at most 32 characters.
    [[nodiscard]] bool createGateway(QString *error);
    // The gateway dialog's values for this server (user gw_send, database gw),
    // saved as the console saves them: where SMS_HOME says.
    [[nodiscard]] bool saveGatewayDialog(QString *error) const;
    // Empties the table.
    [[nodiscard]] bool clearGateway(QString *error = nullptr);

    static constexpr const char *kGatewayPassword = "gw'pass\\1";

    // The ODBC driver of the MariaDB connector, as registered with unixODBC.
    [[nodiscard]] static QString odbcDriverName();
    // The option GatewayOdbcConnection for this server: the MariaDB ODBC
    // driver, and the session in Oracle mode as the console's MariaDB driver has it.
    [[nodiscard]] static QString odbcConnectionTemplate();

private:
    [[nodiscard]] QStringList clientArguments() const;
    QTemporaryDir m_dir;
    QProcess m_server;
    int m_port = 0;
    bool m_installed = false;
};
