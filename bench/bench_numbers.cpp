// The number tools' core: importing a text file of 1,000,000 lines, a
// 100,000-row .xlsx (written by tests/tools/numberfiles.py with XlsxWriter;
// workbooks and large CSV files are read in the sheet reader process),
// and checking 1,000,000 numbers with libphonenumber through the prefix cache.

#include "benchutil.h"

#include "numbers/numberchecker.h"
#include "numbers/numberimport.h"
#include "numbers/numberlistcheck.h"
#include "numbers/sheetreader.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <array>

namespace {

// n numbers as an operator's list holds them: mobile numbers of the common
// blocks, every 20th with "+86 " and dashes, every 50th repeated, every
// 100th a typo (a digit short), every 500th a landline.
QString NumberList(int n)
{
    static constexpr std::array<int, 12> blocks{130, 131, 133, 135, 136, 138, 139, 150, 158, 177, 186, 199};
    QRandomGenerator rng(42);
    QString text;
    text.reserve(qsizetype(n) * 14);
    QString last = QStringLiteral("13800000000");
    for (int i = 0; i < n; ++i) {
        const QString number = QStringLiteral("%1%2")
                                   .arg(blocks[size_t(rng.bounded(int(blocks.size())))])
                                   .arg(rng.bounded(100000000), 8, 10, QChar(u'0'));
        if (i % 500 == 499)
            text += QStringLiteral("010-6%1").arg(rng.bounded(10000000), 7, 10, QChar(u'0'));
        else if (i % 100 == 99)
            text += number.first(10);
        else if (i % 50 == 49)
            text += last;
        else if (i % 20 == 19)
            text += QStringLiteral("+86 ") + number.first(3) + u'-' + number.mid(3, 4) + u'-' + number.mid(7);
        else
            text += number;
        last = number;
        text += u'\n';
    }
    return text;
}

} // namespace

int main()
{
    QTemporaryDir dir;
    std::printf("number tools: import and check\n");

    // 1,000,000 lines of text.
    const QString list = NumberList(1000000);
    {
        QFile f(dir.filePath(QStringLiteral("numbers.txt")));
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        f.write(list.toUtf8());
    }
    QElapsedTimer t;
    t.start();
    const NumberImport text = ImportNumberFile(dir.filePath(QStringLiteral("numbers.txt")));
    Report("import of a text file of 1,000,000 lines", t.elapsed() / 1000.0, "<= 1 s");
    std::printf("  %lld numbers, %lld rows skipped\n", qlonglong(text.numbers.size()), qlonglong(text.skippedRows));

    // 1,000,000 lines of CSV (name, number, note).
    {
        QString csv = QStringLiteral("姓名,手机,备注\n");
        csv.reserve(list.size() * 2);
        int i = 0;
        for (QStringView line : QStringView(list).tokenize(u'\n'))
            csv += QStringLiteral("客户%1,%2,备注\n").arg(i++).arg(line);
        QFile f(dir.filePath(QStringLiteral("numbers.csv")));
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        f.write(csv.toUtf8());
    }
    t.restart();
    const NumberImport csv = ImportNumberFile(dir.filePath(QStringLiteral("numbers.csv")));
    Report("import of a CSV of 1,000,000 rows, 3 columns", t.elapsed() / 1000.0, "-");
    std::printf("  %lld numbers from column %d\n", qlonglong(csv.numbers.size()), csv.column + 1);
    // The same read in this process, for what the sheet reader adds.
    t.restart();
    const NumberFileResult here = ReadNumberFileHere(dir.filePath(QStringLiteral("numbers.csv")), SheetReaderJob::Csv);
    const NumberImport csvHere = ImportFromSheet(here.sheet, csv.column, QStringLiteral("numbers.csv"));
    Report("  the same, read in this process", t.elapsed() / 1000.0, "-");
    std::printf("  %lld numbers\n", qlonglong(csvHere.numbers.size()));

    // A 100,000-row .xlsx, and one of a single row first: what starting
    // the sheet reader costs an import.
    const auto makeXlsx = [&dir](int rows, const QString &folder) {
        QDir(dir.path()).mkpath(folder);
        QProcess make;
        make.start(QStringLiteral("/usr/bin/python3"),
                   {QStringLiteral(SMS_TEST_DATA "/../tools/numberfiles.py"), dir.filePath(folder),
                    QStringLiteral("--big"), QString::number(rows)});
        if (make.waitForFinished(300000) && make.exitCode() == 0)
            return true;
        std::printf("numberfiles.py failed (python3-xlsxwriter: scripts/install-deps.sh --test): %s\n",
                    make.readAllStandardError().constData());
        return false;
    };
    if (!makeXlsx(1, QStringLiteral("small")) || !makeXlsx(100000, QStringLiteral(".")))
        return 1;
    t.restart();
    const NumberImport small = ImportNumberFile(dir.filePath(QStringLiteral("small/big.xlsx")));
    Report("import of a 1-row .xlsx (the sheet reader's start)", t.elapsed() / 1000.0, "-");
    if (!small.ok)
        std::printf("  error: %s\n", qPrintable(small.error));
    t.restart();
    const NumberImport xlsx = ImportNumberFile(dir.filePath(QStringLiteral("big.xlsx")));
    Report("import of a 100,000-row .xlsx (2 columns)", t.elapsed() / 1000.0, "<= 2 s");
    std::printf("  %lld numbers%s%s\n", qlonglong(xlsx.numbers.size()),
                xlsx.ok ? "" : ", error: ", qPrintable(xlsx.error));

    // The check of 1,000,000 numbers.
    t.restart();
    NumberChecker checker;
    const NumberListCheck checked = CheckNumberList(list, checker);
    Report("check of 1,000,000 numbers (libphonenumber, prefix cache)", t.elapsed() / 1000.0, "<= 1 s");
    std::printf("  kept %lld, invalid %lld, repeated %lld, %lld prefixes cached\n", qlonglong(checked.numbers),
                qlonglong(checked.invalid()), qlonglong(checked.duplicates), qlonglong(checker.cachedPrefixes()));

    // The same numbers asked of the library one by one, for comparison.
    t.restart();
    NumberChecker direct;
    int n = 0;
    for (QStringView line : QStringView(list).tokenize(u'\n')) {
        (void)direct.checkWithLibrary(line);
        if (++n == 20000)
            break;
    }
    const double perNumber = t.elapsed() / 1000.0 / n;
    std::printf("  the library alone: %.1f us a number, %.1f s for 1,000,000\n", perNumber * 1e6, perNumber * 1e6);
    std::printf("peak memory %.0f MB\n", PeakMemoryMb());
    return 0;
}
