#include "batchrecords.h"

#include "platform/batchlock.h"

#include "journalwriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

QFileInfoList Journals(const QString &programFolder, const QString &suffix)
{
    // Newest first.
    return QDir(JournalFolder(programFolder)).entryInfoList({u'*' + suffix}, QDir::Files, QDir::Time);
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
        UnfinishedJournal u;
        u.path = info.filePath();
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
        // The last handing over left without an outcome gets it now.
        bool pending = false;
        for (const LineState &s : c.current)
            pending = pending || s.result == LineResult::Pending;
        if (pending)
            writer->outcome(JournalOutcome::MaybeSent, InterruptedResult().reason);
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

QString CsvField(const QString &text)
{
    QString t = text;
    // A spreadsheet runs a field that begins like a formula: a reason from a
    // peer must never become one. A number such as "+8613900000000" stays as
    // it is (a formula of digits alone computes nothing).
    if (!t.isEmpty()) {
        const QChar c = t.at(0);
        bool formula = c == u'=' || c == u'@' || c == u'\t' || c == u'\r';
        if (c == u'+' || c == u'-') {
            for (qsizetype i = 1; i < t.size() && !formula; ++i)
                formula = !t.at(i).isDigit() && t.at(i) != u' ';
        }
        if (formula)
            t.prepend(u'\'');
    }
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

bool WriteReport(const JournalContent &content, const QString &path, QString *error,
                 const QList<ReportColumn> &offeredColumns)
{
    QList<ReportColumn> extraColumns;
    for (const ReportColumn &column : offeredColumns)
        if (!column.appliesTo || column.appliesTo(content.header))
            extraColumns << column;
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        if (error)
            *error = QStringLiteral("无法建立文件夹%1").arg(QDir::toNativeSeparators(QFileInfo(path).absolutePath()));
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    bool severalPieces = false;
    for (const LineState &s : content.overall)
        severalPieces = severalPieces || s.piece > 1;
    QString head = QStringLiteral("行号,号码,通道,结果,原因,时间");
    for (const ReportColumn &column : extraColumns)
        head += u',' + CsvField(column.title);
    QByteArray out("\xEF\xBB\xBF");
    out += head.toUtf8();
    out += "\r\n";
    // Rows are built as bytes: a report of a million rows is written in a
    // fraction of a second.
    const QByteArray channel = CsvField(content.header.caption).toUtf8();
    QByteArray resultText[6];
    for (LineResult r : {LineResult::Untouched, LineResult::NotSent, LineResult::Sent, LineResult::Failed,
                         LineResult::MaybeSent, LineResult::Pending})
        resultText[int(r)] = ReportResultText(r).toUtf8();
    qint64 lastTime = -1;
    QByteArray timeText;
    ReportRow row;
    row.channel = content.header.caption;
    const QStringList &lines = content.header.lines;
    out.reserve(1 << 21);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString &number = lines.at(i);
        if (number.isEmpty())
            continue;
        row.line = int(i + 1);
        row.number = number;
        row.state = content.overall[size_t(i)];
        if (row.state.time != lastTime) {
            lastTime = row.state.time;
            timeText =
                lastTime > 0
                    ? QDateTime::fromSecsSinceEpoch(lastTime).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toLatin1()
                    : QByteArray();
        }
        out += QByteArray::number(row.line);
        out += ',';
        bool plain = number.at(0) != u'=' && number.at(0) != u'@';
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
        out += channel;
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
        if (out.size() > (1 << 21) - 512) {
            file.write(out);
            out.truncate(0);
        }
    }
    file.write(out);
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

QString WriteJournalReport(const QString &journalPath, const QString &programFolder, QString *error,
                           const QList<ReportColumn> &extraColumns)
{
    const JournalContent c = ReadJournal(journalPath);
    if (!c.ok || !c.headerComplete) {
        if (error)
            *error = c.ok ? QStringLiteral("发送记录不完整") : c.error;
        return {};
    }
    const QString path = ReportPathFor(journalPath, programFolder);
    if (!WriteReport(c, path, error, extraColumns))
        return {};
    return path;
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
        const JournalContent c = ReadJournal(info.filePath());
        if (!c.ok || !c.headerComplete || c.end == JournalEnd::Open)
            continue;
        // Killed before its report was written: it is written now, before the
        // rename, which no later start would undo (a kill in between leaves
        // the journal to the next start).
        if (!QFile::exists(ReportPathFor(info.filePath(), programFolder)))
            (void)WriteJournalReport(info.filePath(), programFolder, nullptr);
        QString done = info.filePath();
        done.chop(kOpenJournalSuffix.size());
        done += kFinishedJournalSuffix;
        QFile::remove(done);
        if (QFile::rename(info.filePath(), done) && c.end == JournalEnd::Complete)
            ++settled;
    }
    return settled;
}

int RemoveOldRecords(const QString &programFolder, int keepDays, const QDateTime &now)
{
    if (keepDays <= 0)
        return 0;
    const QDateTime limit = now.addDays(-keepDays);
    int removed = 0;
    const QFileInfoList files =
        Journals(programFolder, kFinishedJournalSuffix) +
        QDir(ReportFolder(programFolder)).entryInfoList({QStringLiteral("*.csv")}, QDir::Files, QDir::Time);
    for (const QFileInfo &info : files)
        if (info.lastModified() < limit && QFile::remove(info.filePath()))
            ++removed;
    return removed;
}
