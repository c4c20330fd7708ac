/*
 * Owns the batch engine and the channels on the sender thread, and turns engine events into Qt
 * signals through Observer. Each setter hands over a channel or list loop and rebuilds the
 * engine's routes from the current owners. runStart takes the folder's batch lock, makes lines
 * from the recipient text and runs the engine. runStart and runResume then call settle, which
 * catches a Continue that arrived during the pass, and only then drop the lock if the engine went
 * idle.
 */
#include "sender.h"

#include "recipientlist.h"

#include "platform/batchlock.h"
#include "platform/messagebox.h"

class Sender::Observer : public BatchObserver
{
public:
    explicit Observer(Sender *sender) : m_sender(sender) {}

    void passStarted(int lineCount) override { Q_EMIT m_sender->passStarted(lineCount); }
    void progress(int lineNumber, int lineCount) override { Q_EMIT m_sender->progress(lineNumber, lineCount); }
    void summaryShown(const QString &text) override { Q_EMIT m_sender->summaryShown(text); }
    void summaryHidden() override { Q_EMIT m_sender->summaryHidden(); }
    void batchComplete(bool autoMode) override { Q_EMIT m_sender->batchComplete(autoMode); }
    void batchPaused(const QString &reason) override { Q_EMIT m_sender->batchPaused(reason); }
    void stateChanged(BatchState state) override
    {
        // paused is stored before the signal goes out, so SenderThread::togglePause already reads
        // the new state when the window reacts.
        m_sender->paused.store(state == BatchState::Paused);
        Q_EMIT m_sender->stateChanged(state);
    }
    void stopFlagChanged(bool isStop) override { Q_EMIT m_sender->stopFlagChanged(isStop); }
    void sendHoursWait(const QDateTime &until) override { Q_EMIT m_sender->sendHoursWait(until); }
    void logLine(const QString &line) override { Q_EMIT m_sender->logLine(line); }
    void recipientsHandedOver(const QStringList &numbers) override { Q_EMIT m_sender->recipientsHandedOver(numbers); }

private:
    Sender *m_sender;
};

Sender::Sender(RunLogSink runLog, QObject *parent)
    : QObject(parent), m_observer(std::make_unique<Observer>(this)), m_engine({}, m_observer.get(), std::move(runLog))
{}

Sender::~Sender() = default;

void Sender::setChannel(BatchChannel channel, std::unique_ptr<SendChannel> implementation)
{
    switch (channel) {
    case BatchChannel::Modem:
        m_modem = std::move(implementation);
        break;
    case BatchChannel::Web1:
        m_web1 = std::move(implementation);
        break;
    case BatchChannel::Web2:
        m_web2 = std::move(implementation);
        break;
    case BatchChannel::Database:
        // Passing Database here changes nothing but a rebuild of the routes.
        break; // the database channel is a list loop: setDatabaseBatch
    }
    updateRoutes();
}

void Sender::setRestBatch(std::unique_ptr<ListBatch> batch)
{
    m_rest = std::move(batch);
    updateRoutes();
}

void Sender::setDatabaseBatch(std::unique_ptr<ListBatch> batch)
{
    m_database = std::move(batch);
    updateRoutes();
}

SendChannel *Sender::channel(BatchChannel channel) const
{
    return m_engine.routes().channel(channel);
}

// The routes hold plain pointers into the members, so this runs after every change of ownership.
void Sender::updateRoutes()
{
    BatchRoutes routes;
    routes.modem = m_modem.get();
    routes.web1 = m_web1.get();
    routes.web2 = m_web2.get();
    routes.database = m_database.get();
    routes.rest = m_rest.get();
    m_engine.setRoutes(routes);
}

LogSink Sender::screenLog()
{
    return [this](const QString &line) { Q_EMIT logLine(line); };
}

void Sender::runStart(BatchSnapshot snapshot)
{
    // A lock already held, such as a paused batch's, is kept and reused, not taken again.
    if (!m_lockFolder.isEmpty() && !m_lock) {
        auto lock = std::make_unique<BatchLock>(m_lockFolder);
        QString reason;
        if (!lock->tryLock(&reason)) {
            const QString text = QStringLiteral("没有发送: ") + reason;
            Q_EMIT logLine(text);
            // This return skips settle, which otherwise clears busy; without this line every later
            // start would be refused.
            busy.store(false);
            ShowMessageBox(text);
            return;
        }
        m_lock = std::move(lock);
    }
    // Only a non-null text replaces snapshot.lines; a null one leaves the lines the snapshot
    // already carries.
    if (!snapshot.recipientText.isNull()) {
        snapshot.lines = RecipientLines(snapshot.recipientText);
        snapshot.recipientText.clear();
    }
    (void)m_engine.send(snapshot);
    // settle comes first so that a batch it resumes and finishes can still release the lock.
    settle();
    releaseLockWhenIdle();
}

void Sender::runResume()
{
    m_engine.resume();
    settle();
    releaseLockWhenIdle();
}

void Sender::releaseLockWhenIdle()
{
    // A paused batch keeps the folder: another process must not resume it.
    if (m_engine.state() == BatchState::Idle)
        m_lock.reset();
}

// The window may have pressed Continue while the pass was on its way to a
// pause: it then saw no paused batch and queued nothing, so the paused batch
// goes on here. Exactly one of the two sides wins the busy flag.
void Sender::settle()
{
    // busy is cleared before the paused state is checked: a Continue pressed after the clear wins
    // busy itself and queues a resume, one pressed before it finds busy set and leaves the resume
    // to this loop.
    for (;;) {
        busy.store(false);
        if (m_engine.hasPausedBatch() && !m_engine.pauseFlag() && !busy.exchange(true)) {
            m_engine.resume();
            continue;
        }
        return;
    }
}
