#include "gatewaystatement.h"

namespace {

constexpr int kMaxIdentifier = 128;

bool isAsciiLetter(char16_t c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

const QString kColumns = QStringLiteral("(user_name,SRC_TELE_NUM,DEST_TELE_NUM,MSG,sm_seq_id,SET_SEND_TIME)");
const QString kBoundRow = QStringLiteral("(?,?,?,?,SM_SEQ.nextval,sysdate)");

} // namespace

bool IsGatewayIdentifier(const QString &name)
{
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
    quoted.replace(u'\'', QStringLiteral("''"));
    return u'\'' + quoted + u'\'';
}

QString GatewayLiteralStatement(const QString &schema, const QString &userName, const QString &sendPhone,
                                const QString &recipient, const QString &message)
{
    return QStringLiteral("insert into %1.sm(user_name,SRC_TELE_NUM,DEST_TELE_NUM,MSG,sm_seq_id,SET_SEND_TIME) "
                          "values( %2, %3, %4, %5, SM_SEQ.nextval, sysdate);")
        .arg(schema, SqlStringLiteral(userName), SqlStringLiteral(sendPhone), SqlStringLiteral(recipient),
             SqlStringLiteral(message));
}

GatewayDriverKind GatewayDriverKindOf(const QString &driver)
{
    if (driver == QLatin1String("QOCI"))
        return GatewayDriverKind::Oracle;
    if (driver == QLatin1String("QODBC"))
        return GatewayDriverKind::Odbc;
    if (driver == QLatin1String("QMYSQL") || driver == QLatin1String("QMARIADB"))
        return GatewayDriverKind::MySql;
    return GatewayDriverKind::Unknown;
}

GatewayConnectionParams BuildGatewayConnection(const QString &driver, const QString &serverIp,
                                               const QString &serverPort, const QString &serverName,
                                               const QString &connectOptions, const QString &odbcTemplate)
{
    GatewayConnectionParams params;
    params.driver = driver.trimmed();
    bool numeric = false;
    const int port = serverPort.trimmed().toInt(&numeric);
    if (!numeric || port < 0 || port > 65535) {
        params.error = QStringLiteral("服务器端口“%1”不是有效的端口号").arg(serverPort);
        return params;
    }
    params.connectOptions = connectOptions;
    if (params.connectOptions.trimmed().isEmpty()) {
        // Without options of the administrator's, a server that does not
        // answer holds a connection attempt for 10 s, not the system's minutes.
        if (GatewayDriverKindOf(params.driver) == GatewayDriverKind::MySql)
            params.connectOptions = QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=10");
        else if (GatewayDriverKindOf(params.driver) == GatewayDriverKind::Odbc)
            params.connectOptions = QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=10");
    }
    switch (GatewayDriverKindOf(params.driver)) {
    case GatewayDriverKind::Oracle:
        // With a host name Qt's OCI driver builds the listener address
        // (HOST, PORT) and takes the database name as the SID.
        params.hostName = serverIp;
        params.port = port;
        params.databaseName = serverName;
        break;
    case GatewayDriverKind::Odbc: {
        QString connection = odbcTemplate;
        connection.replace(QLatin1String("%SERVER%"), serverIp)
            .replace(QLatin1String("%PORT%"), QString::number(port))
            .replace(QLatin1String("%DATABASE%"), serverName);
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
        params.error =
            QStringLiteral("数据库驱动“%1”不能用于数据库通道(可用: QOCI, QODBC, QMYSQL, QMARIADB)").arg(driver);
        return params;
    }
    params.ok = true;
    return params;
}
