#include "restbatch.h"

#include "batch/batchengine.h"
#include "batch/batchsnapshot.h"
#include "platform/messagebox.h"
#include "platform/pumpwait.h"
#include "qelsms.h"

namespace {

constexpr int kWaitAfterSend = 10;

} // namespace

RestBatch::RestBatch(std::unique_ptr<TQelSMS> client) : m_client(std::move(client)) {}

RestBatch::~RestBatch() = default;

void RestBatch::run(const QString &text, BatchContext &context)
{
    const QStringList &lines = context.lines();
    const int n = int(lines.size());
    int successes = context.sendSuccNum();
    for (int i = context.sendNum(); i < n; ++i) {
        if (context.isStop())
            return; // paused before this number; Continue starts here
        context.progress(i + 1, n);
        const QString &number = lines.at(i);
        if (number.isEmpty())
            continue; // no request, no wait; the position does not move
        context.handingOver(i + 1, i + 1);
        const RestSendResult result = m_client->sendPhoneMsg(number, text);
        switch (result.outcome) {
        case RestOutcome::BadMessage:
            context.handOverOutcome(SendResult::failed(result.message));
            break;
        case RestOutcome::NotSent:
            context.handOverOutcome(SendResult::fault(result.message));
            break;
        case RestOutcome::Sent:
            context.handOverOutcome(SendResult::sent());
            break;
        case RestOutcome::Failed:
            context.handOverOutcome(SendResult::failed(result.message));
            break;
        case RestOutcome::MaybeSent:
            context.handOverOutcome(SendResult::maybeSent(result.message));
            break;
        }
        switch (result.outcome) {
        case RestOutcome::BadMessage: {
            // No number can fare better with this text: the batch ends here,
            // the list stays as it is.
            const QString line = number + QStringLiteral("发送失败:") + result.message;
            context.log(line);
            context.runLog(kRestChannelCaption + QStringLiteral(": ") + line, true);
            ShowMessageBox(result.message);
            return;
        }
        case RestOutcome::NotSent: {
            const QString reason = number + QStringLiteral("未发送,") + result.message;
            context.runLog(kRestChannelCaption + QStringLiteral(": ") + reason, true);
            context.channelBrokeDown(reason);
            return; // the position stays: Continue sends this number again
        }
        case RestOutcome::Sent:
            context.setSendSuccNum(++successes);
            context.log(number + QStringLiteral("发送成功!") + result.message);
            context.runLog(kRestChannelCaption + QStringLiteral(": ") + number + QStringLiteral("发送成功"), false);
            break;
        case RestOutcome::Failed:
        case RestOutcome::MaybeSent: {
            const QString reason =
                result.outcome == RestOutcome::MaybeSent ? SendResult::MaybeSentReason(result.message) : result.message;
            // The reason of an unreadable reply holds a CR before the reply
            // text: on screen that is a line break. A reply that never came
            // is shown once, by the pause that follows.
            if (result.outcome == RestOutcome::Failed)
                context.log(number + QStringLiteral("发送失败:") + QString(reason).replace(u'\r', u'\n'));
            // A request without an answer is not called failed: its reason
            // says what became of it.
            const bool maybeSent = result.outcome == RestOutcome::MaybeSent;
            if (context.autoMode())
                ShowMessageBox(number +
                               (maybeSent ? QStringLiteral("(岚朵短信)") : QStringLiteral("发送失败(岚朵短信):")) +
                               reason);
            context.runLog(number + (maybeSent ? QString() : QStringLiteral("发送失败:")) + reason, true);
            break;
        }
        }
        context.setSendNum(i + 1);
        if (result.outcome == RestOutcome::MaybeSent) {
            // The reason names the number: sms-send shows it so.
            context.channelBrokeDown(number + SendResult::MaybeSentReason(result.message));
            return; // never sent again automatically; Continue goes on with the next
        }
        PumpWait(kWaitAfterSend);
    }
    // Complete, also when the last lines were empty.
    context.setSendNum(n);
    const int maybeSent = context.sendMaybeNum();
    const QString summary = BatchEngine::summaryText(successes, n - successes - maybeSent, maybeSent);
    context.runLog(kRestChannelCaption + QStringLiteral(": ") + summary, false);
    context.completePass(summary);
}
