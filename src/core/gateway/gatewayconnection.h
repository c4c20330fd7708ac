#pragma once

#include "gatewaystatement.h"
#include "platform/options.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QSqlQuery;

// Installation options of the gateway channel ("SMS.ini").
struct GatewayConfig
{
    QString driver; // empty: QOCI where its plugin is installed, else QODBC
    QString connectOptions;
    // The options' defaults, as fromOptions() reads them where nothing is set.
    QString odbcTemplate = Options::defaultValue(Option::GatewayOdbcConnection);
    int batchRows = Options::defaultValue(Option::GatewayBatchRows).toInt();
    int statementTimeoutS = Options::defaultValue(Option::GatewayStatementTimeoutS).toInt(); // one read or write

    [[nodiscard]] static GatewayConfig fromOptions(const Options &options);
};

// The five values ConnectMobileChannels gets.
struct GatewayLogin
{
    QString userName;
    QString password;
    QString serverIp;
    QString serverPort;
    QString serverName;
};

// What every row of a batch carries besides its recipient.
struct GatewayRowValues
{
    QString schema;       // MobileTableName
    QString sendUserName; // user_name
    QString sendPhone;    // SRC_TELE_NUM
    QString message;      // MSG: the whole message text
    QStringList messages; // a personalised batch: each recipient's own text (else message for all)
};

// Outcome of one flush (ExecuteBatchScript).
struct FlushResult
{
    enum class Kind {
        Committed,  // every row is in the table
        Connection, // the database could not be reached or the line broke: nothing was committed
        Statement,  // the database refused a row (or the schema is no identifier): nothing was committed
        Uncertain,  // the line broke during the commit: the rows may be in the table or not
    };
    Kind kind = Kind::Committed;
    QString reason;

    [[nodiscard]] bool ok() const { return kind == Kind::Committed; }
};

// The connection to the gateway database (Qt SQL). Lives on the sender thread
// and is used only there: a Qt SQL connection belongs to the thread that
// opened it.
class GatewayConnection
{
public:
    explicit GatewayConnection(GatewayConfig config);
    ~GatewayConnection();
    GatewayConnection(const GatewayConnection &) = delete;
    GatewayConnection &operator=(const GatewayConnection &) = delete;

    [[nodiscard]] const GatewayConfig &config() const { return m_config; }

    // ConnectMobileChannels: closes, then opens with these values. False with
    // the reason when the port is no number, the driver is missing, the
    // database cannot be reached or refuses the login; the connection is then
    // closed. The values are kept for later reopening either way.
    [[nodiscard]] bool connect(const GatewayLogin &login, QString *reason = nullptr);
    [[nodiscard]] bool isOpen() const;
    // Which driver an unset GatewayDriver chose at the last connect, for the
    // on-screen log; empty when the option names one.
    [[nodiscard]] const QString &driverNote() const { return m_driverNote; }
    void close();

    // ExecuteBatchScript: one row per recipient, all in one transaction,
    // committed once; on any failure the transaction is rolled back and
    // nothing is committed. Opens the connection when it is closed. No
    // recipients: nothing is executed, and the answer says whether the
    // connection can be opened. committing runs once every row is written
    // and waits for the commit alone, right before the commit goes out; it
    // does not run for a flush that failed before (nothing of it can be in
    // the table then: a transaction left open is rolled back by the database
    // when its connection ends, a killed program's too).
    [[nodiscard]] FlushResult executeBatch(const GatewayRowValues &values, const QStringList &recipients,
                                           const std::function<void()> &committing = {});

    // Runs right before each commit; tests break the line there.
    void setBeforeCommit(std::function<void()> hook) { m_beforeCommit = std::move(hook); }

private:
    [[nodiscard]] bool open(QString *reason);
    [[nodiscard]] FlushResult failed(const QString &reason);
    [[nodiscard]] bool insertRows(const GatewayRowValues &values, const QStringList &recipients, QString *reason);

    GatewayConfig m_config;
    QString m_name; // this connection's name in Qt SQL's registry
    std::optional<GatewayLogin> m_login;
    GatewayConnectionParams m_params;
    // Prepared insert statements, kept while the connection stays open.
    std::unique_ptr<QSqlQuery> m_insert;
    std::unique_ptr<QSqlQuery> m_multiInsert;
    QString m_preparedSchema;
    // The database takes many rows in one insert (MariaDB/MySQL, also behind ODBC).
    bool m_multiRow = false;
    std::function<void()> m_beforeCommit;
    QString m_driverNote;
};
