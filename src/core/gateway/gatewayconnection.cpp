/*
 * Manages one named Qt SQL connection to the gateway database and writes message rows in
 * transactions. connect stores the login and calls open. open picks the driver, opens the
 * database, runs the session statements and decides whether multi-row inserts may be used.
 * executeBatch opens the connection when needed, starts a transaction, inserts through insertRows
 * and commits; failed then sorts any error by probing the connection. The prepared queries
 * m_insert and m_multiInsert belong to the current connection and schema, so close and a change of
 * schema both drop them.
 */
#include "gatewayconnection.h"

#include "gatewayreason.h"

#include "platform/options.h"
#include "platform/secrets.h"

#include <QAtomicInt>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

// Numbers each connection so that every object gets its own name in Qt's connection registry.
QAtomicInt g_connectionCounter;

QString errorText(const QSqlError &error)
{
    return GatewayErrorForOperator(error.text());
}

// Rows per multi-row statement of the MariaDB/MySQL drivers; a flush of more
// rows sends several.
constexpr int kMultiRowChunk = 250;

// Values as typed; an empty value is the empty text, not NULL.
QVariant textValue(const QString &value)
{
    // A null QString would bind as SQL NULL; an empty but non-null one binds as empty text.
    return value.isNull() ? QVariant(QString(QLatin1String(""))) : QVariant(value);
}

// What an administrator installs for a driver (Debian packages; see docs/gateway.md).
QString DriverInstallHint(const QString &driver)
{
    switch (GatewayDriverKindOf(driver)) {
    case GatewayDriverKind::Oracle:
        return QStringLiteral(
            "需要Oracle客户端和按其编译的Qt OCI插件, 或将GatewayDriver设为QODBC并安装Oracle ODBC驱动, "
            "见docs/gateway.md");
    case GatewayDriverKind::Odbc:
        return QStringLiteral("请安装libqt6sql6-odbc和数据库的ODBC驱动, 见docs/gateway.md");
    case GatewayDriverKind::MySql:
        return QStringLiteral("请安装libqt6sql6-mysql");
    case GatewayDriverKind::Unknown:
        break;
    }
    return QStringLiteral("见docs/gateway.md");
}

} // namespace

GatewayConfig GatewayConfig::fromOptions(const Options &options)
{
    GatewayConfig config;
    config.driver = options.value(Option::GatewayDriver).trimmed();
    config.connectOptions = options.value(Option::GatewayConnectOptions);
    config.odbcTemplate = options.value(Option::GatewayOdbcConnection);
    // Both values are at least 1, so a zero or negative option still gives one row per flush and a
    // one-second timeout.
    config.batchRows = std::max(1, options.intValue(Option::GatewayBatchRows));
    config.statementTimeoutS = std::max(1, options.intValue(Option::GatewayStatementTimeoutS));
    return config;
}

// Names run sms-gateway-0, sms-gateway-1 and so on, in order of construction; the atomic counter
// keeps them distinct across threads.
GatewayConnection::GatewayConnection(GatewayConfig config)
    : m_config(std::move(config)),
      m_name(QStringLiteral("sms-gateway-%1").arg(g_connectionCounter.fetchAndAddRelaxed(1)))
{}

