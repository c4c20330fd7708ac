// Received messages: the SMS-DELIVER decoder read against the simulator's own
// PDU builder and against python-gammu (tests/tools/pducheck.py), and the
// modem channel reading, joining and deleting what the simulator received.
#include "modem/deliverpdu.h"
#include "modem/modemchannel.h"
#include "modemsimulator.h"
#include "platform/pumpwait.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using Sim = ModemSimulator;
// Registering Sim::Delivered as a metatype lets it serve as a QTest data column, which QFETCH in
// the decoding tests needs.
Q_DECLARE_METATYPE(ModemSimulator::Delivered)

namespace {

constexpr ModemTimeouts kTimeouts{3000, 3000, 5000}; // no case here waits for silence

// Builds a whole message with no concatenation fields set; the time stays at whatever
// Sim::Delivered holds by default, and the round trip below must give that same time back.
Sim::Delivered message(const QString &text, Sim::Coding coding,
                       const QString &sender = QStringLiteral("+8613900000001"))
{
    Sim::Delivered m;
    m.text = text;
    m.coding = coding;
    m.sender = sender;
    return m;
}

// Builds one part of a concatenated message: parts that share a reference and total are joined by
// sequence. The coding defaults to UCS-2, and the sender comes from message()'s default.
Sim::Delivered part(const QString &text, int reference, int total, int sequence, Sim::Coding coding = Sim::Coding::Ucs2)
{
    Sim::Delivered m = message(text, coding);
    m.concatReference = reference;
    m.concatTotal = total;
    m.concatSequence = sequence;
    return m;
}

// One simulated modem behind a modem channel, with every reply the channel hands over collected in
// replies.
struct Fixture
{
    Sim sim;
    QList<ReceivedReply> replies;
    bool storing = true;
    ModemChannel channel;

    // The channel starts with no port list and finds its device through the lookup, which answers
    // only for port 1 and gives an empty path for any other number.
    Fixture() : channel({}, kTimeouts, [this](int n) { return n == 1 ? sim.devicePath() : QString(); })
    {
        channel.applyPortSettings(PortSettings::fromTexts(QStringLiteral("1"), QStringLiteral("19200"), 0,
                                                          QStringLiteral("1"), QStringLiteral("8")));
        // The sink's return value tells the channel whether the reply was kept. With storing
        // false, the message is not deleted from the modem, as keepsOnTheModemWhatWasNotStored
        // checks.
        channel.setReplySink([this](const ReceivedReply &r) {
            if (storing)
                replies.append(r);
            return storing;
        });
    }
};

} // namespace

