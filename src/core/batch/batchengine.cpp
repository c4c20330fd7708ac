#include "batchengine.h"

#include "journal/batchrecords.h"
#include "journal/journalwriter.h"
#include "jsontext.h"
#include "messagetext.h"
#include "parallelsends.h"
#include "platform/messagebox.h"
#include "platform/pumpwait.h"
#include "platform/wallclock.h"

#include <QDateTime>
#include <QDir>

namespace {

BatchObserver &silentObserver()
{
    static BatchObserver observer;
    return observer;
}

} // namespace

BatchEngine::BatchEngine(BatchRoutes routes, BatchObserver *observer, RunLogSink runLog)
    : m_routes(routes),
      m_observer(observer ? observer : &silentObserver()),
      m_runLog(std::move(runLog)),
      m_clock(&WallClock::system())
{}

BatchEngine::~BatchEngine()
{
    if (m_reportTask.valid())
        m_reportTask.wait();
}

void BatchEngine::setClock(WallClock *clock)
{
    m_clock = clock ? clock : &WallClock::system();
}

void BatchEngine::setObserver(BatchObserver *observer)
{
    m_observer = observer ? observer : &silentObserver();
}

QString BatchEngine::summaryText(int successes, int failures, int maybeSent)
{
    QString text = QString::number(successes) + QStringLiteral("个号码发送成功,") + QString::number(failures) +
                   QStringLiteral("个号码发送失败");
    if (maybeSent > 0)
        text += u',' + QString::number(maybeSent) + QStringLiteral("个号码可能已发送");
    return text;
}

QString BatchEngine::optedOutText(int count)
{
    return count > 0 ? u',' + QString::number(count) + QStringLiteral("个号码已退订,没有发送") : QString();
}

void BatchEngine::findOptedOut()
{
    m_optedOut.clear();
    if (!m_optOutSource)
        return;
    const auto listed = m_optOutSource();
    if (!listed)
        return;
    for (qsizetype i = 0; i < m_lines.size(); ++i)
        if (!m_lines.at(i).isEmpty() && listed(m_lines.at(i)))
            m_optedOut.insert(int(i + 1));
}

void BatchEngine::recordOptedOut(int first, int last)
{
    if (!m_journal)
        return;
    for (auto it = m_optedOut.lower_bound(first); it != m_optedOut.end() && *it <= last; ++it) {
        m_journal->handingOver(*it, *it);
        m_journal->outcome(JournalOutcome::NotSent, QStringLiteral("已退订"));
    }
}

QString BatchEngine::countsText(int successes, int failures, int maybeSent, int notSent)
{
    return summaryText(successes, failures, maybeSent) + u',' + QString::number(notSent) +
           QStringLiteral("个号码没有发送");
}

QString BatchEngine::passCounts() const
{
    const int n = int(m_lines.size());
    const auto optedOutBefore = [this](int line) {
        return int(std::distance(m_optedOut.begin(), m_optedOut.upper_bound(line)));
    };
    const int skipped = optedOutBefore(m_sendNum);
    return countsText(m_sendSuccNum, m_sendNum - m_sendSuccNum - m_sendMaybeNum - skipped, m_sendMaybeNum,
                      n - m_sendNum - (int(m_optedOut.size()) - skipped)) +
           optedOutText(int(m_optedOut.size()));
}

