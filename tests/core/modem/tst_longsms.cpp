// Long texts as one concatenated SMS and delivery reports, through the modem
// channel on the simulator's pseudo-terminal. The frames the simulator
// received are decoded and joined by python-gammu (tests/tools/pducheck.py),
// not by the console's own code.
#include "batch/batchengine.h"
#include "messageboxrecorder.h"
#include "modem/modemchannel.h"
#include "modem/statusreport.h"
#include "modemsimulator.h"
#include "platform/pumpwait.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

using Sim = ModemSimulator;
// Tests that a ModemChannel sends long texts as concatenated SMS parts and follows their delivery
// reports, with a ModemSimulator on a pseudo-terminal standing in for the modem. Each test builds
// a Fixture, which points the channel at the simulator and collects its log lines and delivery
// events into lists. The test then sends and checks the frames, references and commands the
// simulator recorded. decodeIndependently hands the recorded PDUs to pducheck.py and returns its
// JSON, so the expected texts, numbers and report fields are also checked by python-gammu. Some
// tests go through BatchEngine with the channel as its modem route, and others push status reports
// into the simulator while the channel keeps the port open after endPass. The two metatype
// declarations let QFETCH carry simulator answers and send outcomes as data columns.
Q_DECLARE_METATYPE(ModemSimulator::Answer)
Q_DECLARE_METATYPE(SendOutcome)

namespace {

// Every Fixture passes these same time limits to its channel, so the cases where the simulator
// stays silent share one limit.
constexpr ModemTimeouts kTimeouts{700, 700, 1200};

// sim is declared before channel, so it is built first and destroyed last. The channel's port
// lookup and callbacks read sim, log, settled and finished through this.
struct Fixture
{
    Sim sim;
    QStringList log;
    QList<DeliveryRecord> settled;
    QList<DeliveryCounts> finished;
    ModemChannel channel;

    // The port lookup maps port 1 to the simulator's device path and every other port to an empty
    // string. The third settings value matters for reports: piecesModeKeepsItsFrames passes 0 and
    // gets no wait after endPass.
    explicit Fixture(LongSmsSettings settings = {LongSmsMode::Concatenated, false, 10})
        : channel([this](const QString &line) { log.append(line); }, kTimeouts,
                  [this](int n) { return n == 1 ? sim.devicePath() : QString(); })
    {
        // Port "1" is the only port the lookup above maps to the simulator.
        channel.applyPortSettings(PortSettings::fromTexts(QStringLiteral("1"), QStringLiteral("19200"), 0,
                                                          QStringLiteral("1"), QStringLiteral("8")));
        channel.setLongSms(settings);
        // These handlers only append to the fixture's lists. reportsMatchedAcrossParts installs
        // its own set to add a counts handler.
        DeliveryEvents events;
        events.settled = [this](const DeliveryRecord &r) { settled.append(r); };
        events.finished = [this](const DeliveryCounts &c) { finished.append(c); };
        channel.setDeliveryEvents(events);
    }
};

// python-gammu's reading of the frames (and reports) the simulator holds.
QJsonObject decodeIndependently(const QStringList &submits, const QList<QByteArray> &reports = {})
{
    // The directory and the file in it are removed when the function returns, which is after the
    // script has finished.
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("pdus.txt")));
    // If the file cannot be opened, the result is an empty object, so the callers' arrays come out
    // empty and their size checks fail.
    if (!file.open(QIODevice::WriteOnly))
        return {};
    // One line per PDU, tagged "submit" or "report", in the order given. Submits come before
    // reports.
    for (const QString &pdu : submits)
        file.write("submit " + pdu.toLatin1() + '\n');
    for (const QByteArray &pdu : reports)
        file.write("report " + pdu + '\n');
    file.close();
    QProcess check;
    // The script path is built from SMS_TEST_DATA, so the script is found next to the test data
    // and not through the working directory.
    check.start(QStringLiteral("/usr/bin/python3"),
                {QStringLiteral(SMS_TEST_DATA "/../tools/pducheck.py"), file.fileName()});
    // A timeout after 60 s or a non-zero exit prints the script's stderr with the dependency hint
    // and returns an empty object.
    if (!check.waitForFinished(60000) || check.exitCode() != 0) {
        qWarning() << "pducheck.py (python3-gammu: scripts/install-deps.sh --test):" << check.readAllStandardError();
        return {};
    }
    // Callers read the "messages" array (text, number, coding, lengths) and the "reports" array
    // (reference, status, number).
    return QJsonDocument::fromJson(check.readAllStandardOutput()).object();
}

