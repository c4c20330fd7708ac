#include "batch/batchengine.h"
#include "modem/modemchannel.h"
#include "modem/pdu.h"
#include "modemsimulator.h"
#include "platform/pumpwait.h"
#include "tempfolder.h"

#include <QTest>

#include <thread>

using Sim = ModemSimulator;
Q_DECLARE_METATYPE(ModemSimulator::Answer)
Q_DECLARE_METATYPE(SendOutcome)

namespace {

const QString kNumber = QStringLiteral("13912345678");
const QString kPiece = QStringLiteral("你好");
const QByteArray kFrame = "0011000D81683119325476F8000801044F60597D\x1A";
const QByteArray kExchange = "AT+CMGF=0\rAT+CMGS=19\r" + kFrame;

// Short limits so that silence costs little; answers in the tables come well
// inside them or not at all.
constexpr ModemTimeouts kTimeouts{700, 700, 1200};

PortSettings port(int number)
{
    return PortSettings::fromTexts(QString::number(number), QStringLiteral("19200"), 0, QStringLiteral("1"),
                                   QStringLiteral("8"));
}

// A channel on the simulator's pty as port 1 (port 2 can be pointed anywhere).
struct Fixture
{
    Sim sim;
    QStringList log;
    QString port2 = QStringLiteral("/nonexistent/tty");
    ModemChannel channel;

    explicit Fixture(ModemTimeouts timeouts = kTimeouts)
        : channel([this](const QString &line) { log.append(line); }, timeouts,
                  [this](int n) { return n == 1   ? sim.devicePath()
                                         : n == 2 ? port2
                                                  : QString(); })
    {
        channel.applyPortSettings(port(1));
    }
};

} // namespace

class TestModemChannel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup() { ResetWaits(); }
    void sendsFrameAndReadsReference();
    void exchange_data();
    void exchange();
    void answersPerNumber();
    void portCannotBeOpened_data();
    void portCannotBeOpened();
    void numberTooLongSendsNothing();
    void openPortIsNotReopened();
    void portFromOptionsFile();
    void breakdown_data();
    void breakdown();
    void batchWaitsForTheModem();
    void vanishedPortIsFault();
    void portTest_data();
    void portTest();
};

void TestModemChannel::initTestCase()
{
    Sim probe;
    if (!probe.isValid())
        QSKIP(qPrintable(QStringLiteral("no pseudo-terminal: ") + probe.setupError()));
}

void TestModemChannel::sendsFrameAndReadsReference()
{
    Fixture f;
    QCOMPARE(f.channel.caption(), QStringLiteral("短信猫"));

    SendResult r = f.channel.send(kNumber, kPiece);
    QVERIFY2(r.ok(), qPrintable(r.reason));
    QCOMPARE(f.sim.received(), kExchange);
    QCOMPARE(f.log, QStringList{QStringLiteral("8613912345678")});
    QCOMPARE(f.channel.lastMessageReference(), 0);
    QVERIFY(f.channel.isPortOpen());

    // The status-report flag is read anew for every piece.
    f.channel.setStatusReport(true);
    r = f.channel.send(kNumber, kPiece);
    QVERIFY2(r.ok(), qPrintable(r.reason));
    QCOMPARE(f.sim.frames().last().left(10), QStringLiteral("0031000D81"));
    QCOMPARE(f.channel.lastMessageReference(), 1);
    QCOMPARE(f.log.size(), 2);

    // A report is awaited: the port stays open for it after the pass, until
    // the port is needed otherwise.
    f.channel.endPass();
    QVERIFY(f.channel.isListening());
    f.channel.closePort();
    QVERIFY(!f.channel.isPortOpen());
    QVERIFY(!f.channel.isListening());
}

