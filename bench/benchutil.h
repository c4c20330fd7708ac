#pragma once

#include <QElapsedTimer>
#include <QFile>
#include <QString>

#include <cstdio>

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

inline void Report(const char *what, double seconds, const char *goal)
{
    std::printf("%-58s %9.3f s   (goal %s)\n", what, seconds, goal);
}
