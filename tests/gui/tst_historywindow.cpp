// "发送记录": the batches of the last KeepJournalDays days from their reports,
// the chart of their outcomes (newest right), the sending rate of the
// selected batch, and the report opened by a double click; the reports read
// while the dialog stays free, and a dialog closed during the reading.

#include "windowfixture.h"

#include "history/batchhistorydialog.h"
#include "journal/batchhistory.h"
#include "journal/batchrecords.h"
#include "report/batchrecordsview.h"

#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineSeries>
#include <QPointer>
#include <QPushButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QStackedBarSeries>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>

namespace {

// A batch as the fixture writes its report.
struct Batch
{
    int daysAgo;
    QTime at;
    JournalChannel channel;
    QString caption;
    QString text;
    int sent, failed, maybeSent, notSent, optedOut;
    int perMinute; // numbers handed over per minute
    bool delivery = false;
};

const QList<Batch> kBatches = {
    {40, QTime(9, 0), JournalChannel::Rest, QStringLiteral("岚朵短信"), QStringLiteral("太久以前"), 10, 0, 0, 0, 0, 10},
    {6, QTime(9, 30), JournalChannel::Rest, QStringLiteral("岚朵短信"),
     QStringLiteral("尊敬的会员:本周六全场八折,凭短信到店领取小礼品"), 1720, 64, 0, 16, 0, 240},
    {4, QTime(14, 5), JournalChannel::Modem, QStringLiteral("短信猫"), QStringLiteral("明天上午九点在三楼会议室开会"),
     176, 9, 3, 0, 12, 6, true},
    {3, QTime(10, 0), JournalChannel::Web1, QStringLiteral("上网通道1"),
     QStringLiteral("您的快递已到达小区东门驿站,取件码 8-2-1043"), 2310, 120, 300, 0, 30, 600},
    {1, QTime(16, 45), JournalChannel::Database, QStringLiteral("数据库通道"),
     QStringLiteral("【物业】本周四9:00-12:00停水,请提前储水"), 980, 12, 0, 120, 8, 150},
    {0, QTime(8, 15), JournalChannel::Rest, QStringLiteral("岚朵短信"), QStringLiteral("双十二专享:满200减50,仅限今日"),
     1380, 40, 20, 0, 25, 200},
};

JournalContent ContentOf(const Batch &b, const QDateTime &start)
{
    JournalContent c;
    c.ok = c.headerComplete = true;
    c.header.channel = b.channel;
    c.header.caption = b.caption;
    c.header.started = start.toString(Qt::ISODate);
    c.header.text = b.text;
    const auto add = [&c](LineResult result, qint64 time, const QString &reason) {
        c.header.lines << QStringLiteral("139%1").arg(c.header.lines.size(), 8, 10, QLatin1Char('0'));
        c.overall.push_back({result, quint16(result == LineResult::Untouched ? 0 : 1), 0, time, reason});
    };
    const qint64 t0 = start.toSecsSinceEpoch();
    int handed = 0;
    const auto next = [&] {
        // A pause of five minutes in the middle shows in the rate chart.
        const int total = b.sent + b.failed + b.maybeSent;
        const int at = handed++;
        return t0 + qint64(at) * 60 / b.perMinute + (at > total / 2 ? 300 : 0);
    };
    for (int i = 0; i < b.sent; ++i)
        add(LineResult::Sent, next(), {});
    for (int i = 0; i < b.failed; ++i)
        add(LineResult::Failed, next(), QStringLiteral("号码错误"));
    for (int i = 0; i < b.maybeSent; ++i)
        add(LineResult::MaybeSent, next(), QStringLiteral("应答超时"));
    for (int i = 0; i < b.notSent; ++i)
        add(LineResult::Untouched, 0, {});
    for (int i = 0; i < b.optedOut; ++i)
        add(LineResult::NotSent, t0, QString::fromUtf16(kOptedOutReason));
    return c;
}

// The reports of kBatches in folder; withoutSummary: the report that an
// earlier version wrote, without its summary. Returns their paths.
QStringList WriteReports(const QString &folder, int withoutSummary = -1)
{
    QStringList paths;
    const QDateTime now = QDateTime::currentDateTime();
    for (qsizetype i = 0; i < kBatches.size(); ++i) {
        const Batch &b = kBatches.at(i);
        const QDateTime start(now.date().addDays(-b.daysAgo), b.at);
        const QString path = ReportFolder(folder) + u'/' + start.toString(QStringLiteral("yyyyMMdd-HHmmss")) + u' ' +
                             b.caption + QStringLiteral(".csv");
        QList<ReportColumn> columns;
        if (b.delivery)
            columns << ReportColumn{QStringLiteral("送达"),
                                    [](const ReportRow &row) {
                                        return row.line % 4 ? QStringLiteral("已送达 2026-12-11 14:20:00")
                                                            : QStringLiteral("等待中");
                                    },
                                    {}};
        if (!WriteReport(ContentOf(b, start), path, nullptr, columns))
            return {};
        if (i == withoutSummary)
            QFile::remove(SummaryPathFor(path));
        paths << path;
    }
    return paths;
}

// Waits until the dialog has read the reports and shown them.
bool Read(BatchHistoryDialog &d)
{
    return !d.isReading() || QSignalSpy(&d, &BatchHistoryDialog::historyRead).wait(60000);
}

QStackedBarSeries *Bars(BatchHistoryDialog &d)
{
    auto *view = d.findChild<QChartView *>(QStringLiteral("chartOutcomes"));
    return view && !view->chart()->series().isEmpty()
               ? qobject_cast<QStackedBarSeries *>(view->chart()->series().first())
               : nullptr;
}

QLineSeries *Rate(BatchHistoryDialog &d)
{
    auto *view = d.findChild<QChartView *>(QStringLiteral("chartRate"));
    return view && !view->chart()->series().isEmpty() ? qobject_cast<QLineSeries *>(view->chart()->series().first())
                                                      : nullptr;
}

} // namespace

class TestHistoryWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void historyShowsTheBatches()
    {
        QTemporaryDir dir;
        const QStringList reports = WriteReports(dir.path(), 3);
        QCOMPARE(reports.size(), kBatches.size());
        BatchHistoryDialog d(dir.path(), 30);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QVERIFY(Read(d));

        // The table: newest first, the batch older than 30 days left out. The
        // report without a summary and without its journal gives all but the
        // text (which only the journal kept).
        auto *table = d.findChild<QTableWidget *>(QStringLiteral("tblHistory"));
        QVERIFY(table);
        QCOMPARE(table->rowCount(), 5);
        for (int row = 0; row < 5; ++row) {
            const Batch &b = kBatches.at(kBatches.size() - 1 - row);
            QStringList cells;
            for (int column = 1; column < table->columnCount(); ++column)
                cells << table->item(row, column)->text();
            QCOMPARE(cells.mid(0, 8),
                     (QStringList{b.caption, row == 2 ? QString() : b.text.left(30),
                                  QString::number(b.sent + b.failed + b.maybeSent + b.notSent + b.optedOut),
                                  QString::number(b.sent), QString::number(b.failed), QString::number(b.maybeSent),
                                  QString::number(b.notSent), QString::number(b.optedOut)}));
            QCOMPARE(table->item(row, 0)->text().left(10),
                     QDate::currentDate().addDays(-b.daysAgo).toString(QStringLiteral("yyyy-MM-dd")));
        }
        // The modem batch with status reports: its numbers delivered (every
        // row but each fourth of its sent ones); the others have no count.
        QCOMPARE(table->item(3, 9)->text(), QString::number(176 - 176 / 4));
        QCOMPARE(table->item(0, 9)->text(), QStringLiteral("-"));

        // The chart: one stacked bar per batch, oldest left, newest right.
        QStackedBarSeries *bars = Bars(d);
        QVERIFY(bars);
        QStringList names;
        for (QBarSet *set : bars->barSets())
            names << set->label();
        QCOMPARE(names, (QStringList{QStringLiteral("成功"), QStringLiteral("失败"), QStringLiteral("可能已发送"),
                                     QStringLiteral("未发送"), QStringLiteral("已退订")}));
        QCOMPARE(bars->count(), 5);
        for (int i = 0; i < 5; ++i) {
            const Batch &b = kBatches.at(i + 1);
            const QList<int> counts{b.sent, b.failed, b.maybeSent, b.notSent, b.optedOut};
            for (int k = 0; k < 5; ++k)
                QCOMPARE(int(bars->barSets().at(k)->at(i)), counts.at(k));
        }
        auto *axis = qobject_cast<QBarCategoryAxis *>(bars->attachedAxes().value(0));
        QVERIFY(axis);
        QCOMPARE(axis->categories().last(),
                 QDateTime(QDate::currentDate(), kBatches.last().at).toString(QStringLiteral("MM-dd HH:mm")));

        // The rate of the newest batch (selected): its numbers per minute,
        // the five minutes of its pause at zero.
        const auto rateOf = [&d]() {
            QLineSeries *line = Rate(d);
            int total = 0, zeros = 0;
            for (const QPointF &p : line ? line->points() : QList<QPointF>()) {
                total += int(p.y());
                zeros += p.y() == 0;
            }
            return std::pair{total, zeros};
        };
        QCOMPARE(table->currentRow(), 0);
        QCOMPARE(rateOf(), (std::pair{1380 + 40 + 20, 2}));
        // Another batch picked in the chart: the table and the rate follow.
        emit bars->barSets().first()->clicked(1);
        QCOMPARE(table->currentRow(), 3);
        QCOMPARE(rateOf().first, 176 + 9 + 3);

        if (const QString shot = qEnvironmentVariable("SMS_HISTORY_SCREENSHOT"); !shot.isEmpty()) {
            d.resize(1000, 660);
            table->setCurrentCell(3, 0);
            QTest::qWait(50);
            QVERIFY(d.grab().save(shot));
        }

        // A double click opens that batch's report.
        QStringList opened;
        const ReportOpener old = SetReportOpener([&opened](const QString &path) {
            opened << path;
            return true;
        });
        const QRect cell = table->visualItemRect(table->item(1, 1));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cell.center());
        SetReportOpener(old);
        QCOMPARE(opened, QStringList{reports.at(4)});
    }

    void noBatchesYet()
    {
        QTemporaryDir dir;
        BatchHistoryDialog d(dir.path(), 30);
        d.show();
        QVERIFY(Read(d));
        QCOMPARE(d.findChild<QTableWidget *>(QStringLiteral("tblHistory"))->rowCount(), 0);
        QCOMPARE(d.findChild<QLabel *>(QStringLiteral("lblHistory"))->text(), QStringLiteral("最近30天没有发送记录"));
        QVERIFY(Bars(d) && Bars(d)->count() == 5 && Bars(d)->barSets().first()->count() == 0);
        QVERIFY(!Rate(d));
    }

    // The reports are read off the window's thread: held in the middle of
    // the reading, the dialog paints, shows that it reads, and runs its
    // events; let go, it shows the batches.
    void readingLeavesTheDialogFree()
    {
        QTemporaryDir dir;
        QVERIFY(!WriteReports(dir.path(), 3).isEmpty());
        QSemaphore gate;
        BatchHistoryDialog d(dir.path(), 30, nullptr,
                             [&gate](const QString &folder, int keepDays, const std::atomic_bool &stop) {
                                 while (!gate.tryAcquire(1, 10) && !stop) {
                                 }
                                 return ReadBatchHistory(folder, keepDays, QDateTime::currentDateTime(), &stop);
                             });
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QVERIFY(d.isReading());
        QCOMPARE(d.findChild<QLabel *>(QStringLiteral("lblHistory"))->text(),
                 QStringLiteral("正在读取最近30天的发送记录…"));
        auto *table = d.findChild<QTableWidget *>(QStringLiteral("tblHistory"));
        QCOMPARE(table->rowCount(), 0);
        bool ticked = false;
        QTimer::singleShot(0, &d, [&ticked] { ticked = true; });
        QTRY_VERIFY(ticked);
        QVERIFY(!d.grab().isNull());
        QVERIFY(d.isReading());

        gate.release();
        QVERIFY(Read(d));
        QCOMPARE(table->rowCount(), 5);
        QCOMPARE(d.history().size(), 5);
    }

    // Closed while it reads: the reading is told to stop, ends, and its
    // thread goes with the dialog.
    void closedWhileReading()
    {
        QTemporaryDir dir;
        QVERIFY(!WriteReports(dir.path()).isEmpty());
        std::atomic_bool started = false;
        std::atomic_int readAfterStop = -1;
        auto *d = new BatchHistoryDialog(
            dir.path(), 30, nullptr, [&](const QString &folder, int keepDays, const std::atomic_bool &stop) {
                started = true;
                while (!stop)
                    QThread::msleep(1);
                const QList<BatchSummary> read =
                    ReadBatchHistory(folder, keepDays, QDateTime::currentDateTime(), &stop);
                readAfterStop = int(read.size());
                return read;
            });
        d->setAttribute(Qt::WA_DeleteOnClose);
        const QPointer<BatchHistoryDialog> alive(d);
        d->show();
        QTRY_VERIFY(started);
        d->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Close)->click();
        QTRY_VERIFY(!alive);
        QCOMPARE(readAfterStop.load(), 0);
    }

    // The window's button opens it on the program folder's reports.
    void windowButtonOpensHistory()
    {
        WindowFixture f;
        QVERIFY(!WriteReports(f.dir.path()).isEmpty());
        f.open();
        auto *button = f.window->findChild<QPushButton *>(QStringLiteral("bbtnHistory"));
        QVERIFY(button);
        QCOMPARE(button->text(), QStringLiteral("发送记录"));
        button->click();
        BatchHistoryDialog *d = f.window->findChild<BatchHistoryDialog *>();
        QVERIFY(d && d->isVisible());
        QCOMPARE(d->windowTitle(), QStringLiteral("发送记录"));
        QVERIFY(Read(*d));
        QCOMPARE(d->history().size(), 5);
        d->close();
    }
};

QTEST_MAIN(TestHistoryWindow)
#include "tst_historywindow.moc"