bool BatchEngine::send(const BatchSnapshot &snapshot)
{
    if (m_state == BatchState::Running || IsBlankMessageText(snapshot.text))
        return false;

    // A window that cannot be read would send at any hour: nothing starts.
    QString hoursError;
    const std::optional<SendHours> hours =
        SendHours::parse(m_sendHoursSource ? m_sendHoursSource() : QString(), &hoursError);
    if (!hours) {
        m_observer->logLine(hoursError);
        runLog(hoursError, true);
        ShowMessageBox(hoursError);
        return true;
    }
    m_sendHours = *hours;
    m_hoursOpenUntil = 0;

    joinReport();
    // A new Send discards whatever batch was paused; its journal ends there.
    if (m_journal)
        endJournal(false);
    m_openHandOvers.clear();
    m_settled.clear();
    m_lines = snapshot.lines;
    findOptedOut();
    m_text = snapshot.text;
    m_channel = snapshot.channel;
    m_groupSize = std::max(1, snapshot.groupSize);
    m_autoMode = snapshot.autoMode;
    m_subSMS.clear();
    m_remaining.clear();
    m_pieceComplete = true;
    m_faultReason.clear();
    m_listBatch = nullptr;
    m_stoppedCaption.clear();
    m_pieceIndex = 0;
    m_pauseLine.clear();
    m_failures.startBatch();
    m_personal = {};
    if (m_state == BatchState::Paused)
        setState(BatchState::Idle);

    if (!snapshot.resumeJournal.isEmpty()) {
        // The list, text and channel come from the journal; the pass goes on
        // from where it stood.
        if (!resumeJournal(snapshot.resumeJournal))
            return true;
        if (m_journalRest) {
            runList(m_routes.rest, kRestChannelCaption);
            return true;
        }
        if (m_channel == BatchChannel::Database) {
            runList(m_routes.database, BatchChannelCaption(m_channel));
            return true;
        }
        if (!m_routes.channel(m_channel)) {
            notAvailable(BatchChannelCaption(m_channel));
            return true;
        }
        setState(BatchState::Running);
        runPieces();
        return true;
    }

    if (!preparePersonal(snapshot))
        return true;
    if (IsJsonObjectText(snapshot.text)) {
        // Whatever channel is checked. The REST loop pauses like the modem and
        // web loops: a batch of thousands at two a second runs for hours.
        m_sendNum = 0;
        m_sendSuccNum = 0;
        m_sendMaybeNum = 0;
        if (m_routes.rest && !openJournal(true, kRestChannelCaption))
            return true;
        runList(m_routes.rest, kRestChannelCaption);
        return true;
    }
    if (m_channel == BatchChannel::Database) {
        m_sendNum = 0;
        m_sendSuccNum = 0;
        m_sendMaybeNum = 0;
        if (m_routes.database && !openJournal(false, BatchChannelCaption(m_channel)))
            return true;
        runList(m_routes.database, BatchChannelCaption(m_channel));
        return true;
    }
    if (!m_routes.channel(m_channel)) {
        notAvailable(BatchChannelCaption(m_channel));
        return true;
    }
    if (m_channel == BatchChannel::Web1 || m_channel == BatchChannel::Web2) {
        // Refused before anything goes out: the service would refuse every group.
        QString notice = WebForbiddenCharacterNotice(snapshot.text);
        const PersonalValues &personal = m_personal.values();
        for (qsizetype i = 0; notice.isEmpty() && !personal.isEmpty() && i < m_lines.size(); ++i)
            if (const QStringList *cells = personal.cellsOf(i))
                for (const int column : personal.columns)
                    if (column < cells->size())
                        if (notice = WebForbiddenCharacterNotice(cells->at(column)); !notice.isEmpty())
                            break;
        if (!notice.isEmpty()) {
            runLog(notice, true);
            if (m_autoMode)
                log(notice);
            else
                ShowMessageBox(notice);
            return true;
        }
    }
    // A personalised text is looked at number by number as it goes out.
    if (const QString why = m_personal.isEmpty() ? m_routes.channel(m_channel)->refusal(snapshot.text) : QString();
        !why.isEmpty()) {
        runLog(why, true);
        ShowMessageBox(why);
        return true;
    }
    if (!openJournal(false, m_routes.channel(m_channel)->caption()))
        return true;
    m_routes.channel(m_channel)->batchStarted();
    if (m_personal.isEmpty()) {
        m_remaining = snapshot.text;
    } else {
        // One pass in which every number gets its own text whole.
        m_sendNum = 0;
        m_sendSuccNum = 0;
        m_sendMaybeNum = 0;
        m_pieceIndex = 1;
        m_pieceComplete = false;
        if (m_journal)
            m_journal->piece(1);
    }
    setState(BatchState::Running);
    runPieces();
    return true;
}

bool BatchEngine::preparePersonal(const BatchSnapshot &snapshot)
{
    if (!snapshot.fields || snapshot.fields->isEmpty())
        return true;
    const bool json = IsJsonObjectText(snapshot.text);
    PersonalCheck check = CheckPersonalTexts(snapshot.text, m_lines, snapshot.fields, json);
    if (!check.personalised)
        return true;
    QString refusal = check.error;
    if (refusal.isEmpty() && !check.emptyCells.isEmpty()) {
        // The operator may send them with the placeholder left empty;
        // nobody is there to say so in automatic mode.
        if (m_autoMode)
            refusal = check.emptyCells;
        else if (ShowMessageBox(check.emptyCells + QStringLiteral("。\n仍要发送吗?这些号码的短信中,空的列不填内容。"),
                                kNoticeCaption, mb::YesNo | mb::IconQuestion | mb::DefaultButton2) != mb::IdYes)
            return false;
    }
    if (!refusal.isEmpty()) {
        runLog(refusal, true);
        log(refusal);
        if (!m_autoMode)
            ShowMessageBox(refusal);
        return false;
    }
    m_personal = PersonalTexts(snapshot.text, std::move(check.values), json);
    return true;
}

bool BatchEngine::flipStop()
{
    bool current = m_isStop.load();
    while (!m_isStop.compare_exchange_weak(current, !current)) {
    }
    return !current;
}

bool BatchEngine::togglePause()
{
    const bool stop = flipStop();
    if (!stop)
        resume();
    return stop;
}

void BatchEngine::resume()
{
    if (m_state != BatchState::Paused || m_isStop)
        return;
    if (m_listBatch) {
        runList(m_listBatch, m_listCaption);
        return;
    }
    if (!m_routes.channel(m_channel)) {
        // The channel went away while paused: stay paused, visibly.
        setStop(true);
        notAvailable(BatchChannelCaption(m_channel));
        return;
    }
    m_faultReason.clear();
    setState(BatchState::Running);
    runPieces();
}

