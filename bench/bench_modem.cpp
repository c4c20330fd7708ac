// Time of one modem send beyond the modem's own answer time: the simulator
// answers every frame 200 ms after its Ctrl-Z and everything else at once, the
// batch pause is left out. Prints figures; asserts nothing.
#include "modem/modemchannel.h"
#include "modemsimulator.h"
#include "platform/options.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Each send's time is measured against this figure, so what is printed is only the time the
    // channel adds beyond the simulator's own delay.
    constexpr int kAnswerMs = 200;
    constexpr int kMessages = 40;

    ModemSimulator sim;
    if (!sim.isValid()) {
        std::fprintf(stderr, "no pseudo-terminal: %s\n", qPrintable(sim.setupError()));
        return 1;
    }
    // Every frame the simulator receives is answered with a message reference kAnswerMs after its
    // Ctrl-Z; all other commands are answered at once.
    sim.setFrameAnswer(ModemSimulator::messageReference(kAnswerMs));
    // The log callback drops every line, and the resolver gives the simulator's pseudo-terminal
    // for port 1 and an empty path for any other port.
    ModemChannel channel([](const QString &) {}, ModemTimeouts{},
                         [&](int n) { return n == 1 ? sim.devicePath() : QString(); });
    // Port "1" at 115200 baud is the one the resolver above maps to the simulator.
    channel.applyPortSettings(PortSettings::fromTexts(QStringLiteral("1"), QStringLiteral("115200"), 0,
                                                      QStringLiteral("1"), QStringLiteral("8")));

    const QString piece(70, QChar(0x4F60)); // a full piece of 70 units
    std::vector<double> overheadMs;
    QElapsedTimer total;
    total.start();
    for (int i = 0; i < kMessages; ++i) {
        QElapsedTimer one;
        one.start();
        const SendResult r = channel.send(QStringLiteral("139%1").arg(10000000 + i), piece);
        const double ms = double(one.nsecsElapsed()) / 1e6;
        if (!r.ok()) {
            std::fprintf(stderr, "send %d failed: %s\n", i, qPrintable(r.reason));
            return 1;
        }
        // The overhead of one send, for example 212 ms measured gives 12 ms.
        overheadMs.push_back(ms - kAnswerMs);
    }
    const double totalMs = double(total.nsecsElapsed()) / 1e6;
    channel.endPass();

    std::sort(overheadMs.begin(), overheadMs.end());
    // The mean comes from the total clock, not from the per-send list, so it also counts the
    // loop's own time between sends.
    const double meanOverhead = totalMs / kMessages - kAnswerMs;
    // 130 ticks of 55 ms make 7150 ms; the figure is printed only for comparison and nothing waits
    // on it.
    const double openLoopMs = 130 * 55.0;
    std::printf("modem send, %d pieces of 70 units, frame answered after %d ms, no batch pause\n", kMessages,
                kAnswerMs);
    std::printf("  time per message      %8.1f ms\n", totalMs / kMessages);
    // With the list sorted, the element at size/2 is the median and the last one is the maximum.
    std::printf("  beyond the answer     %8.1f ms mean, %.1f ms median, %.1f ms max (goal <= 50 ms)\n", meanOverhead,
                overheadMs[overheadMs.size() / 2], overheadMs.back());
    std::printf("  open-loop fixed waits %8.1f ms per piece (130 ticks of 55 ms)\n", openLoopMs);

    // A text of three parts sent as one concatenated message (LongSms=concatenated),
    // the reference kept in an options file as the program does, status reports asked for.
    QTemporaryDir dir;
    // The options file lives in the temporary folder, so the reference kept across the sends
    // starts from whatever an empty SMS.ini gives.
    const Options options(dir.filePath(QStringLiteral("SMS.ini")));
    channel.setLongSms({LongSmsMode::Concatenated, false, 0});
    // Both lambdas hold options by value; the setter writes through a fresh copy because a
    // by-value capture is const inside the lambda.
    channel.setReferenceStore(
        {[options] { return options.intValue(Option::LongSmsReference); },
         [options](int r) { (void)Options(options).setValue(Option::LongSmsReference, QString::number(r)); }});
    channel.setStatusReport(true);
    channel.batchStarted();
    const QString text(150, QChar(0x957F)); // 67 + 67 + 16 units
    constexpr int kParts = 3;
    std::vector<double> perPartMs;
    QElapsedTimer longTotal;
    longTotal.start();
    for (int i = 0; i < kMessages; ++i) {
        QElapsedTimer one;
        one.start();
        const SendResult r = channel.send(QStringLiteral("139%1").arg(20000000 + i), text);
        const double ms = double(one.nsecsElapsed()) / 1e6;
        if (!r.ok()) {
            std::fprintf(stderr, "long send %d failed: %s\n", i, qPrintable(r.reason));
            return 1;
        }
        // The measured time less three answers, shared over the parts, for example (630 − 600) / 3
        // = 10 ms a part.
        perPartMs.push_back((ms - kParts * kAnswerMs) / kParts);
    }
    const double longMs = double(longTotal.nsecsElapsed()) / 1e6;
    channel.endPass();
    std::sort(perPartMs.begin(), perPartMs.end());
    std::printf("modem send, %d texts of 150 units as one concatenated message of %d parts\n", kMessages, kParts);
    std::printf("  time per message      %8.1f ms (%d answers of %d ms)\n", longMs / kMessages, kParts, kAnswerMs);
    std::printf("  beyond the answers    %8.1f ms per part mean, %.1f ms median, %.1f ms max (goal <= 5 ms)\n",
                (longMs / kMessages - kParts * kAnswerMs) / kParts, perPartMs[perPartMs.size() / 2], perPartMs.back());
    return 0;
}