QString repeated(const QString &unit, int times)
{
    return unit.repeated(times);
}

} // namespace

// QTest runs the slots in declaration order. cleanup runs after each test function, and after each
// data row of data-driven ones.
class TestLongSms : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Resets the pumped waits after every test so that one case's state does not carry into the
    // next.
    void cleanup() { ResetWaits(); }
    void textReachesThePhoneWhole_data();
    void textReachesThePhoneWhole();
    void referenceCountsUpAcrossStarts();
    void partFailsInTheMiddle_data();
    void partFailsInTheMiddle();
    void numberCountsOnceInTheBatch();
    void tooManyPartsRefusedAtSend();
    void decodesStatusReports_data();
    void decodesStatusReports();
    void reportsMatchedAcrossParts();
    void phase2ModemGetsAcknowledgements_data();
    void phase2ModemGetsAcknowledgements();
    void piecesModeKeepsItsFrames();
    void breakdownWhileWaitingReportsOnce();
    void reportsRoutedByAModemLeftTakingAPdu();
    void silentModemGivesUpRoutingAtOnce();
};

void TestLongSms::initTestCase()
{
    // Called once, before any Fixture exists.
    SetTickMs(0);
    // A throwaway simulator shows whether a pseudo-terminal can be made. If not, the whole class
    // is skipped with the simulator's setup error.
    Sim probe;
    if (!probe.isValid())
        QSKIP(qPrintable(QStringLiteral("no pseudo-terminal: ") + probe.setupError()));
}

// Each row gives the text, the Gsm7 switch, the expected size of each part and python-gammu's
// coding name. A single UCS2 SMS holds 70 units and a concatenated part holds 67. 7-bit text gets
// 160 for a single SMS and 153 per part.
void TestLongSms::textReachesThePhoneWhole_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("gsm7");
    QTest::addColumn<QList<int>>("lengths"); // characters per part, as the phone counts them
    QTest::addColumn<QString>("coding");

    const QString han = QStringLiteral("短");
    const QString ucs2 = QStringLiteral("Unicode_No_Compression");
    const QString gsm = QStringLiteral("Default_No_Compression");
    QTest::newRow("70 units: one SMS") << repeated(han, 70) << false << QList<int>{70} << ucs2;
    // 71 units do not fit one SMS, so the parts are 67 + 4.
    QTest::newRow("71 units: two parts") << repeated(han, 71) << false << QList<int>{67, 4} << ucs2;
    QTest::newRow("134 units: two full parts") << repeated(han, 134) << false << QList<int>{67, 67} << ucs2;
    // 135 = 67 + 67 + 1, so one extra unit makes a third part.
    QTest::newRow("135 units: three parts") << repeated(han, 135) << false << QList<int>{67, 67, 1} << ucs2;
    // 66 units, then an emoji (two units) that would straddle the boundary.
    const QString emoji = QStringLiteral("\U0001F600");
    // The surrogate pair would take units 67 and 68, so part 1 stops at 66. Part 2 then holds 2 +
    // 10 = 12 units.
    QTest::newRow("emoji at a part boundary")
        << repeated(han, 66) + emoji + repeated(han, 10) << false << QList<int>{66, 12} << ucs2;
    // Each line is 5 UTF-16 units (three characters plus CR LF). 20 lines give 100 units, split as
    // 67 + 33, with the CR LF pairs kept in the text.
    QTest::newRow("line breaks kept") << repeated(QStringLiteral("第一行\r\n"), 20) << false << QList<int>{67, 33}
                                      << ucs2;
    // 14 characters × 11 = 154, plus 7 gives 161. That is one more than a single 7-bit SMS takes,
    // so the split is 153 + 8.
    const QString latin = repeated(QStringLiteral("Hello, world! "), 11) + QStringLiteral("abcdefg"); // 161
    QTest::newRow("7-bit, 161 characters") << latin << true << QList<int>{153, 8} << gsm;
    QTest::newRow("7-bit, 160 characters: one SMS") << latin.left(160) << true << QList<int>{160} << gsm;
    // With Gsm7 off the same 161 characters go as UCS2: 67 + 67 + 27.
    QTest::newRow("7-bit text with Gsm7 off goes as UCS2") << latin << false << QList<int>{67, 67, 27} << ucs2;
    // 152 septets, then "€" (escape + code), which must not be cut from its escape.
    QTest::newRow("7-bit escape at the boundary")
        << repeated(QStringLiteral("a"), 152) + QStringLiteral("€{xxxxxxxx") << true << QList<int>{152, 10} << gsm;
    // One character outside the 7-bit alphabet turns the whole text into UCS2: 162 units split as
    // 67 + 67 + 28.
    QTest::newRow("Gsm7 on, a Chinese character: UCS2")
        << latin + QStringLiteral("好") << true << QList<int>{67, 67, 28} << ucs2;
}

