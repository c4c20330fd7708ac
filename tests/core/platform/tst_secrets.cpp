// Passwords kept out of the records: every form a request carried them in is
// masked, in texts and in the legacy code page's bytes of the run log.

#include "platform/codec.h"
#include "platform/secrets.h"

#include <QTest>

// Data-driven check of Secrets: each row of masked_data gives one secret, a text that carries it
// in some encoded form (or not at all), and the text expected once each form of the secret has
// become ***.
class TestSecrets : public QObject
{
    Q_OBJECT
private slots:
    void masked_data()
    {
        QTest::addColumn<QString>("secret");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("masked");
        // Both occurrences of the raw secret are replaced, so masking covers every match and not
        // just the first.
        QTest::newRow("as typed") << "pw1234"
                                  << "Body: pw1234; again pw1234"
                                  << "Body: ***; again ***";
        QTest::newRow("JSON-escaped") << "a\"b\\c"
                                      << "{\"account_password\":\"a\\\"b\\\\c\"}"
                                      << "{\"account_password\":\"***\"}";
        QTest::newRow("XML-escaped") << "a<b&c"
                                     << "<Password>a&lt;b&amp;c</Password>"
                                     << "<Password>***</Password>";
        QTest::newRow("percent-encoded") << "p w+"
                                         << "password=p%20w%2B&x=1"
                                         << "password=***&x=1";
        // The secret is remembered with blanks around it, but the text carries it trimmed; the
        // trimmed form must still be found and masked.
        QTest::newRow("trimmed, as the account check sends it") << " pw5678 "
                                                                << "{\"password\":\"pw5678\"}"
                                                                << "{\"password\":\"***\"}";
        QTest::newRow("Chinese") << "密码甲乙"
                                 << "回复: 密码甲乙"
                                 << "回复: ***";
        QTest::newRow("no secret in the text") << "pw1234"
                                               << "13900000001 发送失败"
                                               << "13900000001 发送失败";
        // An empty secret is remembered but must leave the text as it is.
        QTest::newRow("empty secret ignored") << ""
                                              << "13900000001"
                                              << "13900000001";
    }

    void masked()
    {
        QFETCH(QString, secret);
        QFETCH(QString, text);
        QFETCH(QString, masked);
        Secrets secrets;
        // A fresh Secrets masks nothing, so the masked result below can only come from the
        // remembered secret.
        QCOMPARE(secrets.mask(text), text);
        secrets.remember(secret);
        QCOMPARE(secrets.mask(text), masked);

        // The run log's bytes: the same, in the legacy code page.
        Secrets &process = Secrets::process();
        // The process-wide instance is shared by the whole run, so it is emptied before and after
        // each row; otherwise one row's secret could mask another row's text.
        process.forgetAll();
        process.remember(secret);
        const Codec legacy = Codec::legacy();
        // The text goes to legacy code page bytes, is masked as bytes and is decoded again; it
        // must equal the Unicode result, the Chinese row included.
        QCOMPARE(legacy.toUnicode(process.maskLegacy(legacy.fromUnicode(text))), masked);
        process.forgetAll();
    }
};

QTEST_GUILESS_MAIN(TestSecrets)
#include "tst_secrets.moc"
