// Prints throughput figures of the password cipher and the run log.
// Usage: bench_cipherandlog [entries]
#include "cipher/qelsystem.h"
#include "cipher/vaultdes.h"
#include "platform/codec.h"
#include "runlog/runlog.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <thread>

namespace {

// Rate is count * 1e9 / ns: 100000 ops in 50,000,000 ns gives 2,000,000 ops/s; a zero time prints
// 0 instead of dividing by zero.
void report(const char *what, qint64 count, qint64 ns)
{
    std::printf("%-44s %10lld ops  %9.3f ms  %12.0f ops/s\n", what, static_cast<long long>(count), ns / 1e6,
                ns > 0 ? count * 1e9 / double(ns) : 0.0);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Codec::setLegacy("GBK");
    // The first argument sets the entry count, default 20000; text that is not a number gives 0
    // through toLongLong.
    const qint64 entries = argc > 1 ? QByteArray(argv[1]).toLongLong() : 20000;

    QElapsedTimer t;
    const QByteArray password("a typical password 123");
    t.start();
    // Output sizes are summed here so each loop's results are used; main returns 1 if the sum ends
    // at zero.
    qint64 sink = 0;
    for (int i = 0; i < 100000; ++i)
        sink += TVaultDes::VaultEncry(password, "mirtz").bytes.size();
    report("TVaultDes::VaultEncry, 22 bytes", 100000, t.nsecsElapsed());

    const QByteArray cipher = TVaultDes::VaultEncry(password, "mirtz").bytes;
    t.restart();
    for (int i = 0; i < 100000; ++i)
        sink += TVaultDes::VaultDecry(cipher, "mirtz").bytes.size();
    report("TVaultDes::VaultDecry, 22 bytes", 100000, t.nsecsElapsed());

    const QString chinese = QStringLiteral("中文密码abc");
    t.restart();
    for (int i = 0; i < 100000; ++i)
        sink += TQelSystem::VaultEncry(chinese, QStringLiteral("mirtz")).text.size();
    report("TQelSystem::VaultEncry, Chinese text", 100000, t.nsecsElapsed());

    const QByteArray block(1 << 20, 'x');
    t.restart();
    sink += TVaultDes::EncryStr(block, "mirtz").bytes.size();
    // One call over 1 MiB, reported as 8-byte blocks: 1048576 / 8 = 131072 ops.
    report("TVaultDes::EncryStr, 1 MiB (blocks)", (1 << 20) / 8, t.nsecsElapsed());

    QTemporaryDir dir;
    RunLog log(dir.path());
    // The log folder is made before the timer restarts, so it is not part of either log figure.
    log.ensureLogFolder();
    t.restart();
    for (qint64 i = 0; i < entries; ++i)
        log.writeErrorLogFmt(QStringLiteral("%s"), {QStringLiteral("13800138000发送失败:超时 %1").arg(i)});
    report("RunLog entries, one thread", entries, t.nsecsElapsed());

    t.restart();
    auto writer = [&] {
        for (qint64 i = 0; i < entries / 2; ++i)
            log.writeLog(QStringLiteral("sender line %1").arg(i));
    };
    std::thread a(writer), b(writer);
    a.join();
    b.join();
    // entries / 2 * 2 is what the two threads wrote together: with 20001 entries each writes
    // 10000, so 20000.
    report("RunLog entries, two threads", entries / 2 * 2, t.nsecsElapsed());
    return sink == 0 ? 1 : 0;
}