void BatchEngine::runPieces()
{
    for (;;) {
        m_hoursStopped = false;
        if (!m_pieceComplete && !sendPieceToList(m_subSMS)) {
            // The sending window closed: the pass goes on when it opens.
            if (m_hoursStopped && !m_isStop && waitForSendHours())
                continue;
            enterPaused(m_faultReason);
            return;
        }
        if (m_remaining.isEmpty()) {
            endJournal(true);
            setState(BatchState::Idle);
            m_observer->batchComplete(m_autoMode);
            return;
        }
        if (m_isStop) {
            // Paused between two pieces: Continue starts the next one.
            enterPaused({});
            return;
        }
        cutNextPiece();
        m_sendNum = 0;
        m_sendSuccNum = 0;
        m_sendMaybeNum = 0;
        m_pieceComplete = false;
        if (m_journal)
            m_journal->piece(m_pieceIndex);
    }
}

QStringView BatchEngine::nextPiece(QStringView left, BatchChannel channel) const
{
    // A channel that takes the whole text (the modem's concatenated SMS)
    // gets it as one piece.
    const SendChannel *sender = m_routes.channel(channel);
    if (sender && sender->takesWholeText())
        return left;
    return NextPiece(left, channel == BatchChannel::Modem ? CutRule::Modem : CutRule::Web);
}

int BatchEngine::pieceCount(const QString &text, BatchChannel channel, bool rest) const
{
    if (text.isEmpty())
        return 0;
    if (rest || channel == BatchChannel::Database)
        return 1;
    int n = 0;
    for (QStringView left = text; !left.isEmpty(); ++n) {
        const qsizetype size = nextPiece(left, channel).size();
        if (size <= 0)
            return n + 1;
        left = left.sliced(size);
    }
    return n;
}

void BatchEngine::cutNextPiece()
{
    m_subSMS = nextPiece(m_remaining, m_channel).toString();
    m_remaining.remove(0, m_subSMS.size());
    ++m_pieceIndex;
}

bool BatchEngine::sendPieceToList(const QString &piece)
{
    SendChannel *channel = m_routes.channel(m_channel);
    if (!channel)
        return false;
    if (!m_personal.isEmpty())
        return sendPersonalToList(channel);
    const QString caption = channel->caption();
    m_passCaption = caption;
    const bool modem = m_channel == BatchChannel::Modem;
    if (ParallelSends *lanes = modem ? channel->parallelSends() : nullptr)
        return sendPieceThroughLanes(*lanes, *channel, piece);
    const int n = int(m_lines.size());
    const int groupSize = m_groupSize;
    passStarted(n);

    // The pending group of a web pass. Numbers gathered before a pause are
    // gathered again after Continue: the position only moves at closing lines.
    QStringList group;
    if (!modem)
        group.reserve(std::min(groupSize, n));
    bool stopped = false;
    for (int i = m_sendNum; i < n; ++i) {
        if (isStop()) {
            stopped = true;
            break;
        }
        progress(i + 1, n);
        const QString &line = m_lines.at(i);
        if (modem) {
            if (line.isEmpty() || m_optedOut.contains(i + 1))
                continue; // never sent; the position does not move
            handingOver(i + 1, i + 1);
            const SendResult result = channel->send(line, piece);
            handOverOutcome(result);
            audit(caption, line, result);
            if (result.outcome == SendOutcome::Fault) {
                channelBrokeDown(result.reason);
                stopped = true;
                break; // position stays: Continue retries this number
            }
            if (result.ok())
                ++m_sendSuccNum;
            m_sendNum = i + 1;
            if (result.outcome == SendOutcome::MaybeSent) {
                channelBrokeDown(result.reason);
                stopped = true;
                break; // counted apart; Continue goes on with the next number
            }
            PumpWait(kWaitAfterSend);
        } else {
            if (m_optedOut.contains(i + 1)) {
                m_sendNum = i + 1; // the group before it has closed: no group's record covers it
                continue;
            }
            if (!line.isEmpty())
                group.append(line);
            const bool closing = (i + 1) % groupSize == 0 || i == n - 1 || m_optedOut.contains(i + 2);
            if (!closing)
                continue;
            if (!group.isEmpty()) {
                const QString numbers = group.join(u';');
                m_groupEnd = i + 1;
                handingOver(m_sendNum + 1, i + 1);
                const SendResult result = channel->send(numbers, piece);
                handOverOutcome(result);
                audit(caption, numbers, result);
                if (result.outcome == SendOutcome::Fault) {
                    channelBrokeDown(result.reason);
                    stopped = true;
                    break; // position stays at the group's first line
                }
                if (result.ok())
                    m_sendSuccNum += int(group.size());
                if (result.outcome == SendOutcome::MaybeSent) {
                    // Counted apart; Continue goes on with the next group.
                    m_sendNum = i + 1;
                    channelBrokeDown(result.reason);
                    stopped = true;
                    break;
                }
                PumpWait(kWaitAfterSend);
            }
            m_sendNum = i + 1;
            group.clear();
        }
    }
    if (!stopped)
        m_sendNum = n; // the last lines may be blank
    flushProgress();
    channel->endPass();
    if (m_sendNum != n)
        return false;
    return passComplete(caption);
}

bool BatchEngine::passComplete(const QString &caption)
{
    m_pieceComplete = true;
    // Blank lines count among the failures.
    const int failures = m_sendNum - m_sendSuccNum - m_sendMaybeNum - optedOutCount();
    const QString summary = summaryText(m_sendSuccNum, failures, m_sendMaybeNum) + optedOutText(optedOutCount());
    runLog(caption + QStringLiteral(": ") + summary, false);
    completePass(summary);
    return true;
}