// Sends one row's text to one number, then checks the part headers and that python-gammu joins all
// parts back into the exact text.
void TestLongSms::textReachesThePhoneWhole()
{
    QFETCH(QString, text);
    QFETCH(bool, gsm7);
    QFETCH(QList<int>, lengths);
    QFETCH(QString, coding);

    Fixture f({LongSmsMode::Concatenated, gsm7, 10});
    // The store only returns 41 and has no setter. The test expects every part to carry 42, the
    // stored value plus one.
    f.channel.setReferenceStore({[] { return 41; }, {}});
    const SendResult r = f.channel.send(QStringLiteral("13900000002"), text);
    QVERIFY2(r.ok(), qPrintable(r.reason));
    // The log gets one line with the 86-prefixed number, however many parts go out.
    QCOMPARE(f.log, QStringList{QStringLiteral("8613900000002")}); // one line per number

    const QList<Sim::Frame> frames = f.sim.frameRecords();
    QCOMPARE(frames.size(), lengths.size());
    for (int k = 0; k < frames.size(); ++k) {
        const Sim::Frame &fr = frames.at(k);
        if (lengths.size() == 1) {
            // The simulator reports -1 when a frame has no concatenation header.
            QCOMPARE(fr.concatReference, -1); // no header on a single SMS
        } else {
            QCOMPARE(fr.concatReference, 42);
            QCOMPARE(fr.concatTotal, int(lengths.size()));
            QCOMPARE(fr.concatSequence, k + 1);
        }
    }

    QStringList pdus;
    for (const Sim::Frame &fr : frames)
        pdus << fr.pdu;
    const QJsonObject decoded = decodeIndependently(pdus);
    const QJsonArray messages = decoded.value("messages").toArray();
    QCOMPARE(messages.size(), 1);
    const QJsonObject m = messages.first().toObject();
    QCOMPARE(m.value("text").toString(), text);
    QCOMPARE(m.value("number").toString(), QStringLiteral("8613900000002"));
    QCOMPARE(m.value("coding").toString(), coding);
    QList<int> got;
    for (const QJsonValue v : m.value("lengths").toArray())
        got << v.toInt();
    // Per-part sizes are compared only for UCS2, where they are UTF-16 units. For 7-bit text only
    // the number of parts is compared.
    if (coding == QLatin1String("Unicode_No_Compression"))
        QCOMPARE(got, lengths); // UTF-16 units of each part
    else
        QCOMPARE(got.size(), lengths.size());
}

// Starting from 254, each multipart text takes the next reference and wraps past 255: 255, then 0,
// then 1. Each of its two parts (100 units = 67 + 33) carries that value.
void TestLongSms::referenceCountsUpAcrossStarts()
{
    int stored = 254;
    Fixture f;
    // The setter writes back each reference used, so the stored value ends at the last one, 1.
    f.channel.setReferenceStore({[&stored] { return stored; }, [&stored](int r) { stored = r; }});
    const QString text = repeated(QStringLiteral("长"), 100);
    QVERIFY(f.channel.send(QStringLiteral("13900000001"), text).ok());
    QVERIFY(f.channel.send(QStringLiteral("13900000002"), text).ok());
    // A single SMS takes no reference.
    QVERIFY(f.channel.send(QStringLiteral("13900000003"), QStringLiteral("短")).ok());
    QVERIFY(f.channel.send(QStringLiteral("13900000004"), text).ok());
    QList<int> references;
    for (const Sim::Frame &fr : f.sim.frameRecords())
        references << fr.concatReference;
    QCOMPARE(references, (QList<int>{255, 255, 0, 0, -1, 1, 1}));
    QCOMPARE(stored, 1);
}

