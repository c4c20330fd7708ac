#include "batchrecords.h"

#include "platform/batchlock.h"
#include "platform/recordfiles.h"
#include "platform/systemerror.h"

#include "batchhistory.h"
#include "journalwriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <cerrno>
#include <memory>

#ifdef Q_OS_WIN
#include <io.h>
#define fsync _commit
#else
#include <unistd.h>
#endif

namespace {

QFileInfoList Journals(const QString &programFolder, const QString &suffix)
{
    // Newest first.
    return QDir(JournalFolder(programFolder)).entryInfoList({u'*' + suffix}, QDir::Files, QDir::Time);
}

// What is done and what is left of an unfinished journal.
UnfinishedJournal UnfinishedOf(const QString &path, const JournalContent &c)
{
    UnfinishedJournal u;
    u.path = path;
    u.header = c.header;
    const auto &lines = c.header.lines;
    // With pieces after the one in hand, every number still gets them:
    // none is done, whatever its outcome in this pass.
    const bool piecesFollow = c.header.pieces > c.piece;
    int passDone = 0, numbers = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines.at(i).isEmpty())
            continue;
        ++numbers;
        const LineResult r = c.current[size_t(i)].result;
        if (r == LineResult::Pending)
            u.maybeSent << lines.at(i);
        const bool passLeft = i >= c.position && SendOnResume(r);
        if (!passLeft)
            ++passDone;
        if (piecesFollow || passLeft) {
            ++u.remainingCount;
            u.remainingNumbers << lines.at(i);
        } else {
            ++u.sentCount;
        }
    }
    u.pieces = std::max(1, c.header.pieces);
    // A pass through the whole list with pieces to come stopped between
    // two pieces: the next one starts at the first number.
    const bool betweenPieces = piecesFollow && passDone == numbers;
    u.piece = betweenPieces ? c.piece + 1 : c.piece;
    u.pieceDone = betweenPieces ? 0 : passDone;
    u.pieceLeft = numbers - u.pieceDone;
    return u;
}

// An open journal whose every line of its last piece has its outcome: the
// batch was killed between its last outcome and its end record, and nothing
// is left to send. A journal that does not say how many pieces its text has
// (of an earlier version) is never taken for one.
// What EveryOutcomeIn asks of the journal before its lines: a summary
// (JournalParts) answers it.
bool MayHaveEveryOutcome(const JournalContent &c)
{
    return c.end == JournalEnd::Open && c.header.pieces > 0 && c.piece == c.header.pieces;
}

bool EveryOutcomeIn(const JournalContent &c)
{
    if (!MayHaveEveryOutcome(c))
        return false;
    const UnfinishedJournal u = UnfinishedOf({}, c);
    return u.remainingCount == 0 && u.maybeSent.isEmpty();
}

} // namespace

SendResult InterruptedResult()
{
    return SendResult::maybeSent(QStringLiteral("发送中断"));
}

QString JournalFolder(const QString &programFolder)
{
    return QDir(programFolder).filePath(kJournalFolderName);
}

QString ReportFolder(const QString &programFolder)
{
    return QDir(programFolder).filePath(kReportFolderName);
}

std::optional<UnfinishedJournal> FindUnfinishedJournal(const QString &programFolder)
{
    // Another process's batch runs on this folder (sms-send, another window):
    // its open journal is not unfinished, and must be neither resumed nor ended here.
    if (BatchLock::heldByAnotherProcess(programFolder))
        return std::nullopt;
    for (const QFileInfo &info : Journals(programFolder, kOpenJournalSuffix)) {
        const JournalContent c = ReadJournal(info.filePath());
        if (!c.ok)
            continue; // not ours: left alone
        if (!c.headerComplete) {
            // Cut off before its first record: a kill before the header was
            // whole, when nothing was handed over yet; or a power cut in the
            // first second of a batch, before the header reached the disk,
            // whose records (if any) are lost with it.
            QFile::remove(info.filePath());
            continue;
        }
        if (c.end != JournalEnd::Open)
            continue; // ended, but not renamed yet: SettleCompletedJournals renames it
        if (EveryOutcomeIn(c))
            continue; // killed at its very end: SettleCompletedJournals ends it
        return UnfinishedOf(info.filePath(), c);
    }
    return std::nullopt;
}

