#include "restbatch.h"

#include "batch/batchengine.h"
#include "batch/batchsnapshot.h"
#include "platform/messagebox.h"
#include "platform/pumpwait.h"
#include "qelsms.h"

#include <QElapsedTimer>

#include <algorithm>
#include <deque>
#include <map>
#include <set>

namespace {

constexpr int kMaxInFlight = 64;
// Busy answers (429) in a row for one number before the batch pauses.
constexpr int kBusyLimit = 5;
constexpr qint64 kFirstBusyWaitMs = 1000;
constexpr qint64 kLongestBusyWaitMs = 60000;
// The span that holds at most RestMaxPerSecond starts: a second and a margin.
constexpr qint64 kCapWindowMs = 1050;
// Longest sleep between two looks at the pause flag while nothing is open.
constexpr int kPauseLookMs = 100;

SendResult JournalResult(const RestSendResult &result)
{
    switch (result.outcome) {
    case RestOutcome::Sent:
        return SendResult::sent();
    case RestOutcome::NotSent:
    case RestOutcome::Busy:
        return SendResult::fault(result.message);
    case RestOutcome::MaybeSent:
        return SendResult::maybeSent(result.message);
    case RestOutcome::Failed:
    case RestOutcome::BadMessage:
        break;
    }
    return SendResult::failed(result.message);
}

// One pass of the REST batch over the list from the position on.
class Pass
{
public:
    Pass(TQelSMS &client, const QString &text, BatchContext &context)
        : m_client(client),
          m_text(text),
          m_context(context),
          m_lines(context.lines()),
          m_n(int(m_lines.size())),
          m_next(context.sendNum()),
          m_released(context.sendNum()),
          m_successes(context.sendSuccNum())
    {
        const Options &options = client.options();
        m_inFlight = std::clamp(options.intValue(Option::RestInFlight), 1, kMaxInFlight);
        m_perSecond = std::max(0, options.intValue(Option::RestMaxPerSecond));
        m_clock.start();
    }

    void run()
    {
        HttpPoster &poster = m_client.poster();
        for (;;) {
            qint64 wakeAt = -1;
            while (int(m_open.size()) < m_inFlight) {
                const int line = candidate();
                if (line < 0)
                    break;
                wakeAt = gate();
                if (wakeAt >= 0)
                    break;
                start(poster, line);
            }
            if (m_open.empty() && (stopping() || candidate() < 0))
                break;
            int waitMs = -1;
            if (wakeAt >= 0)
                waitMs = int(std::max<qint64>(0, wakeAt - m_clock.elapsed()));
            if (m_open.empty())
                waitMs = std::min(waitMs < 0 ? kPauseLookMs : waitMs, kPauseLookMs);
            poster.wait(waitMs);
            if (WaitsAborted())
                m_stopped = true; // shutting down: nothing new, the open ones end now
        }
        release();
        finish();
    }

private:
    [[nodiscard]] bool stopping() const
    {
        return m_stopped || !m_breakdowns.empty() || m_badMessage || m_context.isStop() || WaitsAborted();
    }

    // The line to start next, or -1: a number the service was too busy for
    // goes first, then the next line of the list.
    int candidate()
    {
        if (stopping())
            return -1;
        if (!m_retry.empty())
            return *m_retry.begin();
        while (m_next < m_n && (m_lines.at(m_next).isEmpty() || m_context.settled(m_next + 1)))
            ++m_next;
        return m_next < m_n ? m_next : -1;
    }

    // -1 when a request may start now, else when it may. Under a cap the
    // starts are spread evenly over the second, and no span of
    // kCapWindowMs holds more than the cap: the cap then holds at the
    // service too, where the network's jitter moves arrivals by a few
    // milliseconds.
    qint64 gate()
    {
        const qint64 now = m_clock.elapsed();
        if (now < m_notBefore)
            return m_notBefore;
        if (m_perSecond > 0) {
            while (!m_starts.empty() && now - m_starts.front() >= kCapWindowMs)
                m_starts.pop_front();
            if (int(m_starts.size()) >= m_perSecond)
                return m_starts.front() + kCapWindowMs;
            if (!m_starts.empty() && now - m_starts.back() < 1000 / m_perSecond)
                return m_starts.back() + 1000 / m_perSecond;
        }
        return -1;
    }

