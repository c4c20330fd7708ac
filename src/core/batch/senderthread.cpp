#include "senderthread.h"

#include "platform/messagebox.h"
#include "platform/pumpwait.h"
#include "platform/secrets.h"
#include "sender.h"

#include <QThread>

#include <deque>
#include <mutex>

// Jobs of the sender thread run one after the other, never one inside
// another. A channel that waits for the network runs a local event loop (see
// HttpPoster), which would otherwise start the next queued job in the middle
// of the running one: a Send inside a login, a login replacing the session a
// send is using, or the shutdown deleting the sender under a running call.
// A job that arrives while another runs waits here and runs when it returns.
//
// A job that throws must not hold the gate: the exception is caught here (it
// may not cross into Qt's event loop), reported through failed, and the jobs
// behind it run as usual, shutdown's among them.
struct SenderThread::JobGate
{
    int depth = 0;
    std::deque<std::function<void()>> waiting;
    std::function<void(const QString &what)> failed; // runs on the sender thread

    void run(std::function<void()> job)
    {
        if (depth > 0) {
            waiting.push_back(std::move(job));
            return;
        }
        ++depth;
        runOne(job);
        while (!waiting.empty()) {
            std::function<void()> next = std::move(waiting.front());
            waiting.pop_front();
            runOne(next);
        }
        --depth;
    }

private:
    void runOne(const std::function<void()> &job)
    {
        QString what;
        try {
            job();
            return;
        } catch (const std::exception &e) {
            what = QString::fromLocal8Bit(e.what());
        } catch (...) {
            what = QStringLiteral("未知异常");
        }
        if (failed)
            failed(what);
    }
};

namespace {

// A start or continue that throws leaves the window ready for another Send.
template<typename Job> void runBatchJob(Sender *sender, const Job &job)
{
    try {
        job();
    } catch (...) {
        sender->busy.store(false);
        Q_EMIT sender->stateChanged(sender->engine().hasPausedBatch() ? BatchState::Paused : BatchState::Idle);
        throw;
    }
}

} // namespace

// The sender's lines on their way to this object's thread: a batch says a line
// per number, and one queued call each would wake the receiving thread per
// number. Lines gather here; one call, queued when the first of them comes,
// takes all that have gathered by the time it runs. It is queued like the
// sender's other signals, so each of those still finds every line said
// before it delivered.
struct SenderThread::LogHop
{
    std::mutex mutex;
    QStringList lines;
};

SenderThread::SenderThread(RunLogSink runLog, QObject *parent)
    : QObject(parent),
      m_thread(new QThread),
      m_sender(new Sender(std::move(runLog))),
      m_gate(std::make_shared<JobGate>()),
      m_logHop(std::make_unique<LogHop>())
{
    // A new sender after an earlier one shut down (tests) waits normally again.
    ResetWaits();
    m_thread->setObjectName(QStringLiteral("sender"));
    m_sender->moveToThread(m_thread);
    // Sender and this object live on different threads: every signal is queued.
    connect(m_sender, &Sender::passStarted, this, &SenderThread::passStarted);
    connect(m_sender, &Sender::progress, this, &SenderThread::progress);
    // Texts leave the sender here for every front door: no password the
    // channels know goes with them.
    connect(m_sender, &Sender::summaryShown, this,
            [this](const QString &text) { Q_EMIT summaryShown(MaskSecrets(text)); });
    connect(m_sender, &Sender::summaryHidden, this, &SenderThread::summaryHidden);
    connect(m_sender, &Sender::batchComplete, this, &SenderThread::batchComplete);
    connect(m_sender, &Sender::batchPaused, this,
            [this](const QString &reason) { Q_EMIT batchPaused(MaskSecrets(reason)); });
    connect(m_sender, &Sender::stateChanged, this, &SenderThread::stateChanged);
    connect(m_sender, &Sender::stopFlagChanged, this, &SenderThread::stopFlagChanged);
    connect(
        m_sender, &Sender::logLine, this,
        [this, hop = m_logHop.get()](const QString &line) {
            std::lock_guard lock(hop->mutex);
            hop->lines << line;
            if (hop->lines.size() == 1)
                QMetaObject::invokeMethod(this, &SenderThread::deliverLogLines, Qt::QueuedConnection);
        },
        Qt::DirectConnection);
    connect(m_sender, &Sender::recipientsHandedOver, this, &SenderThread::recipientsHandedOver);
    connect(m_sender, &Sender::sendHoursWait, this, &SenderThread::sendHoursWait);
    // A failed job reaches the operator.
    m_gate->failed = [sender = m_sender](const QString &what) {
        const QString text = QStringLiteral("后台任务出错,已中止: ") + what;
        Q_EMIT sender->logLine(text);
        ShowMessageBox(text);
    };
    m_thread->start();
}

