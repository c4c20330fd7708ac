// The opt-out list ("退订名单") at 100,000 numbers, the steps the window's
// dialog takes: reading the file (every line through the number check),
// adding one number and removing 100 (each writes the whole file), showing
// the list in the dialog's model, exporting it, and importing a file of
// 100,000 numbers (the importer, then the add). Median of 5 rounds.

#include "benchutil.h"

#include "numbers/numberimport.h"
#include "optout/optoutedits.h"
#include "optout/optoutlist.h"

#include <QElapsedTimer>
#include <QFile>
#include <QStringListModel>
#include <QTemporaryDir>

#include <functional>
#include <vector>

namespace {

constexpr int kNumbers = 100000;

QByteArray ListFile(qint64 first)
{
    QByteArray out;
    out.reserve(kNumbers * 13);
    for (int i = 0; i < kNumbers; ++i)
        out += QByteArray::number(first + i) + "\r\n";
    return out;
}

bool Write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

double Seconds(const std::function<void()> &step)
{
    std::vector<double> rounds;
    for (int r = 0; r < 5; ++r) {
        QElapsedTimer t;
        t.start();
        step();
        rounds.push_back(double(t.nsecsElapsed()) / 1e9);
    }
    return Median(rounds);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString region = QStringLiteral("CN");
    const QByteArray list = ListFile(13800000000LL);
    const QString listPath = dir.filePath(OptOutList::fileName());
    if (!Write(listPath, list)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(listPath));
        return 1;
    }
    QString error;
    std::printf("opt-out list of %d numbers, median of 5 rounds\n", kNumbers);

    Report("read the list (load)", Seconds([&] {
               OptOutList l(dir.path(), region);
               if (!l.load(&error))
                   std::fprintf(stderr, "%s\n", qPrintable(error));
           }),
           "window's thread if < 0.1 s");

    OptOutList l(dir.path(), region);
    (void)l.load(&error);
    qint64 next = 13900000000LL;
    Report("add one number (file written)", Seconds([&] {
               QStringList added;
               (void)l.add({QString::number(next++)}, &added, &error);
           }),
           "window's thread if < 0.1 s");
    Report("remove 100 numbers (file written)", Seconds([&] {
               QStringList gone;
               for (int i = 0; i < 100; ++i)
                   gone << QString::number(13800000000LL + qint64(next++ % kNumbers));
               (void)l.remove(gone, &error);
           }),
           "window's thread if < 0.1 s");
    QStringListModel model;
    Report("show the list (model filled)", Seconds([&] { model.setStringList(l.numbers()); }),
           "window's thread if < 0.1 s");
    Report("export the list", Seconds([&] {
               if (!ExportOptOutList(l.numbers(), dir.filePath(QStringLiteral("export.txt")), &error))
                   std::fprintf(stderr, "%s\n", qPrintable(error));
           }),
           "window's thread if < 0.1 s");

    // An import of 100,000 numbers not on the list yet, into an empty list.
    const QString importPath = dir.filePath(QStringLiteral("import.txt"));
    if (!Write(importPath, ListFile(13700000000LL)))
        return 1;
    Report("import a file (read, checked, added)", Seconds([&] {
               QFile::remove(listPath);
               OptOutList empty(dir.path(), region);
               const OptOutAddition result = AddImportToOptOutList(empty, ImportNumberFile(importPath));
               if (!result.ok || result.added.size() != kNumbers)
                   std::fprintf(stderr, "import: %s\n", qPrintable(result.error));
           }),
           "window's thread if < 0.1 s");
    return 0;
}