    void start(HttpPoster &poster, int line)
    {
        if (!m_retry.erase(line)) {
            m_context.progress(line + 1, m_n);
            ++m_next;
        }
        const QString &number = m_lines.at(line);
        RestSendResult refusal;
        // A personalised template has the line's values in its own JSON.
        std::optional<RestRequest> request =
            m_client.sendRequest(number, m_context.lineText(line + 1, m_text), &refusal);
        m_context.handingOver(line + 1, line + 1);
        m_mine.insert(line);
        if (!request) {
            m_context.handOverOutcome(line + 1, JournalResult(refusal));
            outcome(line, refusal);
            return;
        }
        m_starts.push_back(m_clock.elapsed());
        auto &open = m_open[line];
        open = std::move(*request);
        poster.start(open.url, TQelSMS::JsonHeaders(), open.body,
                     [this, line](const HttpAnswer &answer) { answered(line, answer); });
    }

    void answered(int line, const HttpAnswer &answer)
    {
        const auto open = m_open.find(line);
        const RestSendResult result = m_client.sendReply(open->second, answer);
        m_open.erase(open);
        m_context.handOverOutcome(line + 1, JournalResult(result));
        outcome(line, result);
    }

    void outcome(int line, const RestSendResult &result)
    {
        const QString &number = m_lines.at(line);
        switch (result.outcome) {
        case RestOutcome::BadMessage: {
            // No number can fare better with this text: the batch ends here,
            // the list stays as it is.
            const QString text = number + QStringLiteral("发送失败:") + result.message;
            m_context.log(text);
            m_context.runLog(kRestChannelCaption + QStringLiteral(": ") + text, true);
            ShowMessageBox(result.message);
            m_badMessage = true;
            return;
        }
        case RestOutcome::Busy: {
            const int times = ++m_busy[line];
            if (times >= kBusyLimit) {
                m_breakdowns.emplace(line, result.message + QStringLiteral(",已暂停"));
                m_context.runLog(kRestChannelCaption + QStringLiteral(": ") + number + QStringLiteral("未发送,") +
                                     result.message,
                                 true);
                return;
            }
            qint64 waitMs = result.retryAfterMs;
            if (waitMs < 0)
                waitMs = std::min(kLongestBusyWaitMs, kFirstBusyWaitMs << (times - 1));
            m_notBefore = std::max(m_notBefore, m_clock.elapsed() + waitMs);
            m_retry.insert(line);
            m_context.log(number + QStringLiteral(": ") + result.message +
                          QStringLiteral(",%1秒后重发").arg(QString::number(waitMs / 1000.0, 'g', 4)));
            return;
        }
        case RestOutcome::NotSent: {
            const QString reason = number + QStringLiteral("未发送,") + result.message;
            m_context.runLog(kRestChannelCaption + QStringLiteral(": ") + reason, true);
            m_breakdowns.emplace(line, reason);
            return; // the line stays to be sent: Continue sends it again
        }
        case RestOutcome::Sent:
            break;
        case RestOutcome::Failed:
        case RestOutcome::MaybeSent: {
            const QString reason =
                result.outcome == RestOutcome::MaybeSent ? SendResult::MaybeSentReason(result.message) : result.message;
            // A request without an answer is not called failed: its reason
            // says what became of it (and names the number: sms-send shows it so).
            const bool maybeSent = result.outcome == RestOutcome::MaybeSent;
            if (maybeSent)
                m_breakdowns.emplace(line, number + reason);
            if (m_context.autoMode())
                ShowMessageBox(number +
                               (maybeSent ? QStringLiteral("(岚朵短信)") : QStringLiteral("发送失败(岚朵短信):")) +
                               reason);
            m_context.runLog(number + (maybeSent ? QString() : QStringLiteral("发送失败:")) + reason, true);
            break;
        }
        }
        m_busy.erase(line);
        m_done.emplace(line, result);
        release();
    }