void TestModemChannel::exchange_data()
{
    QTest::addColumn<Sim::Answer>("cmgf");
    QTest::addColumn<Sim::Answer>("prompt");
    QTest::addColumn<Sim::Answer>("frame");
    QTest::addColumn<bool>("echo");
    QTest::addColumn<SendOutcome>("outcome");
    QTest::addColumn<QString>("reason");   // part of the reason
    QTest::addColumn<QByteArray>("wrote"); // every byte the modem received

    const QByteArray cmgf = "AT+CMGF=0\r";
    const QByteArray upToPrompt = "AT+CMGF=0\rAT+CMGS=19\r";
    const auto sent = SendOutcome::Sent;
    const auto failed = SendOutcome::Failed;
    const auto fault = SendOutcome::Fault;         // nothing went out: the batch waits at the number
    const auto maybeSent = SendOutcome::MaybeSent; // the frame went out unanswered

    QTest::newRow("bare prompt") << Sim::ok() << Sim::prompt(false) << Sim::messageReference() << true << sent << ""
                                 << kExchange;
    QTest::newRow("no echo") << Sim::ok() << Sim::prompt() << Sim::messageReference() << false << sent << ""
                             << kExchange;
    QTest::newRow("slow answers inside the limits")
        << Sim::ok(300) << Sim::prompt(true, 300) << Sim::messageReference(600) << true << sent << "" << kExchange;
    QTest::newRow("unsolicited lines mid-answer")
        << Sim::Answer{{0, "\r\n^RSSI:14\r\n"}, {50, "\r\n+CREG: 1\r\n"}, {100, "\r\nOK\r\n"}}
        << Sim::Answer{{0, "\r\n+CMTI: \"SM\",3\r\n"}, {50, "\r\n> "}}
        << Sim::Answer{{100, "\r\nRING\r\n"},
                       {200, "\r\n+CDS: 25\r\n0006C80D91683119325476F8121031021561231210310215002300\r\n"},
                       {300, "\r\n^BOOT:1,0,0,0,72\r\n\r\n+CMGS: 9\r\n\r\nOK\r\n"}}
        << true << sent << "" << kExchange;

    QTest::newRow("ERROR after CMGF") << Sim::error() << Sim::prompt() << Sim::messageReference() << true << failed
                                      << "ERROR" << cmgf;
    QTest::newRow("silence after CMGF") << Sim::silence() << Sim::prompt() << Sim::messageReference() << true << fault
                                        << "调制解调器无应答" << cmgf + "\x1B" + cmgf;
    // A modem in quiet mode (ATQ1) echoes the command and sends no result
    // code: the reason says how to switch the codes on. A modem that says
    // nothing at all may be anything.
    QTest::newRow("quiet mode: echo without a result code")
        << Sim::silence() << Sim::prompt() << Sim::messageReference() << true << fault
        << "静默模式 ATQ1: 请在端口测试中发送 ATQ0" << cmgf + "\x1B" + cmgf;
    QTest::newRow("silent modem without echo") << Sim::silence() << Sim::prompt() << Sim::messageReference() << false
                                               << fault << "调制解调器无应答 (AT+CMGF=0)" << cmgf + "\x1B" + cmgf;
    QTest::newRow("CMS ERROR at the prompt")
        << Sim::ok() << Sim::reply("\r\n+CMS ERROR: 304\r\n") << Sim::messageReference() << true << failed
        << "调制解调器拒绝 AT+CMGS=19: PDU模式参数无效(+CMS ERROR: 304)" << upToPrompt;
    QTest::newRow("ERROR at the prompt") << Sim::ok() << Sim::error() << Sim::messageReference() << true << failed
                                         << "ERROR" << upToPrompt;
    QTest::newRow("silence at the prompt is cancelled with ESC")
        << Sim::ok() << Sim::silence() << Sim::messageReference() << true << fault << "调制解调器无应答"
        << upToPrompt + "\x1B";
    // A refusal of the message in words, the code after it; said once (the
    // log line says "发送失败").
    const std::pair<const char *, const char *> refusals[] = {
        {"500", "未知错误(+CMS ERROR: 500)"},         {"38", "网络故障(+CMS ERROR: 38)"},
        {"330", "短信中心号码未知(+CMS ERROR: 330)"}, {"331", "没有网络服务(+CMS ERROR: 331)"},
        {"332", "网络超时(+CMS ERROR: 332)"},         {"21", "短信被拒收(+CMS ERROR: 21)"},
        {"42", "网络拥塞(+CMS ERROR: 42)"},           {"100", "网络拒绝(+CMS ERROR: 100)"},
        {"250", "短信中心拒绝(+CMS ERROR: 250)"},     {"600", "调制解调器厂商定义的错误(+CMS ERROR: 600)"},
    };
    for (const auto &[code, words] : refusals)
        QTest::addRow("CMS ERROR %s after the frame", code)
            << Sim::ok() << Sim::prompt() << Sim::reply(QByteArray("\r\n+CMS ERROR: ") + code + "\r\n") << true
            << failed << QString::fromUtf8(words) << kExchange;
    QTest::newRow("CME ERROR after the frame") << Sim::ok() << Sim::prompt() << Sim::reply("\r\n+CME ERROR: 10\r\n")
                                               << true << failed << "+CME ERROR: 10" << kExchange;
    QTest::newRow("ERROR after the frame")
        << Sim::ok() << Sim::prompt() << Sim::error() << true << failed << "调制解调器拒绝发送(ERROR)" << kExchange;
    QTest::newRow("OK without a reference")
        << Sim::ok() << Sim::prompt() << Sim::ok() << true << failed << "+CMGS" << kExchange;
    QTest::newRow("silence after the frame, not retried") << Sim::ok() << Sim::prompt() << Sim::silence() << true
                                                          << maybeSent << "可能已发送(调制解调器无应答)" << kExchange;

    // Unsolicited lines keep coming until after the limit, then the answer:
    // a clock restarted by each line would take it as a success.
    Sim::Answer chatty;
    for (int at = 200; at <= 2000; at += 200)
        chatty.append({at, "\r\n+CMTI: \"SM\",1\r\n"});
    chatty.append({2100, "\r\n+CMGS: 3\r\n\r\nOK\r\n"});
    QTest::newRow("unsolicited lines do not extend the limit")
        << Sim::ok() << Sim::prompt() << chatty << true << maybeSent << "可能已发送(调制解调器无应答)" << kExchange;
    Sim::Answer echoes;
    for (int at = 100; at <= 600; at += 100)
        echoes.append({at, "\r\nAT+CMGF=0\r\r\n"});
    echoes.append({1000, "\r\nOK\r\n"});
    QTest::newRow("echoed commands do not answer") << echoes << Sim::prompt() << Sim::messageReference() << false
                                                   << fault << "调制解调器无应答" << cmgf + "\x1B" + cmgf;
}

