#include "sheetreader.h"

#include "numberlibraries.h"

#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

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

const QString kReaderName = QStringLiteral("sms-sheet-reader");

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
        break;
    }
    return QStringLiteral("csv");
}

SheetReaderJob SheetReaderKind(const QString &name)
{
    for (SheetReaderJob job : {SheetReaderJob::Xlsx, SheetReaderJob::Ods, SheetReaderJob::Xls})
        if (name == SheetReaderJobName(job))
            return job;
    return SheetReaderJob::Csv;
}

NumberFileResult ReadNumberFileHere(const QString &path, SheetReaderJob job)
{
    NumberFileResult out;
    if (job == SheetReaderJob::Csv) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            out.error = QStringLiteral("文件无法打开 (%1)").arg(file.errorString());
            return out;
        }
        return ReadNumberText(file.readAll(), NumberTextLayout::Table);
    }
    const NumberLibraries *libraries = LoadNumberLibraries(&out.error);
    if (!libraries)
        return out;
    return libraries->readSpreadsheet(path, job == SheetReaderJob::Xls   ? SpreadsheetKind::Xls
                                            : job == SheetReaderJob::Ods ? SpreadsheetKind::Ods
                                                                         : SpreadsheetKind::Xlsx);
}

bool WriteSheetReaderResult(QIODevice &out, const NumberFileResult &result)
{
    QDataStream s(&out);
    s << kAnswerMagic << result.ok << result.notText << result.error << qint64(result.sheet.rowCount)
      << quint32(result.sheet.columns.size());
    for (const NumberSheet::Column &c : result.sheet.columns) {
        s << quint32(c.rows.size());
        for (qsizetype row : c.rows)
            s << qint64(row);
        for (const QString &text : c.texts)
            s << text;
    }
    return s.status() == QDataStream::Ok;
}

bool ReadSheetReaderResult(const QByteArray &bytes, NumberFileResult &result)
{
    QDataStream s(bytes);
    quint32 magic = 0;
    qint64 rows = 0;
    quint32 columns = 0;
    s >> magic >> result.ok >> result.notText >> result.error >> rows >> columns;
    if (s.status() != QDataStream::Ok || magic != kAnswerMagic || rows < 0 ||
        columns > quint32(NumberSheet::kMaxColumns))
        return false;
    result.sheet = {};
    result.sheet.rowCount = rows;
    result.sheet.columns.resize(columns);
    for (NumberSheet::Column &c : result.sheet.columns) {
        quint32 n = 0;
        s >> n;
        // Every cell takes at least 12 bytes of the answer.
        if (s.status() != QDataStream::Ok || qint64(n) * 12 > bytes.size())
            return false;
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
    return s.status() == QDataStream::Ok && s.atEnd();
}

NumberFileResult ReadInSheetReader(const QString &path, SheetReaderJob job)
{
    NumberFileResult out;
    // The reader lives beside the numbers module, wherever that was found.
    const QString folder = NumberLibrariesFolder(&out.error);
    if (folder.isEmpty())
        return out;
    const QString program = QDir(folder).filePath(kReaderName);
    QProcess reader;
    reader.setProgram(program);
    reader.setArguments({SheetReaderJobName(job), path});
    reader.setProcessChannelMode(QProcess::SeparateChannels);
    reader.setStandardInputFile(QProcess::nullDevice());
    reader.setStandardErrorFile(QProcess::nullDevice());
    reader.setChildProcessModifier([] {
        // Between fork and exec: only calls safe there.
        if (kLimitMemory) {
            const rlimit memory{rlim_t(kSheetReaderMemory), rlim_t(kSheetReaderMemory)};
            ::setrlimit(RLIMIT_AS, &memory);
        }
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
    // Read as it comes, so that a large answer never fills the pipe.
    QByteArray answer;
    const qint64 deadline = qint64(kSheetReaderSeconds) * 2 * 1000;
    QElapsedTimer clock;
    clock.start();
    while (reader.state() != QProcess::NotRunning && clock.elapsed() < deadline) {
        reader.waitForReadyRead(200);
        answer += reader.readAllStandardOutput();
    }
    if (reader.state() != QProcess::NotRunning) {
        reader.kill();
        reader.waitForFinished(5000);
        out.error = failed(QStringLiteral("读取文件超时(%1秒)").arg(deadline / 1000));
        return out;
    }
    answer += reader.readAllStandardOutput();
    if (reader.exitStatus() != QProcess::NormalExit) {
        out.error = failed(QStringLiteral("读取文件的程序意外结束"));
        return out;
    }
    if (reader.exitCode() != 0 || !ReadSheetReaderResult(answer, out)) {
        out = {};
        out.error = failed(QStringLiteral("读取文件的程序没有给出结果(退出码%1)").arg(reader.exitCode()));
        return out;
    }
    return out;
}
