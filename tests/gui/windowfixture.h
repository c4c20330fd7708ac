#pragma once

// The main window on a real sender thread, with the message boxes and the run
// log recorded, for the window tests.

#include "mainwindow.h"
#include "messageboxrecorder.h"
#include "tempfolder.h"

#include "batch/sender.h"
#include "batch/senderthread.h"
#include "platform/options.h"

#include <QCoreApplication>
#include <QStringList>

#include <memory>
#include <mutex>

// Hands a channel to the sender thread and keeps a pointer for looking at it
// once the batch is over.
template<typename C> C *install(SenderThread &sender, BatchChannel which, std::unique_ptr<C> channel)
{
    C *raw = channel.get();
    auto holder = std::make_shared<std::unique_ptr<SendChannel>>(std::move(channel));
    sender.withSender([which, holder](Sender &s) { s.setChannel(which, std::move(*holder)); });
    return raw;
}

// Lines that the sender thread adds while the test reads them.
class LockedLines
{
public:
    void append(const QString &line)
    {
        std::lock_guard lock(m_mutex);
        m_lines << line;
    }
    [[nodiscard]] QStringList lines() const
    {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }

private:
    mutable std::mutex m_mutex;
    QStringList m_lines;
};

// The run log as the sender thread writes it.
class RunLogRecorder
{
public:
    RunLogSink sink()
    {
        return [this](const QString &text, bool) { m_entries.append(text); };
    }
    [[nodiscard]] QStringList entries() const { return m_entries.lines(); }

private:
    LockedLines m_entries;
};

struct WindowFixture
{
    TempProgramFolder dir;
    MessageBoxRecorder boxes;
    RunLogRecorder runLog;
    std::unique_ptr<Options> options = std::make_unique<Options>();
    std::unique_ptr<SenderThread> sender = std::make_unique<SenderThread>(runLog.sink());
    std::unique_ptr<ZOdodIVIZova> window;
    QList<BatchState> states;

    void open(ModemControl *modem = nullptr, const QStringList &args = {})
    {
        QObject::connect(sender.get(), &SenderThread::stateChanged, sender.get(),
                         [this](BatchState s) { states << s; });
        window = std::make_unique<ZOdodIVIZova>(*options, *sender, modem, args);
        window->show();
        // The window's start (the question about an unfinished batch) runs
        // from the event loop right after the show, before an operator can
        // press anything; a test that presses at once must not overtake it.
        QCoreApplication::processEvents();
    }
    [[nodiscard]] bool idle() const { return !states.isEmpty() && states.last() != BatchState::Running; }
};
