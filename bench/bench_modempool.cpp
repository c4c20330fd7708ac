// Several modems sharing one batch: 30 numbers through a pool of three modem
// simulators against the same 30 through one modem, every frame answered
// 0.4 s after its Ctrl-Z, both through the batch engine with its journal.
// Run once without the batch's rest between two numbers (tick 0) and once
// with the default tick (55 ms: 10 ticks of rest per modem). Prints figures;
// asserts nothing.
#include "batch/batchengine.h"
#include "modem/modemchannel.h"
#include "modem/modempool.h"
#include "modemsimulator.h"
#include "platform/pumpwait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <array>
#include <cstdio>

namespace {

constexpr int kAnswerMs = 400;
constexpr int kNumbers = 30;

class Counter : public BatchObserver
{
public:
    int completions = 0;
    void batchComplete(bool) override { ++completions; }
};

// Seconds to send the list through channel; -1 when the batch did not complete.
double runBatch(SendChannel &channel)
{
    QTemporaryDir folder;
    Counter counter;
    BatchRoutes routes;
    routes.modem = &channel;
    BatchEngine engine(routes, &counter);
    engine.setRecordsFolder(folder.path());
    BatchSnapshot snapshot;
    for (int i = 0; i < kNumbers; ++i)
        snapshot.lines << QStringLiteral("139%1").arg(10000000 + i);
    snapshot.text = QStringLiteral("你好");
    snapshot.autoMode = true;
    QElapsedTimer clock;
    clock.start();
    (void)engine.send(snapshot);
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    engine.waitForRecords();
    return counter.completions == 1 ? seconds : -1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::array<ModemSimulator, 3> sims;
    for (ModemSimulator &sim : sims) {
        if (!sim.isValid()) {
            std::fprintf(stderr, "no pseudo-terminal: %s\n", qPrintable(sim.setupError()));
            return 1;
        }
        sim.setFrameAnswer(ModemSimulator::messageReference(kAnswerMs));
    }
    const SerialDeviceResolver devices = [&sims](int n) {
        return n >= 1 && n <= 3 ? sims[size_t(n - 1)].devicePath() : QString();
    };
    PortSettings port1;
    port1.ComNumber = 1;
    port1.Baud = 115200;

    std::printf("%d numbers, every frame answered after %d ms, batch with its journal\n", kNumbers, kAnswerMs);
    for (const int tick : {0, 55}) {
        SetTickMs(tick);
        ModemChannel one([](const QString &) {}, ModemTimeouts{}, devices);
        one.applyPortSettings(port1);
        const double oneSeconds = runBatch(one);
        ModemPool pool(
            {1, 2, 3}, [](const QString &) {}, ModemTimeouts{}, devices);
        pool.applyPortSettings(port1);
        const double poolSeconds = runBatch(pool);
        if (oneSeconds < 0 || poolSeconds < 0) {
            std::fprintf(stderr, "a batch did not complete\n");
            return 1;
        }
        std::printf("  tick %2d ms (rest %3d ms a number): 1 modem %6.2f s, 3 modems %6.2f s, speed-up %.2f "
                    "(goal >= 2.5)\n",
                    tick, tick * BatchEngine::kWaitAfterSend, oneSeconds, poolSeconds, oneSeconds / poolSeconds);
    }
    return 0;
}
