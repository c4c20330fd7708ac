/*
 * Routes operator prompts to one installed handler, kept behind a mutex so it can be swapped from
 * any thread. On the application's thread, or with no application object, the handler runs
 * directly. Other threads post the call to the application's thread as a queued invocation, then
 * poll a shared answer until it arrives or waits are aborted. They return that answer, or IdCancel
 * after an abort.
 */
#include "messagebox.h"

#include "pumpwait.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMetaObject>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

std::mutex g_handlerMutex;
MessageBoxHandler g_handler;

MessageBoxHandler currentHandler()
{
    std::lock_guard lock(g_handlerMutex);
    return g_handler;
}

int callHandler(const QString &text, const QString &caption, int flags)
{
    // The handler is copied under the lock and called outside it, so a handler showing a modal box
    // does not hold the mutex and may itself call SetMessageBoxHandler.
    const MessageBoxHandler handler = currentHandler();
    if (!handler) {
        qInfo().noquote() << caption << ":" << text;
        return mb::IdOk;
    }
    return handler(text, caption, flags);
}

struct PendingAnswer
{
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    int answer = mb::IdCancel;
};

} // namespace

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler)
{
    std::lock_guard lock(g_handlerMutex);
    // The swap leaves the replaced handler in the by-value parameter, which is then returned to
    // the caller.
    std::swap(g_handler, handler);
    return handler;
}

int ShowMessageBox(const QString &text, const QString &caption, int flags)
{
    auto *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        return callHandler(text, caption, flags);

    // Off the UI thread: ask the UI thread and wait, but never past shutdown.
    auto pending = std::make_shared<PendingAnswer>();
    // The shared_ptr keeps PendingAnswer alive for the posted lambda even after this function has
    // given up and returned, so a late answer still writes into live memory.
    QMetaObject::invokeMethod(
        app,
        [pending, text, caption, flags] {
            const int answer = callHandler(text, caption, flags);
            {
                std::lock_guard lock(pending->mutex);
                pending->answer = answer;
                pending->done = true;
            }
            pending->cv.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(pending->mutex);
    while (!pending->done && !WaitsAborted())
        pending->cv.wait_for(lock, std::chrono::milliseconds(50));
    // After an abort the answer is IdCancel, even if the handler later runs on the application's
    // thread.
    return pending->done ? pending->answer : mb::IdCancel;
}
