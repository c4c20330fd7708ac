/*
 * Paces work in ticks of a shared, adjustable length and lets waits end early. On the UI thread a
 * wait runs a nested event loop that a quit request ends. On other threads it sleeps on a
 * condition variable that AbortWaits() wakes. The aborted flag stays set until ResetWaits().
 */
#include "pumpwait.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

namespace {

std::atomic<int> g_tickMs{55};
std::atomic<bool> g_aborted{false};
std::mutex g_mutex;
std::condition_variable g_cv;
std::mutex g_hookMutex; // the hooks, and every call of one
std::map<int, std::function<void()>> g_hooks;
int g_lastHook = 0;

bool onUiThread()
{
    const auto *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace

void SetTickMs(int ms)
{
    g_tickMs = ms < 0 ? 0 : ms;
}

int TickMs()
{
    return g_tickMs;
}

void PumpWait(int ticks)
{
    if (ticks <= 0)
        return;
    // The product is taken in 64 bits and capped at the int maximum, so a large tick count times
    // the tick length cannot overflow.
    const qint64 ms = qint64(std::min(ticks, kMaxWaitTicks)) * g_tickMs;
    WaitMs(int(std::min<qint64>(ms, std::numeric_limits<int>::max())));
}

bool WaitMs(int ms)
{
    if (ms <= 0)
        return !g_aborted;
    if (onUiThread()) {
        // A nested loop: QCoreApplication::exit() ends every loop of the
        // thread, so a quit request ends the wait and still reaches the main loop.
        QEventLoop loop;
        bool timedOut = false;
        QTimer::singleShot(ms, &loop, [&] {
            timedOut = true;
            loop.quit();
        });
        loop.exec();
        return timedOut;
    }
    std::unique_lock lock(g_mutex);
    // wait_for returns its predicate's value: true when aborted, at the start or while sleeping,
    // so the result is false then and true on timeout.
    return !g_cv.wait_for(lock, std::chrono::milliseconds(ms), [] { return g_aborted.load(); });
}

void AbortWaits()
{
    {
        // The flag is set under the mutex, so a waiter between its flag check and its sleep cannot
        // miss the notification that follows.
        std::lock_guard lock(g_mutex);
        g_aborted = true;
    }
    g_cv.notify_all();
    // Hooks run while the hook mutex is held, so RemoveAbortHook blocks until a running hook has
    // returned.
    std::lock_guard lock(g_hookMutex);
    for (const auto &hook : g_hooks)
        hook.second();
}

int AddAbortHook(std::function<void()> hook)
{
    std::lock_guard lock(g_hookMutex);
    g_hooks.emplace(++g_lastHook, std::move(hook));
    return g_lastHook;
}

void RemoveAbortHook(int id)
{
    std::lock_guard lock(g_hookMutex);
    g_hooks.erase(id);
}

void ResetWaits()
{
    std::lock_guard lock(g_mutex);
    g_aborted = false;
}

bool WaitsAborted()
{
    return g_aborted;
}