void TestModemChannel::exchange()
{
    QFETCH(Sim::Answer, cmgf);
    QFETCH(Sim::Answer, prompt);
    QFETCH(Sim::Answer, frame);
    QFETCH(bool, echo);
    QFETCH(QString, reason);
    QFETCH(QByteArray, wrote);

    Fixture f;
    f.sim.setCmgfAnswer(cmgf);
    f.sim.setPromptAnswer(prompt);
    f.sim.setFrameAnswer(frame);
    f.sim.setEcho(echo);

    const SendResult r = f.channel.send(kNumber, kPiece);
    QTEST(r.outcome, "outcome");
    QVERIFY2(r.reason.contains(reason), qPrintable(r.reason));
    QVERIFY2(!r.reason.contains(QStringLiteral("发送失败")), qPrintable(r.reason));
    // The number is logged once the port is open, whatever the modem says.
    QCOMPARE(f.log, QStringList{QStringLiteral("8613912345678")});
    QVERIFY(f.sim.waitForReceived(wrote, 1000));
    QCOMPARE(f.sim.received(), wrote);
}

// A batch-like run: the port stays open, every number gets its own answer,
// and a failure does not spoil the next send.
void TestModemChannel::answersPerNumber()
{
    Fixture f;
    f.sim.setFrameAnswerFor(QStringLiteral("8613900000002"), Sim::reply("\r\n+CMS ERROR: 21\r\n"));
    f.sim.setFrameAnswerFor(QStringLiteral("05551234"), Sim::silence());
    const QStringList numbers{"13900000001", "13900000002", "5551234", "8613900000004"};
    QList<SendOutcome> outcomes;
    for (const QString &n : numbers)
        outcomes.append(f.channel.send(n, QStringLiteral("x")).outcome);
    QCOMPARE(outcomes,
             (QList<SendOutcome>{SendOutcome::Sent, SendOutcome::Failed, SendOutcome::MaybeSent, SendOutcome::Sent}));
    QCOMPARE(f.log, (QStringList{"8613900000001", "8613900000002", "05551234", "8613900000004"}));
    QCOMPARE(f.sim.numbers(), f.log);
    QCOMPARE(f.sim.received().count("AT+CMGF=0\r"), 4);
}