// Rows change only part 2's answers (index 1, counting from 0) of a three-part text. frames is how
// many frames the simulator recorded.
void TestLongSms::partFailsInTheMiddle_data()
{
    QTest::addColumn<Sim::Answer>("prompt2");
    QTest::addColumn<Sim::Answer>("frame2");
    QTest::addColumn<SendOutcome>("outcome");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<int>("frames");

    // An error after the frame means the part was refused: Failed, with two frames recorded.
    QTest::newRow("refused") << Sim::prompt() << Sim::reply("\r\n+CMS ERROR: 500\r\n") << SendOutcome::Failed
                             << QStringLiteral("第2/3条没有发出:未知错误(+CMS ERROR: 500)") << 2;
    // No answer after the frame leaves part 2's fate open, so the outcome is MaybeSent.
    QTest::newRow("unanswered") << Sim::prompt() << Sim::silence() << SendOutcome::MaybeSent
                                << QStringLiteral("第2/3条可能已发送(调制解调器无应答)") << 2;
    // Part 2 never went out, but part 1 did: never sent again, the batch stops after it.
    QTest::newRow("no prompt for part 2") << Sim::silence() << Sim::messageReference() << SendOutcome::MaybeSent
                                          << QStringLiteral("第2/3条没有发出:调制解调器无应答 (AT+CMGS=") << 1;
}

// 150 units split as 67 + 67 + 16. The reason is compared by prefix because the text goes on after
// the part shown.
void TestLongSms::partFailsInTheMiddle()
{
    QFETCH(Sim::Answer, prompt2);
    QFETCH(Sim::Answer, frame2);
    QFETCH(SendOutcome, outcome);
    QFETCH(QString, reason);
    QFETCH(int, frames);

    Fixture f;
    f.sim.setPromptAnswerAt(1, prompt2);
    f.sim.setFrameAnswerAt(1, frame2);
    const SendResult r = f.channel.send(QStringLiteral("13900000002"), repeated(QStringLiteral("长"), 150));
    QCOMPARE(r.outcome, outcome);
    QVERIFY2(r.reason.startsWith(reason), qPrintable(r.reason));
    QCOMPARE(f.sim.frameRecords().size(), frames); // part 3 is never tried
}

// Runs three numbers through BatchEngine. The simulator refuses frame index 4, which is the second
// part of the second number (frames 0–2 belong to the first number).
void TestLongSms::numberCountsOnceInTheBatch()
{
    struct Screen : BatchObserver
    {
        QStringList lines;
        void logLine(const QString &line) override { lines << line; }
    } screen;
    MessageBoxRecorder boxes;
    Fixture f;
    // Frame indices count every frame across the batch, not per number.
    f.sim.setFrameAnswerAt(4, Sim::reply("\r\n+CMS ERROR: 38\r\n")); // the second part of the second number
    BatchRoutes routes;
    routes.modem = &f.channel;
    BatchEngine engine(routes, &screen);
    const QStringList lines{"13900000001", "13900000002", "13900000003"};
    const QString text = repeated(QStringLiteral("长"), 150);
    // The batch hands each number the whole text. A refused part marks only that number failed,
    // and the next number still gets all three parts.
    QVERIFY(engine.send({lines, text, BatchChannel::Modem}));
    QCOMPARE(engine.state(), BatchState::Idle);
    QCOMPARE(engine.sendSuccNum(), 2);
    QVERIFY(screen.lines.contains(QStringLiteral("13900000002发送失败:第2/3条没有发出:网络故障(+CMS ERROR: 38)")));
    QVERIFY(screen.lines.contains(QStringLiteral("短信猫: 2个号码发送成功,1个号码发送失败")));
    // 3 + 2 + 3 frames: the whole text went as one piece to each number.
    QCOMPARE(f.sim.frameRecords().size(), 8);
}