    // Outcomes reach the screen in list order: each line once every line
    // before it has its outcome.
    void release()
    {
        while (m_released < m_n) {
            const int line = m_released;
            if (m_lines.at(line).isEmpty() || (!m_mine.contains(line) && m_context.settled(line + 1))) {
                ++m_released;
                continue;
            }
            const auto done = m_done.find(line);
            if (done == m_done.end())
                break;
            show(line, done->second);
            m_done.erase(done);
            // Lines before m_released are never asked about again: the set
            // holds the lines in flight, not the list.
            m_mine.erase(line);
            ++m_released;
            m_context.setSendNum(m_released);
        }
    }

    void show(int line, const RestSendResult &result)
    {
        const QString &number = m_lines.at(line);
        switch (result.outcome) {
        case RestOutcome::Sent:
            m_context.setSendSuccNum(++m_successes);
            m_context.log(number + QStringLiteral("发送成功!") + result.message);
            m_context.runLog(kRestChannelCaption + QStringLiteral(": ") + number + QStringLiteral("发送成功"), false);
            break;
        case RestOutcome::Failed:
            // The reason of an unreadable reply holds a CR before the reply
            // text: on screen that is a line break.
            m_context.log(number + QStringLiteral("发送失败:") + QString(result.message).replace(u'\r', u'\n'));
            break;
        case RestOutcome::MaybeSent:
            // The first of these is shown by the pause that follows.
            if (m_breakdowns.empty() || m_breakdowns.begin()->first != line)
                m_context.log(number + SendResult::MaybeSentReason(result.message));
            break;
        default:
            break;
        }
    }

    void finish()
    {
        if (m_released < m_n) {
            // Stopped before the end. Outcomes past a line that stays to be
            // sent are shown now, in list order; Continue does not send
            // those lines again.
            for (const auto &[line, result] : m_done)
                show(line, result);
            m_done.clear();
            if (!m_badMessage && !m_breakdowns.empty())
                m_context.channelBrokeDown(m_breakdowns.begin()->second);
            return;
        }
        // Complete, also when the last lines were empty.
        m_context.setSendNum(m_n);
        const int maybeSent = m_context.sendMaybeNum();
        const QString summary = BatchEngine::summaryText(
                                    m_successes, m_n - m_successes - maybeSent - m_context.optedOutCount(), maybeSent) +
                                BatchEngine::optedOutText(m_context.optedOutCount());
        m_context.runLog(kRestChannelCaption + QStringLiteral(": ") + summary, false);
        m_context.completePass(summary);
    }

    TQelSMS &m_client;
    const QString &m_text;
    BatchContext &m_context;
    const QStringList &m_lines;
    const int m_n;
    int m_inFlight = 1;
    int m_perSecond = 0;
    QElapsedTimer m_clock;

    int m_next;     // the next line not started yet in this pass
    int m_released; // the first line whose outcome is not shown yet
    int m_successes;
    std::map<int, RestRequest> m_open;    // requests in flight, by line
    std::map<int, RestSendResult> m_done; // outcomes not shown yet, by line
    std::set<int> m_mine;                 // lines started in this pass and not released yet
    std::set<int> m_retry;                // lines the service was too busy for
    std::map<int, int> m_busy;            // busy answers in a row, by line
    std::map<int, QString> m_breakdowns;  // why the pass stops, by line
    std::deque<qint64> m_starts;          // start times of the last second
    qint64 m_notBefore = 0;               // no start before this (a busy service)
    bool m_badMessage = false;
    bool m_stopped = false;
};

} // namespace

RestBatch::RestBatch(std::unique_ptr<TQelSMS> client) : m_client(std::move(client)) {}

RestBatch::~RestBatch() = default;

void RestBatch::run(const QString &text, BatchContext &context)
{
    Pass(*m_client, text, context).run();
}
