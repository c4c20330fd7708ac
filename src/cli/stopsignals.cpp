#include "stopsignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int g_pipe[2] = {-1, -1};
int g_devNull = -1;
volatile sig_atomic_t g_readingInput = 0;

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGWINCH};

extern "C" void onStopSignal(int number)
{
    const int saved = errno;
    if (g_readingInput && number != SIGWINCH && g_devNull >= 0) {
        // The interrupted read is restarted on what descriptor 0 is now:
        // the end of the input.
        (void)dup2(g_devNull, STDIN_FILENO);
        g_readingInput = 0;
    }
    const char byte = char(number);
    // A full pipe loses the byte; the ones already in it stop the batch anyway.
    (void)!write(g_pipe[1], &byte, 1);
    errno = saved;
}

} // namespace

StopSignals::StopSignals(QObject *parent) : QObject(parent)
{
    if (g_pipe[0] < 0 && pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    if (g_devNull < 0)
        g_devNull = open("/dev/null", O_RDONLY | O_CLOEXEC);
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &StopSignals::readPipe);
    struct sigaction action = {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls are restarted: the sender thread's waits and
    // reads must not fail because a signal came.
    action.sa_flags = SA_RESTART;
    for (const int number : kSignals)
        sigaction(number, &action, nullptr);
}

StopSignals::~StopSignals()
{
    g_readingInput = 0;
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int number : kSignals)
        sigaction(number, &action, nullptr);
}

void StopSignals::setReadingInput(bool reading)
{
    g_readingInput = reading ? 1 : 0;
}

void StopSignals::readPipe()
{
    char bytes[16];
    for (;;) {
        const ssize_t n = read(g_pipe[0], bytes, sizeof bytes);
        if (n <= 0)
            return;
        for (ssize_t i = 0; i < n; ++i) {
            const int number = static_cast<unsigned char>(bytes[i]);
            if (number == SIGWINCH) {
                Q_EMIT terminalResized();
                continue;
            }
            m_last = number;
            Q_EMIT stopRequested(m_last);
        }
    }
}