// 67 × 255 + 1 = 17086 units would need 256 parts, one more than the count that LongSmsRefusal
// lets through.
void TestLongSms::tooManyPartsRefusedAtSend()
{
    MessageBoxRecorder boxes;
    Fixture f;
    BatchRoutes routes;
    routes.modem = &f.channel;
    BatchEngine engine(routes);
    QVERIFY(
        engine.send({QStringList{"13900000001"}, repeated(QStringLiteral("长"), 67 * 255 + 1), BatchChannel::Modem}));
    // The refusal shows up as one recorded message box naming 256 parts. Nothing reaches the
    // simulator, and the engine returns to Idle.
    QCOMPARE(boxes.texts().size(), 1);
    QVERIFY2(boxes.texts().first().contains(QStringLiteral("256条")), qPrintable(boxes.texts().first()));
    QVERIFY(f.sim.received().isEmpty());
    QCOMPARE(engine.state(), BatchState::Idle);
    // 255 parts go.
    QVERIFY(LongSmsRefusal(repeated(QStringLiteral("长"), 67 * 255), false).isEmpty());
}

// Each row gives a hex PDU and the fields DecodeStatusReport must return. For rows with ok false,
// only a non-empty reason is checked.
void TestLongSms::decodesStatusReports_data()
{
    QTest::addColumn<QByteArray>("pdu");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("reference");
    QTest::addColumn<QString>("recipient");
    QTest::addColumn<int>("status");
    QTest::addColumn<QDateTime>("discharge");

    // Service centre +8613800100500, MR 2A, recipient +8613900000002,
    // SCTS 2026-12-14 20:00:00 +08, DT 2026-12-14 20:00:07 +08, ST 00.
    const QByteArray delivered = "0891683108100005F0"
                                 "06"
                                 "2A"
                                 "0D91683109000000F2"
                                 "62214102000023"
                                 "62214102007023"
                                 "00";
    // The expected discharge time carries the fixed +08:00 offset, not local time.
    const QDateTime eight(QDate(2026, 12, 14), QTime(20, 0, 7), QTimeZone(8 * 3600));
    QTest::newRow("delivered, service centre given")
        << delivered << true << 42 << QStringLiteral("+8613900000002") << 0 << eight;
    // No service centre, national number (type 81), zone -03:00 (sign bit), ST 46.
    const QDateTime minus3(QDate(2026, 1, 2), QTime(3, 4, 5), QTimeZone(-3 * 3600));
    QTest::newRow("expired, negative zone") << QByteArray("0006FF0B813109000000F2"
                                                          "62102030405029"
                                                          "62102030405029"
                                                          "46")
                                            << true << 255 << QStringLiteral("13900000002") << 0x46 << minus3;
    // Forty zero digits after the header do not make a report, so the decode is refused.
    QTest::newRow("a deliver, not a report")
        << QByteArray("0004") + QByteArray(40, '0') << false << -1 << QString() << -1 << QDateTime();
    // The data stops inside the recipient address, so decoding fails even though the reference
    // byte was already read.
    QTest::newRow("cut short") << QByteArray("00062A0D91683109") << false << 42 << QString() << -1 << QDateTime();
    QTest::newRow("not hexadecimal") << QByteArray("00062AZZ") << false << -1 << QString() << -1 << QDateTime();
    QTest::newRow("empty") << QByteArray() << false << -1 << QString() << -1 << QDateTime();
}

// Decodes one row's PDU and, when ok, checks each field and python-gammu's reading of the same
// bytes.
void TestLongSms::decodesStatusReports()
{
    QFETCH(QByteArray, pdu);
    QFETCH(bool, ok);
    QFETCH(int, reference);
    QFETCH(QString, recipient);
    QFETCH(int, status);
    QFETCH(QDateTime, discharge);

    const StatusReport r = DecodeStatusReport(pdu);
    QCOMPARE(r.ok, ok);
    if (!ok) {
        QVERIFY(!r.reason.isEmpty());
        return;
    }
    QCOMPARE(r.reference, reference);
    QCOMPARE(r.recipient, recipient);
    QCOMPARE(r.status, status);
    QCOMPARE(r.dischargeTime, discharge);
    // QDateTime equality compares instants, so a correct instant with the wrong offset would pass
    // the line above. The offsets are compared here as well.
    QCOMPARE(r.dischargeTime.offsetFromUtc(), discharge.offsetFromUtc());

    // python-gammu reads the same PDU the same way.
    const QJsonArray reports = decodeIndependently({}, {pdu}).value("reports").toArray();
    QCOMPARE(reports.size(), 1);
    QCOMPARE(reports.first()["reference"].toInt(), reference);
    QCOMPARE(reports.first()["status"].toInt(), status);
    QCOMPARE(reports.first()["number"].toString(), recipient);
}

