#pragma once

#include "sendchannel.h"

#include <QString>
#include <QStringList>

// What a loop that runs over the whole recipient list (the REST batch, the
// database batch) gets from the batch engine: the list as it stood at Send,
// the batch state, and the display conventions every batch loop shares.
// Only valid during ListBatch::run, on the sender thread.
class BatchContext
{
public:
    virtual ~BatchContext() = default;

    [[nodiscard]] virtual const QStringList &lines() const = 0;
    // A personalised batch: each line has its own text (lineText).
    [[nodiscard]] virtual bool personalised() const { return false; }
    // The text line lineNumber (from 1) gets: text itself, or in a
    // personalised batch the line's own text made from it.
    [[nodiscard]] virtual QString lineText(int lineNumber, const QString &text) const
    {
        (void)lineNumber;
        return text;
    }
    [[nodiscard]] virtual bool autoMode() const = 0;
    // The pause flag, set by the Pause button from another thread.
    [[nodiscard]] virtual bool isStop() const = 0;
    virtual void setStop(bool stop) = 0;
    // The channel broke down: sets the pause flag and keeps reason to show the
    // operator when the loop has returned. The loop returns at once, with
    // sendNum at the line to retry (nothing went out) or after the line that
    // may have gone out.
    virtual void channelBrokeDown(const QString &reason) = 0;

    // Position (first line not handed to a channel yet) and successes.
    [[nodiscard]] virtual int sendNum() const = 0;
    virtual void setSendNum(int position) = 0;
    [[nodiscard]] virtual int sendSuccNum() const = 0;
    virtual void setSendSuccNum(int count) = 0;
    // Lines of the pass handed over without an answer ("可能已发送"), counted
    // from the outcomes handed in (handOverOutcome).
    [[nodiscard]] virtual int sendMaybeNum() const { return 0; }

    // pbMain maximum := lineCount, position 0.
    virtual void passStarted(int lineCount) = 0;
    // Before handling line lineNumber (from 1); coalesced for the window.
    virtual void progress(int lineNumber, int lineCount) = 0;
    // The pass reached the end of the list. A non-empty summary goes to the
    // on-screen log with the caption in front (the loop does not log it
    // itself); outside automatic mode a non-empty panel text is shown for
    // PumpWait(30).
    virtual void completePass(const QString &summary, const QString &panel) = 0;
    void completePass(const QString &summary) { completePass(summary, summary); }

    // The on-screen log ("信息监视") and the run log.
    virtual void log(const QString &line) = 0;
    virtual void runLog(const QString &text, bool isError) = 0;
    // Numbers handed over for good, to be removed from the number box.
    virtual void recipientsHandedOver(const QStringList &numbers) = 0;

    // The batch's journal. Before a request goes out or a flush is
    // committed: lines firstLine..lastLine (from 1, as in lines()) are handed
    // to the channel now. After it: their outcome (a Fault: nothing went out, they
    // are handed over again later). Every handing over gets one outcome.
    virtual void handingOver(int firstLine, int lastLine) { (void)firstLine, (void)lastLine; }
    virtual void handOverOutcome(const SendResult &outcome) { (void)outcome; }
    // The outcome of the handing over that began at firstLine, when several
    // are open at once (requests in flight); they may end in any order.
    virtual void handOverOutcome(int firstLine, const SendResult &outcome)
    {
        (void)firstLine;
        handOverOutcome(outcome);
    }
    // Line lineNumber (from 1), past sendNum, has its outcome already (it was
    // in flight when the pass stopped at an earlier line): it is not handed
    // over again.
    [[nodiscard]] virtual bool settled(int lineNumber) const
    {
        (void)lineNumber;
        return false;
    }
    // Lines of the list whose numbers are on the opt-out list: settled()
    // holds for them from the start, and they count neither as sent nor as
    // failed (the engine records them as "未发送: 已退订").
    [[nodiscard]] virtual int optedOutCount() const { return 0; }
};