QString ResumeQuestion(const UnfinishedJournal &journal)
{
    if (journal.pieces <= 1)
        return QStringLiteral("上次发送没有完成:已发送%1个号码,还有%2个号码没有发送。是否继续发送?")
            .arg(journal.sentCount)
            .arg(journal.remainingCount);
    const auto pieces = [](int first, int last) {
        return first == last ? QStringLiteral("第%1段").arg(first) : QStringLiteral("第%1-%2段").arg(first).arg(last);
    };
    const int numbers = journal.pieceDone + journal.pieceLeft;
    QStringList parts;
    if (journal.piece > 1)
        parts << pieces(1, journal.piece - 1) + QStringLiteral("已发给%1个号码").arg(numbers);
    const QString current = pieces(journal.piece, journal.piece);
    if (journal.pieceDone > 0)
        parts << current + QStringLiteral("已发给%1个号码").arg(journal.pieceDone);
    parts << (journal.pieceDone > 0 ? QStringLiteral("还有%1个号码没有发送")
                                    : current + QStringLiteral("还有%1个号码没有发送"))
                 .arg(journal.pieceLeft);
    if (journal.piece < journal.pieces)
        parts << pieces(journal.piece + 1, journal.pieces) + QStringLiteral("还没有发送");
    QString question = QStringLiteral("上次发送没有完成:") + parts.join(u',') + QStringLiteral("。是否继续发送?");
    if (journal.piece > 1 || journal.pieceDone > 0)
        question +=
            QStringLiteral("\n选“否”将放弃上次的发送;之后再按“发送”会从第1段起把整条短信重新发给号码框中的每个号码,"
                           "已收到前面部分的号码会再收到一次。");
    return question;
}

namespace {

// The start of a text, for a message: one line, at most 20 characters.
QString textStart(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    return text.size() > 20 ? text.left(20) + QStringLiteral("…") : text;
}

} // namespace

QString UnfinishedBatchDifference(const UnfinishedJournal &journal, JournalChannel channel, const QString &caption,
                                  const QStringList &lines, const QString &numbersSource, const QString &text)
{
    const JournalHeader &h = journal.header;
    if (channel != h.channel)
        return QStringLiteral("上次没有完成的批次用%1发送,这次给出的是%2").arg(h.caption, caption);
    QStringList batchLines = h.lines;
    batchLines.removeAll(QString());
    if (batchLines.size() != lines.size())
        return QStringLiteral("上次没有完成的批次是另一份号码(%1有%2行,上次的批次有%3行)")
            .arg(numbersSource)
            .arg(lines.size())
            .arg(batchLines.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines.at(i) != batchLines.at(i))
            return QStringLiteral("上次没有完成的批次是另一份号码(%1的第%2个号码是%3,上次的批次是%4)")
                .arg(numbersSource)
                .arg(i + 1)
                .arg(lines.at(i), batchLines.at(i));
    }
    if (text != h.text)
        return QStringLiteral("上次没有完成的批次是另一条内容(这次是“%1”,上次是“%2”)")
            .arg(textStart(text), textStart(h.text));
    return {};
}

BatchSnapshot ResumeSnapshot(const UnfinishedJournal &journal, bool autoMode)
{
    BatchSnapshot s;
    s.text = journal.header.text;
    s.channel = BatchChannelOf(journal.header.channel);
    s.groupSize = journal.header.groupSize;
    s.autoMode = autoMode;
    s.resumeJournal = journal.path;
    return s;
}

