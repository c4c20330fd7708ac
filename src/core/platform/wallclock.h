#pragma once

#include <QDateTime>

#include <functional>

// The time of day as the batch engine and the scheduled start see it, and
// the wait until a given moment. Passed in, so that tests move time on
// instead of waiting for it.
class WallClock
{
public:
    virtual ~WallClock() = default;

    [[nodiscard]] virtual qint64 nowMs() const;
    [[nodiscard]] QDateTime now() const { return QDateTime::fromMSecsSinceEpoch(nowMs()); }
    // Waits until when, or until stop() says so, AbortWaits() ends every wait
    // (shutdown) or, on the window's thread, the program is asked to quit.
    // stop is asked a few times a second. Returns true when when was reached.
    virtual bool waitUntil(const QDateTime &when, const std::function<bool()> &stop);

    // The computer's clock.
    [[nodiscard]] static WallClock &system();
};