SendResult BatchEngine::sendWhole(SendChannel *channel, const QString &numbers, const QString &text)
{
    // A text made of empty cells alone is no message.
    if (!m_personal.neverBlank() && IsBlankMessageText(text))
        return SendResult::failed(QStringLiteral("短信内容为空,没有发送"));
    if (channel->takesWholeText()) {
        if (const QString why = channel->refusal(text); !why.isEmpty())
            return SendResult::failed(why);
        return channel->send(numbers, text);
    }
    const CutRule rule = m_channel == BatchChannel::Modem ? CutRule::Modem : CutRule::Web;
    int sentPieces = 0;
    for (QStringView left = text; !left.isEmpty(); ++sentPieces) {
        QStringView piece = NextPiece(left, rule);
        if (piece.isEmpty())
            piece = left;
        if (sentPieces > 0)
            PumpWait(kWaitAfterSend);
        // A text of one piece goes as it is, without a copy.
        SendResult result =
            piece.size() == text.size() ? channel->send(numbers, text) : channel->send(numbers, piece.toString());
        if (!result.ok()) {
            if (sentPieces == 0)
                return result;
            // The first pieces went out: sent again, they would come twice.
            const QString where = QStringLiteral("第%1段").arg(sentPieces + 1);
            if (result.outcome == SendOutcome::Fault)
                return SendResult::maybeSent(QStringLiteral("前%1段已发出,%2未发送:").arg(sentPieces).arg(where) +
                                             result.reason);
            result.reason = where + u':' + result.reason;
            return result;
        }
        left = left.sliced(piece.size());
    }
    return SendResult::sent();
}

bool BatchEngine::sendPersonalToList(SendChannel *channel)
{
    const QString caption = channel->caption();
    m_passCaption = caption;
    const bool modem = m_channel == BatchChannel::Modem;
    const int n = int(m_lines.size());
    const int groupSize = modem ? 1 : m_groupSize;
    passStarted(n);
    bool stopped = false;
    // Numbers go together only while they follow one another with the same
    // text: a personalised batch is mostly one number a send. The texts are
    // filled into two buffers used over and over: the group's, and the
    // next line's, which opens the next group when it differs.
    QString text;
    QString next;
    int nextLine = -1; // the line whose text next holds
    QString joined;    // the numbers of a group of several, joined by ";"
    for (int i = m_sendNum; i < n;) {
        if (isStop()) {
            stopped = true;
            break;
        }
        if (m_optedOut.contains(i + 1)) {
            m_sendNum = ++i; // never sent, and no group's record covers it
            continue;
        }
        progress(i + 1, n);
        const int first = i;
        const QString *numbers = nullptr; // one number goes as it stands, without a copy
        int count = 0;                    // numbers in the group
        int end = i;                      // one past the last line of the group
        for (; end < n && count < groupSize; ++end) {
            const QString &line = m_lines.at(end);
            if (m_optedOut.contains(end + 1))
                break; // the group closes before it
            if (line.isEmpty())
                continue;
            if (count == 0) {
                if (nextLine == end)
                    text.swap(next);
                else
                    m_personal.textInto(end, text);
                numbers = &line;
            } else {
                m_personal.textInto(end, next);
                nextLine = end;
                if (next != text)
                    break;
                if (count == 1) {
                    joined = *numbers;
                    numbers = &joined;
                }
                joined += u';';
                joined += line;
            }
            ++count;
        }
        i = end;
        if (count == 0) {
            m_sendNum = end; // blank lines only: never sent
            continue;
        }
        m_groupEnd = end;
        handingOver(first + 1, end);
        const SendResult result = sendWhole(channel, *numbers, text);
        handOverOutcome(result);
        audit(caption, *numbers, result);
        if (result.outcome == SendOutcome::Fault) {
            channelBrokeDown(result.reason);
            stopped = true;
            break; // position stays: Continue retries these numbers
        }
        if (result.ok())
            m_sendSuccNum += count;
        m_sendNum = end;
        if (result.outcome == SendOutcome::MaybeSent) {
            channelBrokeDown(result.reason);
            stopped = true;
            break; // counted apart; Continue goes on with the next number
        }
        PumpWait(kWaitAfterSend);
    }
    if (!stopped)
        m_sendNum = n;
    flushProgress();
    channel->endPass();
    if (m_sendNum != n)
        return false;
    return passComplete(caption);
}

