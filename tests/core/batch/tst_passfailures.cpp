// The engine's record of the last batch's failed numbers: web groups split
// into numbers, may-have-been-sent winning over failed, list loops reporting
// through the context, a new Send starting anew.

#include "fakechannel.h"

#include "batch/batchengine.h"
#include "batch/listbatch.h"
#include "platform/pumpwait.h"

#include <QtTest>

namespace {

// A list loop that fails its second line and may have sent its third.
class ReportingList : public ListBatch
{
public:
    void run(const QString &, BatchContext &context) override
    {
        const QStringList &lines = context.lines();
        context.handingOver(2, 2);
        context.handOverOutcome(SendResult::failed(QStringLiteral("refused")));
        context.handingOver(3, 3);
        context.handOverOutcome(SendResult::maybeSent(QStringLiteral("no answer")));
        context.setSendNum(int(lines.size()));
        context.completePass(QString());
    }
};

} // namespace

class PassFailuresTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { SetTickMs(0); }
    void record();
    void webGroupsAndNewSend();
    void listLoop();
};

void PassFailuresTest::record()
{
    PassFailures f;
    QVERIFY(!f.hasBatch());
    f.startBatch();
    // Trace: a and b fail. b then may have been sent and leaves the failed side. c fails, and a
    // fails again but stays one entry. c then may have been sent too. So failed holds only a, and
    // maybe sent holds b and c in the order they moved.
    f.add(QStringLiteral("a;b"), false);
    f.add(QStringLiteral("b"), true);
    f.add(QStringLiteral("c"), false);
    f.add(QStringLiteral("a"), false);
    f.add(QStringLiteral("c;b"), true);
    QVERIFY(f.hasBatch());
    QCOMPARE(f.failed(), QStringList({"a"}));
    QCOMPARE(f.maybeSent(), QStringList({"b", "c"}));
    // The counts, kept as numbers come, agree with the lists.
    QCOMPARE(f.failedCount(), 1);
    QCOMPARE(f.maybeSentCount(), 2);
    // A second startBatch empties both lists and both counts.
    f.startBatch();
    QVERIFY(f.failed().isEmpty() && f.maybeSent().isEmpty());
    QCOMPARE(f.failedCount() + f.maybeSentCount(), 0);
}

void PassFailuresTest::webGroupsAndNewSend()
{
    FakeChannel web;
    // Only the first call fails, so the first group of two, numbers 1 and 2, ends up as two
    // separate failed entries.
    web.scriptCall(0, SendResult::failed(QStringLiteral("refused")));
    BatchRoutes routes;
    routes.web2 = &web;
    BatchObserver observer;
    BatchEngine engine(routes, &observer);
    BatchSnapshot s;
    s.lines = QStringList{"1", "2", "", "3"};
    s.text = QStringLiteral("hi");
    s.channel = BatchChannel::Web2;
    s.groupSize = 2;
    QVERIFY(engine.send(s));
    QCOMPARE(engine.lastPassFailures().failed(), QStringList({"1", "2"}));
    // With the script cleared every call succeeds. The second send leaves no failures while
    // hasBatch stays true, so the old record was replaced, not kept.
    web.clear();
    QVERIFY(engine.send(s));
    QVERIFY(engine.lastPassFailures().failed().isEmpty());
    QVERIFY(engine.lastPassFailures().hasBatch());
}

void PassFailuresTest::listLoop()
{
    ReportingList list;
    BatchRoutes routes;
    routes.database = &list;
    BatchObserver observer;
    BatchEngine engine(routes, &observer);
    BatchSnapshot s;
    s.lines = QStringList{"1", "2", "3"};
    s.text = QStringLiteral("hi");
    s.channel = BatchChannel::Database;
    // The database route runs ReportingList, whose outcomes reach the engine's record through the
    // context.
    QVERIFY(engine.send(s));
    QCOMPARE(engine.lastPassFailures().failed(), QStringList({"2"}));
    QCOMPARE(engine.lastPassFailures().maybeSent(), QStringList({"3"}));
}

QTEST_GUILESS_MAIN(PassFailuresTest)
#include "tst_passfailures.moc"
