/*
 * Reads a numbers file in a separate, resource-limited program and carries its result back as
 * bytes. ReadInSheetReader starts that program with the job name, the file path and an answer path
 * in a private temporary folder. It waits under a clock deadline, then parses the answer file with
 * ReadSheetReaderResult. ReadNumberFileHere does the reading itself, by the CSV text path or the
 * numbers module's spreadsheet call. WriteSheetReaderResult writes its result in the exact field
 * order ReadSheetReaderResult expects, so a change to one must be made in the other too.
 */
#include "sheetreader.h"

#include "numberlibraries.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>

namespace {

constexpr quint32 kAnswerMagic = 0x534d5331; // "SMS1"

// AddressSanitizer reserves terabytes of address space for its shadow, so
// a sanitizer build limits the reader's time only.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kLimitMemory = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kLimitMemory = false;
#else
constexpr bool kLimitMemory = true;
#endif
#else
constexpr bool kLimitMemory = true;
#endif

// The reader's file name, looked up in the numbers module's folder.
const QString kReaderName = QStringLiteral("sms-sheet-reader");

// Adds the hint that the file may be damaged or too large to every failure reason from the reader.
QString failed(const QString &why)
{
    return why + QStringLiteral(", 文件可能已损坏或过大");
}

} // namespace

QString SheetReaderJobName(SheetReaderJob job)
{
    switch (job) {
    case SheetReaderJob::Xlsx:
        return QStringLiteral("xlsx");
    case SheetReaderJob::Ods:
        return QStringLiteral("ods");
    case SheetReaderJob::Xls:
        return QStringLiteral("xls");
    case SheetReaderJob::Csv:
        // Csv leaves the switch so that every path returns a name, and any value outside the enum
        // gets "csv" as well.
        break;
    }
    return QStringLiteral("csv");
}

SheetReaderJob SheetReaderKind(const QString &name)
{
    // Only three names are tested. "csv" and any unknown name both come back as Csv, so the names
    // round-trip with SheetReaderJobName.
    for (SheetReaderJob job : {SheetReaderJob::Xlsx, SheetReaderJob::Ods, SheetReaderJob::Xls})
        if (name == SheetReaderJobName(job))
            return job;
    return SheetReaderJob::Csv;
}

NumberFileResult ReadNumberFileHere(const QString &path, SheetReaderJob job)
{
    NumberFileResult out;
    // CSV needs no library: its bytes go straight to the text reader as a table.
    if (job == SheetReaderJob::Csv) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            out.error = QStringLiteral("文件无法打开 (%1)").arg(file.errorString());
            return out;
        }
        return ReadNumberText(file.readAll(), NumberTextLayout::Table);
    }
    // The module is loaded only for workbooks. When loading fails, its reason is already in
    // out.error and ok stays false.
    const NumberLibraries *libraries = LoadNumberLibraries(&out.error);
    if (!libraries)
        return out;
    return libraries->readSpreadsheet(path, job == SheetReaderJob::Xls   ? SpreadsheetKind::Xls
                                            : job == SheetReaderJob::Ods ? SpreadsheetKind::Ods
                                                                         : SpreadsheetKind::Xlsx);
}

bool WriteSheetReaderResult(QIODevice &out, const NumberFileResult &result)
{
    // Put together in memory and written at once: millions of small writes
    // through the device cost seconds.
    QByteArray answer;
    QDataStream s(&answer, QIODevice::WriteOnly);
    // Field order: magic, ok, notText, error, rowCount and column count, then for each column its
    // cell count, all its rows and then all its texts.
    s << kAnswerMagic << result.ok << result.notText << result.error << qint64(result.sheet.rowCount)
      << quint32(result.sheet.columns.size());
    for (const NumberSheet::Column &c : result.sheet.columns) {
        s << quint32(c.rows.size());
        for (qsizetype row : c.rows)
            s << qint64(row);
        for (const QString &text : c.texts)
            s << text;
    }
    // A stream error or a short write gives false.
    return s.status() == QDataStream::Ok && out.write(answer) == answer.size();
}