// Three numbers each get a three-part text, so frames 0–2 belong to number 1, 3–5 to number 2 and
// 6–8 to number 3. Status reports are then pushed in mixed order to check how they are matched and
// settled.
void TestLongSms::reportsMatchedAcrossParts()
{
    Fixture f;
    f.channel.setStatusReport(true);
    QList<DeliveryCounts> counts;
    DeliveryEvents events;
    events.settled = [&f](const DeliveryRecord &r) { f.settled.append(r); };
    events.counts = [&counts](const DeliveryCounts &c, bool) { counts.append(c); };
    events.finished = [&f](const DeliveryCounts &c) { f.finished.append(c); };
    f.channel.setDeliveryEvents(events);
    // batchStarted comes before the sends, and the AT+CNMI routing command checked below is sent
    // during them.
    f.channel.batchStarted();

    const QString text = repeated(QStringLiteral("长"), 150); // three parts
    const QStringList numbers{"13900000001", "13900000002", "13900000003"};
    for (const QString &n : numbers)
        QVERIFY(f.channel.send(n, text).ok());
    QVERIFY(f.sim.received().contains("AT+CNMI=2,1,0,1,0\r"));
    const QList<Sim::Frame> frames = f.sim.frameRecords();
    QCOMPARE(frames.size(), 9);
    for (const Sim::Frame &fr : frames)
        QVERIFY(fr.statusReport);

    // The simulator's reports, as python-gammu reads them, match the console's reading.
    const QDateTime at(QDate(2026, 12, 14), QTime(20, 1, 2), QTimeZone(8 * 3600));
    // A report built by the simulator is checked against both decoders before the simulator's
    // reports are trusted for the matching below.
    const QByteArray sample = Sim::statusReportPdu(frames.at(0).reference, "8613900000001", 0, at);
    const QJsonObject g = decodeIndependently({}, {sample}).value("reports").toArray().first().toObject();
    const StatusReport mine = DecodeStatusReport(sample);
    QCOMPARE(g["reference"].toInt(), mine.reference);
    QCOMPARE(g["number"].toString(), mine.recipient);
    QCOMPARE(g["status"].toInt(), mine.status);

    // endPass normally ends the pass, but with reports still missing the channel keeps the port
    // open and listening.
    f.channel.endPass(); // reports still to come: the port stays open
    QVERIFY(f.channel.isPortOpen());
    QVERIFY(f.channel.isListening());

    auto mr = [&frames](int i) { return frames.at(i).reference; };
    const QString n1 = QStringLiteral("8613900000001"), n2 = QStringLiteral("8613900000002"),
                  n3 = QStringLiteral("8613900000003");
    // Number 1: out of order, one twice, a temporary state first, late.
    f.sim.pushStatusReport(mr(2), n1, 0x00, 0, at.addSecs(-60));
    f.sim.pushStatusReport(mr(0), n1, 0x21, 10); // SME busy: still trying
    f.sim.pushStatusReport(mr(2), n1, 0x00, 20);
    f.sim.pushStatusReport(mr(0), n1, 0x00, 30, at);
    // An unknown reference, and a known reference paired with the wrong number, must change
    // nobody's state.
    f.sim.pushStatusReport(200, n1, 0x00, 40);   // a reference nobody knows
    f.sim.pushStatusReport(mr(3), n1, 0x00, 50); // a known reference, another number
    // Number 2: a permanent failure of its second part.
    f.sim.pushStatusReport(mr(4), n2, 0x46, 60);
    f.sim.pushStatusReport(mr(3), n2, 0x00, 70);
    f.sim.pushStatusReport(mr(1), n1, 0x00, 300, at.addSecs(-30));
    // Number 3 hears nothing.
    QTRY_COMPARE_WITH_TIMEOUT(f.settled.size(), 2, 5000);
    QCOMPARE(f.settled.at(0).number, QStringLiteral("13900000002"));
    QCOMPARE(f.settled.at(0).outcomeText(), QStringLiteral("未送达(短信有效期已过)"));
    QCOMPARE(f.settled.at(1).number, QStringLiteral("13900000001"));
    QCOMPARE(f.settled.at(1).outcomeText(), QStringLiteral("已送达 2026-12-14 20:01:02"));
    // Number 3 has had no report and stays waiting. The counts read 1 delivered, 1 not delivered,
    // 1 waiting.
    QCOMPARE(f.channel.deliveries().outcomeFor(QStringLiteral("13900000003")), QStringLiteral("等待中"));
    QCOMPARE(f.channel.deliveries().counts().text(), QStringLiteral("已送达 1 / 未送达 1 / 等待中 1"));
    QVERIFY(!counts.isEmpty());
    QCOMPARE(counts.last(), (DeliveryCounts{1, 1, 1}));

    // The last report comes; the wait ends by itself and the port closes.
    f.sim.pushStatusReport(mr(8), n3, 0x00, 0);
    f.sim.pushStatusReport(mr(6), n3, 0x00, 0);
    f.sim.pushStatusReport(mr(7), n3, 0x00, 0);
    QTRY_VERIFY_WITH_TIMEOUT(!f.channel.isPortOpen(), 5000);
    QCOMPARE(f.settled.size(), 3);
    QCOMPARE(f.finished.size(), 1);
    QCOMPARE(f.finished.last(), (DeliveryCounts{2, 1, 0}));
    QCOMPARE(f.sim.acknowledgements(), 0); // phase 2 needs none
}

