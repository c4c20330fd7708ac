/*
 * Checks the helpers that turn an SMS template text into a message object. FindPlaceholders picks
 * the ${name} marks out of a template, and BuildTemplateJson pairs them in order with the field
 * names given for them, writing template_type, SMSTYPE and one member for each pair.
 * MatchingQuestion writes the confirm text that shows each pairing, and BoxLines splits a text
 * into lines for a box.
 */
#include "rest/templatejson.h"

#include <QtTest>

class TestTemplateJson : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void placeholders_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QStringList>("found");

        // Marks are returned with their ${ } and in the order they appear.
        QTest::newRow("code then minute") << QStringLiteral("您的验证码是${code},${minute}分钟内有效")
                                          << QStringList{QStringLiteral("${code}"), QStringLiteral("${minute}")};
        // A name made only of lower-case letters is found; capitals, an underscore, a digit, a
        // blank or an empty name leave the mark unrecognised.
        QTest::newRow("capital or underscore: none") << QStringLiteral("${Code} ${user_name} ${CODE}") << QStringList{};
        // Each occurrence is returned, so a repeated mark appears twice.
        QTest::newRow("twice, each time")
            << QStringLiteral("${code}${code}") << QStringList{QStringLiteral("${code}"), QStringLiteral("${code}")};
        QTest::newRow("not closed, blank, empty, digit")
            << QStringLiteral("${code ${ code} ${} ${a1} $ {b} {c}") << QStringList{};
        // Extra $ or } around a mark do not hide it: "$${name}}" still yields ${name}.
        QTest::newRow("inside extra signs")
            << QStringLiteral("$${name}}{${x}") << QStringList{QStringLiteral("${name}"), QStringLiteral("${x}")};
        // Unpaired surrogates between the marks neither stop the search nor end up in a result.
        QTest::newRow("lone surrogate between")
            << QStringLiteral("${code}") + QChar(0xD800) + QStringLiteral("x${minute}") + QChar(0xDC00)
            << QStringList{QStringLiteral("${code}"), QStringLiteral("${minute}")};
        QTest::newRow("no placeholders") << QStringLiteral("尊敬的客户,您好") << QStringList{};
        QTest::newRow("empty") << QString() << QStringList{};
    }
    void placeholders()
    {
        QFETCH(QString, content);
        QFETCH(QStringList, found);
        QCOMPARE(FindPlaceholders(content), found);
    }

    void boxLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");

        QTest::newRow("empty") << QString() << QStringList{};
        QTest::newRow("one") << QStringLiteral("卡号") << QStringList{QStringLiteral("卡号")};
        // A final break closes the last line instead of opening an empty one, while a text that is
        // only \n still gives one empty line.
        QTest::newRow("last break opens no line") << QStringLiteral("a\n") << QStringList{QStringLiteral("a")};
        QTest::newRow("one empty line") << QStringLiteral("\n") << QStringList{QString()};
        // CR LF counts as one break and a lone CR as another.
        QTest::newRow("CR LF and CR") << QStringLiteral("a\r\nb\rc")
                                      << QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
        QTest::newRow("empty line inside")
            << QStringLiteral("a\n\nb") << QStringList{QStringLiteral("a"), QString(), QStringLiteral("b")};
    }
    void boxLines()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        QCOMPARE(BoxLines(text), lines);
    }

    void json_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("placeholders");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QString>("json");

        QTest::newRow("code and minute") << QStringLiteral("验证码") << QStringLiteral("登录验证")
                                         << QStringList{QStringLiteral("${code}"), QStringLiteral("${minute}")}
                                         << QStringList{QStringLiteral("验证码"), QStringLiteral("分钟")}
                                         << QStringLiteral("{\"template_type\":\"验证码\",\"SMSTYPE\":\"登录验证\","
                                                           "\"${code}\":\"[验证码]\",\"${minute}\":\"[分钟]\"}");
        // type and name are trimmed at the ends, while the field name loses every blank, tab
        // included, and is put in brackets: "  卡 号\t " becomes [卡号].
        QTest::newRow("blanks trimmed, blanks in field names removed")
            << QStringLiteral("  通知 ") << QStringLiteral(" 充值 ") << QStringList{QStringLiteral("${card}")}
            << QStringList{QStringLiteral("  卡 号\t ")}
            << QStringLiteral("{\"template_type\":\"通知\",\"SMSTYPE\":\"充值\",\"${card}\":\"[卡号]\"}");
        // A field already in brackets is not wrapped again, so " [分 钟] " becomes [分钟]; "[a" lacks
        // the closing bracket, so it is wrapped to [[a].
        QTest::newRow("brackets typed with the name are taken as given")
            << QStringLiteral("验证码") << QStringLiteral("登录验证")
            << QStringList{QStringLiteral("${code}"), QStringLiteral("${minute}"), QStringLiteral("${x}")}
            << QStringList{QStringLiteral("[验证码]"), QStringLiteral(" [分 钟] "), QStringLiteral("[a")}
            << QStringLiteral("{\"template_type\":\"验证码\",\"SMSTYPE\":\"登录验证\","
                              "\"${code}\":\"[验证码]\",\"${minute}\":\"[分钟]\",\"${x}\":\"[[a]\"}");
        // A repeated placeholder writes two members of that name, one for each field.
        QTest::newRow("same placeholder twice")
            << QStringLiteral("通知") << QStringLiteral("t")
            << QStringList{QStringLiteral("${code}"), QStringLiteral("${code}")}
            << QStringList{QStringLiteral("a"), QStringLiteral("b")}
            << QStringLiteral("{\"template_type\":\"通知\",\"SMSTYPE\":\"t\",\"${code}\":\"[a]\",\"${code}\":\"[b]\"}");
        QTest::newRow("no placeholders") << QStringLiteral("通知") << QStringLiteral("t") << QStringList{}
                                         << QStringList{}
                                         << QStringLiteral("{\"template_type\":\"通知\",\"SMSTYPE\":\"t\"}");
        QTest::newRow("quotes and backslashes escaped")
            << QStringLiteral("a\"b") << QStringLiteral("c\\d") << QStringList{} << QStringList{}
            << QStringLiteral("{\"template_type\":\"a\\\"b\",\"SMSTYPE\":\"c\\\\d\"}");
    }
    void json()
    {
        QFETCH(QString, type);
        QFETCH(QString, name);
        QFETCH(QStringList, placeholders);
        QFETCH(QStringList, fields);
        QFETCH(QString, json);
        // BuildTemplateJson returns UTF-8 bytes, decoded here for the compare.
        QCOMPARE(QString::fromUtf8(BuildTemplateJson(type, name, placeholders, fields)), json);
    }

    void question()
    {
        // Unlike the JSON, the question shows each field untrimmed, so " 验证码 " shows as [ 验证码 ];
        // every pairing line ends in \n.
        QCOMPARE(MatchingQuestion({QStringLiteral("${code}"), QStringLiteral("${minute}")},
                                  {QStringLiteral(" 验证码 "), QStringLiteral("分钟")}),
                 QStringLiteral("您确定以下对应关系吗?\n\n${code} <<=>> [ 验证码 ]\n${minute} <<=>> [分钟]\n"));
        // A field that already has brackets is shown once in them, not as [[验证码]].
        QCOMPARE(MatchingQuestion({QStringLiteral("${code}")}, {QStringLiteral("[验证码]")}),
                 QStringLiteral("您确定以下对应关系吗?\n\n${code} <<=>> [验证码]\n"));
        // With no pairs only the question and a blank line remain.
        QCOMPARE(MatchingQuestion({}, {}), QStringLiteral("您确定以下对应关系吗?\n\n"));
    }
};

QTEST_GUILESS_MAIN(TestTemplateJson)
#include "tst_templatejson.moc"