void BatchEngine::runList(ListBatch *batch, const QString &caption)
{
    m_listBatch = nullptr;
    if (!batch) {
        notAvailable(caption);
        return;
    }
    passStarted(int(m_lines.size()));
    m_passCaption = caption;
    m_passCompleted = false;
    m_faultReason.clear();
    setState(BatchState::Running);
    m_inList = true;
    for (;;) {
        m_hoursStopped = false;
        batch->run(m_text, *this);
        // The sending window closed: the loop goes on from where it stopped
        // when it opens.
        if (m_passCompleted || m_isStop || !m_hoursStopped)
            break;
        flushProgress();
        if (!waitForSendHours())
            break;
        passStarted(int(m_lines.size()));
    }
    m_inList = false;
    flushProgress();
    if (!m_passCompleted && m_isStop && batch->resumable()) {
        m_listBatch = batch;
        m_listCaption = caption;
        enterPaused(m_faultReason);
        return;
    }
    // A loop that cannot be continued ends here; the program ending with it
    // records where it stopped, and its journal stays open for a resume.
    if (!m_passCompleted && m_shutdown) {
        m_stoppedCaption = caption;
        m_stoppedLine = m_sendNum + 1;
        m_stoppedPiece = 0;
        m_stoppedCounts = passCounts();
        if (m_journal) {
            writeReport();
            m_journal.reset();
        }
    } else {
        if (!m_passCompleted) {
            // Broken down, refused or stopped for good: the panel showed the
            // reason for a moment, this line stays.
            reportStoppedAt();
            const QString line = caption + QStringLiteral(": 发送提前结束,") + passCounts();
            m_observer->logLine(line);
            runLog(line, true);
        }
        endJournal(m_passCompleted);
    }
    setState(BatchState::Idle);
    if (m_passCompleted)
        m_observer->batchComplete(m_autoMode);
}

bool BatchEngine::outsideSendHours() const
{
    if (m_sendHours.any())
        return false;
    const qint64 now = m_clock->nowMs();
    if (now < m_hoursOpenUntil)
        return false;
    // One look at the time of day per opening, not per line.
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(now);
    if (m_sendHours.contains(at.time())) {
        m_hoursOpenUntil = m_sendHours.nextClosing(at).toMSecsSinceEpoch();
        return false;
    }
    m_hoursStopped = true;
    return true;
}

bool BatchEngine::waitForSendHours()
{
    const QDateTime now = m_clock->now();
    if (m_sendHours.contains(now.time()))
        return !m_isStop;
    const QString line = m_sendHours.waitLine();
    m_observer->logLine(line);
    runLog(m_passCaption + QStringLiteral(": ") + line, false);
    const QDateTime opens = m_sendHours.nextOpening(now);
    m_observer->sendHoursWait(opens);
    const bool open = m_clock->waitUntil(opens, [this] { return m_isStop.load(); });
    m_observer->sendHoursWait({});
    if (open && !m_isStop)
        return true;
    if (!m_isStop)
        setStop(true); // ended by a quit request: the batch waits paused
    return false;
}

void BatchEngine::enterPaused(const QString &reason)
{
    m_stoppedCaption = m_passCaption;
    // Between two pieces the next one starts at the first line.
    const bool betweenPieces = !m_listBatch && m_pieceComplete;
    m_stoppedLine = betweenPieces ? 1 : m_sendNum + 1;
    const bool manyPieces = !m_listBatch && (m_pieceIndex > 1 || !m_remaining.isEmpty());
    m_stoppedPiece = !manyPieces ? 0 : betweenPieces ? m_pieceIndex + 1 : m_pieceIndex;
    const int n = int(m_lines.size());
    m_stoppedCounts = betweenPieces ? countsText(0, 0, 0, n) : passCounts();
    if (!betweenPieces)
        reportStoppedAt();
    if (!reason.isEmpty()) {
        // One line that says what stopped, what it means for the lines in
        // hand and what Continue will do.
        QString line = m_pauseLine;
        if (line.isEmpty()) {
            const bool maybeSent = reason.contains(SendResult::MaybeSentReason({}));
            line =
                m_passCaption + QStringLiteral(": ") + reason +
                (maybeSent ? QStringLiteral(",已暂停,按“继续”发送后面的号码") : QStringLiteral(",已暂停,按“继续”重试"));
        }
        m_observer->logLine(line);
    }
    m_pauseLine.clear();
    if (m_journal) {
        m_journal->sync();
        if (!reason.isEmpty() || m_reportWhenStopped)
            writeReport();
    }
    setState(BatchState::Paused);
    m_observer->batchPaused(reason);
}

QString BatchEngine::pauseLine(const QString &caption, int firstLine, int lastLine, const SendResult &result) const
{
    const QString lines = firstLine == lastLine ? QStringLiteral("第%1行").arg(firstLine)
                                                : QStringLiteral("第%1-%2行").arg(firstLine).arg(lastLine);
    if (result.outcome == SendOutcome::Fault)
        return caption + QStringLiteral(": ") + lines + QStringLiteral("未发送(") + result.reason +
               QStringLiteral("),已暂停,按“继续”重试");
    // A reply that never came is named so, whatever the channel called it.
    const QString reason = result.reason.contains(SendResult::MaybeSentReason({}))
                               ? result.reason
                               : SendResult::MaybeSentReason(result.reason);
    return caption + QStringLiteral(": ") + lines + reason + QStringLiteral(",已暂停,按“继续”发送后面的号码");
}

void BatchEngine::reportStoppedAt()
{
    m_progressPending = false;
    m_observer->progress(m_sendNum, int(m_lines.size()));
}

void BatchEngine::requestStop()
{
    m_shutdown.store(true);
    m_isStop.store(true);
}

void BatchEngine::recordInterruption()
{
    if (m_stoppedCaption.isEmpty())
        return;
    const QString where = m_stoppedPiece > 0 ? QStringLiteral("第%1段第%2行").arg(m_stoppedPiece).arg(m_stoppedLine)
                                             : QStringLiteral("第%1行").arg(m_stoppedLine);
    runLog(m_stoppedCaption + QStringLiteral(": 发送中断于") + where + u',' + m_stoppedCounts, false);
    m_stoppedCaption.clear();
}

