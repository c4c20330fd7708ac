#pragma once

#include "batch/listbatch.h"
#include "gatewayconnection.h"

#include <QMutex>

// SendByDatabase: the database channel's loop over the whole list. Every
// non-empty line becomes one gateway row; rows go to the database in flushes
// of GatewayBatchRows rows (and the rest at the end), each one transaction.
// Numbers whose rows were committed are logged as sent and leave the number
// box; the others stay there. Lives on the sender thread.
class DatabaseBatch : public ListBatch
{
public:
    explicit DatabaseBatch(GatewayConfig config);

    // ConnectMobileChannels. Sender thread.
    [[nodiscard]] bool connect(const GatewayLogin &login, QString *reason = nullptr)
    {
        return m_connection.connect(login, reason);
    }
    [[nodiscard]] GatewayConnection &connection() { return m_connection; }

    // The window's sender name, sending number and schema (MobileTableName);
    // any thread. The next batch writes them.
    void setRowValues(const QString &schema, const QString &sendUserName, const QString &sendPhone);

    void run(const QString &text, BatchContext &context) override;
    // A batch stopped by Pause or by a broken connection stays paused:
    // Continue (a run from the position kept) writes the rows from the first
    // one not committed, over a connection opened anew.
    [[nodiscard]] bool resumable() const override { return true; }

    [[nodiscard]] static QString caption() { return QStringLiteral("数据库通道"); }
    // "n个号码发送失败, 请重新发送", shown when a complete pass left numbers behind.
    [[nodiscard]] static QString failureSummary(int failures);

private:
    GatewayConnection m_connection;
    mutable QMutex m_mutex;
    GatewayRowValues m_values;
};
