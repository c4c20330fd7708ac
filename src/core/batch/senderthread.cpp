#include "senderthread.h"

#include "platform/pumpwait.h"
#include "sender.h"

#include <QThread>

SenderThread::SenderThread(RunLogSink runLog, QObject *parent)
    : QObject(parent), m_thread(new QThread), m_sender(new Sender(std::move(runLog)))
{
    // A new sender after an earlier one shut down (tests) waits normally again.
    ResetWaits();
    m_thread->setObjectName(QStringLiteral("sender"));
    m_sender->moveToThread(m_thread);
    // Sender and this object live on different threads: every signal is queued.
    connect(m_sender, &Sender::passStarted, this, &SenderThread::passStarted);
    connect(m_sender, &Sender::progress, this, &SenderThread::progress);
    connect(m_sender, &Sender::summaryShown, this, &SenderThread::summaryShown);
    connect(m_sender, &Sender::summaryHidden, this, &SenderThread::summaryHidden);
    connect(m_sender, &Sender::batchComplete, this, &SenderThread::batchComplete);
    connect(m_sender, &Sender::batchPaused, this, &SenderThread::batchPaused);
    connect(m_sender, &Sender::stateChanged, this, &SenderThread::stateChanged);
    connect(m_sender, &Sender::stopFlagChanged, this, &SenderThread::stopFlagChanged);
    connect(m_sender, &Sender::logLine, this, &SenderThread::logLine);
    connect(m_sender, &Sender::recipientsHandedOver, this, &SenderThread::recipientsHandedOver);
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
    QMetaObject::invokeMethod(
        sender, [sender, snapshot] { sender->runStart(snapshot); }, Qt::QueuedConnection);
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
        QMetaObject::invokeMethod(
            sender, [sender] { sender->runResume(); }, Qt::QueuedConnection);
    }
    return stop;
}

bool SenderThread::isStop() const
{
    return m_sender && m_sender->engine().isStop();
}

bool SenderThread::isBusy() const
{
    return m_sender && m_sender->busy.load();
}

void SenderThread::post(std::function<void()> job)
{
    if (!m_sender || !job)
        return;
    QMetaObject::invokeMethod(m_sender, std::move(job), Qt::QueuedConnection);
}

void SenderThread::withSender(std::function<void(Sender &)> job)
{
    if (!m_sender || !job)
        return;
    Sender *sender = m_sender;
    QMetaObject::invokeMethod(
        sender, [sender, job = std::move(job)] { job(*sender); }, Qt::QueuedConnection);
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
    QThread *thread = m_thread;
    QMetaObject::invokeMethod(
        sender,
        [sender, thread] {
            delete sender;
            thread->quit();
        },
        Qt::QueuedConnection);
    thread->wait();
    delete thread;
    m_thread = nullptr;
}
