/*
 * Exercises the SMS PDU helpers through table-driven cases: number normalisation, semi-octet
 * swapping, UCS-2 hex encoding, and the full submit frame built from them. BuildSubmitPdu
 * normalises the number, encodes it in semi-octets and encodes the piece as UCS-2 hex. The
 * submitPdu rows check all three effects at once, together with the reported TPDU length and the
 * trailing Ctrl-Z. noFrame checks the refusals: a frame is either ok with an empty reason, or not
 * ok with a reason and no text.
 */
#include "modem/pdu.h"

#include <QTest>

class TestPdu : public QObject
{
    Q_OBJECT

private slots:
    void normaliseNumber_data();
    void normaliseNumber();
    void semiOctets_data();
    void semiOctets();
    void ucs2Hex_data();
    void ucs2Hex();
    void submitPdu_data();
    void submitPdu();
    void noFrame_data();
    void noFrame();
};

void TestPdu::normaliseNumber_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("normalised");
    // The rows pin the prefix rules. A number starting with 1 gains 86 unless it starts with 106.
    // One already starting with 86 or 0 is kept. Anything else, the empty string included, gains a
    // single 0. No character is removed or checked, so a plus sign or a letter stays where it was.
    QTest::newRow("mobile gets 86") << "13912345678"
                                    << "8613912345678";
    QTest::newRow("86 kept") << "8613912345678"
                             << "8613912345678";
    QTest::newRow("86 kept though not mobile") << "8612"
                                               << "8612";
    QTest::newRow("106 service number") << "10690000"
                                        << "10690000";
    QTest::newRow("10 without 6 is a 1 number") << "10086"
                                                << "8610086";
    QTest::newRow("0 kept") << "01012345678"
                            << "01012345678";
    QTest::newRow("other gets 0") << "5551234"
                                  << "05551234";
    QTest::newRow("single 0") << "0"
                              << "0";
    QTest::newRow("empty gets 0") << ""
                                  << "0";
    QTest::newRow("plus not removed") << "+8613912345678"
                                      << "0+8613912345678";
    QTest::newRow("letters and spaces pass") << "1 39a"
                                             << "861 39a";
}

void TestPdu::normaliseNumber()
{
    QFETCH(QString, number);
    QFETCH(QString, normalised);
    QCOMPARE(NormaliseNumber(number), normalised);
}

void TestPdu::semiOctets_data()
{
    QTest::addColumn<QString>("digits");
    QTest::addColumn<QString>("swapped");
    // Characters are swapped in pairs, and an odd count is padded with F in front of the last one:
    // 86 13 91 23 45 67 8 becomes 68 31 19 32 54 76 F8.
    QTest::newRow("odd count ends F and last digit") << "8613912345678"
                                                     << "683119325476F8";
    QTest::newRow("even count") << "05551234"
                                << "50552143";
    QTest::newRow("one digit") << "0"
                               << "F0";
    QTest::newRow("empty") << ""
                           << "";
    // Any character is swapped, not only digits: 0a becomes a0 and the lone + becomes F+.
    QTest::newRow("letters swap too") << "0a+"
                                      << "a0F+";
}

void TestPdu::semiOctets()
{
    QFETCH(QString, digits);
    QFETCH(QString, swapped);
    QCOMPARE(EncodeSemiOctets(digits), swapped);
}

void TestPdu::ucs2Hex_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("hex");
    // Each UTF-16 code unit becomes four upper-case hex digits, so ASCII letters get leading
    // zeros.
    QTest::newRow("chinese") << QStringLiteral("你好") << "4F60597D";
    QTest::newRow("ascii also ucs2") << "Ab"
                                     << "00410062";
    QTest::newRow("line break") << "a\r\nb"
                                << "0061000D000A0062";
    // A character outside the basic plane is written as its surrogate pair: two units and eight
    // hex digits.
    QTest::newRow("emoji is two surrogates") << QStringLiteral("😀") << "D83DDE00";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("upper-case padded") << QString(QChar(0x00ff)) << "00FF";
}

void TestPdu::ucs2Hex()
{
    QFETCH(QString, text);
    QFETCH(QString, hex);
    QCOMPARE(EncodeUcs2Hex(text), hex);
}

