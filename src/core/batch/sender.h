#pragma once

#include "batchengine.h"
#include "batchobserver.h"
#include "batchsnapshot.h"
#include "listbatch.h"
#include "sendchannel.h"

#include <QObject>
#include <QStringList>

#include <atomic>
#include <memory>

class BatchLock;

// The object that lives on the sender thread: it owns the batch engine and
// every channel, and turns the engine's display events into signals. Every
// method but the signals runs on the sender thread; SenderThread is the
// window's side of it.
class Sender : public QObject
{
    Q_OBJECT
public:
    explicit Sender(RunLogSink runLog, QObject *parent = nullptr);
    ~Sender() override;

    // Channels and list loops, created and destroyed on the sender thread.
    // Passing nullptr makes the route "not available".
    void setChannel(BatchChannel channel, std::unique_ptr<SendChannel> implementation);
    void setRestBatch(std::unique_ptr<ListBatch> batch);
    void setDatabaseBatch(std::unique_ptr<ListBatch> batch);
    [[nodiscard]] SendChannel *channel(BatchChannel channel) const;

    [[nodiscard]] BatchEngine &engine() { return m_engine; }
    // One batch at a time per program folder: with a folder set, a batch
    // takes the folder's batch lock (BatchLock) when it starts and keeps it
    // while it runs or waits paused; a batch whose lock another process holds
    // (sms-send, another window) is refused with the reason. Empty: no lock.
    void setBatchLockFolder(const QString &folder) { m_lockFolder = folder; }
    // A sink for the on-screen log that channels write to; callable from any thread.
    [[nodiscard]] LogSink screenLog();

    // Queued from SenderThread.
    void runStart(BatchSnapshot snapshot);
    void runResume();

    // Shared with SenderThread: a start or a resume is queued or running.
    std::atomic<bool> busy{false};
    // Mirrors the engine: a modem or web batch waits for Continue.
    std::atomic<bool> paused{false};

Q_SIGNALS:
    void passStarted(int lineCount);
    void progress(int lineNumber, int lineCount);
    void summaryShown(const QString &text);
    void summaryHidden();
    void batchComplete(bool autoMode);
    void batchPaused(const QString &reason);
    void stateChanged(BatchState state);
    void stopFlagChanged(bool isStop);
    void sendHoursWait(const QDateTime &until);
    void logLine(const QString &line);
    void recipientsHandedOver(const QStringList &numbers);

private:
    class Observer;
    void settle();
    void releaseLockWhenIdle();
    void updateRoutes();

    std::unique_ptr<Observer> m_observer;
    BatchEngine m_engine;
    std::unique_ptr<SendChannel> m_modem;
    std::unique_ptr<SendChannel> m_web1;
    std::unique_ptr<SendChannel> m_web2;
    std::unique_ptr<ListBatch> m_database;
    std::unique_ptr<ListBatch> m_rest;
    QString m_lockFolder;
    std::unique_ptr<BatchLock> m_lock;
};
