// Time of one modem send beyond the modem's own answer time: the simulator
// answers every frame 200 ms after its Ctrl-Z and everything else at once, the
// batch pause is left out. Prints figures; asserts nothing.
#include "modem/modemchannel.h"
#include "modemsimulator.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    constexpr int kAnswerMs = 200;
    constexpr int kMessages = 40;

    ModemSimulator sim;
    if (!sim.isValid()) {
        std::fprintf(stderr, "no pseudo-terminal: %s\n", qPrintable(sim.setupError()));
        return 1;
    }
    sim.setFrameAnswer(ModemSimulator::messageReference(kAnswerMs));
    ModemChannel channel([](const QString &) {}, ModemTimeouts{},
                         [&](int n) { return n == 1 ? sim.devicePath() : QString(); });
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
        overheadMs.push_back(ms - kAnswerMs);
    }
    const double totalMs = double(total.nsecsElapsed()) / 1e6;
    channel.endPass();

    std::sort(overheadMs.begin(), overheadMs.end());
    const double meanOverhead = totalMs / kMessages - kAnswerMs;
    const double openLoopMs = 130 * 55.0;
    std::printf("modem send, %d pieces of 70 units, frame answered after %d ms, no batch pause\n", kMessages,
                kAnswerMs);
    std::printf("  time per message      %8.1f ms\n", totalMs / kMessages);
    std::printf("  beyond the answer     %8.1f ms mean, %.1f ms median, %.1f ms max (goal <= 50 ms)\n", meanOverhead,
                overheadMs[overheadMs.size() / 2], overheadMs.back());
    std::printf("  open-loop fixed waits %8.1f ms per piece (130 ticks of 55 ms)\n", openLoopMs);
    return 0;
}