QString EndUnfinishedJournal(const UnfinishedJournal &journal, const QString &programFolder, QString *error)
{
    std::unique_ptr<JournalWriter> writer = JournalWriter::reopen(journal.path, error);
    if (!writer)
        return {};
    const JournalContent c = ReadJournal(journal.path);
    if (!c.current.empty() && c.validLength > 0) {
        // The handings over left without an outcome get it now.
        for (const auto &open : c.pending)
            writer->outcome(open.first, InterruptedResult());
    }
    const QString path = writer->finish(false);
    if (writer->failed()) {
        if (error)
            *error = writer->error();
        return {};
    }
    return WriteJournalReport(path, programFolder, error);
}

QString ReportResultText(LineResult result)
{
    switch (result) {
    case LineResult::Sent:
        return QStringLiteral("成功");
    case LineResult::Failed:
        return QStringLiteral("失败");
    case LineResult::MaybeSent:
    case LineResult::Pending:
        return QStringLiteral("可能已发送");
    case LineResult::Untouched:
    case LineResult::NotSent:
        return QStringLiteral("未发送");
    }
    return {};
}

QString ReportReasonText(const ReportRow &row, bool severalPieces)
{
    QString reason = row.state.result == LineResult::Pending ? InterruptedResult().reason : row.state.reason;
    if (severalPieces && row.state.piece > 0 && row.state.result != LineResult::Sent)
        reason = QStringLiteral("第%1段:").arg(row.state.piece) + reason;
    return reason;
}

bool CsvFormulaStart(QChar first)
{
    return first == u'=' || first == u'+' || first == u'-' || first == u'@' || first == u'\t' || first == u'\r';
}

QString CsvField(const QString &text)
{
    QString t = text;
    // A spreadsheet runs a field that begins like a formula: neither a reason
    // from a peer nor a line of the list as typed may become one. Signs too,
    // whatever follows: "-2+3+cmd|' /C calc'!A0" is a formula that starts a
    // program, and "+1+2" one that computes. The apostrophe makes the field
    // text; a spreadsheet shows it without.
    if (!t.isEmpty() && CsvFormulaStart(t.at(0)))
        t.prepend(u'\'');
    if (t.contains(u',') || t.contains(u'"') || t.contains(u'\n') || t.contains(u'\r')) {
        t.replace(u'"', QStringLiteral("\"\""));
        t = u'"' + t + u'"';
    }
    return t;
}

QString ReportPathFor(const QString &journalPath, const QString &programFolder)
{
    QString base = QFileInfo(journalPath).fileName();
    for (const QString &suffix : {kOpenJournalSuffix, kFinishedJournalSuffix})
        if (base.endsWith(suffix))
            base.chop(suffix.size());
    return QDir(ReportFolder(programFolder)).filePath(base + QStringLiteral(".csv"));
}