void BatchEngine::setState(BatchState state)
{
    if (m_state == state)
        return;
    m_state = state;
    m_observer->stateChanged(state);
}

void BatchEngine::notAvailable(const QString &caption)
{
    const QString text = QStringLiteral("发送通道“%1”暂不可用,没有发送任何短信。").arg(caption);
    runLog(text, true);
    ShowMessageBox(text);
}

void BatchEngine::audit(const QString &caption, const QString &numbers, const SendResult &result)
{
    // A failed number or group stays on screen with its reason. A breakdown
    // shows its reason once, in the line of the pause.
    if (result.outcome == SendOutcome::Failed)
        m_observer->logLine(screenName(numbers) + QStringLiteral("发送失败:") + result.reason);
    if (!m_runLog)
        return;
    if (result.ok())
        m_runLog(caption + QStringLiteral(": ") + numbers + QStringLiteral("发送成功"), false);
    else if (result.outcome == SendOutcome::Fault)
        // Nothing went out and the number is not failed: Continue sends it.
        m_runLog(caption + QStringLiteral(": ") + numbers + QStringLiteral("未发送,已暂停:") + result.reason, false);
    else if (result.outcome == SendOutcome::MaybeSent)
        // The reason says what became of it ("可能已发送(…)").
        m_runLog(caption + QStringLiteral(": ") + numbers + result.reason, true);
    else
        m_runLog(caption + QStringLiteral(": ") + numbers + QStringLiteral("发送失败:") + result.reason, true);
}

QString BatchEngine::screenName(const QString &numbers) const
{
    // A web group of hundreds of numbers would fill the log box: its lines
    // instead (the group starts at the position, the send is made at its
    // closing line).
    const qsizetype count = numbers.count(u';') + 1;
    if (count == 1)
        return numbers;
    return QStringLiteral("第%1-%2行(%3个号码)").arg(m_sendNum + 1).arg(m_groupEnd).arg(count);
}

void BatchEngine::channelBrokeDown(const QString &reason)
{
    m_faultReason = reason;
    setStop(true);
}

void BatchEngine::setStop(bool stop)
{
    m_isStop.store(stop);
    m_observer->stopFlagChanged(stop);
}

void BatchEngine::passStarted(int lineCount)
{
    recordOptedOut(m_sendNum + 1, lineCount);
    m_progressReported = false;
    m_progressPending = false;
    m_observer->passStarted(lineCount);
}

void BatchEngine::progress(int lineNumber, int lineCount)
{
    m_progressLine = lineNumber;
    m_progressCount = lineCount;
    const auto now = std::chrono::steady_clock::now();
    if (m_progressReported && now - m_lastProgressAt < kProgressInterval) {
        m_progressPending = true;
        return;
    }
    m_progressReported = true;
    m_progressPending = false;
    m_lastProgressAt = now;
    m_observer->progress(lineNumber, lineCount);
}

void BatchEngine::flushProgress()
{
    if (!m_progressPending)
        return;
    m_progressPending = false;
    m_progressReported = true;
    m_lastProgressAt = std::chrono::steady_clock::now();
    m_observer->progress(m_progressLine, m_progressCount);
}

void BatchEngine::completePass(const QString &summary, const QString &panel)
{
    flushProgress();
    m_passCompleted = true;
    m_stoppedCaption.clear();
    // The last pass of the batch: nothing is pending any more while its
    // summary shows (no question at close, Send is free again).
    const bool last = m_inList || m_remaining.isEmpty();
    if (last && !m_autoMode)
        setState(BatchState::Idle);
    // Still on screen after the panel hides.
    if (!summary.isEmpty())
        m_observer->logLine(m_passCaption + QStringLiteral(": ") + summary);
    if (m_autoMode || panel.isEmpty())
        return;
    m_observer->summaryShown(panel);
    if (last)
        return; // the window hides the panel after the same time
    PumpWait(kSummaryTicks);
    m_observer->summaryHidden();
}

void BatchEngine::log(const QString &line)
{
    m_observer->logLine(line);
}

void BatchEngine::runLog(const QString &text, bool isError)
{
    if (m_runLog)
        m_runLog(text, isError);
}

void BatchEngine::recipientsHandedOver(const QStringList &numbers)
{
    m_observer->recipientsHandedOver(numbers);
}

void BatchEngine::handingOver(int firstLine, int lastLine)
{
    m_handOverFirst = firstLine;
    m_handOverLast = lastLine;
    m_openHandOvers[firstLine] = lastLine;
    if (m_journal)
        m_journal->handingOver(firstLine, lastLine);
}

void BatchEngine::handOverOutcome(const SendResult &outcome)
{
    m_openHandOvers.erase(m_handOverFirst);
    journalOutcome(m_handOverFirst, m_handOverLast, outcome, false);
}

void BatchEngine::handOverOutcome(int firstLine, const SendResult &outcome)
{
    const auto open = m_openHandOvers.find(firstLine);
    const int lastLine = open == m_openHandOvers.end() ? firstLine : open->second;
    if (open != m_openHandOvers.end())
        m_openHandOvers.erase(open);
    if (outcome.outcome != SendOutcome::Fault)
        for (int line = firstLine; line <= lastLine; ++line)
            if (line > m_sendNum)
                m_settled.insert(line);
    journalOutcome(firstLine, lastLine, outcome, true);
}

