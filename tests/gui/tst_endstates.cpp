// How a pass ends on screen: a pass that stops short says so with its counts
// and leaves the bar where it stopped; a pause for a breakdown says which
// lines, why, and what Continue does; a held number is never called failed;
// the summary of the last pass leaves Send and closing free.

#include "fakechannel.h"
#include "windowfixture.h"

#include "batch/batchcontext.h"
#include "batch/listbatch.h"
#include "platform/pumpwait.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace {

// A list loop that hands over four lines, three of them sent, and then
// breaks down for good, as a batch of rows does when its server dies. It
// reads the whole list first, so its own progress reaches the end.
class DyingList : public ListBatch
{
public:
    void run(const QString &, BatchContext &context) override
    {
        const int n = int(context.lines().size());
        for (int i = 0; i < n; ++i)
            context.progress(i + 1, n);
        context.setSendNum(4);
        context.setSendSuccNum(3);
        context.channelBrokeDown(QStringLiteral("连接中断"));
    }
};

QString lines(int count)
{
    QStringList out;
    for (int i = 0; i < count; ++i)
        out << QString::number(13900000000LL + i);
    return out.join(u'\n');
}

QStringList logLines(const ZOdodIVIZova &w)
{
    return w.mmLog->toPlainText().split(u'\n', Qt::SkipEmptyParts);
}

} // namespace

class TestEndStates : public QObject
{
    Q_OBJECT
private slots:
    void init() { SetTickMs(0); }
    void passEndingEarlySaysSo();
    void pauseLineAndHeldNumber_data();
    void pauseLineAndHeldNumber();
    void summaryOfLastPassLeavesWindowFree();
    void interruptionNamesThePiece();
};

void TestEndStates::passEndingEarlySaysSo()
{
    WindowFixture f;
    f.sender->withSender([](Sender &s) { s.setDatabaseBatch(std::make_unique<DyingList>()); });
    f.open();
    ZOdodIVIZova &w = *f.window;
    w.rbMobile->setChecked(true);
    w.mmPhone->setPlainText(lines(10));
    w.mmMessage->setPlainText(QStringLiteral("hi"));
    w.bbtnSend->click();
    const QString line = QStringLiteral("数据库通道: 发送提前结束,3个号码发送成功,1个号码发送失败,6个号码没有发送");
    QTRY_VERIFY(logLines(w).contains(line));
    QVERIFY(f.runLog.entries().contains(line));
    QCOMPARE(w.lblInfo->text(), QStringLiteral("4/10"));
    QCOMPARE(w.pbMain->value(), 4);
    QCOMPARE(w.pbMain->maximum(), 10);
    QTRY_VERIFY(f.idle());
    QVERIFY(w.bbtnSend->isEnabled());
}

void TestEndStates::pauseLineAndHeldNumber_data()
{
    QTest::addColumn<bool>("modem");
    QTest::addColumn<QString>("pauseLine");
    QTest::addColumn<QString>("heldEntry");
    QTest::newRow("modem, dead port") << true << "短信猫: 第3行未发送(端口1无法打开),已暂停,按“继续”重试"
                                      << "短信猫: 13900000002未发送,已暂停:端口1无法打开";
    QTest::newRow("web, server refuses connections")
        << false
        << "上网通道2: 第1-5行未发送(连接被拒绝 - URL:http://127.0.0.1:9/ - SOAPAction:\"\"),已暂停,按“继续”重试"
        << "上网通道2: 13900000000;13900000001;13900000002;13900000003;13900000004未发送,已暂停:"
           "连接被拒绝 - URL:http://127.0.0.1:9/ - SOAPAction:\"\"";
}