bool ReadSheetReaderResult(const QByteArray &bytes, NumberFileResult &result)
{
    QDataStream s(bytes);
    quint32 magic = 0;
    qint64 rows = 0;
    quint32 columns = 0;
    s >> magic >> result.ok >> result.notText >> result.error >> rows >> columns;
    // The column count is capped before resize, so a forged count cannot make this side allocate
    // more than kMaxColumns columns.
    if (s.status() != QDataStream::Ok || magic != kAnswerMagic || rows < 0 ||
        columns > quint32(NumberSheet::kMaxColumns))
        return false;
    // Clears any sheet left in result before the columns are filled.
    result.sheet = {};
    result.sheet.rowCount = rows;
    result.sheet.columns.resize(columns);
    for (NumberSheet::Column &c : result.sheet.columns) {
        quint32 n = 0;
        s >> n;
        // Every cell takes at least 12 bytes of the answer.
        if (s.status() != QDataStream::Ok || qint64(n) * 12 > bytes.size())
            return false;
        // The 12 in the check above is the qint64 row (8 bytes) plus the 4-byte length every
        // QString carries in a QDataStream. n sizes the vectors only after passing that check.
        c.rows.resize(n);
        for (qsizetype &row : c.rows) {
            qint64 r = 0;
            s >> r;
            row = r;
        }
        c.texts.resize(n);
        for (QString &text : c.texts)
            s >> text;
    }
    // atEnd rejects trailing bytes, so only an answer read exactly to its end counts as whole.
    return s.status() == QDataStream::Ok && s.atEnd();
}

NumberFileResult ReadInSheetReader(const QString &path, SheetReaderJob job)
{
    NumberFileResult out;
    // The reader lives beside the numbers module, wherever that was found.
    const QString folder = NumberLibrariesFolder(&out.error);
    // NumberLibrariesFolder has put its reason into out.error when it found no folder.
    if (folder.isEmpty())
        return out;
    const QString program = QDir(folder).filePath(kReaderName);
    // The answer comes in a file of a private folder: a pipe passes
    // millions of cells far slower.
    QTemporaryDir answerFolder;
    // The folder and the answer in it are removed when answerFolder goes out of scope at return.
    if (!answerFolder.isValid()) {
        out.error = QStringLiteral("无法创建临时文件夹 (%1)").arg(answerFolder.errorString());
        return out;
    }
    const QString answerPath = answerFolder.filePath(QStringLiteral("answer"));
    QProcess reader;
    reader.setProgram(program);
    reader.setArguments({SheetReaderJobName(job), path, answerPath});
    // All three standard streams go to the null device, so the reader can neither wait on input
    // nor fill a pipe with output.
    reader.setStandardInputFile(QProcess::nullDevice());
    reader.setStandardOutputFile(QProcess::nullDevice());
    reader.setStandardErrorFile(QProcess::nullDevice());
    reader.setChildProcessModifier([] {
        // Between fork and exec: only calls safe there.
        if (kLimitMemory) {
            // RLIMIT_AS caps address space at kSheetReaderMemory, 1 GiB, so larger allocations
            // fail inside the reader.
            const rlimit memory{rlim_t(kSheetReaderMemory), rlim_t(kSheetReaderMemory)};
            ::setrlimit(RLIMIT_AS, &memory);
        }
        // The soft CPU limit signals SIGXCPU at kSheetReaderSeconds, and the hard limit one second
        // later ends the process. A core limit of 0 keeps a crash from writing a core file.
        const rlimit cpu{rlim_t(kSheetReaderSeconds), rlim_t(kSheetReaderSeconds + 1)};
        ::setrlimit(RLIMIT_CPU, &cpu);
        const rlimit core{0, 0};
        ::setrlimit(RLIMIT_CORE, &core);
    });
    reader.start();
    if (!reader.waitForStarted(10000)) {
        out.error = QStringLiteral("无法启动读取文件的程序%1 (%2), 请重新安装程序")
                        .arg(QDir::toNativeSeparators(program), reader.errorString());
        return out;
    }
    // Processor time is limited in the reader; this also bounds a reader
    // that waits on something.
    const int deadline = kSheetReaderSeconds * 2;
    // The clock deadline is twice the CPU limit, 120 seconds, so a reader blocked without using
    // processor time is still stopped.
    if (!reader.waitForFinished(deadline * 1000)) {
        reader.kill();
        // Waiting after kill reaps the process before the error is returned.
        reader.waitForFinished(5000);
        out.error = failed(QStringLiteral("读取文件超时(%1秒)").arg(deadline));
        return out;
    }
    QFile answerFile(answerPath);
    // The answer is read while answerFolder still exists. A missing or unreadable file gives empty
    // bytes, which ReadSheetReaderResult rejects.
    const QByteArray answer = answerFile.open(QIODevice::ReadOnly) ? answerFile.readAll() : QByteArray();
    if (reader.exitStatus() != QProcess::NormalExit) {
        out.error = failed(QStringLiteral("读取文件的程序意外结束"));
        return out;
    }
    if (reader.exitCode() != 0 || !ReadSheetReaderResult(answer, out)) {
        // Resetting out drops whatever a partial parse left in it, so the caller sees only the
        // error.
        out = {};
        out.error = failed(QStringLiteral("读取文件的程序没有给出结果(退出码%1)").arg(reader.exitCode()));
        return out;
    }
    return out;
}
