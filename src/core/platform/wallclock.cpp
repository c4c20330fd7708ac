#include "wallclock.h"

#include "pumpwait.h"

#include <algorithm>

namespace {

// How often a long wait looks at its stop request and at the clock (which
// the administrator may set while the wait runs).
constexpr qint64 kLookMs = 200;

} // namespace

qint64 WallClock::nowMs() const
{
    return QDateTime::currentMSecsSinceEpoch();
}

bool WallClock::waitUntil(const QDateTime &when, const std::function<bool()> &stop)
{
    const qint64 target = when.toMSecsSinceEpoch();
    for (;;) {
        if ((stop && stop()) || WaitsAborted())
            return false;
        const qint64 left = target - nowMs();
        if (left <= 0)
            return true;
        if (!WaitMs(int(std::min(left, kLookMs))))
            return false; // shutdown, or a quit request on the window's thread
    }
}

WallClock &WallClock::system()
{
    static WallClock clock;
    return clock;
}