void TestPdu::submitPdu_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("piece");
    QTest::addColumn<bool>("statusReport");
    QTest::addColumn<QString>("normalised");
    QTest::addColumn<QString>("pdu"); // without the Ctrl-Z
    QTest::addColumn<int>("tpduLength");

    const QString hello = QStringLiteral("你好");
    // The worked frame is 40 hex digits, which is 20 octets; the expected TPDU length 19 leaves
    // out the leading 00 octet. The address length 0D, that is 13, is the digit count of
    // 8613912345678. The user data length 04 counts the four octets of two UCS-2 units.
    QTest::newRow("worked example") << "13912345678" << hello << false << "8613912345678"
                                    << "0011000D81683119325476F8000801044F60597D" << 19;
    // Asking for a status report changes only the second octet, from 11 to 31.
    QTest::newRow("status report") << "13912345678" << hello << true << "8613912345678"
                                   << "0031000D81683119325476F8000801044F60597D" << 19;
    // An input already in 86 form gives the identical frame, since normalisation leaves it
    // unchanged.
    QTest::newRow("86 number same frame") << "8613912345678" << hello << false << "8613912345678"
                                          << "0011000D81683119325476F8000801044F60597D" << 19;
    QTest::newRow("other prefix") << "5551234"
                                  << "A" << false << "05551234"
                                  << "001100088150552143000801020041" << 14;
    QTest::newRow("single 0") << "0"
                              << "A" << false << "0"
                              << "0011000181F0000801020041" << 11;
    QTest::newRow("106 service number") << "10690000"
                                        << "A" << false << "10690000"
                                        << "001100088101960000000801020041" << 14;
    // Five units make ten octets of user data, so the length octet is 0A. The frame grows to 26
    // octets, 25 without the leading one.
    QTest::newRow("five units pad UDL") << "13912345678"
                                        << "abcde" << false << "8613912345678"
                                        << "0011000D81683119325476F80008010A00610062006300640065" << 25;
    QTest::newRow("emoji counts two units") << "13912345678" << QStringLiteral("😀") << false << "8613912345678"
                                            << "0011000D81683119325476F800080104D83DDE00" << 19;
    // The address length counts characters, so 861a gives 04 and the swapped pairs are 68 and a1.
    QTest::newRow("letters count in the address") << "1a"
                                                  << "" << false << "861a"
                                                  << "001100048168a100080100" << 10;
    // An empty piece still gets a user data length octet, 00, and a 15-octet TPDU.
    QTest::newRow("empty piece") << "13912345678"
                                 << "" << false << "8613912345678"
                                 << "0011000D81683119325476F800080100" << 15;
    // Twenty address digits, 14 in hex, are accepted; the noFrame rows show that 21 or more are
    // refused.
    QTest::newRow("twenty digits are allowed") << "86123456789012345678"
                                               << "A" << false << "86123456789012345678"
                                               << "00110014816821436587092143658700080102"
                                                  "0041"
                                               << 20;
}

void TestPdu::submitPdu()
{
    QFETCH(QString, number);
    QFETCH(QString, piece);
    QFETCH(bool, statusReport);
    QFETCH(QString, normalised);
    QFETCH(QString, pdu);
    QFETCH(int, tpduLength);

    const SubmitPdu frame = BuildSubmitPdu(number, piece, statusReport);
    QVERIFY(frame.ok);
    QVERIFY(frame.reason.isEmpty());
    QCOMPARE(frame.normalisedNumber, normalised);
    // pduText must end with Ctrl-Z (0x1A) directly after the hex.
    QCOMPARE(frame.pduText, pdu + QChar(0x1A));
    QCOMPARE(frame.tpduLength, tpduLength);
}

void TestPdu::noFrame_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("piece");
    QTest::newRow("21 address digits") << "861234567890123456789"
                                       << "A";
    // Twenty digits starting with 1 become 22 once 86 is prefixed, past the twenty accepted above.
    QTest::newRow("prefix makes 21") << "12345678901234567890"
                                     << "A";
    // 71 UTF-16 units would need 142 octets of user data, and the frame is refused.
    QTest::newRow("71 units") << "13912345678" << QString(71, QLatin1Char('x'));
}

void TestPdu::noFrame()
{
    QFETCH(QString, number);
    QFETCH(QString, piece);
    const SubmitPdu frame = BuildSubmitPdu(number, piece, false);
    QVERIFY(!frame.ok);
    QVERIFY(!frame.reason.isEmpty());
    // A refused frame has no text at all, not even the Ctrl-Z.
    QVERIFY(frame.pduText.isEmpty());
}

QTEST_GUILESS_MAIN(TestPdu)
#include "tst_pdu.moc"
