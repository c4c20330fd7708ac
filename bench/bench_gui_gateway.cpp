// The window's part of a database batch of 1,000,000 numbers: taking the
// numbers sent out of the number box (mmPhone) and the "发送成功" lines
// reaching the log box (mmLog), with the longest stall of the window's event
// loop. Prints figures; asserts nothing.
#include "benchutil.h"

#include "batch/handedover.h"
#include "batch/recipientlist.h"
#include "batch/senderthread.h"
#include "handedoverremover.h"
#include "logappender.h"
#include "mainwindow.h"
#include "platform/options.h"
#include "platform/pumpwait.h"
#include "recipientedit.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>

int main(int argc, char *argv[])
{
    // Offscreen only when no platform is already set, so a platform chosen from outside still
    // applies.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir home;
    // Set before Options and the window are created.
    qputenv("SMS_HOME", home.path().toLocal8Bit());
    Options options;
    SetTickMs(0);
    SenderThread sender;
    ZOdodIVIZova window(options, sender, nullptr, {});
    window.show();
    QApplication::processEvents();

    constexpr int n = 1000000;
    QStringList sent;
    sent.reserve(n);
    QString box;
    // 12 characters per number: 11 digits plus the newline, so n lines fit without growing.
    box.reserve(qsizetype(n) * 12);
    for (int i = 0; i < n; ++i) {
        const QString number = QStringLiteral("139%1").arg(i, 8, 10, QLatin1Char('0'));
        box += number + u'\n';
        sent << number;
    }
    // The batch marks each flush from its last row back to its first.
    for (int i = 0; i < n; i += 1000)
        std::reverse(sent.begin() + i, sent.begin() + std::min(n, i + 1000));
    window.mmPhone->setPlainText(box);
    QApplication::processEvents();

    QElapsedTimer step;
    step.start();
    // Only timed for comparison; the count itself is unused.
    const qsizetype cut = RecipientLines(window.mmPhone->toPlainText()).size();
    Report("for comparison: cutting the number text into its lines", step.nsecsElapsed() / 1e9, "-");
    (void)cut;
    step.restart();
    // rest is kept to give the expected line count at the end.
    const QString rest = RemoveHandedOver(window.mmPhone->toPlainText(), sent);
    Report("1,000,000 sent numbers out of the number text (RemoveHandedOver)", step.nsecsElapsed() / 1e9, "linear");

    // As the window does it: on a thread of its own, the window live.
    HandedOverRemover remover(window.mmPhone);
    bool removed = false;
    QObject::connect(&remover, &HandedOverRemover::done, [&] { removed = true; });
    QElapsedTimer gap;
    double longestGap = 0;
    QTimer ticker;
    // Ticks fire only while the event loop runs, so the longest time between two ticks is the
    // longest the window was frozen.
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, gap.nsecsElapsed() / 1e9);
        gap.restart();
    });
    step.restart();
    gap.start();
    ticker.start(5);
    remover.remove(sent);
    // Each pass may take up to 50 ms, so ticks and the done signal get delivered while the remover
    // works.
    while (!removed)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    // One more pass after done, so events still queued are handled before the ticker stops and the
    // time is read.
    QApplication::processEvents();
    ticker.stop();
    Report("the same through the window until mmPhone shows the rest", step.nsecsElapsed() / 1e9, "window live");
    Report("longest gap of the window's event loop meanwhile", longestGap, "<= 1 s");
    std::printf("mmPhone lines left: %lld (expected %lld)\n", qlonglong(window.mmPhone->lineCount()),
                qlonglong(RecipientLineCount(rest)));

    QStringList lines;
    lines.reserve(n);
    // The log lines follow the reversed order of sent, one per number.
    for (const QString &number : std::as_const(sent))
        lines << number + QStringLiteral("发送成功");
    const QString text = lines.join(u'\n');
    LogAppender log(window.mmLog);
    QElapsedTimer all;
    all.start();
    longestGap = 0;
    gap.restart();
    ticker.start(5);
    log.append(text);
    // Waits until the appender has no lines left to add.
    while (log.pendingLines() > 0)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    ticker.stop();
    Report("1,000,000 lines into mmLog, a slice at a time", all.nsecsElapsed() / 1e9, "window live");
    Report("longest gap of the window's event loop meanwhile", longestGap, "<= 1 s");
    std::printf("mmLog blocks: %d, peak memory: %.1f MB\n", window.mmLog->blockCount(), PeakMemoryMb());
    return 0;
}
