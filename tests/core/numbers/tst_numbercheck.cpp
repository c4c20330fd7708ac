/*
 * Tests the phone number checker, its per-prefix verdict cache, the list cleaner, and the library
 * loading behind them. NumberChecker answers check() through a cache and checkWithLibrary()
 * straight from the library, and several tests compare the two paths on the same input.
 * CheckNumberList runs a checker over multi-line text and reports kept numbers, duplicates, blank
 * lines and rejected entries with their log lines. Settings come either from a region and
 * mobile-only pair or from the program's Options file.
 */
#include "numbers/numberchecker.h"
#include "numbers/numberlibraries.h"
#include "numbers/numberlistcheck.h"
#include "platform/options.h"
#include "tempfolder.h"

#include <QRandomGenerator>
#include <QtTest>
#include <array>

// Registering NumberProblem lets it serve as a column type in the data tables.
Q_DECLARE_METATYPE(NumberProblem)

class NumberCheckTest : public QObject
{
    Q_OBJECT
private slots:
    void librariesLoadAtFirstCheck();
    void moduleThatCannotLoad_data();
    void moduleThatCannotLoad();
    void oneNumber_data();
    void oneNumber();
    void mobileOnlyOff();
    void list();
    void listOfOnlyBadLines();
    void settingsFromOptions();
    void cacheAgreesWithLibrary();
};

namespace {

// Looks for the library name as a substring of the process's memory map; a map that cannot be
// opened counts as not mapped.
bool mapped(const char *library)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(library);
}

} // namespace

// The number libraries are not part of a start: they come with the first check.
void NumberCheckTest::librariesLoadAtFirstCheck()
{
    // These checks need a process in which no check has run yet. QtTest runs slots in declaration
    // order and this slot is declared first, so no earlier test has loaded the libraries.
    QVERIFY(!mapped("libphonenumber"));
    QVERIFY(!mapped("liborcus"));
    NumberChecker checker;
    QVERIFY(checker.libraryProblem().isEmpty());
    // The spaced input comes back as bare digits, and only after this call must both libraries be
    // mapped.
    QCOMPARE(checker.check(u"139 1234 5678").number, QStringLiteral("13912345678"));
    QVERIFY(mapped("libphonenumber"));
    QVERIFY(mapped("liborcus"));
}

// A missing, foreign or broken module file: a reason in words, no crash; the
// program's own module is then still found.
void NumberCheckTest::moduleThatCannotLoad_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: no file at all
    QTest::newRow("missing") << QByteArray();
    QTest::newRow("not a library") << QByteArray("not a shared object\n");
    // The content here is only a marker: the test body uses the path of the loaded Qt core library
    // instead of writing a file.
    QTest::newRow("library without the entry") << QByteArray("libQt6Core");
}

void NumberCheckTest::moduleThatCannotLoad()
{
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    QString file = dir.filePath(QStringLiteral("libsms-numbers.so"));
    if (content == "libQt6Core") {
        // A real shared object of another kind, by its full path.
        QFile maps(QStringLiteral("/proc/self/maps"));
        QVERIFY(maps.open(QIODevice::ReadOnly));
        // A maps line ends with the path of the mapped file, so everything from the first slash is
        // the full path. If no line matches, the temporary path stays and the case becomes a
        // missing file.
        for (const QByteArray &line : maps.readAll().split('\n'))
            if (line.contains("libQt6Core.so"))
                file = QString::fromLocal8Bit(line.mid(line.indexOf('/')));
    } else if (!content.isEmpty()) {
        // Any other non-empty content is written under the expected module name, giving a file
        // that is not a loadable library.
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    QString error;
    QVERIFY(!LoadNumberLibrariesFrom({file}, &error));
    // The reason starts with the fixed text naming the expected module, whatever the cause.
    QVERIFY2(error.startsWith(QStringLiteral("无法加载号码工具模块libsms-numbers.so")), qPrintable(error));
    // For a file that exists, the reason also names it; in the Qt core case that is the library's
    // own file name.
    if (!content.isEmpty())
        QVERIFY2(error.contains(QFileInfo(file).fileName()), qPrintable(error));
    // With the bad file first and the program's own files after it, loading succeeds, so one
    // failure in the list does not stop the search.
    QVERIFY(LoadNumberLibrariesFrom(QStringList{file} + NumberLibrariesFiles(), &error));
}

void NumberCheckTest::oneNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<NumberProblem>("problem");
    QTest::addColumn<QString>("number");
    const auto ok = NumberProblem::None;
    // Chinese numbers in any spelling come out as the 11 bare digits, with country code,
    // separators and full-width forms removed. The foreign mobile rows come out in + form.
    QTest::newRow("mobile") << "13912345678" << ok << "13912345678";
    QTest::newRow("+86 with dashes") << "+86 139-1234-5678" << ok << "13912345678";
    QTest::newRow("0086") << "0086 13912345678" << ok << "13912345678";
    QTest::newRow("86 without plus") << "8613912345678" << ok << "13912345678";
    QTest::newRow("dots and brackets") << "(139).1234.5678" << ok << "13912345678";
    QTest::newRow("full-width digits") << "１３９１２３４５６７８" << ok << "13912345678";
    QTest::newRow("full-width plus and space") << "＋86　139１２３４5678" << ok << "13912345678";
    // Only 11 digits pass here: 10 digits is too short and 12 is too long.
    QTest::newRow("10 digits") << "1391234567" << NumberProblem::TooShort << "";
    QTest::newRow("12 digits") << "139123456789" << NumberProblem::TooLong << "";
    QTest::newRow("short") << "12345" << NumberProblem::TooShort << "";
    QTest::newRow("letters") << "139abc45678" << NumberProblem::NotANumber << "";
    QTest::newRow("plus only") << "+" << NumberProblem::NotANumber << "";
    QTest::newRow("plus inside") << "139+12345678" << NumberProblem::NotANumber << "";
    // A number of the right length can still be invalid, and a landline is refused as not mobile.
    QTest::newRow("unallocated block") << "12012345678" << NumberProblem::Invalid << "";
    QTest::newRow("Beijing landline") << "010-12345678" << NumberProblem::NotMobile << "";
    QTest::newRow("Shenzhen landline") << "0755 8888 1234" << NumberProblem::NotMobile << "";
    QTest::newRow("British mobile in + form") << "+44 7911 123456" << ok << "+447911123456";
    QTest::newRow("British mobile in 00 form") << "0044 7911 123456" << ok << "+447911123456";
    QTest::newRow("British landline in + form") << "+44 20 7946 0958" << NumberProblem::NotMobile << "";
}