void BatchEngine::journalOutcome(int firstLine, int lastLine, const SendResult &outcome, bool named)
{
    // The record the failed numbers are put back from, for every loop.
    if (outcome.outcome == SendOutcome::Failed || outcome.outcome == SendOutcome::MaybeSent) {
        const bool maybeSent = outcome.outcome == SendOutcome::MaybeSent;
        const int last = std::min(lastLine, int(m_lines.size()));
        for (int line = std::max(firstLine, 1); line <= last; ++line) {
            const QString &number = m_lines.at(line - 1);
            m_failures.add(number, maybeSent);
            if (maybeSent && !number.isEmpty())
                ++m_sendMaybeNum;
        }
    }
    // The one line of the pause a breakdown leads to, whichever loop handed
    // the lines over.
    if (outcome.breaksDown())
        m_pauseLine = pauseLine(m_passCaption, firstLine, lastLine, outcome);
    if (!m_journal)
        return;
    if (named)
        m_journal->outcome(firstLine, outcome);
    else
        m_journal->outcome(outcome);
    if (!m_journal->failed())
        return;
    // Without its record the batch must not go on by itself: it pauses, and
    // the journal is ended so that no resume sends again what follows.
    const QString error = m_journal->error();
    (void)m_journal->finish(false);
    m_journal.reset();
    m_observer->logLine(error);
    runLog(error, true);
    channelBrokeDown(error);
}

bool BatchEngine::openJournal(bool rest, const QString &caption)
{
    m_journal.reset();
    m_journalRest = rest;
    if (m_recordsFolder.isEmpty())
        return true;
    JournalHeader header;
    header.channel = JournalChannelOf(m_channel, rest);
    header.caption = caption;
    header.groupSize = m_groupSize;
    header.started = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    header.text = m_text;
    header.pieces = m_personal.isEmpty() ? pieceCount(m_text, m_channel, rest) : 1;
    header.lines = m_lines;
    header.personal = m_personal.values();
    QString error;
    m_journal = JournalWriter::create(JournalFolder(m_recordsFolder), header, &error);
    if (m_journal)
        return true;
    // Without its record a batch could not be continued, nor told from a
    // new one after a crash: it does not start ("无法写入发送记录<path>: 磁盘空间不足").
    m_observer->logLine(error);
    runLog(error, true);
    if (!m_autoMode)
        ShowMessageBox(error);
    return false;
}

bool BatchEngine::resumeJournal(const QString &path)
{
    const JournalContent c = ReadJournal(path);
    QString error = c.ok && !c.headerComplete ? QStringLiteral("发送记录不完整") : c.error;
    if (c.ok && c.headerComplete && c.end == JournalEnd::Open) {
        // The pieces already passed are cut again from the text: cut another
        // way (the long-SMS setting changed since), a number would get part
        // of the text twice or miss it. The journal stays as it is.
        const JournalHeader &h = c.header;
        const int now = !h.personal.isEmpty()
                            ? 1
                            : pieceCount(h.text, BatchChannelOf(h.channel), h.channel == JournalChannel::Rest);
        if (h.pieces > 0 && now != h.pieces)
            error = QStringLiteral("长短信设置已改变:上次的短信分%1段发送,现在要分%2段。请改回原来的设置后再继续")
                        .arg(h.pieces)
                        .arg(now);
        else
            m_journal = JournalWriter::reopen(path, &error);
    }
    if (!m_journal) {
        const QString text = QStringLiteral("无法继续上次的发送:") + error;
        m_observer->logLine(text);
        runLog(text, true);
        return false;
    }
    const JournalHeader &h = c.header;
    m_journalRest = h.channel == JournalChannel::Rest;
    m_channel = BatchChannelOf(h.channel);
    m_groupSize = std::max(1, h.groupSize);
    m_text = h.text;
    m_lines = h.lines;
    findOptedOut();
    m_passCaption = h.caption;
    // A personalised batch goes on with the values of its first pass.
    m_personal = h.personal.isEmpty() ? PersonalTexts() : PersonalTexts(h.text, h.personal, m_journalRest);

    // What was handed over when the batch broke off may have gone out: it
    // gets that outcome now and is never sent again. Several handings over
    // may have been open at once (requests in flight).
    int pendingNumbers = 0;
    for (const auto &[first, last] : c.pending) {
        const SendResult maybe = InterruptedResult();
        m_journal->outcome(first, maybe);
        QStringList numbers;
        for (int i = first - 1; i < last; ++i)
            if (!m_lines.at(i).isEmpty())
                numbers << m_lines.at(i);
        const QString joined = numbers.join(u';');
        m_observer->logLine((numbers.size() == 1
                                 ? joined
                                 : QStringLiteral("第%1-%2行(%3个号码)").arg(first).arg(last).arg(numbers.size())) +
                            maybe.reason);
        runLog(h.caption + QStringLiteral(": ") + joined + maybe.reason, true);
        pendingNumbers += int(numbers.size());
    }
    if (c.damaged) {
        const QString text = JournalDamagedText(path);
        m_observer->logLine(text);
        runLog(text, true);
    }
    // Lines past the position that have their outcome (in flight when the
    // batch broke off) are not sent again.
    m_settled.clear();
    for (size_t i = size_t(c.position); i < c.current.size(); ++i)
        if (!SendOnResume(c.current[i].result))
            m_settled.insert(int(i) + 1);
    m_sendNum = c.position;
    m_sendSuccNum = c.successes;
    m_sendMaybeNum = pendingNumbers;
    for (size_t i = 0; i < c.current.size() && i < size_t(m_lines.size()); ++i)
        if (c.current[i].result == LineResult::MaybeSent && !m_lines.at(qsizetype(i)).isEmpty())
            ++m_sendMaybeNum;
    m_observer->logLine(QStringLiteral("继续上次的发送:%1,从第%2行起").arg(h.caption).arg(m_sendNum + 1));
    runLog(h.caption + QStringLiteral(": 继续上次的发送,从第%1行起").arg(m_sendNum + 1), false);
    if (m_journalRest || m_channel == BatchChannel::Database)
        return true;

    // The pieces already passed are cut again from the text as the batch cut
    // them; the one in hand goes on from the position.
    m_remaining = m_personal.isEmpty() ? m_text : QString();
    m_pieceIndex = m_personal.isEmpty() ? 0 : 1;
    while (m_pieceIndex < c.piece && !m_remaining.isEmpty())
        cutNextPiece();
    m_pieceComplete = false;
    return true;
}