SenderThread::~SenderThread()
{
    shutdown();
}

bool SenderThread::start(const BatchSnapshot &snapshot)
{
    if (!m_sender || m_sender->busy.exchange(true))
        return false;
    // The flag is cleared here, never on the sender thread: the sender may
    // take up the start only after a long job (a port test, cutting a
    // million lines), and a Pause pressed meanwhile must hold.
    m_sender->engine().clearStop();
    Q_EMIT stopFlagChanged(false);
    Sender *sender = m_sender;
    dispatch([sender, snapshot] { runBatchJob(sender, [&] { sender->runStart(snapshot); }); });
    return true;
}

bool SenderThread::togglePause()
{
    if (!m_sender)
        return false;
    const bool stop = m_sender->engine().flipStop();
    // A pass on its way to a pause is caught by the sender itself (settle).
    if (!stop && m_sender->paused.load() && !m_sender->busy.exchange(true)) {
        Sender *sender = m_sender;
        dispatch([sender] { runBatchJob(sender, [sender] { sender->runResume(); }); });
    }
    return stop;
}

void SenderThread::deliverLogLines()
{
    QStringList lines;
    {
        std::lock_guard lock(m_logHop->mutex);
        lines.swap(m_logHop->lines);
    }
    // After shutdown nothing is delivered any more.
    if (!m_sender)
        return;
    for (const QString &line : std::as_const(lines))
        Q_EMIT logLine(MaskSecrets(line));
}

void SenderThread::setBatchLockFolder(const QString &folder)
{
    withSender([folder](Sender &s) { s.setBatchLockFolder(folder); });
}

void SenderThread::requestStop()
{
    if (m_sender)
        m_sender->engine().requestStop();
}

bool SenderThread::isStop() const
{
    return m_sender && m_sender->engine().pauseFlag();
}

bool SenderThread::isPaused() const
{
    return m_sender && m_sender->paused.load();
}

bool SenderThread::isBusy() const
{
    return m_sender && m_sender->busy.load();
}

void SenderThread::post(std::function<void()> job)
{
    if (!m_sender || !job)
        return;
    dispatch(std::move(job));
}

void SenderThread::dispatch(std::function<void()> job)
{
    QMetaObject::invokeMethod(
        m_sender, [gate = m_gate, job = std::move(job)]() mutable { gate->run(std::move(job)); }, Qt::QueuedConnection);
}

void SenderThread::withSender(std::function<void(Sender &)> job)
{
    if (!m_sender || !job)
        return;
    Sender *sender = m_sender;
    dispatch([sender, job = std::move(job)] { job(*sender); });
}

void SenderThread::shutdown()
{
    if (!m_sender)
        return;
    Sender *sender = std::exchange(m_sender, nullptr);
    // No event reaches this object any more, whatever is still queued.
    disconnect(sender, nullptr, this, nullptr);
    sender->engine().requestStop();
    AbortWaits();
    // The channels (a serial port, a network access manager) belong to the
    // sender thread and are destroyed there, after the running job returns.
    // The last job: it runs after the running one has returned.
    QThread *thread = m_thread;
    QMetaObject::invokeMethod(
        sender,
        [gate = m_gate, sender, thread] {
            gate->run([sender, thread] {
                sender->engine().recordInterruption();
                delete sender;
                thread->quit();
            });
        },
        Qt::QueuedConnection);
    thread->wait();
    delete thread;
    m_thread = nullptr;
}
