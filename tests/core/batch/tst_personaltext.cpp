// Personalised texts: the placeholders read against the sheet's columns, the
// refusals, each line's values, and the engine giving every number its own
// text on the channels that take one number or one group at a time.

#include "fakechannel.h"
#include "messageboxrecorder.h"

#include "batch/batchengine.h"
#include "batch/personaltext.h"
#include "journal/batchrecords.h"
#include "journal/journalwriter.h"
#include "platform/pumpwait.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A sheet "手机,姓名,金额" with a row for each number given.
SheetFields Sheet(const QList<QStringList> &rows)
{
    SheetFields f;
    f.names = {QStringLiteral("手机"), QStringLiteral("姓名"), QStringLiteral("金额")};
    qsizetype r = 2;
    for (const QStringList &cells : rows)
        f.rows.push_back({cells.first(), r++, cells});
    return f;
}

const SheetFields kSheet = Sheet({{"13900000001", "张三", "12"},
                                  {"13900000002", "李四", "7"},
                                  {"13900000003", "李四", "7"},
                                  {"13900000004", "王五", "12"}});

std::shared_ptr<const SheetFields> Shared(const SheetFields &sheet)
{
    return std::make_shared<const SheetFields>(sheet);
}

QStringList Lines(int count)
{
    QStringList lines;
    for (int i = 1; i <= count; ++i)
        lines << QStringLiteral("1390000000%1").arg(i);
    return lines;
}

} // namespace

