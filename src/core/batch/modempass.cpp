// The pass of one piece through the lanes of a channel that sends several
// numbers at once (ModemPool): a part of BatchEngine.
#include "batchengine.h"
#include "journal/journalwriter.h"
#include "parallelsends.h"
#include "platform/pumpwait.h"

#include <set>

namespace {

// How long one look for outcomes waits; the pause flag is seen between two.
constexpr int kCollectMs = 50;

} // namespace

bool BatchEngine::sendPieceThroughLanes(ParallelSends &lanes, SendChannel &channel, const QString &piece)
{
    const QString caption = channel.caption();
    const int n = int(m_lines.size());
    passStarted(n);
    lanes.passStarts();
    // Lines (from 0) still to be handed over, and those a lane has in hand.
    // A line whose lane broke down before anything went out goes back to
    // the waiting ones, for another lane.
    std::set<int> waiting;
    for (int i = m_sendNum; i < n; ++i)
        if (!m_lines.at(i).isEmpty() && !settled(i + 1))
            waiting.insert(i);
    std::set<int> inHand;
    const auto firstOpenLine = [&] {
        int first = n;
        if (!waiting.empty())
            first = *waiting.begin();
        if (!inHand.empty())
            first = std::min(first, *inHand.begin());
        return first;
    };
    SendResult breakdown; // the last one, for the pause when no lane is left
    for (;;) {
        while (!isStop() && !WaitsAborted() && lanes.liveLanes() > 0) {
            int line = -1;
            for (int candidate : waiting)
                if (lanes.canStart(candidate + 1)) {
                    line = candidate;
                    break;
                }
            if (line < 0)
                break;
            waiting.erase(line);
            inHand.insert(line);
            progress(line + 1, n);
            handingOver(line + 1, line + 1);
            lanes.start(line + 1, m_lines.at(line), piece, kWaitAfterSend);
        }
        // Paused, or the sending window closed: the numbers in hand finish.
        if (inHand.empty() &&
            (waiting.empty() || m_isStop || m_hoursStopped || WaitsAborted() || lanes.liveLanes() == 0))
            break;
        // Outcomes, or a lane that has rested and takes the next number.
        for (const ParallelSends::Done &done : lanes.collect(kCollectMs)) {
            const int line = done.tag - 1;
            const QString &number = m_lines.at(line);
            inHand.erase(line);
            if (m_journal)
                m_journal->via(done.caption); // the report names the modem
            handOverOutcome(done.tag, done.result);
            const bool goesOn = lanes.liveLanes() > 0;
            if (done.result.outcome == SendOutcome::Fault) {
                // Nothing went out: the number waits for another lane.
                waiting.insert(line);
                breakdown = done.result;
                if (goesOn)
                    runLog(done.caption + QStringLiteral(": ") + number + QStringLiteral("未发送(") +
                               done.result.reason + QStringLiteral("),改由其他短信猫发送"),
                           false);
                else
                    audit(done.caption, number, done.result);
            } else {
                if (done.result.ok())
                    ++m_sendSuccNum;
                if (done.result.outcome == SendOutcome::MaybeSent) {
                    breakdown = done.result;
                    if (goesOn)
                        log(number + done.result.reason); // the pause line says it otherwise
                }
                audit(done.caption, number, done.result);
            }
            if (goesOn)
                m_pauseLine.clear(); // the batch goes on without the lane
            setSendNum(firstOpenLine());
        }
    }
    flushProgress();
    setSendNum(firstOpenLine());
    channel.endPass();
    if (m_sendNum == n)
        return passComplete(caption);
    if (lanes.liveLanes() == 0 && breakdown.breaksDown())
        channelBrokeDown(breakdown.reason);
    return false;
}