void TestModemChannel::portCannotBeOpened_data()
{
    QTest::addColumn<PortSettings>("settings");
    PortSettings badBaud = port(1);
    badBaud.Baud = 0;
    QTest::newRow("port 0") << port(0);
    QTest::newRow("unmapped number") << port(3);
    QTest::newRow("device missing") << port(2);
    QTest::newRow("baud 0") << badBaud;
}

void TestModemChannel::portCannotBeOpened()
{
    QFETCH(PortSettings, settings);
    Fixture f;
    f.channel.applyPortSettings(settings);
    const SendResult r = f.channel.send(kNumber, kPiece);
    QCOMPARE(r.outcome, SendOutcome::Fault);
    QVERIFY2(r.reason.contains(QStringLiteral("端口")), qPrintable(r.reason));
    QVERIFY(f.log.isEmpty());
    QVERIFY(!f.channel.isPortOpen());
    const CommandAnswer test = f.channel.portTest(QStringLiteral("AT"));
    QVERIFY(!test.answered);
    QVERIFY(!test.text.isEmpty());
}

void TestModemChannel::numberTooLongSendsNothing()
{
    Fixture f;
    const SendResult r = f.channel.send(QStringLiteral("861234567890123456789"), kPiece);
    QCOMPARE(r.outcome, SendOutcome::Failed);
    QVERIFY(r.reason.contains(QStringLiteral("861234567890123456789")));
    QVERIFY(!f.channel.isPortOpen());
    QVERIFY(f.log.isEmpty());
    QVERIFY(f.sim.received().isEmpty());
}

void TestModemChannel::openPortIsNotReopened()
{
    Fixture f;
    Sim other;
    QVERIFY(f.channel.send(kNumber, kPiece).ok());

    // Applying the settings closes the port; the next send opens the new one.
    f.port2 = other.devicePath();
    f.channel.applyPortSettings(port(2));
    QVERIFY(!f.channel.isPortOpen());
    QVERIFY(f.channel.send(kNumber, kPiece).ok());
    // Port 2 now means a missing device; the open port is kept until the
    // settings are applied again.
    f.port2 = QStringLiteral("/nonexistent/tty");
    QVERIFY(f.channel.send(kNumber, kPiece).ok());
    QCOMPARE(f.sim.frames().size(), 1);
    QCOMPARE(other.frames().size(), 2);

    f.channel.applyPortSettings(port(2));
    QCOMPARE(f.channel.send(kNumber, kPiece).outcome, SendOutcome::Fault);
    QCOMPARE(other.frames().size(), 2);
}

void TestModemChannel::portFromOptionsFile()
{
    Sim sim;
    TempProgramFolder folder;
    folder.write(QStringLiteral("SMS.ini"), "[SerialPorts]\r\n4=" + sim.devicePath().toLocal8Bit() + "\r\n");
    QStringList log;
    ModemChannel channel([&](const QString &line) { log.append(line); }, kTimeouts);
    channel.applyPortSettings(port(4));
    const SendResult r = channel.send(kNumber, kPiece);
    QVERIFY2(r.ok(), qPrintable(r.reason));
    QCOMPARE(sim.received(), kExchange);
}

