#pragma once

#include <QObject>

class QSocketNotifier;

// SIGINT, SIGTERM and SIGHUP (a closed terminal or ssh session) as a Qt
// signal on the thread that created the watcher, and SIGWINCH (the terminal
// changed its size) as another. The handler only writes a byte to a pipe and,
// while the input is read, points standard input at /dev/null (the things a
// signal handler may safely do); the event loop reads the pipe and emits
// stopRequested once per stop signal received.
class StopSignals : public QObject
{
    Q_OBJECT
public:
    explicit StopSignals(QObject *parent = nullptr);
    ~StopSignals() override;

    // The number of the last stop signal that arrived, 0 before any.
    [[nodiscard]] int lastSignal() const { return m_last; }
    // Emits what has arrived without waiting for the event loop.
    void poll() { readPipe(); }

    // While on, a stop signal ends a read of standard input that waits for
    // more: the rest of the input reads as its end, so the reader returns and
    // the stop is seen at once.
    static void setReadingInput(bool reading);

Q_SIGNALS:
    void stopRequested(int signalNumber);
    void terminalResized();

private:
    void readPipe();

    QSocketNotifier *m_notifier = nullptr;
    int m_last = 0;
};
