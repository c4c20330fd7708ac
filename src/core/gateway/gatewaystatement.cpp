/*
 * Builds the SQL text and connection settings of the gateway channel as pure functions with no
 * shared state. Insert statements target the table sm in the given schema and fill user name,
 * sending number, recipient and message, leaving the sequence number and send time to the
 * database. The schema is pasted into the text as it stands, so it must have passed
 * IsGatewayIdentifier first. BuildGatewayConnection checks the port, finds the driver's kind, adds
 * time limits to the connect options and lays out host, port and database name the way that driver
 * takes them.
 */
#include "gatewaystatement.h"

#include <algorithm>

namespace {

// Counted in QString units; since only ASCII is accepted, this is also the character count.
constexpr int kMaxIdentifier = 128;

bool isAsciiLetter(char16_t c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

const QString kColumns = QStringLiteral("(user_name,SRC_TELE_NUM,DEST_TELE_NUM,MSG,sm_seq_id,SET_SEND_TIME)");
// The four placeholders bind in the order of kColumns, and the database itself fills sm_seq_id and
// SET_SEND_TIME.
const QString kBoundRow = QStringLiteral("(?,?,?,?,SM_SEQ.nextval,sysdate)");

} // namespace

bool IsGatewayIdentifier(const QString &name)
{
    // Empty, over-long or digit-led names fail here, so "1abc" is rejected while "abc_1$" passes
    // the loop below.
    if (name.isEmpty() || name.size() > kMaxIdentifier || !isAsciiLetter(name.front().unicode()))
        return false;
    for (QChar ch : name) {
        const char16_t c = ch.unicode();
        if (!isAsciiLetter(c) && !(c >= '0' && c <= '9') && c != '_' && c != '$' && c != '#')
            return false;
    }
    return true;
}

QString GatewayInsertStatement(const QString &schema)
{
    return QStringLiteral("insert into ") + schema + QStringLiteral(".sm") + kColumns + QStringLiteral(" values") +
           kBoundRow;
}

namespace {

// coalesce: in Oracle mode a function whose result is empty answers NULL.
const QString kOdbcValue = QStringLiteral("coalesce(trim(trailing chr(0) from ?),'')");

QString odbcRow()
{
    // Gives "(" followed by four wrapped placeholders joined by commas, then
    // ",SM_SEQ.nextval,sysdate)", so the bound order matches the plain row.
    return u'(' + QStringList(4, kOdbcValue).join(u',') + QStringLiteral(",SM_SEQ.nextval,sysdate)");
}

} // namespace

QString GatewayOdbcInsertStatement(const QString &schema)
{
    return QStringLiteral("insert into ") + schema + QStringLiteral(".sm") + kColumns + QStringLiteral(" values") +
           odbcRow();
}

QString GatewayMultiRowInsertStatement(const QString &schema, int rows, bool odbc)
{
    const QString row = odbc ? odbcRow() : kBoundRow;
    QString sql =
        QStringLiteral("insert into ") + schema + QStringLiteral(".sm") + kColumns + QStringLiteral(" values");
    // For 3 rows the text gets three row groups and two commas, so reserving one comma per row is
    // always enough.
    sql.reserve(sql.size() + qsizetype(rows) * (row.size() + 1));
    for (int i = 0; i < rows; ++i) {
        if (i > 0)
            sql += u',';
        sql += row;
    }
    return sql;
}

QString SqlStringLiteral(const QString &value)
{
    QString quoted = value;
    // For example, O'Brien becomes 'O''Brien'.
    quoted.replace(u'\'', QStringLiteral("''"));
    return u'\'' + quoted + u'\'';
}

QString GatewayLiteralStatement(const QString &schema, const QString &userName, const QString &sendPhone,
                                const QString &recipient, const QString &message)
{
    // A multi-argument arg() fills every marker in one pass, so a "%3" inside the user name is not
    // replaced again; only the schema goes in unquoted.
    return QStringLiteral("insert into %1.sm(user_name,SRC_TELE_NUM,DEST_TELE_NUM,MSG,sm_seq_id,SET_SEND_TIME) "
                          "values( %2, %3, %4, %5, SM_SEQ.nextval, sysdate);")
        .arg(schema, SqlStringLiteral(userName), SqlStringLiteral(sendPhone), SqlStringLiteral(recipient),
             SqlStringLiteral(message));
}

GatewayDriverKind GatewayDriverKindOf(const QString &driver)
{
    // The match is exact and case-sensitive: "qoci" or " QOCI" gives Unknown.
    if (driver == QLatin1String("QOCI"))
        return GatewayDriverKind::Oracle;
    if (driver == QLatin1String("QODBC"))
        return GatewayDriverKind::Odbc;
    if (driver == QLatin1String("QMYSQL") || driver == QLatin1String("QMARIADB"))
        return GatewayDriverKind::MySql;
    return GatewayDriverKind::Unknown;
}

namespace {

// A host name, address or SID as a value of an Oracle connect descriptor:
// letters, digits and ". - _ $ #" only (and ":" in an IPv6 address), so that
// it cannot open or close a part of the descriptor.
bool IsOracleDescriptorWord(const QString &word, bool address)
{
    for (const QChar c : word) {
        const char16_t u = c.unicode();
        // ":" is allowed only for the host, so an IPv6 address passes but a SID containing ":"
        // does not.
        const bool plain = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') ||
                           u == u'.' || u == u'-' || u == u'_' || u == u'$' || u == u'#' || (address && u == u':');
        if (!plain)
            return false;
    }
    return true;
}

// The host as the descriptor takes it: an IPv6 address without the brackets
// an address typed for a URL has.
QString OracleDescriptorHost(const QString &serverIp)
{
    const QString host = serverIp.trimmed();
    // "[::1]" becomes "::1"; "[]" is kept unchanged because its size is not above 2.
    if (host.size() > 2 && host.startsWith(u'[') && host.endsWith(u']'))
        return host.mid(1, host.size() - 2);
    return host;
}

} // namespace

QString DefaultGatewayDriver(bool ociAvailable)
{
    return ociAvailable ? QStringLiteral("QOCI") : QStringLiteral("QODBC");
}

GatewayConnectionParams BuildGatewayConnection(const QString &driver, const QString &serverIp,
                                               const QString &serverPort, const QString &serverName,
                                               const QString &connectOptions, const QString &odbcTemplate,
                                               int statementTimeoutS)
{
    GatewayConnectionParams params;
    params.driver = driver.trimmed();
    bool numeric = false;
    // Surrounding spaces are ignored, so " 1521 " is accepted, while an empty text leaves numeric
    // false.
    const int port = serverPort.trimmed().toInt(&numeric);
    if (!numeric || port < 0 || port > 65535) {
        params.error = QStringLiteral("服务器端口“%1”不是有效的端口号").arg(serverPort);
        return params;
    }
    params.connectOptions = connectOptions.trimmed();
    // A limit of 0 or below becomes 1 second, so no read limit is ever zero.
    const int readLimit = std::max(1, statementTimeoutS);
    // Adds name=value unless the administrator's options set name already.
    const auto addOption = [&params](const QString &name, int value) {
        // Names are compared case-insensitively before the "=": given "mysql_opt_read_timeout=60",
        // the 60 stays and nothing is added for that name.
        const QStringList given = params.connectOptions.split(u';', Qt::SkipEmptyParts);
        for (const QString &option : given)
            if (option.section(u'=', 0, 0).trimmed().compare(name, Qt::CaseInsensitive) == 0)
                return;
        // A separator is added only when needed: "A=1" becomes "A=1;MYSQL_OPT_CONNECT_TIMEOUT=10".
        if (!params.connectOptions.isEmpty() && !params.connectOptions.endsWith(u';'))
            params.connectOptions += u';';
        params.connectOptions += name + u'=' + QString::number(value);
    };
    if (GatewayDriverKindOf(params.driver) == GatewayDriverKind::MySql) {
        addOption(QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT"), kConnectTimeoutS);
        addOption(QStringLiteral("MYSQL_OPT_READ_TIMEOUT"), readLimit);
        addOption(QStringLiteral("MYSQL_OPT_WRITE_TIMEOUT"), readLimit);
    } else if (GatewayDriverKindOf(params.driver) == GatewayDriverKind::Odbc) {
        addOption(QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT"), kConnectTimeoutS);
        addOption(QStringLiteral("SQL_ATTR_CONNECTION_TIMEOUT"), readLimit);
    }
    // Oracle gets no connect options above; its time limits go into the descriptor built below.
    switch (GatewayDriverKindOf(params.driver)) {
    case GatewayDriverKind::Oracle: {
        // Qt's OCI driver takes a database name without a host name as the
        // connect descriptor, which can carry the connection time limits.
        // The dialog's values go into it only as plain words.
        const QString host = OracleDescriptorHost(serverIp);
        // The host is tested after trimming and bracket removal, but serverName is used as given.
        if (host.isEmpty() || serverName.isEmpty()) {
            params.error = host.isEmpty() ? QStringLiteral("服务器地址不能为空") : QStringLiteral("数据库名不能为空");
            return params;
        }
        if (!IsOracleDescriptorWord(host, true) || !IsOracleDescriptorWord(serverName, false)) {
            params.error = QStringLiteral("服务器地址或数据库名“%1/%2”含有不允许的字符").arg(serverIp, serverName);
            return params;
        }
        params.databaseName = QStringLiteral("(DESCRIPTION=(CONNECT_TIMEOUT=%1)(TRANSPORT_CONNECT_TIMEOUT=%1)"
                                             "(ADDRESS=(PROTOCOL=TCP)(HOST=%2)(PORT=%3))(CONNECT_DATA=(SID=%4)))")
                                  .arg(kConnectTimeoutS)
                                  .arg(host)
                                  .arg(port)
                                  .arg(serverName);
        break;
    }
    case GatewayDriverKind::Odbc: {
        // Placeholders are replaced as plain text without the word check Oracle gets; the port
        // goes in as the parsed number, so "01521" becomes 1521.
        QString connection = odbcTemplate;
        connection.replace(QLatin1String("%SERVER%"), serverIp)
            .replace(QLatin1String("%PORT%"), QString::number(port))
            .replace(QLatin1String("%DATABASE%"), serverName)
            .replace(QLatin1String("%TIMEOUT%"), QString::number(readLimit));
        params.databaseName = connection;
        break;
    }
    case GatewayDriverKind::MySql:
        params.hostName = serverIp;
        params.port = port;
        params.databaseName = serverName; // the unqualified SM_SEQ lives here
        params.sessionStatements << kMySqlSessionStatement;
        break;
    case GatewayDriverKind::Unknown:
        // ok stays false, and the driver text is reported as it was passed, before trimming.
        params.error =
            QStringLiteral("数据库驱动“%1”不能用于数据库通道(可用: QOCI, QODBC, QMYSQL, QMARIADB)").arg(driver);
        return params;
    }
    // Reached only when no branch above has returned with an error.
    params.ok = true;
    return params;
}