class TestModemReplies : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SetTickMs(0); }

    // Rows cover each coding and the packing cases of 7-bit text: escape pairs of the extension
    // table, a full octet boundary at eight septets, the 160-septet maximum, and fill bits after a
    // header. They also cover a surrogate pair in UCS-2 and national, odd-digit and alphanumeric
    // senders.
    void decodesWhatTheSimulatorBuilt_data()
    {
        QTest::addColumn<Sim::Delivered>("sent");
        using C = Sim::Coding;
        QTest::newRow("gsm7") << message(QStringLiteral("TD"), C::Gsm7);
        QTest::newRow("gsm7 default alphabet") << message(QStringLiteral("Hello @£$¥ ÄÖÑÜ§¿ ΔΦΓ\nok"), C::Gsm7);
        QTest::newRow("gsm7 extension table") << message(QStringLiteral("{[€]}|~^\\ end"), C::Gsm7);
        QTest::newRow("gsm7 eight septets") << message(QStringLiteral("abcdefgh"), C::Gsm7);
        QTest::newRow("gsm7 160 septets") << message(QStringLiteral("x").repeated(160), C::Gsm7);
        QTest::newRow("gsm7 part, fill bits") << part(QStringLiteral("part one {x}"), 7, 2, 1, C::Gsm7);
        QTest::newRow("8-bit") << message(QStringLiteral("yes, 8 bit"), C::Eight);
        QTest::newRow("ucs2") << message(QStringLiteral("退订"), C::Ucs2);
        QTest::newRow("ucs2 outside the BMP") << message(QStringLiteral("好😀"), C::Ucs2);
        QTest::newRow("ucs2 part") << part(QStringLiteral("第二条"), 200, 3, 2);
        QTest::newRow("national sender") << message(QStringLiteral("收到"), C::Ucs2, QStringLiteral("13900000001"));
        QTest::newRow("odd digits") << message(QStringLiteral("N"), C::Gsm7, QStringLiteral("+861390000001"));
        Sim::Delivered named = message(QStringLiteral("code 1234"), C::Gsm7, QStringLiteral("MyBank"));
        named.alphanumericSender = true;
        QTest::newRow("alphanumeric sender") << named;
    }
    // The decoder reads the simulator's own PDU, and every field must come back as it was given.
    // The time is compared in whole seconds.
    void decodesWhatTheSimulatorBuilt()
    {
        QFETCH(Sim::Delivered, sent);
        const DeliveredSms got = DecodeDeliverPdu(Sim::deliverPdu(sent));
        QVERIFY2(got.ok, qPrintable(got.reason));
        QCOMPARE(got.sender, sent.sender);
        QCOMPARE(got.text, sent.text);
        QCOMPARE(got.scTime.toSecsSinceEpoch(), sent.time.toSecsSinceEpoch());
        QCOMPARE(got.concatReference, sent.concatReference);
        QCOMPARE(got.concatTotal, sent.concatTotal);
        QCOMPARE(got.concatSequence, sent.concatSequence);
    }

    // python-gammu reads the simulator's PDUs as the console does: the
    // builder the tests rely on follows the standard, not the decoder.
    void pythonGammuReadsTheSame()
    {
        decodesWhatTheSimulatorBuilt_data();
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("pdus.txt")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QList<Sim::Delivered> sent;
        // The messages are written one per line as "deliver <hex>", and the script's answers are
        // matched against them by position.
        const QList<Sim::Delivered> rows = [] {
            using C = Sim::Coding;
            Sim::Delivered named = message(QStringLiteral("code 1234"), C::Gsm7, QStringLiteral("MyBank"));
            named.alphanumericSender = true;
            return QList<Sim::Delivered>{message(QStringLiteral("Hello @£$¥ ÄÖÑÜ§¿ ΔΦΓ ok"), C::Gsm7),
                                         message(QStringLiteral("{[€]}|~^\\ end"), C::Gsm7),
                                         part(QStringLiteral("part one {x}"), 7, 2, 1, C::Gsm7),
                                         message(QStringLiteral("yes, 8 bit"), C::Eight),
                                         message(QStringLiteral("好😀 退订"), C::Ucs2),
                                         part(QStringLiteral("第二条"), 200, 3, 2),
                                         message(QStringLiteral("收到"), C::Ucs2, QStringLiteral("13900000001")),
                                         named};
        }();
        for (const Sim::Delivered &m : rows)
            file.write("deliver " + Sim::deliverPdu(m) + '\n');
        file.close();
        QProcess check;
        // The script's path is built from the SMS_TEST_DATA macro, and the PDU file is its only
        // argument.
        check.start(QStringLiteral("/usr/bin/python3"),
                    {QStringLiteral(SMS_TEST_DATA "/../tools/pducheck.py"), file.fileName()});
        QVERIFY(check.waitForFinished(60000));
        // The case is skipped only when the gammu module is missing; any other non-zero exit fails
        // the comparison below.
        if (check.exitCode() != 0 && check.readAllStandardError().contains("No module named 'gammu'"))
            QSKIP("python3-gammu is not installed (scripts/install-deps.sh --test)");
        QCOMPARE(check.exitCode(), 0);
        // The script prints one JSON object whose "delivered" array holds, in input order, the
        // number, text, total, sequence and reference of each PDU.
        const QJsonArray delivered = QJsonDocument::fromJson(check.readAllStandardOutput())
                                         .object()
                                         .value(QStringLiteral("delivered"))
                                         .toArray();
        QCOMPARE(delivered.size(), rows.size());
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const QJsonObject g = delivered.at(i).toObject();
            // Each PDU is rebuilt and decoded again here so that every row is checked on its own
            // against python-gammu's reading of it.
            const DeliveredSms ours = DecodeDeliverPdu(Sim::deliverPdu(rows.at(i)));
            QVERIFY2(ours.ok, qPrintable(ours.reason));
            QCOMPARE(ours.sender, g.value(QStringLiteral("number")).toString());
            // python-gammu hands over as many characters of 7-bit text as
            // TP-UDL counts septets, an escape pair's second septet included:
            // what follows the text's end (a NUL and stale characters) is its own.
            QCOMPARE(ours.text, g.value(QStringLiteral("text")).toString().section(QChar(0), 0, 0));
            QCOMPARE(ours.concatTotal, g.value(QStringLiteral("total")).toInt());
            QCOMPARE(ours.concatSequence, g.value(QStringLiteral("sequence")).toInt());
            QCOMPARE(ours.concatReference, g.value(QStringLiteral("reference")).toInt());
        }
    }

    // Each row pairs an unreadable PDU with the exact reason the decoder must give.
    void refusesWhatItCannotRead_data()
    {
        QTest::addColumn<QByteArray>("pdu");
        QTest::addColumn<QString>("reason");
        const QByteArray good = Sim::deliverPdu(message(QStringLiteral("hello"), Sim::Coding::Gsm7));
        QTest::newRow("not hex") << QByteArray("00zz") << QStringLiteral("短信不是十六进制文本");
        // Dropping one hex digit leaves an odd length, so the input is refused as not being hex
        // text rather than as too short.
        QTest::newRow("odd length") << good.chopped(1) << QStringLiteral("短信不是十六进制文本");
        QTest::newRow("service centre only") << QByteArray("0791683108200005") << QStringLiteral("短信太短");
        // Dropping four hex digits takes two octets from the user data, so TP-UDL promises more
        // than is left.
        QTest::newRow("user data cut short") << good.chopped(4) << QStringLiteral("短信太短");
        // A status report is well formed but has TP-MTI 2, so it is refused as not being a
        // received message.
        QTest::newRow("a status report") << Sim::statusReportPdu(3, QStringLiteral("+8613900000001"), 0,
                                                                 QDateTime::currentDateTime())
                                         << QStringLiteral("不是收到的短信(TP-MTI 2)");
        QByteArray compressed = good;
        compressed.replace(compressed.indexOf("0000", 22), 4, "0020"); // TP-PID 00, TP-DCS 20
        QTest::newRow("compressed") << compressed << QStringLiteral("压缩的短信无法读取");
    }
    // Decoding must fail with exactly the reason from the table.
    void refusesWhatItCannotRead()
    {
        QFETCH(QByteArray, pdu);
        QFETCH(QString, reason);
        const DeliveredSms got = DecodeDeliverPdu(pdu);
        QVERIFY(!got.ok);
        QCOMPARE(got.reason, reason);
    }

    // The port test reads every stored message (AT+CMGL=4), joins the parts
    // of one, keeps a part whose companions have not come, and deletes what
    // it stored.
    void portTestReadsTheStoredMessages()
    {
        Fixture f;
        QVERIFY2(f.sim.isValid(), qPrintable(f.sim.setupError()));
        const int single =
            f.sim.deliver(message(QStringLiteral("收到"), Sim::Coding::Ucs2, QStringLiteral("13900000002")));
        // The second part is stored before the first, so the joining must follow the sequence
        // numbers and not the storage order.
        const int second = f.sim.deliver(part(QStringLiteral("second half"), 42, 2, 2, Sim::Coding::Gsm7));
        const int first = f.sim.deliver(part(QStringLiteral("First half, "), 42, 2, 1, Sim::Coding::Gsm7));
        // Part 1 of 2 under reference 43 never gets its partner, so it must stay on the modem.
        const int lone = f.sim.deliver(part(QStringLiteral("still waiting"), 43, 2, 1));

        // If the port test fails, the message adds everything the simulator received, to show
        // where the exchange stopped.
        const CommandAnswer test = f.channel.portTest(QStringLiteral("AT"));
        QVERIFY2(test.ok, qPrintable(test.text + QString::fromLatin1(f.sim.received())));

        // Two replies are expected: the joined pair and the single message. The lone part is held
        // back.
        QCOMPARE(f.replies.size(), 2);
        QStringList texts;
        for (const ReceivedReply &r : f.replies)
            texts << r.number + u':' + r.text;
        texts.sort();
        QCOMPARE(texts, (QStringList{QStringLiteral("+8613900000001:First half, second half"),
                                     QStringLiteral("13900000002:收到")}));
        // Only the lone part is left in storage: the three stored messages were deleted.
        QCOMPARE(f.sim.storedMessages().keys(), QList<int>{lone});
        QStringList deleted = f.sim.readCommands().filter(QStringLiteral("AT+CMGD="));
        deleted.sort();
        QStringList expected{QStringLiteral("AT+CMGD=%1").arg(single), QStringLiteral("AT+CMGD=%1").arg(second),
                             QStringLiteral("AT+CMGD=%1").arg(first)};
        expected.sort();
        QCOMPARE(deleted, expected);
        // The channel switches to PDU mode before it lists all stored messages, in that order.
        QVERIFY(f.sim.received().contains("AT+CMGF=0\rAT+CMGL=4\r"));
    }

    // A message the inbox could not keep stays on the modem; a lone part a
    // day old is kept with a mark where its companions are missing.
    void keepsOnTheModemWhatWasNotStored()
    {
        Fixture f;
        QVERIFY2(f.sim.isValid(), qPrintable(f.sim.setupError()));
        // With the sink refusing, the message is read but not deleted.
        f.storing = false;
        f.sim.deliver(message(QStringLiteral("hello"), Sim::Coding::Gsm7));
        QVERIFY(f.channel.portTest(QStringLiteral("AT")).ok);
        QCOMPARE(f.sim.storedMessages().size(), 1);
        QVERIFY(f.sim.readCommands().filter(QStringLiteral("AT+CMGD")).isEmpty());

        f.storing = true;
        // Part 2 of 3, dated two days back, with parts 1 and 3 never coming: the channel hands it
        // over alone, with marks on both sides for the missing parts.
        Sim::Delivered old = part(QStringLiteral("middle"), 9, 3, 2);
        old.time = QDateTime::currentDateTime().addDays(-2);
        f.sim.deliver(old);
        QVERIFY(f.channel.portTest(QStringLiteral("AT")).ok);
        // Once the sink accepts, both the earlier "hello" and the old part are stored and then
        // deleted.
        QCOMPARE(f.sim.storedMessages().size(), 0);
        QStringList texts;
        for (const ReceivedReply &r : f.replies)
            texts << r.text;
        texts.sort();
        QCOMPARE(texts, (QStringList{QStringLiteral("hello"), QStringLiteral("…middle…")}));
    }

    // During a batch the modem announces a message with +CMTI: it is read
    // with AT+CMGR between two sends and deleted; the two parts of a
    // concatenated reply announced one by one become one message.
    void readsAnnouncedMessagesDuringABatch()
    {
        Fixture f;
        QVERIFY2(f.sim.isValid(), qPrintable(f.sim.setupError()));
        // The first send switches on new-message announcements with this AT+CNMI setting, and the
        // later reads depend on them.
        QVERIFY(f.channel.send(QStringLiteral("13900000001"), QStringLiteral("第一条")).ok());
        QVERIFY(f.sim.received().contains("AT+CNMI=2,1,0,1,0"));
        // deliver returns the storage index, which the AT+CMGR and AT+CMGD checks below use.
        const int index = f.sim.deliver(message(QStringLiteral("TD"), Sim::Coding::Gsm7));
        f.sim.deliver(part(QStringLiteral("两条中的"), 5, 2, 1));
        // The second send reads both announced messages. The whole one is handed over and deleted,
        // while the first part stays stored.
        QVERIFY(f.channel.send(QStringLiteral("13900000002"), QStringLiteral("第二条")).ok());
        QCOMPARE(f.replies.size(), 1);
        QCOMPARE(f.replies.at(0).text, QStringLiteral("TD"));
        QCOMPARE(f.replies.at(0).number, QStringLiteral("+8613900000001"));
        QVERIFY(f.sim.readCommands().contains(QStringLiteral("AT+CMGR=%1").arg(index)));
        QVERIFY(f.sim.readCommands().contains(QStringLiteral("AT+CMGD=%1").arg(index)));
        QCOMPARE(f.sim.storedMessages().size(), 1); // the first part waits for the second

        f.sim.deliver(part(QStringLiteral("第二部分"), 5, 2, 2));
        // The third send joins the stored part with its partner, hands them over as one reply and
        // empties the storage, all without listing.
        QVERIFY(f.channel.send(QStringLiteral("13900000003"), QStringLiteral("第三条")).ok());
        QCOMPARE(f.replies.size(), 2);
        QCOMPARE(f.replies.at(1).text, QStringLiteral("两条中的第二部分"));
        QVERIFY(f.sim.storedMessages().isEmpty());
        QVERIFY(f.sim.readCommands().filter(QStringLiteral("AT+CMGL")).isEmpty());

        // The end of the pass lists whatever was not announced.
        f.sim.deliver(message(QStringLiteral("late"), Sim::Coding::Gsm7));
        // endPass lists the stored messages with AT+CMGL=4, which picks up "late" as the third
        // reply and deletes it.
        f.channel.endPass();
        QCOMPARE(f.replies.size(), 3);
        QVERIFY(f.sim.readCommands().contains(QStringLiteral("AT+CMGL=4")));
        QVERIFY(f.sim.storedMessages().isEmpty());
    }
};

// The main runs without a GUI application. The moc include follows because the Q_OBJECT class is
// declared in this .cpp file.
QTEST_GUILESS_MAIN(TestModemReplies)
#include "tst_modemreplies.moc"