void BatchEngine::endJournal(bool complete)
{
    if (!m_journal)
        return;
    joinReport();
    // The batch's last record is written at once; the file is then synced,
    // cut and renamed (settled).
    m_journal->end(complete);
    const bool rename = !(complete && m_holdCompletedJournal);
    m_lastReport.clear();
    m_lastReportError.clear();
    if (!m_reportColumns.isEmpty()) {
        // Extra columns read state of the sender thread (the modem's
        // delivery reports): settled and written here.
        const QString path = m_journal->settle(rename);
        m_journal.reset();
        m_lastJournal = path;
        QString error;
        m_lastReport = WriteJournalReport(path, m_recordsFolder, &error, m_reportColumns);
        reportWritten(m_lastReport, error);
        return;
    }
    // The journal is settled and its report written on a thread of their
    // own: the batch ends without waiting for the disk. Whoever needs the
    // settled journal next waits for the task (joinReport): the next batch,
    // lastReport(), rewriteLastReport() and the engine's end. The report file
    // appears whole (renamed into place) and is named on the screen once it
    // is there.
    if (!m_reportWaker)
        m_reportWaker = std::make_unique<QObject>();
    QObject *waker = m_reportWaker.get();
    const quint64 serial = ++m_reportSerial;
    const std::shared_ptr<JournalWriter> journal = std::move(m_journal); // the task's from here on
    m_reportTask = std::async(std::launch::async, [this, journal, rename, folder = m_recordsFolder, waker, serial] {
        ReportDone done;
        done.journal = journal->settle(rename);
        done.path = WriteJournalReport(done.journal, folder, &done.error);
        // Late for a task already taken, a waker call does nothing.
        QMetaObject::invokeMethod(
            waker,
            [this, serial] {
                if (serial == m_reportSerial)
                    joinReport();
            },
            Qt::QueuedConnection);
        return done;
    });
}

const QString &BatchEngine::lastReport() const
{
    joinReport();
    return m_lastReport;
}

const QString &BatchEngine::lastReportError() const
{
    joinReport();
    return m_lastReportError;
}

void BatchEngine::waitForRecords() const
{
    joinReport();
}

void BatchEngine::joinReport() const
{
    if (!m_reportTask.valid())
        return;
    const ReportDone done = m_reportTask.get();
    m_lastJournal = done.journal;
    m_lastReport = done.path;
    reportWritten(done.path, done.error);
}

void BatchEngine::reportWritten(const QString &path, const QString &error) const
{
    m_lastReportError.clear();
    if (!path.isEmpty()) {
        m_observer->logLine(QStringLiteral("发送报告:") + QDir::toNativeSeparators(path));
        return;
    }
    // Not announced: the journal keeps no report, and the next start of any
    // front door writes it (SettleCompletedJournals).
    m_lastReportError = error;
    const QString text = QStringLiteral("发送报告没有写成(%1),下次启动时补写").arg(error);
    m_observer->logLine(text);
    if (m_runLog)
        m_runLog(text, true);
}

void BatchEngine::rewriteLastReport()
{
    joinReport();
    if (m_journal || m_lastJournal.isEmpty())
        return;
    QString error;
    const QString report = WriteJournalReport(m_lastJournal, m_recordsFolder, &error, m_reportColumns);
    if (report.isEmpty())
        runLog(QStringLiteral("发送报告没有写成(%1),下次启动时补写").arg(error), true);
    else
        m_lastReport = report;
}

void BatchEngine::writeReport()
{
    if (!m_journal)
        return;
    joinReport();
    QString error;
    m_lastReport = WriteJournalReport(m_journal->path(), m_recordsFolder, &error, m_reportColumns);
    reportWritten(m_lastReport, error);
}
