// Answers of the sender thread to a page of the window that died meanwhile:
// the REST account page (its balance query) and the database channel (its
// connect). The page dies at chosen moments of the hand-off, the narrowest
// being between the sender thread's last look at the page and the call it
// posts. That moment is staged exactly: this program puts a gate in front of
// Qt's QMetaObject::invokeMethodImpl (the function every functor
// QMetaObject::invokeMethod ends in), which holds the sender thread at the
// entry of its hand-off while the test destroys the page, and records a call
// addressed to an object that is already gone instead of letting it reach the
// dead object.

#include "messageboxrecorder.h"
#include "mobilechannel.h"
#include "recipientedit.h"
#include "restaccountpage.h"
#include "scriptedhttpserver.h"
#include "tempfolder.h"

#include "batch/senderthread.h"
#include "gateway/gatewayinstall.h"
#include "platform/messagebox.h"
#include "platform/options.h"
#include "platform/pumpwait.h"
#include "rest/restinstall.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSet>
#include <QTcpServer>
#include <QTest>
#include <QThread>

#include <dlfcn.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

using Reply = ScriptedHttpServer::Reply;

namespace {

// Holds the watched thread at the entry of its next hand-off once armed.
struct HandOffGate
{
    std::mutex mutex;
    std::condition_variable cv;
    std::atomic<QThread *> watched{nullptr};
    bool armed = false;
    bool paused = false;
    bool released = false;
    bool heldOnce = false;
    QObject *heldTarget = nullptr;
    int callsAfterTheHeldOne = 0; // of the watched thread
    int callsToTheDead = 0;
    QSet<const QObject *> dead;
    std::atomic<int> watchedCalls{0};

    void reset(QThread *thread)
    {
        std::lock_guard lock(mutex);
        watched = thread;
        armed = paused = released = heldOnce = false;
        heldTarget = nullptr;
        callsAfterTheHeldOne = callsToTheDead = 0;
        dead.clear();
        watchedCalls = 0;
    }
    void arm()
    {
        std::lock_guard lock(mutex);
        armed = true;
    }
    [[nodiscard]] bool isPaused()
    {
        std::lock_guard lock(mutex);
        return paused;
    }
    // The objects of a page that is about to be destroyed.
    void buryWithChildren(QObject *root)
    {
        std::lock_guard lock(mutex);
        dead.insert(root);
        for (const QObject *child : root->findChildren<QObject *>())
            dead.insert(child);
    }
    void release()
    {
        {
            std::lock_guard lock(mutex);
            released = true;
        }
        cv.notify_all();
    }
    void stopWatching()
    {
        release();
        watched = nullptr;
    }
};

HandOffGate &gate()
{
    static HandOffGate g;
    return g;
}

using InvokeMethodImpl = bool (*)(QObject *, QtPrivate::QSlotObjectBase *, Qt::ConnectionType, void *);

InvokeMethodImpl qtInvokeMethodImpl()
{
    static const auto f = reinterpret_cast<InvokeMethodImpl>(dlvsym(
        RTLD_NEXT, "_ZN11QMetaObject16invokeMethodImplEP7QObjectPN9QtPrivate15QSlotObjectBaseEN2Qt14ConnectionTypeEPv",
        "Qt_6"));
    return f;
}

// The sender thread of a SenderThread.
QThread *senderThreadOf(SenderThread &sender)
{
    std::atomic<QThread *> thread{nullptr};
    sender.post([&thread] { thread = QThread::currentThread(); });
    while (!thread)
        QThread::yieldCurrentThread();
    return thread;
}

// Waits, without running the UI thread's events, until the sender has run
// every job posted before this call.
void drainSender(SenderThread &sender)
{
    std::atomic<bool> done{false};
    sender.post([&done] { done = true; });
    while (!done)
        QThread::yieldCurrentThread();
}

} // namespace

// Every functor invokeMethod of this program passes through here (our code
// is linked in statically; Qt's own calls find this definition first).
bool QMetaObject::invokeMethodImpl(QObject *object, QtPrivate::QSlotObjectBase *slot, Qt::ConnectionType type,
                                   void *ret)
{
    HandOffGate &g = gate();
    if (QThread *watched = g.watched.load(); watched && QThread::currentThread() == watched) {
        ++g.watchedCalls;
        std::unique_lock lock(g.mutex);
        if (g.armed) {
            g.armed = false;
            g.paused = true;
            g.heldOnce = true;
            g.heldTarget = object;
            g.cv.wait(lock, [&g] { return g.released; });
            g.paused = false;
        } else if (g.heldOnce) {
            ++g.callsAfterTheHeldOne;
        }
        if (g.dead.contains(object)) {
            ++g.callsToTheDead;
            lock.unlock();
            slot->destroyIfLastRef();
            return false;
        }
    }
    return qtInvokeMethodImpl()(object, slot, type, ret);
}

class TestSenderAnswers : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void restAccountPageDies_data();
    void restAccountPageDies();
    void gatewayChannelDiesAtTheHandOff();
};

void TestSenderAnswers::initTestCase()
{
    SetTickMs(0);
    QVERIFY2(qtInvokeMethodImpl(), "Qt's QMetaObject::invokeMethodImpl not found");
    // The gate sees the calls of a watched thread.
    SenderThread sender;
    gate().reset(senderThreadOf(sender));
    std::atomic<bool> ran{false};
    sender.post([&ran] {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
        ran = true;
    });
    while (!ran)
        QThread::yieldCurrentThread();
    QCOMPARE(gate().watchedCalls.load(), 1);
    gate().stopWatching();
}