namespace {

// A part of a report's rows: lines [first, first + numbers.size()) of the
// list (from 0) with their states.
struct ReportPart
{
    qsizetype first = 0;
    const QStringList *numbers = nullptr;
    const std::vector<LineState> *states = nullptr;
};

enum class PartRead {
    Part,   // one more part
    Done,   // the list is through
    Failed, // the journal could not be read
    Again,  // the list is through, and the report is to be written anew (severalPieces was wrong)
};

enum class ReportWrite { Written, Failed, Again };

// The rows come a part at a time, in list order: whatever the list's length,
// the report takes the memory of a part and the file's buffer.
ReportWrite WriteReportFile(const JournalHeader &header, const QStringList &channelCaptions, bool severalPieces,
                            const QString &path, QString *error, const QList<ReportColumn> &offeredColumns,
                            const std::function<PartRead(ReportPart *)> &nextPart)
{
    QList<ReportColumn> extraColumns;
    // A personalised batch: each number's own text.
    std::shared_ptr<const PersonalTexts> texts;
    if (!header.personal.isEmpty()) {
        texts =
            std::make_shared<const PersonalTexts>(header.text, header.personal, header.channel == JournalChannel::Rest);
        extraColumns << ReportColumn{
            QStringLiteral("短信内容"), [texts](const ReportRow &row) { return texts->text(row.line - 1); }, {}};
    }
    for (const ReportColumn &column : offeredColumns)
        if (!column.appliesTo || column.appliesTo(header))
            extraColumns << column;
    if (!MakeRecordsFolder(QFileInfo(path).absolutePath())) {
        if (error)
            *error = QStringLiteral("无法建立文件夹%1").arg(QDir::toNativeSeparators(QFileInfo(path).absolutePath()));
        return ReportWrite::Failed;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = FileErrorText(errno, file.errorString());
        return ReportWrite::Failed;
    }
    MakeRecordPrivate(file);
    // A write that stops short (a full disk) leaves the report unwritten: the
    // temporary file goes, and its reason is kept in words.
    int writeError = -1;
    const auto put = [&file, &writeError](const QByteArray &bytes) {
        if (writeError < 0 && file.write(bytes) != bytes.size()) {
            writeError = errno;
            file.cancelWriting();
        }
    };
    QString head = QStringLiteral("行号,号码,通道,结果,原因,时间");
    for (const ReportColumn &column : extraColumns)
        head += u',' + CsvField(column.title);
    QByteArray out("\xEF\xBB\xBF");
    out += head.toUtf8();
    out += "\r\n";
    // Rows are built as bytes: a report of a million rows is written in a
    // fraction of a second.
    QList<QByteArray> channels{CsvField(header.caption).toUtf8()};
    for (const QString &caption : channelCaptions)
        channels << CsvField(caption).toUtf8();
    QByteArray resultText[6];
    for (LineResult r : {LineResult::Untouched, LineResult::NotSent, LineResult::Sent, LineResult::Failed,
                         LineResult::MaybeSent, LineResult::Pending})
        resultText[int(r)] = ReportResultText(r).toUtf8();
    qint64 lastTime = -1;
    QByteArray timeText;
    ReportRow row;
    row.channel = header.caption;
    BatchSummaryCounter summary(header, extraColumns);
    out.reserve(1 << 21);
    ReportPart part;
    PartRead read = PartRead::Part;
    while (writeError < 0 && (read = nextPart(&part)) == PartRead::Part) {
        const QStringList &lines = *part.numbers;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QString &number = lines.at(i);
            if (number.isEmpty())
                continue;
            row.line = int(part.first + i + 1);
            row.number = number;
            row.state = (*part.states)[size_t(i)];
            const int via = row.state.channel < channels.size() ? row.state.channel : 0;
            row.channel = via == 0 ? header.caption : channelCaptions.at(via - 1);
            if (row.state.time != lastTime) {
                lastTime = row.state.time;
                timeText = lastTime > 0 ? QDateTime::fromSecsSinceEpoch(lastTime)
                                              .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                                              .toLatin1()
                                        : QByteArray();
            }
            out += QByteArray::number(row.line);
            out += ',';
            // The fast path for plain numbers, under the rule of CsvField.
            bool plain = !CsvFormulaStart(number.at(0));
            for (qsizetype k = 0; k < number.size() && plain; ++k) {
                const char16_t c = number.at(k).unicode();
                plain = c >= 0x20 && c < 0x7F && c != u',' && c != u'"';
            }
            if (plain) {
                const qsizetype at = out.size();
                out.resize(at + number.size());
                char *p = out.data() + at;
                for (QChar c : number)
                    *p++ = char(c.unicode());
            } else {
                out += CsvField(number).toUtf8();
            }
            out += ',';
            out += channels.at(via);
            out += ',';
            out += resultText[int(row.state.result)];
            out += ',';
            if (row.state.result != LineResult::Sent || !row.state.reason.isEmpty())
                out += CsvField(ReportReasonText(row, severalPieces)).toUtf8();
            out += ',';
            out += timeText;
            for (const ReportColumn &column : extraColumns) {
                out += ',';
                out += CsvField(column.value ? column.value(row) : QString()).toUtf8();
            }
            out += "\r\n";
            summary.add(row);
            if (out.size() > (1 << 21) - 512) {
                put(out);
                out.truncate(0);
            }
        }
    }
    if (writeError < 0 && read != PartRead::Done) {
        file.cancelWriting();
        if (read == PartRead::Again)
            return ReportWrite::Again;
        if (error)
            *error = QStringLiteral("无法读取发送记录");
        return ReportWrite::Failed;
    }
    put(out);
    // On the disk before it takes its name: a file system that allocates at
    // write-back tells a full disk here.
    if (writeError < 0 && (!file.flush() || ::fsync(file.handle()) != 0)) {
        writeError = errno;
        file.cancelWriting();
    }
    if (writeError >= 0 || !file.commit()) {
        if (error)
            *error = writeError >= 0 ? ShortWriteText(writeError) : FileErrorText(errno, file.errorString());
        return ReportWrite::Failed;
    }
    // For the history of batches; without it the history reads the report.
    (void)summary.write(path);
    return ReportWrite::Written;
}

