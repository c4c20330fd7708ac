/*
 * Checks the DES block, the byte layer TVaultDes and the text layer TQelSystem. desVectors holds
 * DesBlock to known answers. The byte-layer tests cover hex output length, round trips, refusal of
 * a trailing zero byte, how keys are cut, padded and ignore parity, and which hex inputs decrypt.
 * The text layer must equal the byte layer on the GBK form of text and key. StoredValueKey is read
 * from SMS.ini, and two threads must encipher at once without interfering.
 */
#include "cipher/desblock.h"
#include "cipher/qelsystem.h"
#include "cipher/storedvaluekey.h"
#include "cipher/vaultdes.h"
#include "platform/codec.h"
#include "platform/options.h"
#include "tempfolder.h"

#include <QTest>

#include <atomic>
#include <thread>

class TestVaultDes : public QObject
{
    Q_OBJECT

private slots:
    // The text layer converts text and key through this codec, which textFaceRoundTripsChinese
    // relies on.
    void initTestCase() { Codec::setLegacy("GBK"); }

    void desVectors_data();
    void desVectors();
    void encryptedLength_data();
    void encryptedLength();
    void roundTrip_data();
    void roundTrip();
    void trailingZeroRefused();
    void keyForms_data();
    void keyForms();
    void decryForms_data();
    void decryForms();
    void textFaceMatchesByteFace();
    void textFaceRoundTripsChinese();
    void textFaceReportsBadHex();
    void storedValueKey_data();
    void storedValueKey();
    void twoThreadsEncipherAtOnce();
};

// Published known answers: FIPS 81 (ECB example), the NBS/NIST SP 800-17
// variable-plaintext, variable-key and substitution tables, and the worked
// example used in most DES texts.
void TestVaultDes::desVectors_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<QByteArray>("cipher");
    auto row = [](const char *name, const char *k, const char *p, const char *c) {
        QTest::newRow(name) << QByteArray::fromHex(k) << QByteArray::fromHex(p) << QByteArray::fromHex(c);
    };
    row("fips81 'Now is t'", "0123456789ABCDEF", "4E6F772069732074", "3FA40E8A984D4815");
    row("fips81 'he time '", "0123456789ABCDEF", "68652074696D6520", "6A271787AB8883F9");
    row("fips81 'for all '", "0123456789ABCDEF", "666F7220616C6C20", "893D51EC4B563B53");
    row("textbook", "133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405");
    row("var plain bit 1", "0101010101010101", "8000000000000000", "95F8A5E5DD31D900");
    row("var plain bit 2", "0101010101010101", "4000000000000000", "DD7F121CA5015619");
    row("var plain bit 3", "0101010101010101", "2000000000000000", "2E8653104F3834EA");
    row("var plain bit 64", "0101010101010101", "0000000000000001", "166B40B44ABA4BD6");
    row("var key bit 1", "8001010101010101", "0000000000000000", "95A8D72813DAA94D");
    row("var key bit 2", "4001010101010101", "0000000000000000", "0EEC1487DD8C26D5");
    row("var key bit 63", "0101010101010102", "0000000000000000", "869EFD7F9F265A09");
    row("sbox 1", "7CA110454A1A6E57", "01A1D6D039776742", "690F5B0D9A26939B");
    row("sbox 2", "0131D9619DC1376E", "5CD54CA83DEF57DA", "7A389D10354BD271");
    row("sbox 3", "07A1133E4A0B2686", "0248D43806F67172", "868EBB51CAB4599A");
    row("sbox 19", "584023641ABA6176", "004BD6EF09176062", "88BF0DB6D70DEE56");
}

// load reads 8 bytes into a 64-bit block. Comparing as hex strings shows differing blocks readably
// when a row fails.
void TestVaultDes::desVectors()
{
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, plain);
    QFETCH(QByteArray, cipher);
    const auto *k = reinterpret_cast<const std::uint8_t *>(key.constData());
    const DesBlock des(DesBlock::load(k));
    const std::uint64_t p = DesBlock::load(reinterpret_cast<const std::uint8_t *>(plain.constData()));
    const std::uint64_t c = DesBlock::load(reinterpret_cast<const std::uint8_t *>(cipher.constData()));
    QCOMPARE(QByteArray::number(qulonglong(des.encrypt(p)), 16), QByteArray::number(qulonglong(c), 16));
    QCOMPARE(QByteArray::number(qulonglong(des.decrypt(c)), 16), QByteArray::number(qulonglong(p), 16));
    // The string layer with an 8-byte text and key is the bare block operation.
    if (!plain.endsWith('\0')) {
        const CipherResult r = TVaultDes::EncryStr(plain, key);
        QVERIFY(r.ok);
        QCOMPARE(r.bytes.toHex(), cipher.toHex());
    }
}

