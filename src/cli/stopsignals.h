#pragma once

#include <QObject>

class QSocketNotifier;

// SIGINT and SIGTERM as a Qt signal on the thread that created the watcher.
// The handler only writes a byte to a pipe (the one thing a signal handler
// may safely do); the event loop reads it and emits stopRequested, once per
// signal received.
class StopSignals : public QObject
{
    Q_OBJECT
public:
    explicit StopSignals(QObject *parent = nullptr);
    ~StopSignals() override;

    // The number of the last signal that arrived, 0 before any.
    [[nodiscard]] int lastSignal() const { return m_last; }

Q_SIGNALS:
    void stopRequested(int signalNumber);

private:
    void readPipe();

    QSocketNotifier *m_notifier = nullptr;
    int m_last = 0;
};
