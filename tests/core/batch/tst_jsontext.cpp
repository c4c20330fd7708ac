/*
 * Checks, row by row, that IsJsonObjectText accepts exactly one JSON object with only blanks, tabs
 * or line breaks around it. It refuses bare values, arrays, a second object, trailing text,
 * lenient syntax such as single quotes or comments, and empty or blank input. isJsonObjectText
 * fetches each row of isJsonObjectText_data and compares the result with its expected flag.
 */
#include "batch/jsontext.h"

#include <QTest>

class TestJsonText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void isJsonObjectText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("expected");

        QTest::newRow("template object") << R"({"template_type":"1","SMSTYPE":"2","name":"张三"})" << true;
        QTest::newRow("empty object") << "{}" << true;
        QTest::newRow("object and CR LF") << "{\"a\":1}\r\n" << true;
        QTest::newRow("blanks around") << " \t{\"a\":1} \n" << true;
        QTest::newRow("CR LF inside a string becomes a space") << "{\"a\":\"x\r\ny\"}" << true;
        // Without the CR before it, the LF is a raw control character inside a JSON string, which
        // JSON does not allow.
        QTest::newRow("lone LF inside a string") << "{\"a\":\"x\ny\"}" << false;
        QTest::newRow("bare number") << "12345" << false;
        QTest::newRow("array") << "[{\"a\":1}]" << false;
        QTest::newRow("string") << "\"{}\"" << false;
        QTest::newRow("true") << "true" << false;
        QTest::newRow("null") << "null" << false;
        QTest::newRow("object then text") << "{}x" << false;
        QTest::newRow("two objects") << "{} {}" << false;
        // The NUL comes after a complete object, so the text behind it must still be seen and
        // refuse the input.
        QTest::newRow("object then NUL and text") << QStringLiteral("{}") + QChar(0) + QStringLiteral("x") << false;
        QTest::newRow("trailing comma") << "{\"a\":1,}" << false;
        QTest::newRow("single quotes") << "{'a':1}" << false;
        QTest::newRow("comment") << "{} // note" << false;
        QTest::newRow("unclosed") << "{\"a\":1" << false;
        QTest::newRow("plain text") << "您好,明天开会" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("blanks only") << " \r\n " << false;
        // A hundred thousand nested arrays inside one object are still expected to pass.
        QTest::newRow("deep nesting, closed")
            << "{\"a\":" + QString(100000, u'[') + QString(100000, u']') + "}" << true;
        QTest::newRow("deep nesting, open") << QString(1000000, u'{') << false;
    }
    void isJsonObjectText()
    {
        QFETCH(QString, text);
        QFETCH(bool, expected);
        QCOMPARE(IsJsonObjectText(text), expected);
    }
};

QTEST_GUILESS_MAIN(TestJsonText)
#include "tst_jsontext.moc"