// 16 hex digits per 8-byte block, rounded up, with no extra block at a multiple of 8: 0→0, 8→16,
// 9→32, 17→48.
void TestVaultDes::encryptedLength_data()
{
    QTest::addColumn<int>("plainLength");
    QTest::addColumn<int>("hexLength");
    QTest::newRow("empty") << 0 << 0;
    QTest::newRow("1") << 1 << 16;
    QTest::newRow("7") << 7 << 16;
    QTest::newRow("8, no padding block") << 8 << 16;
    QTest::newRow("9") << 9 << 32;
    QTest::newRow("16") << 16 << 32;
    QTest::newRow("17") << 17 << 48;
}

void TestVaultDes::encryptedLength()
{
    QFETCH(int, plainLength);
    QFETCH(int, hexLength);
    // Takes the first plainLength letters, at most 26.
    const QByteArray plain = QByteArray("abcdefghijklmnopqrstuvwxyz").left(plainLength);
    const CipherResult r = TVaultDes::VaultEncry(plain, "mirtz");
    QVERIFY(r.ok);
    QCOMPARE(r.bytes.size(), hexLength);
    // Output is only digits and upper-case A-F.
    for (char c : r.bytes)
        QVERIFY2((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'), r.bytes.constData());
    const CipherResult back = TVaultDes::VaultDecry(r.bytes, "mirtz");
    QVERIFY(back.ok);
    QCOMPARE(back.bytes, plain);
}

void TestVaultDes::roundTrip_data()
{
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<QByteArray>("key");
    QTest::newRow("password") << QByteArray("secret") << QByteArray("mirtz");
    // Zero bytes inside survive the round trip. Here one sits at the last byte of the first block,
    // which is still fine because it is not the text's last byte.
    QTest::newRow("zero inside") << QByteArray("ab\0cd", 5) << QByteArray("mirtz");
    QTest::newRow("zero inside at block end") << QByteArray("abcdefg\0h", 9) << QByteArray("mirtz");
    QTest::newRow("high bytes") << QByteArray("\xC3\xDC\xC2\xEB\xFF\x80") << QByteArray("mirtz");
    QTest::newRow("empty key") << QByteArray("x") << QByteArray();
    QTest::newRow("GBK key") << QByteArray("text") << QByteArray("\xC3\xDC\xD4\xBF");
}

void TestVaultDes::roundTrip()
{
    QFETCH(QByteArray, plain);
    QFETCH(QByteArray, key);
    const CipherResult bytes = TVaultDes::EncryStr(plain, key);
    QVERIFY(bytes.ok);
    QCOMPARE(TVaultDes::DecryStr(bytes.bytes, key), plain);
    const CipherResult hex = TVaultDes::VaultEncry(plain, key);
    QVERIFY(hex.ok);
    // The hex layer is the byte layer's output in upper-case hex.
    QCOMPARE(hex.bytes, bytes.bytes.toHex().toUpper());
    const CipherResult back = TVaultDes::VaultDecry(hex.bytes, key);
    QVERIFY(back.ok);
    QCOMPARE(back.bytes, plain);
}

// Both layers refuse a text whose last byte is zero, a single zero byte included, with no output
// and a fixed error.
void TestVaultDes::trailingZeroRefused()
{
    const QByteArray plain("abc\0", 4);
    const CipherResult bytes = TVaultDes::EncryStr(plain, "mirtz");
    QVERIFY(!bytes.ok);
    QCOMPARE(bytes.error, QStringLiteral("错误：最后一个字符为空！"));
    QVERIFY(bytes.bytes.isEmpty());
    const CipherResult hex = TVaultDes::VaultEncry(QByteArray(1, '\0'), "mirtz");
    QVERIFY(!hex.ok);
    QCOMPARE(hex.error, QStringLiteral("错误：最后一个字符为空！"));
}

void TestVaultDes::keyForms_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("sameAs");
    // Only the first 8 bytes count, a short key acts as if padded with zero bytes, and each byte
    // of lhsuz\1\1\1 differs from the padded key only in its lowest bit, which is ignored.
    QTest::newRow("longer than 8") << QByteArray("mirtzABCdefgh") << QByteArray("mirtzABC");
    QTest::newRow("5 bytes") << QByteArray("mirtz") << QByteArray("mirtz\0\0\0", 8);
    QTest::newRow("parity bits ignored") << QByteArray("mirtz") << QByteArray("lhsuz\1\1\1", 8);
}

void TestVaultDes::keyForms()
{
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, sameAs);
    const QByteArray plain("The quick brown fox");
    const CipherResult a = TVaultDes::VaultEncry(plain, key);
    const CipherResult b = TVaultDes::VaultEncry(plain, sameAs);
    QVERIFY(a.ok && b.ok);
    QCOMPARE(a.bytes, b.bytes);
    // A different key must change the output, so the equality above cannot come from a key being
    // ignored.
    QVERIFY(a.bytes != TVaultDes::VaultEncry(plain, "mirtz1").bytes);
}