void TestModemChannel::breakdown_data()
{
    QTest::addColumn<bool>("unplug");      // the modem drops off the line, else the waits are aborted (shutdown)
    QTest::addColumn<QByteArray>("stage"); // once the modem has received this
    QTest::addColumn<SendOutcome>("outcome");
    QTest::addColumn<QByteArray>("wrote");
    const QByteArray cmgf = "AT+CMGF=0\r";
    const QByteArray cmgs = "AT+CMGF=0\rAT+CMGS=19\r";
    for (const bool unplug : {false, true}) {
        const char *how = unplug ? "unplugged" : "aborted";
        QTest::addRow("%s waiting for OK", how) << unplug << QByteArray("AT+CMGF=0\r") << SendOutcome::Fault << cmgf;
        // An aborted prompt wait leaves the PDU input with ESC.
        QTest::addRow("%s waiting for the prompt", how)
            << unplug << QByteArray("AT+CMGS=19\r") << SendOutcome::Fault << (unplug ? cmgs : cmgs + "\x1B");
        // The frame is out: the number is never sent again.
        QTest::addRow("%s waiting for the reference", how) << unplug << kFrame << SendOutcome::MaybeSent << kExchange;
    }
}

// The port fails or the program shuts down while a send waits: before the
// frame nothing went out (fault, Continue retries the number); after it the
// message may have gone ("可能已发送", Continue goes on with the next number).
// Either way the wait ends long before the modem's limit.
void TestModemChannel::breakdown()
{
    QFETCH(bool, unplug);
    QFETCH(QByteArray, stage);
    QFETCH(SendOutcome, outcome);
    QFETCH(QByteArray, wrote);
    Fixture f({30000, 30000, 30000});
    if (stage.startsWith("AT+CMGF"))
        f.sim.setCmgfAnswer(Sim::silence());
    else if (stage.startsWith("AT+CMGS"))
        f.sim.setPromptAnswer(Sim::silence());
    else
        f.sim.setFrameAnswer(Sim::silence());
    f.sim.setEcho(false);

    std::thread aborter;
    if (unplug)
        f.sim.unplugOnReceiving(stage);
    else
        aborter = std::thread([&] {
            if (f.sim.waitForReceived(stage, 10000))
                AbortWaits();
        });
    const SendResult r = f.channel.send(kNumber, kPiece);
    if (aborter.joinable())
        aborter.join();
    QCOMPARE(r.outcome, outcome);
    QVERIFY(!r.reason.isEmpty());
    QCOMPARE(r.reason.startsWith(QStringLiteral("可能已发送")), outcome == SendOutcome::MaybeSent);
    // A pulled plug is named as such, not by the system's stale error text.
    if (unplug)
        QVERIFY2(r.reason.contains(QStringLiteral("已断开")), qPrintable(r.reason));
    QVERIFY(!f.channel.isPortOpen());
    QVERIFY(f.sim.waitForReceived(wrote, 1000));
    QCOMPARE(f.sim.received(), wrote);
    QCOMPARE(f.log.size(), 1);

    if (!unplug) {
        // Aborted waits stay aborted: the next send starts no exchange.
        f.sim.clearReceived();
        QCOMPARE(f.channel.send(kNumber, kPiece).outcome, SendOutcome::Fault);
        QVERIFY(f.sim.received().isEmpty());
        QCOMPARE(f.log.size(), 1);
    }
}

void TestModemChannel::vanishedPortIsFault()
{
    Fixture f;
    QVERIFY(f.channel.send(kNumber, kPiece).ok());
    f.sim.unplug();
    const SendResult r = f.channel.send(kNumber, kPiece);
    QCOMPARE(r.outcome, SendOutcome::Fault);
    QVERIFY2(r.reason.contains(QStringLiteral("已断开")), qPrintable(r.reason));
    QVERIFY(!f.channel.isPortOpen());
}