GatewayConnection::~GatewayConnection()
{
    // The queries are dropped first, so that no query still refers to the connection when it is
    // removed.
    m_insert.reset();
    m_multiInsert.reset();
    if (QSqlDatabase::contains(m_name)) {
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
}

bool GatewayConnection::isOpen() const
{
    // contains is checked first, so that database() is never asked for a name that was never
    // added.
    return QSqlDatabase::contains(m_name) && QSqlDatabase::database(m_name, false).isOpen();
}

void GatewayConnection::close()
{
    m_insert.reset();
    m_multiInsert.reset();
    // Clearing the schema makes insertRows prepare its statements again on the next flush.
    m_preparedSchema.clear();
    if (QSqlDatabase::contains(m_name))
        QSqlDatabase::database(m_name, false).close();
}

bool GatewayConnection::connect(const GatewayLogin &login, QString *reason)
{
    // Any open connection and its prepared statements are dropped before the new login is used.
    close();
    m_login = login;
    return open(reason);
}

bool GatewayConnection::open(QString *reason)
{
    // Every failure path closes the connection and reports its reason, so a half-opened connection
    // does not stay open.
    auto fail = [&](const QString &why) {
        if (reason)
            *reason = why;
        close();
        return false;
    };
    // open needs an earlier connect. A reopen after a break reuses the login stored here.
    if (!m_login)
        return fail(QStringLiteral("数据库通道尚未连接过"));
    QString driver = m_config.driver;
    m_driverNote.clear();
    // An empty GatewayDriver option lets DefaultGatewayDriver choose, based on whether QOCI is
    // installed; m_driverNote then records which driver was taken.
    if (driver.isEmpty()) {
        driver = DefaultGatewayDriver(QSqlDatabase::isDriverAvailable(QStringLiteral("QOCI")));
        m_driverNote = driver == QLatin1String("QOCI")
                           ? QStringLiteral("数据库通道: 使用驱动QOCI(Oracle客户端)")
                           : QStringLiteral("数据库通道: 没有QOCI驱动, 使用QODBC(Oracle ODBC驱动)");
    }
    m_params = BuildGatewayConnection(driver, m_login->serverIp, m_login->serverPort, m_login->serverName,
                                      m_config.connectOptions, m_config.odbcTemplate, m_config.statementTimeoutS);
    if (!m_params.ok)
        return fail(m_params.error);
    if (!QSqlDatabase::isDriverAvailable(m_params.driver)) {
        return fail(QStringLiteral("数据库驱动“%1”没有安装(%2); 已安装的驱动: %3")
                        .arg(m_params.driver, DriverInstallHint(m_params.driver),
                             QSqlDatabase::drivers().join(QStringLiteral(", "))));
    }
    // A registered connection that uses another driver is removed, so that addDatabase can
    // register the same name with the new driver.
    if (QSqlDatabase::contains(m_name) && QSqlDatabase::database(m_name, false).driverName() != m_params.driver)
        QSqlDatabase::removeDatabase(m_name);
    QSqlDatabase db = QSqlDatabase::contains(m_name) ? QSqlDatabase::database(m_name, false)
                                                     : QSqlDatabase::addDatabase(m_params.driver, m_name);
    db.setHostName(m_params.hostName);
    db.setPort(m_params.port);
    db.setDatabaseName(m_params.databaseName);
    db.setConnectOptions(m_params.connectOptions);
    db.setUserName(m_login->userName);
    RememberSecret(m_login->password);
    db.setPassword(m_login->password);
    if (!db.open())
        return fail(errorText(db.lastError()));
    for (const QString &statement : std::as_const(m_params.sessionStatements)) {
        QSqlQuery query(db);
        if (!query.exec(statement))
            return fail(errorText(query.lastError()));
    }
    // Multi-row inserts are always used with the MySql driver kind; behind ODBC they depend on the
    // probe below.
    m_multiRow = GatewayDriverKindOf(m_params.driver) == GatewayDriverKind::MySql;
    if (GatewayDriverKindOf(m_params.driver) == GatewayDriverKind::Odbc &&
        db.driver()->dbmsType() != QSqlDriver::Oracle) {
        // Behind ODBC: a MariaDB or MySQL server answers for its own system
        // variable; Oracle and others refuse the statement.
        QSqlQuery probe(db);
        // Multi-row stays on only when the query both runs and returns a row.
        m_multiRow = probe.exec(QStringLiteral("select @@version_comment from dual")) && probe.next();
    }
    return true;
}

FlushResult GatewayConnection::failed(const QString &reason)
{
    // Whether the database still answers decides between a refused row and a
    // broken line. A broken connection is closed so that the next flush
    // opens it anew.
    QSqlDatabase db = QSqlDatabase::database(m_name, false);
    // A query that still runs shows the connection is alive and that the statement itself was
    // refused. Example: a bad table name gives Statement, while a dropped network gives
    // Connection.
    if (db.isOpen()) {
        QSqlQuery probe(db);
        if (probe.exec(QStringLiteral("select 1 from dual")))
            return {FlushResult::Kind::Statement, reason};
    }
    // Closing also drops the prepared queries, so the next executeBatch reopens the connection and
    // prepares them again.
    close();
    return {FlushResult::Kind::Connection, reason};
}

bool GatewayConnection::insertRows(const GatewayRowValues &values, const QStringList &recipients, QString *reason)
{
    QSqlDatabase db = QSqlDatabase::database(m_name, false);
    // The prepared statements embed the schema in their text, so a new schema throws both away.
    if (m_preparedSchema != values.schema) {
        m_insert.reset();
        m_multiInsert.reset();
        m_preparedSchema = values.schema;
    }
    const qsizetype n = recipients.size();
    const QVariant user = textValue(values.sendUserName);
    const QVariant phone = textValue(values.sendPhone);
    const QVariant message = textValue(values.message);
    qsizetype done = 0;
    // Multi-row statements are used only for 250 rows or more. Example: 620 rows give two
    // statements of 250 rows each, and the remaining 120 go through the single-row statement
    // below.
    if (m_multiRow && n >= kMultiRowChunk) {
        // MariaDB/MySQL take many rows in one statement: one round trip for
        // kMultiRowChunk rows instead of one each.
        if (!m_multiInsert) {
            m_multiInsert = std::make_unique<QSqlQuery>(db);
            const bool odbc = GatewayDriverKindOf(m_params.driver) == GatewayDriverKind::Odbc;
            if (!m_multiInsert->prepare(GatewayMultiRowInsertStatement(values.schema, kMultiRowChunk, odbc))) {
                *reason = errorText(m_multiInsert->lastError());
                m_multiInsert.reset();
                return false;
            }
        }
        for (; n - done >= kMultiRowChunk; done += kMultiRowChunk) {
            for (int r = 0; r < kMultiRowChunk; ++r) {
                // Each row has four placeholders, in the order user, phone, number, message, so
                // row r uses positions 4r to 4r+3.
                const int base = r * 4;
                m_multiInsert->bindValue(base, user);
                m_multiInsert->bindValue(base + 1, phone);
                m_multiInsert->bindValue(base + 2, textValue(recipients.at(done + r)));
                // An empty messages list means one shared text. Otherwise messages holds one text
                // per recipient, at the same index.
                m_multiInsert->bindValue(base + 3, values.messages.isEmpty()
                                                       ? message
                                                       : textValue(values.messages.at(done + r)));
            }
            // A failure here leaves earlier chunks inside the open transaction; executeBatch rolls
            // all of them back.
            if (!m_multiInsert->exec()) {
                *reason = errorText(m_multiInsert->lastError());
                return false;
            }
        }
    }
    // When all rows went in whole chunks, the single-row statement is neither prepared nor run.
    if (done == n)
        return true;
    if (!m_insert) {
        m_insert = std::make_unique<QSqlQuery>(db);
        const QString sql = GatewayDriverKindOf(m_params.driver) == GatewayDriverKind::Odbc
                                ? GatewayOdbcInsertStatement(values.schema)
                                : GatewayInsertStatement(values.schema);
        if (!m_insert->prepare(sql)) {
            *reason = errorText(m_insert->lastError());
            m_insert.reset();
            return false;
        }
    }
    // One execution with arrays of values; drivers that bind arrays (OCI)
    // send them at once, the others execute the statement row by row.
    const qsizetype rest = n - done;
    // Sender name and phone are the same in every row; only the numbers vary, and the messages too
    // in a personalised batch.
    QVariantList users(rest, user), phones(rest, phone), numbers, messages;
    numbers.reserve(rest);
    for (qsizetype i = done; i < n; ++i)
        numbers << textValue(recipients.at(i));
    if (values.messages.isEmpty())
        messages = QVariantList(rest, message);
    else
        for (qsizetype i = done; i < n; ++i)
            messages << textValue(values.messages.at(i));
    m_insert->bindValue(0, users);
    m_insert->bindValue(1, phones);
    m_insert->bindValue(2, numbers);
    m_insert->bindValue(3, messages);
    if (!m_insert->execBatch()) {
        *reason = errorText(m_insert->lastError());
        return false;
    }
    return true;
}

FlushResult GatewayConnection::executeBatch(const GatewayRowValues &values, const QStringList &recipients,
                                            const std::function<void()> &committing)
{
    QString reason;
    // A flush with no rows writes nothing but still opens the connection, so a broken line is
    // reported even without rows.
    if (recipients.isEmpty()) {
        if (!isOpen() && !open(&reason))
            return {FlushResult::Kind::Connection, reason};
        return {};
    }
    // The schema goes into the statement text, so it is checked before any connection is used. A
    // bad schema fails as Statement: the rows count as refused, not as a broken line.
    if (!IsGatewayIdentifier(values.schema)) {
        const QString why = values.schema.isEmpty()
                                ? QStringLiteral("用户名中没有表所有者(用户名须为“所有者_名称”的形式),没有写入任何记录")
                                : QStringLiteral("表所有者“%1”不是合法的标识符,没有写入任何记录").arg(values.schema);
        return {FlushResult::Kind::Statement, why};
    }
    if (!isOpen() && !open(&reason))
        return {FlushResult::Kind::Connection, reason};
    QSqlDatabase db = QSqlDatabase::database(m_name, false);
    if (GatewayDriverKindOf(m_params.driver) == GatewayDriverKind::MySql) {
        // The driver starts a transaction with "BEGIN WORK", which the
        // Oracle mode of the session reads as the start of a block.
        QSqlQuery begin(db);
        if (!begin.exec(QStringLiteral("START TRANSACTION")))
            return failed(errorText(begin.lastError()));
    } else if (!db.transaction()) {
        return failed(errorText(db.lastError()));
    }
    // A failed insert leaves nothing behind: the transaction is rolled back before failed sorts
    // the error.
    if (!insertRows(values, recipients, &reason)) {
        db.rollback();
        return failed(reason);
    }
    // committing runs after every row is inserted and before the commit; DatabaseBatch records the
    // hand-over to its journal here.
    if (committing)
        committing();
    if (m_beforeCommit)
        m_beforeCommit();
    if (!db.commit()) {
        reason = errorText(db.lastError());
        db.rollback();
        // The database refused the commit (nothing is in the table), or the
        // line broke while it ran: then the commit may have taken effect or
        // not, and nobody can tell which.
        FlushResult result = failed(reason);
        // A commit error while the database still answers stays Statement, and nothing was
        // written. On a dead line it becomes Uncertain, which the batch treats as possibly sent.
        if (result.kind == FlushResult::Kind::Connection)
            result.kind = FlushResult::Kind::Uncertain;
        return result;
    }
    // The default FlushResult stands for a committed flush.
    return {};
}