void TestVaultDes::decryForms_data()
{
    // The hex form of password is one 16-digit block.
    const QByteArray hex = TVaultDes::VaultEncry("password", "mirtz").bytes; // one block
    QTest::addColumn<QByteArray>("cipherText");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("plain");
    QTest::newRow("upper case") << hex << true << QByteArray("password");
    QTest::newRow("lower case") << hex.toLower() << true << QByteArray("password");
    // Digits are read in pairs and only whole 16-digit blocks are deciphered. A lone seventeenth
    // character is not read, so 7 and Z both pass, and 8 extra digits are dropped.
    QTest::newRow("17 digits") << hex + "7" << true << QByteArray("password");
    QTest::newRow("odd last char unread") << hex + "Z" << true << QByteArray("password");
    QTest::newRow("24 digits, partial block") << hex + "01234567" << true << QByteArray("password");
    // Empty input and a single digit give no blocks: ok with empty bytes.
    QTest::newRow("empty") << QByteArray() << true << QByteArray();
    QTest::newRow("single digit") << QByteArray("A") << true << QByteArray();
    // replace works on a copy, so hex stays intact for the other rows. A non-hex character among
    // the digits read fails.
    QTest::newRow("G among digits") << QByteArray(hex).replace(4, 1, "G") << false << QByteArray();
    QTest::newRow("blank among digits") << QByteArray(hex).replace(9, 1, " ") << false << QByteArray();
    QTest::newRow("plain typed password") << QByteArray("secret") << false << QByteArray();
    QTest::newRow("GBK bytes") << QByteArray("\xC3\xDC\xC2\xEB") << false << QByteArray();
}

// On failure bytes are empty and the error fixed; on success the error is empty.
void TestVaultDes::decryForms()
{
    QFETCH(QByteArray, cipherText);
    QFETCH(bool, ok);
    QFETCH(QByteArray, plain);
    const CipherResult r = TVaultDes::VaultDecry(cipherText, "mirtz");
    QCOMPARE(r.ok, ok);
    QCOMPARE(r.bytes, plain);
    QCOMPARE(r.error, ok ? QString() : QStringLiteral("错误：不是十六进制的字符串！"));
}

// For ASCII texts the text layer's hex equals the byte layer's with the same key.
void TestVaultDes::textFaceMatchesByteFace()
{
    for (const char *plain : {"a", "password", "P@ssw0rd with blanks", "0123456789abcdef"}) {
        const CipherTextResult text = TQelSystem::VaultEncry(QString::fromLatin1(plain), QStringLiteral("mirtz"));
        QVERIFY(text.ok);
        QCOMPARE(text.text.toLatin1(), TVaultDes::VaultEncry(plain, "mirtz").bytes);
    }
}

