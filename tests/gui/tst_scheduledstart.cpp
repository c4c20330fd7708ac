// "定时发送…": the batch is kept from the moment it is scheduled, starts at
// its time and not before, survives a restart by the operator's choice (or
// by itself in automatic mode), and closing the window asks first.

#include "fakechannel.h"
#include "windowfixture.h"

#include "batch/batchsnapshot.h"
#include "journal/batchrecords.h"
#include "journal/scheduledbatch.h"
#include "platform/pumpwait.h"
#include "platform/wallclock.h"
#include "schedule/startcountdown.h"
#include "schedule/starttimedialog.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

#include <atomic>

namespace {

// The window's countdown looks at this clock; the test moves it on.
class SteppedClock : public WallClock
{
public:
    std::atomic<qint64> ms{QDateTime::currentMSecsSinceEpoch()};
    [[nodiscard]] qint64 nowMs() const override { return ms; }
};

// A batch kept from an earlier start, scheduled for at.
QString KeepScheduled(const QString &folder, const QDateTime &at)
{
    BatchSnapshot s;
    s.lines = {QStringLiteral("13900000001"), QString(), QStringLiteral("13900000002"), QStringLiteral("13900000003")};
    s.text = QStringLiteral("明天八点开会");
    s.channel = BatchChannel::Modem;
    s.groupSize = 1;
    QString error;
    const QString path = ScheduleBatch(folder, s, at, &error);
    if (path.isEmpty())
        qWarning("%s", qPrintable(error));
    return path;
}

} // namespace

class TestScheduledStart : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { SetTickMs(0); }

    // Nothing goes out before the time; everything at it. With the clock
    // moved a minute on, and once with a real wait of two seconds.
    void startsAtItsTime_data()
    {
        QTest::addColumn<bool>("realWait");
        QTest::newRow("a minute ahead") << false;
        QTest::newRow("two seconds ahead, waited for") << true;
    }
    void startsAtItsTime()
    {
        QFETCH(bool, realWait);
        WindowFixture f;
        auto *fake = install(*f.sender, BatchChannel::Modem, std::make_unique<FakeChannel>());
        LockedLines sentAt; // the real time of every handing over
        fake->onCall([&sentAt](int, const QString &) {
            sentAt.append(QDateTime::currentDateTime().toString(Qt::ISODateWithMs));
        });
        f.open();
        ZOdodIVIZova &w = *f.window;
        SteppedClock clock;
        if (!realWait)
            w.startCountdown()->setClock(&clock);
        const QDateTime at = realWait ? QDateTime::currentDateTime().addSecs(2) : clock.now().addSecs(60);
        const StartTimePicker previous = SetStartTimePicker([at](QWidget *, const QDateTime &) { return at; });
        const auto restore = qScopeGuard([&] { SetStartTimePicker(previous); });

        w.mmPhone->setPlainText("13900000001\n13900000002;13900000003");
        w.mmMessage->setPlainText(QStringLiteral("通知"));
        auto *button = w.findChild<QPushButton *>(QStringLiteral("bbtnSchedule"));
        QVERIFY(button);
        button->click();
        QVERIFY(w.startCountdown()->armed());
        QCOMPARE(button->text(), QStringLiteral("取消定时"));
        QVERIFY(w.mmLog->toPlainText().contains(QStringLiteral("发送3个号码")));
        // Kept as an unfinished batch from now on.
        const std::optional<UnfinishedJournal> kept = FindUnfinishedJournal(f.dir.path());
        QVERIFY(kept);
        QCOMPARE(ScheduledStartOf(*kept), QDateTime(at.date(), QTime(at.time().hour(), at.time().minute())));
        QCOMPARE(kept->remainingCount, 3);

        if (!realWait) {
            QTest::qWait(1200);
            QVERIFY(fake->calls().isEmpty());
            QVERIFY(w.lblInfo->text().startsWith(QStringLiteral("倒计时")));
            clock.ms += 60000;
        }
        QTRY_VERIFY_WITH_TIMEOUT(!f.states.isEmpty() && f.idle(), 10000);
        if (realWait) {
            QVERIFY(!sentAt.lines().isEmpty());
            for (const QString &t : sentAt.lines())
                QVERIFY2(QDateTime::fromString(t, Qt::ISODateWithMs) >= at, qPrintable(t));
        }
        // In the order of the split pass, as Send would send them.
        QCOMPARE(fake->numbersSent(), (QStringList{"13900000001", "13900000003", "13900000002"}));
        QVERIFY(!w.startCountdown()->armed());
        f.sender->shutdown();
        QVERIFY(!FindUnfinishedJournal(f.dir.path())); // the batch ended with its journal
    }

    // After a restart the start question names the kept batch: 是 keeps it
    // (counting down, nothing sent), 否 drops it unsent; automatic mode keeps
    // it without a question.
    void restartAsksToKeep_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("kept");
        QTest::newRow("是") << QStringList{} << int(mb::IdYes) << true << true;
        QTest::newRow("否") << QStringList{} << int(mb::IdNo) << true << false;
        QTest::newRow("auto") << QStringList{QStringLiteral("auto")} << int(mb::IdNo) << false << true;
    }
    void restartAsksToKeep()
    {
        QFETCH(QStringList, args);
        QFETCH(int, answer);
        QFETCH(bool, asked);
        QFETCH(bool, kept);
        WindowFixture f;
        const QDateTime at(QDate(QDate::currentDate().year() + 1, 12, 16), QTime(8, 0));
        QVERIFY(!KeepScheduled(f.dir.path(), at).isEmpty());
        auto *fake = install(*f.sender, BatchChannel::Modem, std::make_unique<FakeChannel>());
        f.boxes.setAnswer(answer);
        f.open(nullptr, args);
        ZOdodIVIZova &w = *f.window;
        const QString question = QStringLiteral("已安排在12月16日08:00发送3个号码,是否保留?");
        QCOMPARE(f.boxes.texts().contains(question), asked);
        QCOMPARE(w.startCountdown()->armed(), kept);
        QCOMPARE(bool(FindUnfinishedJournal(f.dir.path())), kept);
        if (kept)
            QCOMPARE(w.startCountdown()->startTime(), at);
        QTest::qWait(200);
        QVERIFY(fake->calls().isEmpty());
    }

    // Closing asks while a start is scheduled; 否 keeps the window, 是 closes
    // it and the batch stays kept for the next start.
    void closingAsks()
    {
        WindowFixture f;
        const QDateTime at = QDateTime::currentDateTime().addDays(1);
        const QString path = KeepScheduled(f.dir.path(), at);
        f.boxes.setAnswer(mb::IdYes); // keep it at the start question
        f.open();
        ZOdodIVIZova &w = *f.window;
        QVERIFY(w.startCountdown()->armed());
        f.boxes.clear();
        f.boxes.setAnswer(mb::IdNo);
        QVERIFY(!w.close());
        QVERIFY(w.isVisible());
        QCOMPARE(f.boxes.texts().size(), 1);
        QVERIFY(f.boxes.texts().constFirst().contains(QStringLiteral("定时发送")));
        f.boxes.setAnswer(mb::IdYes);
        QVERIFY(w.close());
        QCOMPARE(FindUnfinishedJournal(f.dir.path())->path, path);
    }
};

QTEST_MAIN(TestScheduledStart)
#include "tst_scheduledstart.moc"
