#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

// The middle one of the rounds' figures.
inline double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Peak resident memory of the process so far, in MB (VmHWM).
inline double PeakMemoryMb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

// A pasted list of n lines of 11-digit numbers; every tenth line holds three
// numbers separated by ";".
inline QString RecipientPaste(int n)
{
    QString text;
    text.reserve(qsizetype(n) * 15);
    qint64 number = 13800000000;
    for (int i = 0; i < n; ++i) {
        if (i % 10 == 9) {
            text += QString::number(number) + u';' + QString::number(number + 1) + u';' + QString::number(number + 2);
            number += 3;
        } else {
            text += QString::number(number);
            ++number;
        }
        text += u'\n';
    }
    return text;
}

// The longest gap between two ticks of a 5 ms timer on the event loop of the
// calling thread since start(): how long the window was frozen at most.
class LoopStallMeter
{
public:
    LoopStallMeter()
    {
        m_tick.setInterval(5);
        QObject::connect(&m_tick, &QTimer::timeout, [this] { note(); });
    }
    void start()
    {
        m_longestMs = 0;
        m_gap.start();
        m_tick.start();
    }
    // Counts the stretch up to now; called at the end of what is measured too.
    void note()
    {
        m_longestMs = std::max(m_longestMs, m_gap.nsecsElapsed() / 1e6);
        m_gap.restart();
    }
    [[nodiscard]] double longestMs() const { return m_longestMs; }

private:
    QTimer m_tick;
    QElapsedTimer m_gap;
    double m_longestMs = 0;
};

inline void Report(const char *what, double seconds, const char *goal)
{
    std::printf("%-58s %9.3f s   (goal %s)\n", what, seconds, goal);
}

// Peak memory of one figure measured in a child run of this benchmark: the
// child is started as "<program> <arguments>", must print a line
// "peak <MB>" and exit 0. Returns the figure, or -1 when the child failed.
// Each figure gets a process of its own, so that VmHWM is that run's alone.
inline double ChildPeakMemoryMb(const QStringList &arguments, int timeoutMs = 30 * 60 * 1000)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    if (!child.waitForFinished(timeoutMs) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return -1;
    for (const QByteArray &line : child.readAllStandardOutput().split('\n'))
        if (line.startsWith("peak "))
            return line.mid(5).trimmed().toDouble();
    return -1;
}
