#include "batch/sender.h"
#include "batch/senderthread.h"
#include "fakechannel.h"
#include "messageboxrecorder.h"
#include "platform/pumpwait.h"

#include <QEventLoop>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>

namespace {

QStringList numbers(int count)
{
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines << QStringLiteral("1390000%1").arg(i + 1, 4, 10, QLatin1Char('0'));
    return lines;
}

// Records on which thread it is destroyed.
class TrackedChannel : public FakeChannel
{
public:
    explicit TrackedChannel(std::atomic<QThread *> *destroyedOn) : m_destroyedOn(destroyedOn) {}
    ~TrackedChannel() override { m_destroyedOn->store(QThread::currentThread()); }

private:
    std::atomic<QThread *> *m_destroyedOn;
};

} // namespace

// The window's side of the sender thread: requests queued, events back as
// queued signals, the pause flag flipped from the window's thread.
class TestSenderThread : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        SetTickMs(0);
        ResetWaits();
    }

    void startPauseContinue()
    {
        SenderThread sender;
        QSemaphore reached;
        QSemaphore go;
        FakeChannel *channel = nullptr;
        sender.withSender([&](Sender &s) {
            auto fake = std::make_unique<FakeChannel>();
            fake->onCall([&](int index, const QString &) {
                if (index == 2) {
                    reached.release();
                    go.acquire();
                }
            });
            channel = fake.get();
            s.setChannel(BatchChannel::Modem, std::move(fake));
        });
        QSignalSpy states(&sender, &SenderThread::stateChanged);
        QSignalSpy paused(&sender, &SenderThread::batchPaused);
        QSignalSpy complete(&sender, &SenderThread::batchComplete);
        QSignalSpy summaries(&sender, &SenderThread::summaryShown);
        QSignalSpy progress(&sender, &SenderThread::progress);

        const BatchSnapshot batch{numbers(10), QStringLiteral("hi"), BatchChannel::Modem, kWebGroupSize, false};
        QVERIFY(sender.start(batch));
        QVERIFY(reached.tryAcquire(1, 10000)); // the sender is inside the third send
        QVERIFY(!sender.start(batch));         // refused while the batch runs
        QVERIFY(sender.togglePause());         // pressed on this thread while the sender is busy
        go.release();

        QTRY_COMPARE(paused.size(), 1);
        QTRY_COMPARE(states.last().first().value<BatchState>(), BatchState::Paused);
        QVERIFY(!sender.isBusy());
        QCOMPARE(channel->calls().size(), 3);

        QVERIFY(!sender.togglePause()); // Continue
        QTRY_COMPARE(complete.size(), 1);
        QCOMPARE(channel->numbersSent(), numbers(10));
        QCOMPARE(summaries.size(), 1);
        QCOMPARE(summaries.first().first().toString(), QStringLiteral("10个号码发送成功,0个号码发送失败"));
        QCOMPARE(progress.last().at(0).toInt(), 10);
        QCOMPARE(progress.last().at(1).toInt(), 10);
        QTRY_COMPARE(states.last().first().value<BatchState>(), BatchState::Idle);
        QVERIFY(!sender.isBusy());
    }

    // Pause pressed after Send was accepted but before the sender took the
    // start up (it was busy with another job): the batch waits at its first line.
    void pauseBeforeTheStartHolds()
    {
        SenderThread sender;
        FakeChannel *channel = nullptr;
        sender.withSender([&](Sender &s) {
            auto fake = std::make_unique<FakeChannel>();
            channel = fake.get();
            s.setChannel(BatchChannel::Modem, std::move(fake));
        });
        QSemaphore busy;
        QSemaphore go;
        sender.post([&] {
            busy.release();
            go.acquire();
        });
        QVERIFY(busy.tryAcquire(1, 10000));
        QSignalSpy flags(&sender, &SenderThread::stopFlagChanged);
        QSignalSpy paused(&sender, &SenderThread::batchPaused);
        QSignalSpy complete(&sender, &SenderThread::batchComplete);

        QVERIFY(sender.start({numbers(5), QStringLiteral("hi"), BatchChannel::Modem, kWebGroupSize, false}));
        QVERIFY(!sender.isStop());
        QVERIFY(sender.togglePause());
        go.release();

        QTRY_COMPARE(paused.size(), 1);
        QVERIFY(sender.isStop());
        QTRY_VERIFY(!sender.isBusy());
        QCOMPARE(channel->calls().size(), 0);
        QVERIFY(complete.isEmpty());
        // The window's caption follows the last flag it was told of.
        QVERIFY(!flags.isEmpty());
        QCOMPARE(flags.first().first().toBool(), false);

        QVERIFY(!sender.togglePause()); // Continue
        QTRY_COMPARE(complete.size(), 1);
        QCOMPARE(channel->numbersSent(), numbers(5));
    }

    void jobsRunOnTheSenderThread()
    {
        SenderThread sender;
        std::atomic<QThread *> ranOn{nullptr};
        sender.post([&] { ranOn = QThread::currentThread(); });
        QTRY_VERIFY(ranOn.load() != nullptr);
        QVERIFY(ranOn.load() != QThread::currentThread());
    }

    // A channel waiting for the network runs a local event loop; a job queued
    // meanwhile (a login, a Send, the shutdown) must run after it, not inside.
    void jobsNeverRunInsideAnother()
    {
        SenderThread sender;
        QStringList order; // touched on the sender thread only, read after its jobs
        QSemaphore aRunning;
        std::atomic<bool> bPosted{false};
        QSemaphore done;
        sender.post([&] {
            order << QStringLiteral("A begins");
            aRunning.release();
            QObject here; // lives on the sender thread
            QEventLoop loop;
            QTimer poll;
            bool markerSent = false;
            QObject::connect(&poll, &QTimer::timeout, &here, [&] {
                if (!bPosted || markerSent)
                    return;
                markerSent = true;
                // Queued behind B's request: when it runs, B has been delivered.
                QMetaObject::invokeMethod(
                    &here, [&loop] { loop.quit(); }, Qt::QueuedConnection);
            });
            poll.start(1);
            loop.exec();
            order << QStringLiteral("A ends");
        });
        QVERIFY(aRunning.tryAcquire(1, 10000));
        sender.post([&] {
            order << QStringLiteral("B");
            done.release();
        });
        bPosted = true;
        QVERIFY(done.tryAcquire(1, 10000));
        QCOMPARE(order, (QStringList{QStringLiteral("A begins"), QStringLiteral("A ends"), QStringLiteral("B")}));
    }

    // A job that throws: the operator is told, later jobs run, and shutdown
    // does not hang.
    void aJobThatThrowsDoesNotBlockTheSender()
    {
        MessageBoxRecorder boxes;
        auto sender = std::make_unique<SenderThread>();
        QSignalSpy lines(sender.get(), &SenderThread::logLine);
        sender->post([] { throw std::runtime_error("disk full"); });
        std::atomic<bool> ran{false};
        sender->post([&] { ran = true; });
        QTRY_VERIFY(ran.load());
        QTRY_COMPARE(lines.size(), 1);
        QCOMPARE(lines.first().first().toString(), QStringLiteral("后台任务出错,已中止: disk full"));
        QTRY_COMPARE(boxes.texts(), QStringList{QStringLiteral("后台任务出错,已中止: disk full")});
        sender->shutdown();
    }

    // Closing the window during a batch: the batch stops at the next line,
    // waits end, the channels go away on their own thread, no event follows.
    void shutdownDuringBatch()
    {
        auto sender = std::make_unique<SenderThread>();
        std::atomic<QThread *> senderThread{nullptr};
        std::atomic<QThread *> destroyedOn{nullptr};
        std::atomic<int> calls{0};
        QSemaphore reached;
        sender->withSender([&](Sender &s) {
            senderThread = QThread::currentThread();
            auto fake = std::make_unique<TrackedChannel>(&destroyedOn);
            fake->onCall([&](int index, const QString &) {
                ++calls;
                if (index == 5) {
                    reached.release();
                    (void)WaitMs(10 * 60 * 1000); // ended by shutdown
                }
            });
            s.setChannel(BatchChannel::Modem, std::move(fake));
        });
        QSignalSpy complete(sender.get(), &SenderThread::batchComplete);
        QSignalSpy summaries(sender.get(), &SenderThread::summaryShown);
        QVERIFY(sender->start({numbers(1000), QStringLiteral("hi"), BatchChannel::Modem, kWebGroupSize, false}));
        QVERIFY(reached.tryAcquire(1, 10000));

        sender->shutdown();
        QCOMPARE(calls.load(), 6);
        QVERIFY(senderThread.load() != nullptr);
        QCOMPARE(destroyedOn.load(), senderThread.load());
        QVERIFY(!sender->start({numbers(1), QStringLiteral("hi"), BatchChannel::Modem, kWebGroupSize, false}));
        QCoreApplication::processEvents();
        QCOMPARE(complete.size(), 0);
        QCOMPARE(summaries.size(), 0);
        sender.reset(); // a second shutdown in the destructor is harmless
    }

    // With a lock folder, a batch holds the folder while it runs and while it
    // waits paused; another sender on the same folder (another window,
    // sms-send) is refused meanwhile and goes ahead afterwards.
    void oneBatchPerFolder()
    {
        QTemporaryDir folder;
        SenderThread first;
        SenderThread second;
        first.setBatchLockFolder(folder.path());
        second.setBatchLockFolder(folder.path());
        QSemaphore reached;
        QSemaphore go;
        first.withSender([&](Sender &s) {
            auto fake = std::make_unique<FakeChannel>();
            fake->onCall([&](int index, const QString &) {
                if (index == 1) {
                    reached.release();
                    go.acquire();
                }
            });
            s.setChannel(BatchChannel::Modem, std::move(fake));
        });
        FakeChannel *secondChannel = nullptr;
        second.withSender([&](Sender &s) {
            auto fake = std::make_unique<FakeChannel>();
            secondChannel = fake.get();
            s.setChannel(BatchChannel::Modem, std::move(fake));
        });
        QSignalSpy firstStates(&first, &SenderThread::stateChanged);
        QSignalSpy secondLog(&second, &SenderThread::logLine);
        QSignalSpy secondComplete(&second, &SenderThread::batchComplete);
        const BatchSnapshot batch{numbers(3), QStringLiteral("hi"), BatchChannel::Modem, kWebGroupSize, true};

        QVERIFY(first.start(batch));
        QVERIFY(reached.tryAcquire(1, 10000)); // the first batch runs
        QVERIFY(second.start(batch));
        QTRY_COMPARE(secondLog.size(), 1);
        QVERIFY(secondLog.first().first().toString().contains(QStringLiteral("另一个发送批次正在使用程序文件夹")));
        QTRY_VERIFY(!second.isBusy());

        // Paused, the first batch still holds the folder.
        QVERIFY(first.togglePause());
        go.release();
        QTRY_VERIFY(first.isPaused());
        QVERIFY(second.start(batch));
        QTRY_COMPARE(secondLog.size(), 2);
        QTRY_VERIFY(!second.isBusy());
        QCOMPARE(secondComplete.size(), 0);

        // Done: the folder is free.
        QVERIFY(!first.togglePause());
        QTRY_VERIFY(!first.isBusy() && !first.isPaused());
        QVERIFY(second.start(batch));
        QTRY_COMPARE(secondComplete.size(), 1);
        QCOMPARE(secondChannel->calls().size(), 3);
    }
};

QTEST_GUILESS_MAIN(TestSenderThread)
#include "tst_senderthread.moc"
