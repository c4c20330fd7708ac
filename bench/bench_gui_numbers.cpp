// The number tools in the window: a text file of 1,000,000 numbers imported
// into the box and the list of 1,000,000 numbers checked, each read or
// checked on a worker thread while the window runs its event loop. Reported:
// the whole action until the box shows the result, and the longest gap
// between two ticks of a 5 ms timer meanwhile (how long the window was
// frozen at most).

#include "benchutil.h"

#include "mainwindow.h"
#include "numbers/numbertools.h"
#include "recipientedit.h"

#include "batch/senderthread.h"
#include "platform/options.h"
#include "platform/pumpwait.h"

#include <QApplication>
#include <QEventLoop>
#include <QTemporaryDir>

#include <algorithm>

namespace {

struct Measured
{
    double seconds = 0;
    double longestGapMs = 0;
};

// Runs start, then the event loop until the tools report finished.
template<typename F> Measured measure(NumberTools &tools, F start)
{
    Measured m;
    QElapsedTimer total;
    LoopStallMeter stalls;
    QEventLoop loop;
    // The last stretch (the box taking the result) ends with finished.
    QObject::connect(&tools, &NumberTools::finished, &loop, [&] {
        stalls.note();
        loop.quit();
    });
    total.start();
    stalls.start();
    start();
    loop.exec();
    m.longestGapMs = stalls.longestMs();
    m.seconds = total.nsecsElapsed() / 1e9;
    return m;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    qputenv("SMS_HOME", dir.path().toLocal8Bit());
    SetTickMs(0);
    Options options;
    SenderThread sender;
    ZOdodIVIZova window(options, sender, nullptr, {});
    window.show();
    QApplication::processEvents();
    NumberTools &tools = *window.numberTools();

    const int n = 1000000;
    QString list;
    list.reserve(qsizetype(n) * 13);
    for (int i = 0; i < n; ++i) {
        // Every 20th number written with "+86" and dashes, every 50th a repeat.
        const qint64 number = 13800000000 + qint64(i) * 7919 % 99999999;
        if (i % 50 == 49)
            list += QStringLiteral("13800000000");
        else if (i % 20 == 19)
            list += QStringLiteral("+86 %1").arg(number);
        else
            list += QString::number(number);
        list += u'\n';
    }
    {
        QFile f(dir.filePath(QStringLiteral("numbers.txt")));
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        f.write(list.toUtf8());
    }

    std::printf("number tools in the window (1,000,000 numbers)\n");
    const Measured import = measure(tools, [&] { tools.importFile(dir.filePath(QStringLiteral("numbers.txt"))); });
    Report("import of the text file into mmPhone, shown", import.seconds, "<= 1 s");
    std::printf("  longest stall of the window's loop: %.0f ms; %lld lines in the box\n", import.longestGapMs,
                qlonglong(window.mmPhone->lineCount()));

    const Measured check = measure(tools, [&] { tools.checkNumbers(); });
    Report("\"整理号码\" of the box, shown", check.seconds, "<= 1 s");
    std::printf("  longest stall of the window's loop: %.0f ms; %lld lines left\n", check.longestGapMs,
                qlonglong(window.mmPhone->lineCount()));
    std::printf("peak memory %.0f MB\n", PeakMemoryMb());
    sender.shutdown();
    return 0;
}