// The two rows differ only in result codes. In ATV0 mode the trailing "0" is the numeric form of
// OK.
void TestLongSms::phase2ModemGetsAcknowledgements_data()
{
    QTest::addColumn<QByteArray>("csmsAnswer");
    QTest::newRow("verbose result codes") << QByteArray("\r\n+CSMS: 1,1,1\r\n\r\nOK\r\n");
    QTest::newRow("numeric result codes (ATV0)") << QByteArray("+CSMS: 1,1,1\r\n0\r");
}

// With phase 2 required, the channel must ask for AT+CSMS=1. A 100-unit text goes as two parts, so
// two automatic reports arrive and each needs one AT+CNMA.
void TestLongSms::phase2ModemGetsAcknowledgements()
{
    QFETCH(QByteArray, csmsAnswer);
    Fixture f;
    f.sim.setReportsNeedPhase2(true);
    f.sim.setCommandAnswer("AT+CSMS=1", Sim::reply(csmsAnswer));
    f.sim.setAutoStatusReport(0x00, 50);
    f.channel.setStatusReport(true);
    f.channel.batchStarted();
    QVERIFY(f.channel.send(QStringLiteral("13900000001"), repeated(QStringLiteral("长"), 100)).ok());
    QVERIFY(f.sim.received().contains("AT+CSMS=1\r"));
    f.channel.endPass();
    QTRY_VERIFY_WITH_TIMEOUT(!f.channel.isPortOpen(), 5000);
    QCOMPARE(f.settled.size(), 1);
    QCOMPARE(f.settled.first().state, DeliveryState::Delivered);
    QCOMPARE(f.sim.acknowledgements(), 2); // one AT+CNMA per +CDS
}

// In Pieces mode the channel does not take the whole text. A wait setting of 0 makes endPass close
// the port at once and report finished with one number still waiting.
void TestLongSms::piecesModeKeepsItsFrames()
{
    // The compatible default: the channel takes the batch's 70-unit pieces as
    // before, one SMS each, no header; the wait for reports can be switched off.
    Fixture f({LongSmsMode::Pieces, true, 0});
    QVERIFY(!f.channel.takesWholeText());
    f.channel.setStatusReport(true);
    QVERIFY(f.channel.send(QStringLiteral("13912345678"), QStringLiteral("你好")).ok());
    // The last frame must equal this exact hex, so Pieces mode adds no concatenation header.
    QCOMPARE(f.sim.frames().last(), QStringLiteral("0031000D81683119325476F8000801044F60597D"));
    f.channel.endPass();
    QVERIFY(!f.channel.isPortOpen()); // DeliveryWaitMinutes 0: no wait
    QCOMPARE(f.finished.size(), 1);
    QCOMPARE(f.finished.first(), (DeliveryCounts{0, 0, 1}));
}

