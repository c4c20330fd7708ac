// The window's thread while "发送记录" and "收件箱" read their files: 30
// reports of 100,000 numbers each without their summaries (the first open
// after an upgrade), read by ReadBatchHistory on the window's thread as the
// dialog did before and by the dialog on its reading thread; the dialog
// closed during that reading; and 30 days of 1,000 replies each read by the
// inbox, then searched. Reported: the time until the dialog shows the
// result, and the longest gap between two ticks of a 5 ms timer meanwhile
// (how long the window was frozen at most).

#include "benchutil.h"
#include "historybench.h"

#include "history/batchhistorydialog.h"
#include "inbox/inboxdialog.h"
#include "inbox/inboxstore.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <functional>

namespace {

struct Measured
{
    double seconds = 0;
    double longestGapMs = 0;
};

// Runs start, then the event loop until done is emitted by sender (without a
// signal: until start returns).
template<typename S, typename Signal> Measured measure(std::function<S *()> start, Signal done)
{
    Measured m;
    QElapsedTimer total;
    LoopStallMeter stalls;
    QEventLoop loop;
    total.start();
    stalls.start();
    S *sender = start();
    QObject::connect(sender, done, &loop, [&] {
        stalls.note();
        loop.quit();
    });
    loop.exec();
    m.longestGapMs = stalls.longestMs();
    m.seconds = total.nsecsElapsed() / 1e9;
    return m;
}

void RemoveSummaries(const QStringList &reports)
{
    for (const QString &path : reports)
        QFile::remove(SummaryPathFor(path));
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QDateTime now = QDateTime::currentDateTime();
    const QStringList reports = HistoryBench::WriteReports(dir.path(), now);
    if (reports.isEmpty())
        return 1;
    std::printf("发送记录: %d reports of %d numbers without their summaries\n", HistoryBench::kDays,
                HistoryBench::kNumbers);

    // As the dialog read before: on the window's thread, which is frozen throughout.
    RemoveSummaries(reports);
    QElapsedTimer t;
    t.start();
    const qsizetype before = ReadBatchHistory(dir.path(), HistoryBench::kDays + 1).size();
    Report("read on the window's thread (as before): frozen for", t.nsecsElapsed() / 1e9, "-");

    RemoveSummaries(reports);
    std::unique_ptr<BatchHistoryDialog> history;
    const Measured read = measure<BatchHistoryDialog>(
        [&] {
            history = std::make_unique<BatchHistoryDialog>(dir.path(), HistoryBench::kDays + 1);
            history->show();
            return history.get();
        },
        &BatchHistoryDialog::historyRead);
    Report("the dialog's reading thread, until the table and chart show", read.seconds, "-");
    std::printf("  longest stall of the window's loop: %.0f ms; batches %lld (before %lld)\n", read.longestGapMs,
                qlonglong(history->history().size()), qlonglong(before));
    history.reset();

    // Closed one second into the reading: the close waits for the report in hand.
    RemoveSummaries(reports);
    history = std::make_unique<BatchHistoryDialog>(dir.path(), HistoryBench::kDays + 1);
    history->show();
    QEventLoop second;
    QTimer::singleShot(1000, &second, &QEventLoop::quit);
    second.exec();
    t.restart();
    history.reset();
    Report("closing the dialog one second into the reading", t.nsecsElapsed() / 1e9, "-");

    // 收件箱: 30 days of 1,000 replies; one day written by the store, the
    // others copies of it under their own dates.
    const InboxStore store(dir.path());
    QString error;
    for (int i = 0; i < 1000; ++i)
        if (!store.append({QDateTime(now.date(), QTime(8, 0)).addSecs(i * 30), QString::number(13900000000LL + i),
                           QStringLiteral("收到,谢谢!明天见")},
                          &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
    QFile today(store.fileFor(now.date()));
    if (!today.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray day = today.readAll();
    for (int back = 1; back < 30; ++back) {
        const QDate date = now.date().addDays(-back);
        QFile copy(store.fileFor(date));
        if (!copy.open(QIODevice::WriteOnly))
            return 1;
        copy.write(QByteArray(day).replace(now.date().toString(Qt::ISODate).toLatin1(),
                                           date.toString(Qt::ISODate).toLatin1()));
    }
    std::printf("收件箱: 30 days of 1,000 replies\n");
    t.restart();
    const qsizetype replies = store.readKept(30).entries.size();
    Report("InboxStore::readKept of the 30 files alone", t.nsecsElapsed() / 1e9, "-");
    std::printf("  messages %lld\n", qlonglong(replies));
    std::unique_ptr<InboxDialog> inbox;
    const Measured inboxRead = measure<InboxDialog>(
        [&] {
            inbox = std::make_unique<InboxDialog>(dir.path(), 30, QStringLiteral("CN"));
            inbox->show();
            return inbox.get();
        },
        &InboxDialog::readingDone);
    Report("the inbox's reading thread, until the list shows", inboxRead.seconds, "-");
    std::printf("  longest stall of the window's loop: %.0f ms; messages %lld\n", inboxRead.longestGapMs,
                qlonglong(inbox->shown().size()));
    auto *search = inbox->findChild<QLineEdit *>(QStringLiteral("edtInboxSearch"));
    std::vector<double> searches;
    for (const QString &typed :
         {QStringLiteral("0"), QStringLiteral("00"), QStringLiteral("001"), QStringLiteral("+86 139"), QString()}) {
        t.restart();
        search->setText(typed);
        searches.push_back(t.nsecsElapsed() / 1e9);
    }
    Report("one keystroke in the search over 30,000 messages (longest)",
           *std::max_element(searches.begin(), searches.end()), "-");
    std::printf("peak memory %.0f MB\n", PeakMemoryMb());
    return 0;
}
