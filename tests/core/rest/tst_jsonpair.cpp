/*
 * Checks that CompactJsonObject writes a list of name/value pairs as compact JSON bytes, with no
 * blanks, in the given order, with repeated names kept and every value quoted as a string.
 */
#include "rest/jsonpair.h"

#include <QtTest>

class TestJsonPair : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void compactObject_data()
    {
        QTest::addColumn<JsonPairs>("members");
        QTest::addColumn<QByteArray>("json");

        // An empty list still yields the two braces.
        QTest::newRow("no members") << JsonPairs{} << QByteArray("{}");
        QTest::newRow("order kept, values are strings")
            << JsonPairs{CreatePair(QStringLiteral("template_type"), QStringLiteral("2")),
                         CreatePair(QStringLiteral("SMSTYPE"), QStringLiteral("1"))}
            << QByteArray("{\"template_type\":\"2\",\"SMSTYPE\":\"1\"}");
        // A list of pairs is not a map: the second member with the same name is written too.
        QTest::newRow("repeated names kept")
            << JsonPairs{CreatePair(QStringLiteral("code"), QStringLiteral("[验证码]")),
                         CreatePair(QStringLiteral("code"), QStringLiteral("[验证码]"))}
            << QByteArray("{\"code\":\"[验证码]\",\"code\":\"[验证码]\"}");
        QTest::newRow("escapes: quote, backslash, line break, U+0000")
            << JsonPairs{CreatePair(QStringLiteral("a\"b"), QStringLiteral("c\\d\r\ne") + QChar(0))}
            << QByteArray("{\"a\\\"b\":\"c\\\\d\\r\\ne\\u0000\"}");
    }
    void compactObject()
    {
        QFETCH(JsonPairs, members);
        QFETCH(QByteArray, json);
        QCOMPARE(CompactJsonObject(members), json);
    }
};

QTEST_GUILESS_MAIN(TestJsonPair)
#include "tst_jsonpair.moc"