void NumberCheckTest::oneNumber()
{
    QFETCH(QString, text);
    QFETCH(NumberProblem, problem);
    QFETCH(QString, number);
    NumberChecker checker;
    // An unknown region makes check() fail, as settingsFromOptions shows, so the region is
    // asserted before any verdict.
    QVERIFY(checker.regionKnown());
    // Twice through the cache (the second time the prefix is known), once
    // straight from the library: all agree.
    for (int i = 0; i < 2; ++i) {
        const NumberVerdict v = checker.check(text);
        QCOMPARE(v.problem, problem);
        QCOMPARE(v.number, number);
    }
    const NumberVerdict direct = checker.checkWithLibrary(text);
    QCOMPARE(direct.problem, problem);
    QCOMPARE(direct.number, number);
}

void NumberCheckTest::mobileOnlyOff()
{
    // With mobile-only off, landlines pass. A +86 landline comes back in national form with its
    // leading 0, and a foreign one keeps its + form.
    NumberChecker checker({QStringLiteral("CN"), false});
    QCOMPARE(checker.check(u"010-12345678").number, QStringLiteral("01012345678"));
    QCOMPARE(checker.check(u"+86 10 1234 5678").number, QStringLiteral("01012345678"));
    QCOMPARE(checker.check(u"13912345678").number, QStringLiteral("13912345678"));
    QCOMPARE(checker.check(u"+44 20 7946 0958").number, QStringLiteral("+442079460958"));
}

void NumberCheckTest::list()
{
    NumberChecker checker;
    const QString text = QStringLiteral("13912345678\n"
                                        "\n"
                                        "+86 139-1234-5678\n" // repeat in another spelling
                                        "13800000000;12345;１３８００００００００;13700000001\n"
                                        "010-12345678\n"
                                        "  \n"
                                        "abc\n"
                                        "13912345678\n");
    const NumberListCheck r = CheckNumberList(text, checker);
    // Kept numbers stay grouped by their source line, rejoined with semicolons, and lines that
    // keep nothing disappear.
    QCOMPARE(r.text, QStringLiteral("13912345678\n13800000000;13700000001"));
    QCOMPARE(r.numbers, 3);
    QCOMPARE(r.duplicates, 3);
    QCOMPARE(r.blankLines, 2);
    QCOMPARE(r.invalid(), 3);
    // Each rejected entry is logged with its 1-based line number and reason, followed by one
    // summary line.
    QCOMPARE(r.logLines(),
             QStringList({QStringLiteral("第4行: 12345 (号码太短)"),
                          QStringLiteral("第5行: 010-12345678 (不是手机号码)"), QStringLiteral("第7行: abc (不是号码)"),
                          QStringLiteral("整理号码: 保留3个, 去除无效3个, 重复3个, 空行2行")}));
    QCOMPARE(r.amountText(), QStringLiteral("手机数量: 3 (已去除无效 3 个, 重复 3 个)"));
}

void NumberCheckTest::listOfOnlyBadLines()
{
    NumberChecker checker;
    // CR LF lines that hold no number leave the text empty and count as invalid.
    const NumberListCheck r = CheckNumberList(u"x\r\ny\r\n", checker);
    QCOMPARE(r.text, QString());
    QCOMPARE(r.invalid(), 2);
    // invalid() follows the size of rejected, so resizing it to 1200 is enough to drive the amount
    // text. Counts are grouped in thousands with commas.
    NumberListCheck big;
    big.numbers = 9870;
    big.duplicates = 10;
    big.rejected.resize(1200);
    QCOMPARE(big.amountText(), QStringLiteral("手机数量: 9,870 (已去除无效 1,200 个, 重复 10 个)"));
}

