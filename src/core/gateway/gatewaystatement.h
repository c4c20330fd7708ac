#pragma once

#include <QString>
#include <QStringList>

// Pure builders of the gateway channel: the insert statement, the schema
// check and the connection parameters of each database driver.

// A plain identifier: a letter, then letters, digits, "_", "$" or "#", at most
// 128 characters in all. Only such a schema name is ever put into SQL text.
[[nodiscard]] bool IsGatewayIdentifier(const QString &name);

// The statement of one gateway row with the four values as bound parameters
// (user name, sending number, recipient, message). schema must have passed
// IsGatewayIdentifier.
[[nodiscard]] QString GatewayInsertStatement(const QString &schema);

// The same for the ODBC driver of Qt 6.4, which hands every bound text to the
// ODBC driver with its terminating NUL character counted in: each value loses
// a trailing NUL again in the statement (a text typed into the console never
// ends in one).
[[nodiscard]] QString GatewayOdbcInsertStatement(const QString &schema);

// The multi-row form for MariaDB/MySQL: rows groups of the four parameters in
// one statement; odbc: each value as in GatewayOdbcInsertStatement.
[[nodiscard]] QString GatewayMultiRowInsertStatement(const QString &schema, int rows, bool odbc = false);

// value as an SQL string literal: enclosed in single quotes, every single
// quote inside doubled. Only for scripts written for other tools (the
// benchmark's client script); the console itself binds its values.
[[nodiscard]] QString SqlStringLiteral(const QString &value);

// One row as a literal statement ending in ";", as a script for a database's
// command-line client holds it.
[[nodiscard]] QString GatewayLiteralStatement(const QString &schema, const QString &userName, const QString &sendPhone,
                                              const QString &recipient, const QString &message);

// The database drivers the gateway channel knows how to connect with.
enum class GatewayDriverKind { Oracle, Odbc, MySql, Unknown };
[[nodiscard]] GatewayDriverKind GatewayDriverKindOf(const QString &driver);

// Session statement of the MariaDB/MySQL drivers: Oracle syntax (SM_SEQ.nextval,
// sysdate) with the strictness of Oracle (a value too long for its column is
// an error, not cut short).
inline const QString kMySqlSessionStatement = QStringLiteral("SET SESSION sql_mode='ORACLE,STRICT_ALL_TABLES'");

// How the five connection values of the dialog become a Qt SQL connection.
struct GatewayConnectionParams
{
    bool ok = false;
    QString error; // why the values cannot make a connection
    QString driver;
    QString hostName;
    int port = -1;
    QString databaseName;
    QString connectOptions;
    QStringList sessionStatements; // run after every opening
};

// driver: the option GatewayDriver; connectOptions: GatewayConnectOptions;
// odbcTemplate: GatewayOdbcConnection, with %SERVER%, %PORT%, %DATABASE% and
// %TIMEOUT% (statementTimeoutS).
// A port text that is not a whole number from 0 to 65535 fails.
// Time limits, so that a silent host or a lock held by another session never
// holds a flush (or the closing window) for long: a connection attempt gets
// kConnectTimeoutS, every read and write on the line statementTimeoutS. The
// administrator's connect options are kept; a limit is added where they do
// not set that one themselves:
//   QMYSQL / QMARIADB: MYSQL_OPT_CONNECT_TIMEOUT, MYSQL_OPT_READ_TIMEOUT,
//                      MYSQL_OPT_WRITE_TIMEOUT
//   QODBC:             SQL_ATTR_LOGIN_TIMEOUT, SQL_ATTR_CONNECTION_TIMEOUT;
//                      an ODBC driver that reads its limits from the
//                      connection string gets them through %TIMEOUT% in the
//                      template (MariaDB: READ_TIMEOUT=%TIMEOUT%)
//   QOCI:              CONNECT_TIMEOUT and TRANSPORT_CONNECT_TIMEOUT in the
//                      connect descriptor (reads: SQLNET.RECV_TIMEOUT in the
//                      client's sqlnet.ora, which Qt's OCI options cannot set)
//   QOCI:              host, port and SID (the database name), as a connect
//                      descriptor in the database name
//   QODBC:             the template filled in, passed as the connection string
//   QMYSQL / QMARIADB: host, port and the database selected at connect
[[nodiscard]] GatewayConnectionParams BuildGatewayConnection(const QString &driver, const QString &serverIp,
                                                             const QString &serverPort, const QString &serverName,
                                                             const QString &connectOptions, const QString &odbcTemplate,
                                                             int statementTimeoutS = 30);

inline constexpr int kConnectTimeoutS = 10;

// The driver an unset GatewayDriver stands for: QOCI where its plugin is
// installed, QODBC (with the Oracle ODBC template) otherwise.
[[nodiscard]] QString DefaultGatewayDriver(bool ociAvailable);