void TestVaultDes::textFaceRoundTripsChinese()
{
    const QString plain = QStringLiteral("中文密码abc");
    const QString key = QStringLiteral("钥匙");
    const CipherTextResult enc = TQelSystem::VaultEncry(plain, key);
    QVERIFY(enc.ok);
    // The bytes enciphered are the GBK form of the text and the key.
    QCOMPARE(enc.text.toLatin1(), TVaultDes::VaultEncry(Codec("GBK").fromUnicode(plain), "\xD4\xBF\xB3\xD7").bytes);
    const CipherTextResult dec = TQelSystem::VaultDecry(enc.text, key);
    QVERIFY(dec.ok);
    QCOMPARE(dec.text, plain);
}

// The text layer passes the byte layer's errors through, for non-hex input and for a trailing
// QChar(0).
void TestVaultDes::textFaceReportsBadHex()
{
    const CipherTextResult r = TQelSystem::VaultDecry(QStringLiteral("明文密码"), QStringLiteral("mirtz"));
    QVERIFY(!r.ok);
    QCOMPARE(r.error, QStringLiteral("错误：不是十六进制的字符串！"));
    const CipherTextResult z = TQelSystem::VaultEncry(QStringLiteral("ab") + QChar(0), QStringLiteral("mirtz"));
    QVERIFY(!z.ok);
    QCOMPARE(z.error, QStringLiteral("错误：最后一个字符为空！"));
}

// A missing file, an empty value and a garbled file give mirtz. A UTF-8 file with a byte order
// mark and a GBK file give the same key.
void TestVaultDes::storedValueKey_data()
{
    QTest::addColumn<QByteArray>("smsIni");
    QTest::addColumn<QString>("key");
    QTest::newRow("no file") << QByteArray() << QStringLiteral("mirtz");
    QTest::newRow("other key") << QByteArray("[Options]\r\nStoredValueKey=k3y\r\n") << QStringLiteral("k3y");
    QTest::newRow("utf-8 with bom") << QByteArray(
                                           "\xEF\xBB\xBF[Options]\r\nStoredValueKey=\xE5\xAF\x86\xE9\x92\xA5\r\n")
                                    << QStringLiteral("密钥");
    QTest::newRow("gbk") << QByteArray("[Options]\r\nStoredValueKey=\xC3\xDC\xD4\xBF\r\n") << QStringLiteral("密钥");
    QTest::newRow("empty value") << QByteArray("[Options]\r\nStoredValueKey=\r\n") << QStringLiteral("mirtz");
    QTest::newRow("garbled file") << QByteArray("\x01\x02[Opt\r\n==\r\n\xFF\xFE") << QStringLiteral("mirtz");
}

// The row's bytes become SMS.ini in the temporary folder that Options() reads here; the no-file
// row writes nothing.
void TestVaultDes::storedValueKey()
{
    QFETCH(QByteArray, smsIni);
    QFETCH(QString, key);
    TempProgramFolder home;
    if (!smsIni.isEmpty())
        home.write(QStringLiteral("SMS.ini"), smsIni);
    QCOMPARE(StoredValueKey(Options()), key);
}

// Sub-keys shared between calls would let one thread's key leak into the
// other's blocks.
void TestVaultDes::twoThreadsEncipherAtOnce()
{
    // Longer than one block, so each call runs several blocks. Each thread enciphers and deciphers
    // 3000 times with its own key, and every mismatch is counted atomically.
    const QByteArray plain("a text longer than one block");
    const QByteArray expectA = TVaultDes::VaultEncry(plain, "keyA").bytes;
    const QByteArray expectB = TVaultDes::VaultEncry(plain, "keyB").bytes;
    std::atomic<int> wrong{0};
    auto worker = [&](const QByteArray &key, const QByteArray &expect) {
        for (int i = 0; i < 3000; ++i) {
            if (TVaultDes::VaultEncry(plain, key).bytes != expect)
                ++wrong;
            if (TVaultDes::VaultDecry(expect, key).bytes != plain)
                ++wrong;
        }
    };
    // std::thread copies its arguments, so each worker holds its own key and expected hex.
    std::thread a(worker, QByteArray("keyA"), expectA);
    std::thread b(worker, QByteArray("keyB"), expectB);
    a.join();
    b.join();
    QCOMPARE(wrong.load(), 0);
}

QTEST_GUILESS_MAIN(TestVaultDes)
#include "tst_vaultdes.moc"
