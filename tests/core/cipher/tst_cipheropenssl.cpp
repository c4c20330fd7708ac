// Cross-check of the cipher against an independent DES: OpenSSL's command
// line tool with its legacy provider. Ours enciphers and OpenSSL deciphers,
// and the other way round, for a table of texts and keys.
#include "cipher/qelsystem.h"
#include "cipher/vaultdes.h"
#include "platform/codec.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTest>

class TestCipherOpenSsl : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void oursToOpenSsl_data() { table(); }
    void oursToOpenSsl();
    void openSslToOurs_data() { table(); }
    void openSslToOurs();

private:
    static void table();
    // Runs "openssl enc -des-ecb" without padding on input; fails the test
    // when the tool or its legacy provider is missing.
    QByteArray openssl(const QByteArray &key, const QByteArray &input, bool decipher);
    QString m_openssl;
};

// Sets GBK as the legacy codec before any row. A missing openssl fails the whole test case at
// once, since every row runs it.
void TestCipherOpenSsl::initTestCase()
{
    Codec::setLegacy("GBK");
    m_openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    QVERIFY2(!m_openssl.isEmpty(), "openssl is not installed; the setup script installs it (package openssl)");
}

// Shared by both directions, so each text and key is checked both ways. Rows cross the 8-byte
// block boundary and use keys from 1 to 16 characters, with GBK multi-byte text and keys.
void TestCipherOpenSsl::table()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("key");
    QTest::newRow("ascii, default key") << QStringLiteral("password") << QStringLiteral("mirtz");
    QTest::newRow("one byte") << QStringLiteral("x") << QStringLiteral("mirtz");
    QTest::newRow("9 bytes") << QStringLiteral("123456789") << QStringLiteral("mirtz");
    QTest::newRow("long key") << QStringLiteral("The quick brown fox jumps") << QStringLiteral("0123456789abcdef");
    QTest::newRow("8-byte key") << QStringLiteral("user@example") << QStringLiteral("K3y!K3y?");
    QTest::newRow("chinese text") << QStringLiteral("短信群发系统密码") << QStringLiteral("mirtz");
    QTest::newRow("mixed text") << QStringLiteral("帐号abc123密码") << QStringLiteral("mirtz");
    QTest::newRow("chinese key") << QStringLiteral("secret") << QStringLiteral("温馨提示");
    QTest::newRow("one-char key") << QStringLiteral("温馨") << QStringLiteral("a");
}

QByteArray TestCipherOpenSsl::openssl(const QByteArray &key, const QByteArray &input, bool decipher)
{
    // Only the first 8 key bytes count, and shorter keys are padded with zero bytes: a 5-byte key
    // gets three.
    QByteArray k = key.left(8);
    k.append(8 - k.size(), '\0');
    // DES is in OpenSSL's legacy provider, so both providers are loaded. -nopad is used because
    // callers pass whole blocks already padded with zero bytes, and -K takes the key as hex.
    QStringList args{QStringLiteral("enc"),    QStringLiteral("-des-ecb"),  QStringLiteral("-provider"),
                     QStringLiteral("legacy"), QStringLiteral("-provider"), QStringLiteral("default"),
                     QStringLiteral("-nopad"), QStringLiteral("-K"),        QString::fromLatin1(k.toHex())};
    if (decipher)
        args << QStringLiteral("-d");
    QProcess p;
    p.start(m_openssl, args);
    if (!p.waitForStarted()) {
        QTest::qFail("openssl does not start", __FILE__, __LINE__);
        return {};
    }
    // Closing stdin after the write lets openssl see the end of input and finish.
    p.write(input);
    p.closeWriteChannel();
    p.waitForFinished();
    // Each failure records a test failure via qFail and returns empty, so callers check
    // currentTestFailed before comparing.
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        const QByteArray why = "openssl des-ecb failed (legacy provider missing?): " + p.readAllStandardError();
        QTest::qFail(why.constData(), __FILE__, __LINE__);
        return {};
    }
    return p.readAllStandardOutput();
}

void TestCipherOpenSsl::oursToOpenSsl()
{
    QFETCH(QString, text);
    QFETCH(QString, key);
    // Our output is hex; its decoded bytes go to openssl with the GBK key. The result must be
    // whole blocks, and trailing zero bytes are padding, stripped before decoding as GBK.
    const CipherTextResult ours = TQelSystem::VaultEncry(text, key);
    QVERIFY(ours.ok);
    const Codec gbk("GBK");
    QByteArray plain = openssl(gbk.fromUnicode(key), QByteArray::fromHex(ours.text.toLatin1()), true);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(plain.size() % 8, 0);
    while (plain.endsWith('\0'))
        plain.chop(1);
    QCOMPARE(gbk.toUnicode(plain), text);
}

void TestCipherOpenSsl::openSslToOurs()
{
    QFETCH(QString, text);
    QFETCH(QString, key);
    const Codec gbk("GBK");
    QByteArray plain = gbk.fromUnicode(text);
    // Pads to a multiple of 8 with zero bytes: 9 bytes get 7 more, and 8 bytes get none.
    plain.append((8 - plain.size() % 8) % 8, '\0');
    const QByteArray cipher = openssl(gbk.fromUnicode(key), plain, false);
    if (QTest::currentTestFailed())
        return;
    // openssl's bytes go in as hex text, the form TQelSystem decrypts.
    const CipherTextResult ours = TQelSystem::VaultDecry(QString::fromLatin1(cipher.toHex()), key);
    QVERIFY(ours.ok);
    QCOMPARE(ours.text, text);
    // Our stored form of the same text is OpenSSL's bytes in upper-case hex.
    QCOMPARE(TQelSystem::VaultEncry(text, key).text, QString::fromLatin1(cipher.toHex().toUpper()));
}

QTEST_GUILESS_MAIN(TestCipherOpenSsl)
#include "tst_cipheropenssl.moc"