// The pause of a breakdown writes one line; Continue sends the held number,
// and neither the screen nor the run log ever says it failed.
void TestEndStates::pauseLineAndHeldNumber()
{
    QFETCH(bool, modem);
    QFETCH(QString, pauseLine);
    QFETCH(QString, heldEntry);
    WindowFixture f;
    const BatchChannel which = modem ? BatchChannel::Modem : BatchChannel::Web2;
    auto channel = std::make_unique<FakeChannel>(modem ? QStringLiteral("短信猫") : QStringLiteral("上网通道2"));
    const QString why = modem ? QStringLiteral("端口1无法打开")
                              : QStringLiteral("连接被拒绝 - URL:http://127.0.0.1:9/ - SOAPAction:\"\"");
    channel->scriptCall(modem ? 2 : 0, SendResult::fault(why));
    FakeChannel *fake = install(*f.sender, which, std::move(channel));
    f.open();
    ZOdodIVIZova &w = *f.window;
    (modem ? w.rbPhone : w.rbWeb1)->setChecked(true);
    w.mmPhone->setPlainText(lines(5));
    w.mmMessage->setPlainText(QStringLiteral("hi"));
    w.bbtnSend->click();
    QTRY_VERIFY(f.idle());
    QCOMPARE(f.states.last(), BatchState::Paused);
    QTRY_COMPARE(logLines(w).filter(why.left(8)), QStringList{pauseLine});
    QCOMPARE(w.lblInfo->text(), modem ? QStringLiteral("2/5") : QStringLiteral("0/5"));

    w.bbtnStop->click(); // Continue: the held number goes out
    QTRY_COMPARE(f.states.last(), BatchState::Idle);
    QCOMPARE(fake->numbersSent().size(), modem ? 6 : 10);
    QTRY_VERIFY(logLines(w).last().endsWith(QStringLiteral("5个号码发送成功,0个号码发送失败")));
    const QStringList entries = f.runLog.entries();
    QVERIFY(entries.contains(heldEntry));
    QCOMPARE(entries.filter(QStringLiteral("发送失败:")), QStringList());
    QCOMPARE(logLines(w).filter(QStringLiteral("发送失败:")), QStringList());
}

// The last pass's summary shows for its time, but the batch is over: Send
// is enabled and closing asks nothing.
void TestEndStates::summaryOfLastPassLeavesWindowFree()
{
    SetTickMs(40); // the summary shows for 1.2 s
    WindowFixture f;
    install(*f.sender, BatchChannel::Modem, std::make_unique<FakeChannel>());
    f.open();
    ZOdodIVIZova &w = *f.window;
    w.mmPhone->setPlainText(lines(1));
    w.mmMessage->setPlainText(QStringLiteral("hi"));
    w.bbtnSend->click();
    QTRY_VERIFY(w.pnlAwoke->isVisible());
    QTRY_VERIFY(f.idle());
    QVERIFY(w.pnlAwoke->isVisible());
    QVERIFY(w.bbtnSend->isEnabled());
    QVERIFY(!f.sender->isBusy());
    w.close();
    QCOMPARE(f.boxes.texts(), QStringList());
    QVERIFY(!w.isVisible());
    SetTickMs(0);
}

// Closed while the second piece waits at a dead port: the run log names the
// piece as well as the line.
void TestEndStates::interruptionNamesThePiece()
{
    WindowFixture f;
    auto channel = std::make_unique<FakeChannel>();
    channel->scriptCall(13, SendResult::fault(QStringLiteral("端口1无法打开")));
    install(*f.sender, BatchChannel::Modem, std::move(channel));
    f.open();
    ZOdodIVIZova &w = *f.window;
    w.mmPhone->setPlainText(lines(10));
    w.mmMessage->setPlainText(QString(100, QChar(0x4E2D))); // two pieces of the modem rule
    w.bbtnSend->click();
    QTRY_VERIFY(f.idle());
    QCOMPARE(f.states.last(), BatchState::Paused);
    f.boxes.setAnswer(mb::IdYes);
    w.close();
    QCOMPARE(
        f.runLog.entries().filter(QStringLiteral("发送中断")),
        QStringList{QStringLiteral("短信猫: 发送中断于第2段第4行,3个号码发送成功,0个号码发送失败,7个号码没有发送")});
}

QTEST_MAIN(TestEndStates)
#include "tst_endstates.moc"