void TestSenderAnswers::restAccountPageDies_data()
{
    QTest::addColumn<QString>("moment");
    // The page lives: the held call is the one that gives the button back.
    QTest::newRow("never") << QStringLiteral("never");
    QTest::newRow("while the service answers") << QStringLiteral("request");
    QTest::newRow("between the last look and the hand-off") << QStringLiteral("hand-off");
    QTest::newRow("after the hand-off, before the window takes it") << QStringLiteral("posted");
}

// "余额查询" of the REST account page: the check runs on the sender thread and
// gives the button back through the UI thread. The page dies at each moment of
// that way back; no call ever reaches one of its objects.
void TestSenderAnswers::restAccountPageDies()
{
    QFETCH(QString, moment);
    TempProgramFolder dir;
    MessageBoxRecorder boxes;
    ScriptedHttpServer server;
    QSemaphore answer;
    std::atomic<bool> asked{false};
    auto unblock = qScopeGuard([&] { answer.release(10); });
    server.setResponder([&](const ScriptedHttpServer::Request &) {
        asked = true;
        answer.acquire();
        return Reply::ok("{\"success\":\"false\",\"msg\":\"帐号不存在\"}", "application/json");
    });
    Options options;
    (void)options.setValue(Option::RestBaseUrl, server.url(QStringLiteral("/sms-rest/")));
    SenderThread sender;
    TQelSMS *client = InstallRestChannel(sender, options);
    gate().reset(senderThreadOf(sender));
    auto unhold = qScopeGuard([] { gate().stopWatching(); }); // before the sender shuts down

    auto *page = new QWidget;
    auto pageGuard = qScopeGuard([&page] { delete page; });
    auto *button = new QPushButton(page);
    auto *user = new QLineEdit(QStringLiteral("shop"), page);
    auto *password = new QLineEdit(QStringLiteral("pw"), page);
    auto *account = new RestAccountPage({user, password, new QPushButton(page), new QPushButton(page), button,
                                         new QPushButton(page), new RecipientEdit(page), new QPlainTextEdit(page)},
                                        options, sender, {}, page);
    account->setClient(client);
    QPointer<QPushButton> watchButton(button);

    // The check's result box is the sender's last step before the hand-off:
    // from its answer on, the sender's next call is the hand-off.
    QStringList texts;
    const MessageBoxHandler previous = SetMessageBoxHandler([&](const QString &text, const QString &, int) {
        texts << text;
        if (moment != "request")
            gate().arm();
        return mb::IdOk;
    });
    auto restoreBoxes = qScopeGuard([&] { SetMessageBoxHandler(previous); });
    auto killPage = [&] {
        gate().buryWithChildren(page);
        delete std::exchange(page, nullptr);
    };

    account->btnCheckCountClick();
    QVERIFY(!button->isEnabled());
    QTRY_VERIFY(asked);
    if (moment == "request")
        killPage();
    answer.release();
    if (moment == "request") {
        QTRY_VERIFY(!texts.isEmpty()); // the sender waits for the box's answer
    } else {
        QTRY_VERIFY(gate().isPaused());
        if (moment == "hand-off")
            killPage();
        gate().release();
    }
    drainSender(sender);
    if (moment == "posted")
        killPage();
    QCoreApplication::processEvents();

    QCOMPARE(texts, QStringList{QStringLiteral("查询结果: 帐号不存在")});
    QCOMPARE(gate().callsToTheDead, 0);
    if (moment == "never") {
        // The held call was the hand-off itself: the button is back after it,
        // and the job made no call after it.
        QCOMPARE(gate().callsAfterTheHeldOne, 0);
        QTRY_VERIFY(watchButton && watchButton->isEnabled());
    } else {
        QVERIFY(!watchButton);
    }
    if (moment == "hand-off")
        QCOMPARE(gate().callsAfterTheHeldOne, 0);
}

// The database channel's connect answers through the UI thread; the channel
// dies between the sender's last look and the hand-off.
void TestSenderAnswers::gatewayChannelDiesAtTheHandOff()
{
    TempProgramFolder dir;
    MessageBoxRecorder boxes;
    dir.write("SMS.ini", "[Options]\r\nGatewayDriver=QMYSQL\r\n");
    // A gateway address where nobody listens: the connect fails at once.
    quint16 port = 0;
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        port = probe.serverPort();
    }
    Options options;
    SenderThread sender;
    DatabaseBatch *database = InstallGatewayChannel(sender, GatewayConfig::fromOptions(options));
    gate().reset(senderThreadOf(sender));
    auto unhold = qScopeGuard([] { gate().stopWatching(); }); // before the sender shuts down

    QStringList lines;
    auto *channel = new MobileChannel(options, sender, database, [&lines](const QString &line) { lines << line; });
    auto channelGuard = qScopeGuard([&channel] { delete channel; });
    bool answered = false;
    // The connect's only call to the UI thread is its answer.
    gate().arm();
    channel->ConnectMobileChannels(QStringLiteral("gw_send"), QStringLiteral("pw"), QStringLiteral("127.0.0.1"),
                                   QString::number(port), QStringLiteral("gw"), [&answered](bool) { answered = true; });
    QTRY_VERIFY_WITH_TIMEOUT(gate().isPaused(), 30000);
    gate().buryWithChildren(channel);
    delete std::exchange(channel, nullptr);
    gate().release();
    drainSender(sender);
    QCoreApplication::processEvents();

    QCOMPARE(gate().callsToTheDead, 0);
    QCOMPARE(gate().callsAfterTheHeldOne, 0);
    QVERIFY(!answered);
    QVERIFY(lines.isEmpty());
}

QTEST_MAIN(TestSenderAnswers)
#include "tst_senderanswers.moc"