// After the first pass ends the port stays listening, and nothing is finished yet.
void TestLongSms::breakdownWhileWaitingReportsOnce()
{
    // The second piece's pass starts while the port still waits for the
    // first's reports; the modem drops off the line in it. The counts are
    // written once when the pass ends, not once for the wait and once for
    // the pass.
    Fixture f({LongSmsMode::Pieces, false, 10});
    f.channel.batchStarted();
    f.channel.setStatusReport(true);
    QVERIFY(f.channel.send(QStringLiteral("13912345678"), QStringLiteral("你好")).ok());
    f.channel.endPass();
    QVERIFY(f.channel.isListening());
    QVERIFY(f.finished.isEmpty());

    // The log is cleared so that only the second pass's traffic counts. The simulator drops off
    // the line when AT+CMGF=0 arrives.
    f.sim.clearReceived();
    f.sim.unplugOnReceiving("AT+CMGF=0\r");
    QCOMPARE(f.channel.send(QStringLiteral("13912345678"), QStringLiteral("再见")).outcome, SendOutcome::Fault);
    f.channel.endPass();
    QVERIFY(!f.channel.isPortOpen());
    // Only one finished event, still with the first send's number waiting.
    QCOMPARE(f.finished.size(), 1);
    QCOMPARE(f.finished.first(), (DeliveryCounts{0, 0, 1}));
}

// The simulator starts inside PDU input with echo off. The first AT+CNMI is swallowed, ESC cancels
// the input, and the same command is sent again before AT+CMGF and AT+CMGS.
void TestLongSms::reportsRoutedByAModemLeftTakingAPdu()
{
    // The first command of the opening goes into the PDU input a stopped
    // sender left open: ESC ends it and the command is taken the second time,
    // so the batch's reports are routed (not given up after five commands
    // that each ran into the time limit).
    Fixture f({LongSmsMode::Pieces, false, 10});
    f.sim.setEcho(false);
    f.sim.setTakingPdu();
    f.sim.setAutoStatusReport(0x00, 50);
    f.channel.batchStarted();
    f.channel.setStatusReport(true);
    QVERIFY(f.channel.send(QStringLiteral("13912345678"), QStringLiteral("你好")).ok());
    QVERIFY2(f.sim.received().startsWith("AT+CNMI=2,1,0,1,0\r\x1B"
                                         "AT+CNMI=2,1,0,1,0\rAT+CMGF=0\rAT+CMGS="),
             f.sim.received().constData());
    // Exactly one ESC went out.
    QCOMPARE(f.sim.cancels(), 1);
    f.channel.endPass();
    QTRY_COMPARE_WITH_TIMEOUT(f.settled.size(), 1, 5000);
    QCOMPARE(f.settled.first().state, DeliveryState::Delivered);
}

// Each command gets no answer: one ESC and one retry per command, and the send stops after the
// second AT+CMGF.
void TestLongSms::silentModemGivesUpRoutingAtOnce()
{
    // A modem that answers nothing is not asked the other four routing
    // commands, each of which would wait out the time limit: the send says
    // that the modem is down.
    Fixture f({LongSmsMode::Pieces, false, 10});
    f.sim.setEcho(false);
    f.sim.setCommandAnswer("AT+CNMI=2,1,0,1,0", Sim::silence());
    f.sim.setCmgfAnswer(Sim::silence());
    f.sim.setCancelAnswer(Sim::silence());
    f.channel.batchStarted();
    f.channel.setStatusReport(true);
    const SendResult r = f.channel.send(QStringLiteral("13912345678"), QStringLiteral("你好"));
    QCOMPARE(r.outcome, SendOutcome::Fault);
    // The exact bytes show AT+CMGS was never sent.
    QCOMPARE(f.sim.received(), QByteArray("AT+CNMI=2,1,0,1,0\r\x1B"
                                          "AT+CNMI=2,1,0,1,0\rAT+CMGF=0\r\x1B"
                                          "AT+CMGF=0\r"));
}

// The tests run under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestLongSms)
#include "tst_longsms.moc"