// A pass with the modem missing, then silent after one frame: the batch
// waits at the first number until the port opens, waits after the unanswered
// number, and no number reaches the modem twice.
void TestModemChannel::batchWaitsForTheModem()
{
    struct Pauses : BatchObserver
    {
        QStringList reasons;
        void batchPaused(const QString &reason) override { reasons << reason; }
    } pauses;
    Fixture f;
    f.channel.applyPortSettings(port(2)); // no such device yet
    const QStringList lines{"13900000001", "13900000002", "13900000003"};
    f.sim.setFrameAnswerFor(QStringLiteral("8613900000002"), Sim::silence());
    BatchRoutes routes;
    routes.modem = &f.channel;
    BatchEngine engine(routes, &pauses);

    QVERIFY(engine.send({lines, QStringLiteral("x"), BatchChannel::Modem}));
    QCOMPARE(engine.state(), BatchState::Paused);
    QCOMPARE(engine.sendNum(), 0);
    QCOMPARE(pauses.reasons.size(), 1);
    QVERIFY2(pauses.reasons.last().contains(QStringLiteral("无法打开")), qPrintable(pauses.reasons.last()));

    f.port2 = f.sim.devicePath(); // the modem is back
    QVERIFY(!engine.togglePause());
    QCOMPARE(engine.state(), BatchState::Paused);
    QCOMPARE(engine.sendNum(), 2);
    QCOMPARE(pauses.reasons.size(), 2);
    QVERIFY2(pauses.reasons.last().startsWith(QStringLiteral("可能已发送")), qPrintable(pauses.reasons.last()));

    QVERIFY(!engine.togglePause());
    QCOMPARE(engine.state(), BatchState::Idle);
    QCOMPARE(engine.sendSuccNum(), 2);
    QCOMPARE(f.sim.numbers(), (QStringList{"8613900000001", "8613900000002", "8613900000003"}));
}

void TestModemChannel::portTest_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QByteArray>("answerTo");
    QTest::addColumn<Sim::Answer>("answer");
    QTest::addColumn<bool>("answered");
    QTest::addColumn<QString>("text");
    QTest::newRow("AT") << "AT" << QByteArray() << Sim::Answer() << true << "OK";
    QTest::newRow("information and unsolicited")
        << "AT+CSQ" << QByteArray("AT+CSQ")
        << Sim::Answer{{0, "\r\n+CSQ: 20,99\r\n"}, {20, "\r\nRING\r\n"}, {40, "\r\nOK\r\n"}} << true
        << "+CSQ: 20,99 OK";
    QTest::newRow("unknown command") << "AT+FOO" << QByteArray() << Sim::Answer() << true << "ERROR";
    QTest::newRow("IMEI") << "AT+CGSN" << QByteArray("AT+CGSN") << Sim::reply("\r\n490154203237518\r\n\r\nOK\r\n")
                          << true << "490154203237518 OK";
    QTest::newRow("IMSI, numeric result code")
        << "AT+CIMI" << QByteArray("AT+CIMI") << Sim::reply("460001234567890\r\n0\r") << true << "460001234567890 0";
    QTest::newRow("numeric ERROR") << "AT+CSCA?" << QByteArray("AT+CSCA?") << Sim::reply("4\r") << true << "4";
    QTest::newRow("no answer, command echoed (quiet mode)")
        << "ATI" << QByteArray("ATI") << Sim::silence() << false
        << "调制解调器无应答(它回显了命令却不发结果码 OK/ERROR, 可能处于静默模式 ATQ1: 请在端口测试中发送 ATQ0 "
           "打开结果码, 再发送 AT&W 保存)";
}

void TestModemChannel::portTest()
{
    QFETCH(QString, command);
    QFETCH(QByteArray, answerTo);
    QFETCH(Sim::Answer, answer);
    Fixture f;
    if (!answerTo.isEmpty())
        f.sim.setCommandAnswer(answerTo, answer);
    const CommandAnswer a = f.channel.portTest(command);
    QTEST(a.answered, "answered");
    QTEST(a.text, "text");
    QCOMPARE(f.sim.received(), command.toLatin1() + '\r');
    QVERIFY(!f.channel.isPortOpen());
    QVERIFY(f.log.isEmpty());
}

QTEST_GUILESS_MAIN(TestModemChannel)
#include "tst_modemchannel.moc"
