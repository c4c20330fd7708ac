#include "databasebatch.h"

#include "batch/batchengine.h"
#include "batch/sendchannel.h"
#include "platform/pumpwait.h"

#include <QMutexLocker>
#include <QScopeGuard>

DatabaseBatch::DatabaseBatch(GatewayConfig config) : m_connection(std::move(config)) {}

void DatabaseBatch::setRowValues(const QString &schema, const QString &sendUserName, const QString &sendPhone)
{
    const QMutexLocker lock(&m_mutex);
    m_values.schema = schema;
    m_values.sendUserName = sendUserName;
    m_values.sendPhone = sendPhone;
}

QString DatabaseBatch::failureSummary(int failures)
{
    return QString::number(failures) + QStringLiteral("个号码发送失败, 请重新发送");
}

void DatabaseBatch::run(const QString &text, BatchContext &context)
{
    GatewayRowValues values;
    {
        const QMutexLocker lock(&m_mutex);
        values = m_values;
    }
    values.message = text;
    const int limit = std::max(1, m_connection.config().batchRows);
    const QStringList &lines = context.lines();
    const int total = int(lines.size());

    QStringList logLines;  // "<number>发送成功", in the order of marking
    QStringList sent;      // the numbers committed
    QStringList maybeSent; // the numbers of a commit that broke off: never written again
    QStringList pending;   // rows since the last flush, by their recipient line
    QStringList pendingTexts; // their own texts, in a personalised batch
    const bool personalised = context.personalised();
    pending.reserve(std::min(limit, total));
    int pendingFirst = 0, pendingLast = 0; // their lines (from 1), for the journal
    bool broken = false;                   // the connection broke down: the batch stops
    QString brokenReason;

    // One flush: the audit entry, and on success the marking of its rows
    // (from the last to the first). A refused script fails its rows for good:
    // they stay in the number box and the batch goes on with new rows. A
    // connection that cannot be had stops the batch with its rows unsent
    // (nothing went out); they stay in the number box.
    auto flush = [&]() -> bool {
        const bool journal = !pending.isEmpty();
        values.messages = pendingTexts;
        const auto textsGo = qScopeGuard([&] {
            if (pending.isEmpty())
                pendingTexts.clear();
        });
        // The journal names the flush once its rows wait for the commit
        // alone. A program killed while they are written leaves them out of
        // the table (the database rolls an open transaction back when the
        // connection ends), and out of the journal: a resume writes them.
        // From the commit on nobody can tell, and they are never written again.
        bool handedOver = false;
        const auto handOver = [&] {
            handedOver = true;
            if (journal)
                context.handingOver(pendingFirst, pendingLast);
        };
        const FlushResult result = m_connection.executeBatch(values, pending, handOver);
        if (!handedOver)
            handOver(); // failed before the commit: its outcome follows
        if (journal) {
            switch (result.kind) {
            case FlushResult::Kind::Committed:
                context.handOverOutcome(SendResult::sent());
                break;
            case FlushResult::Kind::Connection:
                context.handOverOutcome(SendResult::fault(result.reason));
                break;
            case FlushResult::Kind::Statement:
                context.handOverOutcome(SendResult::failed(result.reason));
                break;
            case FlushResult::Kind::Uncertain:
                context.handOverOutcome(SendResult::maybeSent(result.reason));
                break;
            }
        }
        const QString count = QString::number(pending.size());
        if (result.ok()) {
            if (pending.isEmpty())
                return true;
            context.runLog(caption() + QStringLiteral(": ") + count + QStringLiteral("个号码发送成功"), false);
            for (qsizetype k = pending.size() - 1; k >= 0; --k) {
                sent << pending.at(k);
                logLines << pending.at(k) + QStringLiteral("发送成功");
            }
            pending.clear();
            return true;
        }
        if (result.kind == FlushResult::Kind::Uncertain) {
            // The rows may be in the table: they leave the number box like
            // sent ones, so that no new Send writes them a second time, and
            // each is shown with that reason. The batch stops here.
            const QString why = SendResult::MaybeSentReason(result.reason);
            const QString entry = caption() + QStringLiteral(": ") + count + QStringLiteral("个号码") + why;
            context.runLog(entry, true);
            context.log(entry);
            for (const QString &number : std::as_const(pending)) {
                maybeSent << number;
                logLines << number + why;
            }
            pending.clear();
            context.channelBrokeDown(why);
            return true;
        }
        if (result.kind == FlushResult::Kind::Connection) {
            // The line broke down before anything was committed: the rows
            // stay in the list, and so does every later line. The batch stops
            // here instead of trying again after every line; a new Send goes
            // on with what is left.
            broken = true;
            brokenReason = result.reason;
            // The batch stands before these rows: they are counted as not
            // sent, neither sent nor failed.
            context.setSendNum(pendingFirst - 1);
            context.channelBrokeDown(result.reason);
            return false;
        }
        const QString entry =
            caption() + QStringLiteral(": ") + count + QStringLiteral("个号码发送失败:") + result.reason;
        context.runLog(entry, true);
        context.log(entry);
        pending.clear();
        return true;
    };

    bool leftEarly = false;
    int sentBefore = 0;
    try {
        sentBefore = context.sendSuccNum();
        // From the start, or from where a resumed batch stood.
        for (int i = context.sendNum(); i < total; ++i) {
            if (WaitsAborted()) {
                // Shutdown: stop at once; what is pending was never committed
                // and stays in the number box.
                if (!pending.isEmpty())
                    context.setSendNum(pendingFirst - 1);
                leftEarly = true;
                break;
            }
            if (context.isStop()) {
                // Pause: what is pending goes out first, then the loop ends.
                if (!pending.isEmpty())
                    (void)flush();
                leftEarly = true;
                break;
            }
            context.progress(i + 1, total);
            context.setSendNum(i + 1);
            const QString &line = lines.at(i);
            if (!line.isEmpty() && !context.settled(i + 1)) {
                if (pending.isEmpty())
                    pendingFirst = i + 1;
                pendingLast = i + 1;
                pending << line;
                if (personalised)
                    pendingTexts << context.lineText(i + 1, text);
            }
            if (pending.size() >= limit)
                (void)flush();
            if (!maybeSent.isEmpty() || broken) {
                leftEarly = true;
                break;
            }
        }
        if (!leftEarly && !pending.isEmpty())
            (void)flush();
        if (!maybeSent.isEmpty() || broken)
            leftEarly = true;
        // A resumed batch counts what it had sent before.
        context.setSendSuccNum(sentBefore + int(sent.size()));
        if (!leftEarly && context.sendNum() == total) {
            // Blank lines count among the failures. The panel shows only what
            // is left to do.
            const int failures = total - context.sendSuccNum() - context.sendMaybeNum() - context.optedOutCount();
            const QString summary = BatchEngine::summaryText(context.sendSuccNum(), failures, context.sendMaybeNum()) +
                                    BatchEngine::optedOutText(context.optedOutCount());
            context.runLog(caption() + QStringLiteral(": ") + summary, false);
            context.completePass(summary, failures > 0 ? failureSummary(failures) : QString());
        }
    } catch (...) {
        // Whatever broke the loop, the batch now looks paused; what was
        // committed is still logged and taken out of the list below.
        context.setStop(true);
    }
    if (!logLines.isEmpty())
        context.log(logLines.join(u'\n'));
    if (broken) {
        // The batch stands before the rows that broke off: every number from
        // there on is still to be sent.
        qsizetype notSent = 0;
        for (int i = context.sendNum(); i < total; ++i)
            if (!lines.at(i).isEmpty())
                ++notSent;
        const QString entry =
            notSent > 0 ? caption() + QStringLiteral(": 连接中断,%1个号码没有发送:").arg(notSent) + brokenReason
                        : caption() + QStringLiteral(": 连接中断:") + brokenReason;
        context.runLog(entry, true);
        context.log(entry);
    }
    if (!sent.isEmpty() || !maybeSent.isEmpty())
        context.recipientsHandedOver(sent + maybeSent);
}