class TestPersonalText : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { SetTickMs(0); }

    void placeholders_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("personalised");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("first"); // the text of the first row
        QTest::newRow("two columns") << QStringLiteral("{姓名}您好,本月水费{金额}元") << true << QString()
                                     << QStringLiteral("张三您好,本月水费12元");
        QTest::newRow("a column twice") << QStringLiteral("{姓名}{姓名}") << true << QString()
                                        << QStringLiteral("张三张三");
        QTest::newRow("blanks inside the braces") << QStringLiteral("{ 姓名 }好") << true << QString()
                                                  << QStringLiteral("张三好");
        QTest::newRow("no placeholder: braces as typed")
            << QStringLiteral("优惠{班级}{") << false << QString() << QStringLiteral("优惠{班级}{");
        QTest::newRow("an unknown beside a known")
            << QStringLiteral("{姓名}同学,{班级}明天开会") << true
            << QStringLiteral("短信内容中的{班级}不是号码表中的列名") << QString();
        QTest::newRow("an open brace is text") << QStringLiteral("{姓名}:{ 你好") << true << QString()
                                               << QStringLiteral("张三:{ 你好");
        QTest::newRow("a line break ends no placeholder")
            << QStringLiteral("{姓\r\n名}{金额}") << true << QString() << QStringLiteral("{姓\r\n名}12");
    }

    void placeholders()
    {
        QFETCH(QString, text);
        QFETCH(bool, personalised);
        QFETCH(QString, error);
        QFETCH(QString, first);
        const PersonalCheck check = CheckPersonalTexts(text, Lines(4), Shared(kSheet));
        QCOMPARE(check.personalised, personalised);
        QCOMPARE(check.error, error);
        if (!personalised || !error.isEmpty())
            return;
        QCOMPARE(PersonalTexts(text, check.values).text(0), first);
    }

    // Each line finds its row by its number, whatever the order of the list
    // and the split of a cell that held two numbers; a number the sheet does
    // not hold refuses the batch.
    void linesFindTheirRows()
    {
        SheetFields sheet = kSheet;
        sheet.rows.push_back({QStringLiteral("13900000005; 13900000006"), 6, {"", "赵六", "3"}});
        const QStringList lines{"13900000004", "", "13900000001", "13900000006", "13900000005"};
        const PersonalCheck check = CheckPersonalTexts(QStringLiteral("{姓名}{金额}"), lines, Shared(sheet));
        QVERIFY(check.error.isEmpty());
        const PersonalTexts texts(QStringLiteral("{姓名}{金额}"), check.values);
        QCOMPARE(texts.text(0), QStringLiteral("王五12"));
        QCOMPARE(texts.text(2), QStringLiteral("张三12"));
        QCOMPARE(texts.text(3), QStringLiteral("赵六3"));
        QCOMPARE(texts.text(4), QStringLiteral("赵六3"));

        const PersonalCheck stranger =
            CheckPersonalTexts(QStringLiteral("{姓名}"), {"13900000001", "13800000000"}, Shared(kSheet));
        QCOMPARE(stranger.error, QStringLiteral("第2行的号码13800000000不在导入的号码表中,无法填写短信内容"));
    }

    // Empty cells are named by their sheet row, the first few of them.
    void emptyCells()
    {
        QList<QStringList> rows;
        for (int i = 1; i <= 8; ++i)
            rows << QStringList{QStringLiteral("1390000000%1").arg(i), i == 1 ? QStringLiteral("张三") : QString(),
                                QStringLiteral("5")};
        const PersonalCheck check = CheckPersonalTexts(QStringLiteral("{姓名}"), Lines(8), Shared(Sheet(rows)));
        QVERIFY(check.error.isEmpty());
        QCOMPARE(check.emptyCells, QStringLiteral("第3行的“姓名”为空,第4行的“姓名”为空,第5行的“姓名”为空,第6行的“姓名”"
                                                  "为空,第7行的“姓名”为空,共7处为空"));
        const PersonalCheck one = CheckPersonalTexts(QStringLiteral("{姓名}"), Lines(2), Shared(Sheet(rows.mid(0, 2))));
        QCOMPARE(one.emptyCells, QStringLiteral("第3行的“姓名”为空"));
    }

    // In a JSON template a cell goes in as string content: a quote or a
    // backslash in it cannot end the string or break the object.
    void jsonValuesEscaped()
    {
        const SheetFields sheet = Sheet({{"13900000001", "A\"B\\C", "1"}});
        const QString json = QStringLiteral("{\"cardid\":\"{姓名}\",\"n\":\"x\"}");
        const PersonalCheck check = CheckPersonalTexts(json, Lines(1), Shared(sheet), true);
        QVERIFY(check.personalised && check.error.isEmpty());
        QCOMPARE(PersonalTexts(json, check.values, true).text(0),
                 QStringLiteral("{\"cardid\":\"A\\\"B\\\\C\",\"n\":\"x\"}"));
    }

    // The modem gets each number's own text, cut into its own pieces or
    // whole; the web channels group only neighbours with the same text.
    void engineSendsEachNumberItsText_data()
    {
        QTest::addColumn<int>("channel");
        QTest::addColumn<bool>("wholeText");
        QTest::addColumn<QStringList>("calls"); // "numbers|piece"
        const QString tail(70, u'字');
        QTest::newRow("modem, pieces")
            << int(BatchChannel::Modem) << false
            << QStringList{"13900000001|张三" + tail.left(68), "13900000001|字字", "13900000002|李四" + tail.left(68),
                           "13900000002|字字", "13900000003|李四" + tail.left(68), "13900000003|字字",
                           "13900000004|王五" + tail.left(68), "13900000004|字字"};
        QTest::newRow("modem, concatenated")
            << int(BatchChannel::Modem) << true
            << QStringList{"13900000001|张三" + tail, "13900000002|李四" + tail, "13900000003|李四" + tail,
                           "13900000004|王五" + tail};
        QTest::newRow("web, equal neighbours together")
            << int(BatchChannel::Web2) << false
            << QStringList{"13900000001|张三" + tail, "13900000002;13900000003|李四" + tail,
                           "13900000004|王五" + tail};
    }

    void engineSendsEachNumberItsText()
    {
        QFETCH(int, channel);
        QFETCH(bool, wholeText);
        QFETCH(QStringList, calls);
        FakeChannel fake(QStringLiteral("通道"));
        fake.setTakesWholeText(wholeText);
        BatchRoutes routes;
        routes.modem = &fake;
        routes.web2 = &fake;
        BatchEngine engine(routes);
        BatchSnapshot s{Lines(4), QStringLiteral("{姓名}") + QString(70, u'字'), BatchChannel(channel)};
        s.autoMode = true;
        s.fields = std::make_shared<const SheetFields>(kSheet);
        QVERIFY(engine.send(s));
        QStringList seen;
        for (const FakeChannel::Call &call : fake.calls())
            seen << call.numbers + u'|' + call.piece;
        QCOMPARE(seen, calls);
        QCOMPARE(engine.sendSuccNum(), 4);
    }

    // A refused batch sends nothing and says why: in a box, or in the log
    // of automatic mode; empty cells only with the operator's Yes.
    void engineRefuses_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("autoMode");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("box");
        QTest::addColumn<int>("calls");
        QTest::newRow("unknown column") << QStringLiteral("{姓名}{班级}") << false << int(mb::IdOk)
                                        << QStringLiteral("短信内容中的{班级}不是号码表中的列名") << 0;
        QTest::newRow("empty cell, No") << QStringLiteral("{备注}") << false << int(mb::IdNo)
                                        << QStringLiteral("第2行的“备注”为空") << 0;
        // The number whose text came out empty is failed, not sent blank.
        QTest::newRow("empty cell, Yes") << QStringLiteral("{备注}") << false << int(mb::IdYes)
                                         << QStringLiteral("第2行的“备注”为空") << 1;
        QTest::newRow("empty cell, automatic mode") << QStringLiteral("{备注}") << true << int(mb::IdYes) << QString()
                                                    << 0;
    }

    void engineRefuses()
    {
        QFETCH(QString, text);
        QFETCH(bool, autoMode);
        QFETCH(int, answer);
        QFETCH(QString, box);
        QFETCH(int, calls);
        SheetFields sheet = kSheet;
        sheet.names << QStringLiteral("备注");
        sheet.rows[0].cells << QString();
        sheet.rows[1].cells << QStringLiteral("好");
        MessageBoxRecorder boxes;
        boxes.setAnswer(answer);
        FakeChannel fake;
        BatchRoutes routes;
        routes.modem = &fake;
        BatchEngine engine(routes);
        BatchSnapshot s{Lines(2), text, BatchChannel::Modem};
        s.autoMode = autoMode;
        s.fields = std::make_shared<const SheetFields>(sheet);
        QVERIFY(engine.send(s));
        QCOMPARE(int(fake.calls().size()), calls);
        if (box.isEmpty())
            QVERIFY(boxes.texts().isEmpty());
        else
            QVERIFY2(boxes.texts().first().startsWith(box), qPrintable(boxes.texts().join(u'\n')));
        if (calls > 0) {
            QCOMPARE(fake.calls().first().piece, QStringLiteral("好"));
            QCOMPARE(engine.lastPassFailures().failed(), QStringList{QStringLiteral("13900000001")});
        }
    }

    // The journal keeps each line's values: a resume after a crash sends the
    // rest with the texts of the first pass, and the report shows each
    // number's own text (a formula-like text made harmless).
    void resumeAndReportKeepTheTexts()
    {
        QTemporaryDir dir;
        const SheetFields sheet = Sheet({{"13900000001", "张三", "12"},
                                         {"13900000002", "=1+1", "7"},
                                         {"13900000003", "王\\五\t", "9"}});
        {
            FakeChannel first;
            // The process dies during the second number's send: no outcome.
            first.onCall([](int index, const QString &) {
                if (index == 1)
                    throw 1;
            });
            BatchRoutes routes;
            routes.modem = &first;
            BatchEngine engine(routes);
            engine.setRecordsFolder(dir.path());
            BatchSnapshot s{Lines(3), QStringLiteral("{姓名}:{金额}元"), BatchChannel::Modem};
            s.autoMode = true;
            s.fields = std::make_shared<const SheetFields>(sheet);
            try {
                (void)engine.send(s);
                QFAIL("the crash did not happen");
            } catch (int) {
            }
            engine.requestStop();
        }
        const std::optional<UnfinishedJournal> unfinished = FindUnfinishedJournal(dir.path());
        QVERIFY(unfinished);
        FakeChannel second;
        BatchRoutes routes;
        routes.modem = &second;
        BatchEngine engine(routes);
        engine.setRecordsFolder(dir.path());
        QVERIFY(engine.send(ResumeSnapshot(*unfinished, true)));
        QCOMPARE(second.calls().size(), 1);
        QCOMPARE(second.calls().first().numbers, QStringLiteral("13900000003"));
        QCOMPARE(second.calls().first().piece, QStringLiteral("王\\五\t:9元"));
        QFile report(engine.lastReport());
        QVERIFY(report.open(QIODevice::ReadOnly));
        const QString csv = QString::fromUtf8(report.readAll());
        QVERIFY2(csv.contains(QStringLiteral(",短信内容")), qPrintable(csv));
        QVERIFY2(csv.contains(QStringLiteral(",张三:12元")), qPrintable(csv));
        QVERIFY2(csv.contains(QStringLiteral(",'=1+1:7元")), qPrintable(csv));
    }
};

QTEST_GUILESS_MAIN(TestPersonalText)
#include "tst_personaltext.moc"