// Lines of the list a report reads from the journal at a time.
constexpr qsizetype kReportPartLines = 8192;

} // namespace

bool WriteReport(const JournalContent &content, const QString &path, QString *error,
                 const QList<ReportColumn> &extraColumns)
{
    bool severalPieces = false;
    for (const LineState &s : content.overall)
        severalPieces = severalPieces || s.piece > 1;
    bool given = false;
    const auto whole = [&content, &given](ReportPart *part) {
        if (given)
            return PartRead::Done;
        given = true;
        *part = {0, &content.header.lines, &content.overall};
        return PartRead::Part;
    };
    return WriteReportFile(content.header, content.channels, severalPieces, path, error, extraColumns, whole) ==
           ReportWrite::Written;
}

QString WriteJournalReport(const QString &journalPath, const QString &programFolder, QString *error,
                           const QList<ReportColumn> &extraColumns)
{
    JournalParts journal(journalPath, kReportPartLines);
    const JournalContent &c = journal.summary();
    if (!c.ok || !c.headerComplete) {
        if (error)
            *error = c.ok ? QStringLiteral("发送记录不完整") : c.error;
        return {};
    }
    const QString path = ReportPathFor(journalPath, programFolder);
    // Reasons name their piece when some number's outcome is of a piece after
    // the first: known for sure at the end of the list, and only possible
    // when a pass of such a piece started. A wrong guess is written anew.
    bool severalPieces = journal.highestPiece() > 1;
    for (;;) {
        bool seenSeveral = false;
        qsizetype done = 0;
        QStringList numbers;
        JournalContent states;
        const auto nextPart = [&](ReportPart *part) {
            if (done >= journal.lineCount())
                return seenSeveral == severalPieces ? PartRead::Done : PartRead::Again;
            if (!journal.next(&numbers, &states))
                return PartRead::Failed;
            for (const LineState &s : states.overall)
                seenSeveral = seenSeveral || s.piece > 1;
            *part = {done, &numbers, &states.overall};
            done += numbers.size();
            return PartRead::Part;
        };
        switch (WriteReportFile(c.header, c.channels, severalPieces, path, error, extraColumns, nextPart)) {
        case ReportWrite::Written:
            return path;
        case ReportWrite::Failed:
            return {};
        case ReportWrite::Again:
            severalPieces = seenSeveral;
            journal.restart();
            break;
        }
    }
}

QString LatestReport(const QString &programFolder)
{
    const QFileInfoList reports =
        QDir(ReportFolder(programFolder)).entryInfoList({QStringLiteral("*.csv")}, QDir::Files, QDir::Time);
    return reports.isEmpty() ? QString() : reports.first().filePath();
}