void NumberCheckTest::settingsFromOptions()
{
    TempProgramFolder folder;
    Options options(folder.path() + QStringLiteral("/SMS.ini"));
    // Without an SMS.ini, the settings default to region CN with mobile-only on.
    NumberCheckSettings s = NumberCheckSettings::fromOptions(options);
    QCOMPARE(s.region, QStringLiteral("CN"));
    QVERIFY(s.mobileOnly);
    // The region is upper-cased when read, and the value 0 turns mobile-only off.
    QVERIFY(options.setValue(Option::NumberRegion, QStringLiteral("gb")));
    QVERIFY(options.setValue(Option::MobileOnly, QStringLiteral("0")));
    s = NumberCheckSettings::fromOptions(options);
    QCOMPARE(s.region, QStringLiteral("GB"));
    QVERIFY(!s.mobileOnly);
    NumberChecker gb(s);
    // Under GB, national numbers keep their leading 0, and with mobile-only off a landline is
    // accepted.
    QCOMPARE(gb.check(u"07911 123456").number, QStringLiteral("07911123456"));
    QCOMPARE(gb.check(u"020 7946 0958").number, QStringLiteral("02079460958"));
    // With an unknown region code, even a valid Chinese mobile is not ok.
    NumberChecker nowhere({QStringLiteral("XX"), true});
    QVERIFY(!nowhere.regionKnown());
    QVERIFY(!nowhere.check(u"13912345678").ok());
}

// The cache keeps one verdict per prefix and length. Every 5-digit prefix of
// the region's 11-digit mobile range and of its 13-digit "86" and "+86"
// forms, and a spread of other prefixes (other countries in "+" form too),
// are seen once; then each is compared with the
// library on numbers of that prefix the cache has not seen.
void NumberCheckTest::cacheAgreesWithLibrary()
{
    // plus: the number is written with "+" in front (the prefix counts the digits after it).
    struct Range
    {
        int from, to, step, length;
        bool plus = false;
    };
    // Prefixes per pass are 10000, 100, 100, 164, 101 and 427, which is 10892 in all. Each prefix
    // is compared on two fresh numbers, so compared reaches 21784 for each setting.
    const std::array ranges{Range{10000, 20000, 1, 11},       Range{86100, 86200, 1, 13},
                            Range{86100, 86200, 1, 13, true}, Range{0, 100000, 613, 11},
                            Range{0, 100000, 997, 12},        Range{10000, 100000, 211, 12, true}};
    // Each setting gets its own checker and cache, since the setting changes verdicts such as a
    // landline's.
    for (const bool mobileOnly : {true, false}) {
        NumberChecker checker({QStringLiteral("CN"), mobileOnly});
        // A fixed seed makes the random digits, and so any failure, repeat from run to run.
        QRandomGenerator rng(20261214);
        // Builds a number from a five-digit zero-padded prefix plus random digits up to the
        // length; in plus form the length grows by one for the sign. Prefix 139 with length 11
        // gives 00139 and six random digits; prefix 86139 with length 13 in plus form gives +86139
        // and eight.
        auto number = [&](int prefix, int length, bool plus) {
            QString n =
                QStringLiteral("%1%2").arg(plus ? QStringLiteral("+") : QString()).arg(prefix, 5, 10, QChar(u'0'));
            length += plus ? 1 : 0;
            while (n.size() < length)
                n += QChar(u'0' + rng.bounded(10));
            return n;
        };
        for (const Range &r : ranges)
            for (int prefix = r.from; prefix < r.to; prefix += r.step)
                (void)checker.check(number(prefix, r.length, r.plus));
        // The first pass must have filled the cache well beyond a handful of entries, or the
        // comparison below would mostly test the library against itself.
        QVERIFY(checker.cachedPrefixes() > 100);
        int compared = 0;
        for (const Range &r : ranges) {
            for (int prefix = r.from; prefix < r.to; prefix += r.step) {
                // The second pass draws further digits from the same generator, so its numbers
                // share the first pass's prefixes but are generally not the numbers seen there.
                for (int k = 0; k < 2; ++k) {
                    const QString n = number(prefix, r.length, r.plus);
                    // The cached verdict is taken before the direct one, so it comes from the
                    // prefix stored in the first pass.
                    const NumberVerdict cached = checker.check(n);
                    const NumberVerdict direct = checker.checkWithLibrary(n);
                    if (cached.problem != direct.problem || cached.number != direct.number)
                        QFAIL(qPrintable(QStringLiteral("%1: cache %2 %3, library %4 %5")
                                             .arg(n, NumberProblemText(cached.problem), cached.number,
                                                  NumberProblemText(direct.problem), direct.number)));
                    ++compared;
                }
            }
        }
        // Prints the cache size and the comparison count to the test log for each setting.
        qInfo("mobileOnly=%d: %lld prefixes cached, %d numbers compared", int(mobileOnly),
              qlonglong(checker.cachedPrefixes()), compared);
    }
}

QTEST_GUILESS_MAIN(NumberCheckTest)
#include "tst_numbercheck.moc"