BatchNumbers LastBatchNumbers(const QString &programFolder)
{
    BatchNumbers numbers;
    QFileInfoList all = Journals(programFolder, kOpenJournalSuffix) + Journals(programFolder, kFinishedJournalSuffix);
    std::sort(all.begin(), all.end(),
              [](const QFileInfo &a, const QFileInfo &b) { return a.lastModified() > b.lastModified(); });
    for (const QFileInfo &info : std::as_const(all)) {
        const JournalContent c = ReadJournal(info.filePath());
        if (!c.ok || !c.headerComplete)
            continue;
        numbers.journalPath = info.filePath();
        const QStringList &lines = c.header.lines;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (lines.at(i).isEmpty())
                continue;
            switch (c.overall[size_t(i)].result) {
            case LineResult::Sent:
                numbers.sent << lines.at(i);
                break;
            case LineResult::Failed:
                numbers.failed << lines.at(i);
                break;
            case LineResult::MaybeSent:
            case LineResult::Pending:
                numbers.maybeSent << lines.at(i);
                break;
            case LineResult::Untouched:
            case LineResult::NotSent:
                numbers.notSent << lines.at(i);
                break;
            }
        }
        break;
    }
    return numbers;
}

int SettleCompletedJournals(const QString &programFolder)
{
    if (BatchLock::heldByAnotherProcess(programFolder))
        return 0;
    int settled = 0;
    for (const QFileInfo &info : Journals(programFolder, kOpenJournalSuffix)) {
        // Whether it has ended is told by its records alone, without its list
        // and each line's outcome: a long batch's journal is settled with
        // little memory. Only one without its end record is read whole.
        const JournalContent c = JournalParts(info.filePath(), kReportPartLines).summary();
        if (!c.ok || !c.headerComplete)
            continue;
        bool complete = c.end == JournalEnd::Complete;
        if (MayHaveEveryOutcome(c) && EveryOutcomeIn(ReadJournal(info.filePath()))) {
            // Killed after its last outcome: its end record is written now.
            std::unique_ptr<JournalWriter> writer = JournalWriter::reopen(info.filePath(), nullptr);
            if (!writer)
                continue;
            (void)writer->finish(true, false);
            if (writer->failed())
                continue;
            complete = true;
        } else if (c.end == JournalEnd::Open) {
            continue;
        }
        // Killed before its report was written: it is written now, before the
        // rename, which no later start would undo (a kill in between leaves
        // the journal to the next start).
        if (!QFile::exists(ReportPathFor(info.filePath(), programFolder)))
            (void)WriteJournalReport(info.filePath(), programFolder, nullptr);
        QString done = info.filePath();
        done.chop(kOpenJournalSuffix.size());
        done += kFinishedJournalSuffix;
        QFile::remove(done);
        if (QFile::rename(info.filePath(), done) && complete)
            ++settled;
    }
    // Ended batches whose report could not be written (a full disk): it is
    // written now, and at every start until it is there.
    for (const QFileInfo &info : Journals(programFolder, kFinishedJournalSuffix))
        if (!QFile::exists(ReportPathFor(info.filePath(), programFolder)))
            (void)WriteJournalReport(info.filePath(), programFolder, nullptr);
    return settled;
}

int RemoveOldRecords(const QString &programFolder, int keepDays, const QDateTime &now)
{
    if (keepDays <= 0)
        return 0;
    const QDateTime limit = now.addDays(-keepDays);
    // Only names this program gives its records ("20260101-120000 短信猫.csv"):
    // whatever else someone keeps in the folders is not ours to remove.
    static const QRegularExpression kJournalName(QStringLiteral("\\A[0-9]{8}-[0-9]{6} .+\\.journal\\z"));
    static const QRegularExpression kReportName(QStringLiteral("\\A[0-9]{8}-[0-9]{6} .+\\.(csv|summary)\\z"));
    return RemoveRecordsBefore(JournalFolder(programFolder), kJournalName, limit) +
           RemoveRecordsBefore(ReportFolder(programFolder), kReportName, limit);
}
