/*
 * Builds a summary of each batch report and keeps it in a ".summary" file beside the report.
 * BatchSummaryCounter counts rows while a report is written, then writes the summary.
 * ReadBatchSummary takes a stored summary only when its MD5 check matches and its stamp equals the
 * report's current size and modification time. Otherwise it rebuilds the summary by parsing the
 * report CSV and stores the result. ReadBatchHistory goes through the report folder, skips reports
 * that started before the keep limit, and returns the summaries ordered by start.
 */
#include "batchhistory.h"

#include "platform/recordfiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>

namespace {

// Every summary starts with this line; a file that does not is not read as a summary.
const QByteArray kSummaryFirstLine = QByteArrayLiteral("sms-batch-summary 1");
const QString kDeliveryTitle = QStringLiteral("送达");
const QString kDeliveredStart = QStringLiteral("已送达");

// "20260101-120000 短信猫.csv": the start of the batch and its channel.
const QRegularExpression &ReportName()
{
    // Capture 1 is the start stamp and capture 2 the channel caption. The \A and \z anchors make
    // only a whole file name match.
    static const QRegularExpression name(QStringLiteral("\\A([0-9]{8}-[0-9]{6}) (.+)\\.csv\\z"));
    return name;
}

// The first words of a text, on one line.
QString FirstWords(const QString &text)
{
    QString line = text.simplified();
    // A simplified text longer than 30 characters keeps its first 30 and gets "…": a 45-character
    // text gives 30 characters plus the ellipsis.
    return line.size() > 30 ? line.left(30) + QStringLiteral("…") : line;
}

// A summary holds one line per value: nothing of a value may break it.
QString OneLine(QString text)
{
    text.replace(u'\r', u' ');
    text.replace(u'\n', u' ');
    return text;
}

// Count adds each line to exactly one of the five counts. The sum check in ReadSummaryFile depends
// on this. Pending goes with maybe-sent, and Untouched and NotSent go to opted-out only when the
// caller says the reason was the opt-out.
void Count(BatchSummary &s, LineResult result, bool optedOut)
{
    switch (result) {
    case LineResult::Sent:
        ++s.sent;
        break;
    case LineResult::Failed:
        ++s.failed;
        break;
    case LineResult::MaybeSent:
    case LineResult::Pending:
        ++s.maybeSent;
        break;
    case LineResult::Untouched:
    case LineResult::NotSent:
        ++(optedOut ? s.optedOut : s.notSent);
        break;
    }
}

// A number handed over at secs (since the epoch): the last outcome's time and
// the count of its minute. Rows come mostly in time order, so the minute's
// counter is kept at hand.
void CountHandedOver(BatchSummary &s, qint64 secs, qint64 &ended, qint64 &minute, int *&minuteCount)
{
    ended = std::max(ended, secs);
    // The pointer to the minute's counter is fetched again only when the minute changes. For
    // example, secs 120 and 150 are both minute 2 and share one lookup.
    if (secs / 60 != minute) {
        minute = secs / 60;
        minuteCount = &s.perMinute[minute];
    }
    ++*minuteCount;
}

bool HandedOver(LineResult result)
{
    // Only these four results count toward the end time and the per-minute counts. Untouched and
    // NotSent lines never reached the channel.
    return result == LineResult::Sent || result == LineResult::Failed || result == LineResult::MaybeSent ||
           result == LineResult::Pending;
}

// The report as it is now: a summary belongs to this write of it alone.
struct ReportStamp
{
    // A size of -1 marks a report that is not a file. WriteSummary then writes nothing, and no
    // stored summary can match it.
    qint64 size = -1;
    qint64 modified = 0; // ms since the epoch
};

ReportStamp StampOf(const QString &reportPath)
{
    const QFileInfo info(reportPath);
    if (!info.isFile())
        return {};
    // Size and modification time in ms together stand for this one write of the report. A rewrite
    // that changes either one makes the stored summary stale.
    return {info.size(), info.lastModified().toMSecsSinceEpoch()};
}

QByteArray SummaryBytes(const BatchSummary &s, const ReportStamp &stamp)
{
    // The keys are written in a fixed order, and the check line comes last. Its value is the MD5
    // hex of every byte before it, including the newline before "check=". ReadSummaryFile
    // recomputes exactly that over bytes.left(checkAt + 1).
    QByteArray out = kSummaryFirstLine + '\n';
    const auto put = [&out](const char *key, const QByteArray &value) {
        out += key;
        out += '=';
        out += value;
        out += '\n';
    };
    put("report-size", QByteArray::number(stamp.size));
    put("report-time", QByteArray::number(stamp.modified));
    put("channel", OneLine(s.channel).toUtf8());
    put("text", OneLine(s.textStart).toUtf8());
    put("numbers", QByteArray::number(s.numbers));
    put("sent", QByteArray::number(s.sent));
    put("failed", QByteArray::number(s.failed));
    put("maybe-sent", QByteArray::number(s.maybeSent));
    put("not-sent", QByteArray::number(s.notSent));
    put("opted-out", QByteArray::number(s.optedOut));
    put("delivered", QByteArray::number(s.delivered));
    // 0 stands for "no end time"; ReadSummaryFile leaves ended unset when it reads 0.
    put("ended", QByteArray::number(s.ended.isValid() ? s.ended.toSecsSinceEpoch() : 0));
    QByteArray minutes;
    // The value is a space-separated list of minute:count pairs, with the minute counted since the
    // epoch, for example "100:12 101:3".
    for (const auto &[minute, count] : s.perMinute) {
        if (!minutes.isEmpty())
            minutes += ' ';
        minutes += QByteArray::number(minute) + ':' + QByteArray::number(count);
    }
    put("minutes", minutes);
    put("check", QCryptographicHash::hash(out, QCryptographicHash::Md5).toHex());
    return out;
}

bool WriteSummary(const BatchSummary &s, const QString &reportPath)
{
    const ReportStamp stamp = StampOf(reportPath);
    if (stamp.size < 0)
        return false;
    // QSaveFile writes to a temporary file and replaces the summary only on commit, so a failed
    // write leaves the earlier summary file as it was.
    QSaveFile file(SummaryPathFor(reportPath));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    MakeRecordPrivate(file);
    const QByteArray bytes = SummaryBytes(s, stamp);
    // A short write is cancelled, so a partial summary is never committed.
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

// The summary beside the report, when it is whole and belongs to the report
// as it is now.
std::optional<BatchSummary> ReadSummaryFile(const QString &reportPath)
{
    QFile file(SummaryPathFor(reportPath));
    // A file over 4 MiB (1 << 22 bytes) is not taken as a summary.
    if (!file.open(QIODevice::ReadOnly) || file.size() > (1 << 22))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    // lastIndexOf finds the last check line, and checkAt + 7 skips "\ncheck=" to reach its hex
    // value. That value must be followed by exactly one newline and nothing else.
    const qsizetype checkAt = bytes.lastIndexOf("\ncheck=");
    if (!bytes.startsWith(kSummaryFirstLine + '\n') || checkAt < 0 ||
        bytes.mid(checkAt + 7) !=
            QCryptographicHash::hash(bytes.left(checkAt + 1), QCryptographicHash::Md5).toHex() + '\n')
        return std::nullopt;
    QHash<QByteArray, QByteArray> values;
    // The fixed first line is skipped. Each line up to the check line must hold "key=value" with a
    // non-empty key, or the whole file is rejected. A repeated key keeps its last value.
    for (const QByteArray &line : bytes.left(checkAt).split('\n').mid(1)) {
        const qsizetype eq = line.indexOf('=');
        if (eq <= 0)
            return std::nullopt;
        values.insert(line.left(eq), line.mid(eq + 1));
    }
    bool allOk = true;
    // number records in allOk whether the key parsed and is at least least. A missing key gives an
    // empty value, which fails to parse. allOk is checked only at the end, except for the stamp
    // below.
    const auto number = [&values, &allOk](const char *key, qint64 least) {
        bool ok = false;
        const qint64 n = values.value(key).toLongLong(&ok);
        allOk = allOk && ok && n >= least;
        return n;
    };
    const ReportStamp stamp = StampOf(reportPath);
    // A summary written for an earlier state of the report is ignored, and the caller rebuilds it
    // from the report.
    if (number("report-size", 0) != stamp.size || number("report-time", 0) != stamp.modified)
        return std::nullopt;
    BatchSummary s;
    s.reportPath = reportPath;
    s.channel = QString::fromUtf8(values.value("channel"));
    s.textStart = QString::fromUtf8(values.value("text"));
    s.numbers = int(number("numbers", 0));
    s.sent = int(number("sent", 0));
    s.failed = int(number("failed", 0));
    s.maybeSent = int(number("maybe-sent", 0));
    s.notSent = int(number("not-sent", 0));
    s.optedOut = int(number("opted-out", 0));
    // delivered may be -1, unlike the other counts.
    s.delivered = int(number("delivered", -1));
    if (const qint64 ended = number("ended", 0); ended > 0)
        s.ended = QDateTime::fromSecsSinceEpoch(ended);
    // channel, text and minutes may be empty but must be present as keys.
    if (!values.contains("channel") || !values.contains("text") || !values.contains("minutes"))
        return std::nullopt;
    for (const QByteArray &pair : values.value("minutes").split(' ')) {
        if (pair.isEmpty())
            continue;
        const qsizetype colon = pair.indexOf(':');
        bool minuteOk = false, countOk = false;
        const qint64 minute = pair.left(colon).toLongLong(&minuteOk);
        const int count = pair.mid(colon + 1).toInt(&countOk);
        // colon <= 0 rejects a pair with no colon or with an empty minute. A count of zero or less
        // is rejected too, because WriteSummary only ever writes counted minutes.
        if (colon <= 0 || !minuteOk || !countOk || count <= 0)
            return std::nullopt;
        s.perMinute[minute] = count;
    }
    // The five counts must add up to numbers, because Count puts each line into exactly one of
    // them.
    if (!allOk || s.sent + s.failed + s.maybeSent + s.notSent + s.optedOut != s.numbers)
        return std::nullopt;
    return s;
}

// Splits CSV text (RFC 4180, as the report writes it) into records.
template<typename OnRecord> void ForEachCsvRecord(QByteArrayView text, OnRecord onRecord)
{
    // any marks that the current record has begun. So a line ending after a comma or a quoted
    // empty field still gives a record, while a blank line gives none. For example, the line ","
    // gives two empty fields. Line ends inside quotes stay in the field.
    QList<QByteArray> fields;
    QByteArray field;
    bool quoted = false;
    bool any = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
            any = true;
        } else if (c == ',') {
            fields << field;
            field.clear();
            any = true;
        } else if (c == '\n' || c == '\r') {
            // CR LF is taken as one line end, so it does not also produce an empty record.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            if (any || !field.isEmpty()) {
                fields << field;
                onRecord(fields);
            }
            fields.clear();
            field.clear();
            any = false;
        } else {
            field += c;
            any = true;
        }
    }
    // The last record is still passed on when the text does not end with a line end.
    if (any || !field.isEmpty()) {
        fields << field;
        onRecord(fields);
    }
}

// The batch read from its report (an earlier version wrote no summary).
std::optional<BatchSummary> SummaryFromReport(const QString &reportPath, const QString &programFolder)
{
    QFile file(reportPath);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    // A UTF-8 byte-order mark is dropped so that the first header title compares equal to its
    // name.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    BatchSummary s;
    s.reportPath = reportPath;
    const QRegularExpressionMatch name = ReportName().match(QFileInfo(reportPath).fileName());
    // The channel comes only from the file name; a report with any other name keeps an empty
    // channel.
    if (name.hasMatch())
        s.channel = name.captured(2);
    const QHash<QByteArray, LineResult> results = {
        {QStringLiteral("成功").toUtf8(), LineResult::Sent},
        {QStringLiteral("失败").toUtf8(), LineResult::Failed},
        {QStringLiteral("可能已发送").toUtf8(), LineResult::MaybeSent},
        {QStringLiteral("未发送").toUtf8(), LineResult::NotSent},
    };
    // kOptedOutReason is UTF-16; it is converted to UTF-8 so it can be compared with the raw
    // reason bytes.
    const QByteArray optedOut = QString::fromUtf16(kOptedOutReason).toUtf8();
    const QByteArray deliveredStart = kDeliveredStart.toUtf8();
    qsizetype resultAt = -1, reasonAt = -1, timeAt = -1, deliveryAt = -1;
    bool header = true, bad = false;
    // "yyyy-MM-dd HH:mm:ss": the start of each hour is converted from local
    // time once, the minutes and seconds are added.
    QByteArray lastHour;
    qint64 hourSecs = 0, ended = 0, minute = -1;
    int *minuteCount = nullptr;
    ForEachCsvRecord(bytes, [&](const QList<QByteArray> &fields) {
        if (bad)
            return;
        // The first record is the header. Without a 结果, 原因 or 时间 column the report is not
        // summarised. A 送达 column sets delivered to 0 so it can be counted; otherwise delivered
        // keeps its default.
        if (header) {
            header = false;
            resultAt = fields.indexOf(QStringLiteral("结果").toUtf8());
            reasonAt = fields.indexOf(QStringLiteral("原因").toUtf8());
            timeAt = fields.indexOf(QStringLiteral("时间").toUtf8());
            deliveryAt = fields.indexOf(kDeliveryTitle.toUtf8());
            bad = resultAt < 0 || reasonAt < 0 || timeAt < 0;
            if (deliveryAt >= 0)
                s.delivered = 0;
            return;
        }
        // A row whose result text is not one of the four known ones makes the whole report
        // unreadable. A short row gives an empty field here, which is not a known result either.
        const auto result = results.constFind(fields.value(resultAt));
        if (result == results.cend()) {
            bad = true;
            return;
        }
        ++s.numbers;
        // Only NotSent lines can count as opted out here, and only when the reason ends with the
        // opt-out reason.
        Count(s, *result, *result == LineResult::NotSent && fields.value(reasonAt).endsWith(optedOut));
        if (deliveryAt >= 0 && fields.value(deliveryAt).startsWith(deliveredStart))
            ++s.delivered;
        const QByteArray &time = fields.value(timeAt);
        // Only handed-over rows whose time is exactly 19 bytes go into the end time and the
        // per-minute counts.
        if (time.size() != 19 || !HandedOver(*result))
            return;
        // first(13) is the "yyyy-MM-dd HH" part. It is parsed as local time only when it differs
        // from the previous row's hour. A time ending "12:34:56" then adds 34 × 60 + 56 = 2096
        // seconds to the start of its hour.
        const QByteArrayView hour = QByteArrayView(time).first(13);
        if (hour != lastHour) {
            lastHour = hour.toByteArray();
            const QDateTime at = QDateTime::fromString(QString::fromLatin1(lastHour) + QStringLiteral(":00:00"),
                                                       QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            // An hour that does not parse gives 0, and the rows in that hour stay out of the
            // minute counts.
            hourSecs = at.isValid() ? at.toSecsSinceEpoch() : 0;
        }
        bool minutesOk = false, secondsOk = false;
        const int minutes = QByteArrayView(time).sliced(14, 2).toInt(&minutesOk);
        const int seconds = QByteArrayView(time).sliced(17, 2).toInt(&secondsOk);
        if (hourSecs > 0 && minutesOk && secondsOk)
            CountHandedOver(s, hourSecs + minutes * 60 + seconds, ended, minute, minuteCount);
    });
    // If header is still true, the file held no record at all.
    if (header || bad)
        return std::nullopt;
    if (ended > 0)
        s.ended = QDateTime::fromSecsSinceEpoch(ended);
    // The text is in the batch's journal, while it is kept.
    const QString base = QFileInfo(reportPath).completeBaseName();
    // The finished journal is tried before the open one. The first one that reads correctly with a
    // complete header gives the text start; if none does, textStart stays empty.
    for (const QString &suffix : {kFinishedJournalSuffix, kOpenJournalSuffix}) {
        const QString journal = QDir(JournalFolder(programFolder)).filePath(base + suffix);
        if (!QFile::exists(journal))
            continue;
        const JournalContent c = ReadJournal(journal);
        if (c.ok && c.headerComplete) {
            s.textStart = FirstWords(c.header.text);
            break;
        }
    }
    return s;
}

} // namespace

// Only a column titled 送达 that has a value function and applies to this header is used for
// deliveries. If several match, the last one wins, and finding one starts delivered at 0.
BatchSummaryCounter::BatchSummaryCounter(const JournalHeader &header, const QList<ReportColumn> &columns)
{
    m_summary.channel = header.caption;
    m_summary.textStart = FirstWords(header.text);
    for (const ReportColumn &column : columns)
        if (column.title == kDeliveryTitle && column.value && (!column.appliesTo || column.appliesTo(header)))
            m_delivery = column.value;
    if (m_delivery)
        m_summary.delivered = 0;
}

void BatchSummaryCounter::add(const ReportRow &row)
{
    const LineState &state = row.state;
    ++m_summary.numbers;
    // Here both NotSent and Untouched lines count as opted out when their reason ends with
    // kOptedOutReason.
    Count(m_summary, state.result,
          (state.result == LineResult::NotSent || state.result == LineResult::Untouched) &&
              state.reason.endsWith(QStringView(kOptedOutReason)));
    // Deliveries are counted only for Sent lines whose delivery text starts with 已送达.
    if (m_delivery && state.result == LineResult::Sent && m_delivery(row).startsWith(kDeliveredStart))
        ++m_summary.delivered;
    // A time of 0 or less means the line has no time, so it stays out of the end time and the
    // minute counts.
    if (state.time > 0 && HandedOver(state.result))
        CountHandedOver(m_summary, state.time, m_ended, m_minute, m_minuteCount);
}

bool BatchSummaryCounter::write(const QString &reportPath)
{
    // The end time is turned into a QDateTime only here, so write is meant to be called after the
    // last add.
    if (m_ended > 0)
        m_summary.ended = QDateTime::fromSecsSinceEpoch(m_ended);
    return WriteSummary(m_summary, reportPath);
}

QString SummaryPathFor(const QString &reportPath)
{
    QString path = reportPath;
    // Only a ".csv" ending is replaced: "a.csv" gives "a.summary", while "a.txt" gives
    // "a.txt.summary".
    if (path.endsWith(QStringLiteral(".csv")))
        path.chop(4);
    return path + QStringLiteral(".summary");
}

std::optional<BatchSummary> ReadBatchSummary(const QString &reportPath, const QString &programFolder)
{
    std::optional<BatchSummary> s = ReadSummaryFile(reportPath);
    // A rebuilt summary is stored for the next read. If storing it fails, that is ignored and the
    // summary is still returned.
    if (!s) {
        s = SummaryFromReport(reportPath, programFolder);
        if (s)
            (void)WriteSummary(*s, reportPath);
    }
    if (s) {
        // started is never stored in the summary; it is taken from the file name on every read.
        const QRegularExpressionMatch name = ReportName().match(QFileInfo(reportPath).fileName());
        if (name.hasMatch())
            s->started = QDateTime::fromString(name.captured(1), QStringLiteral("yyyyMMdd-HHmmss"));
    }
    return s;
}

QList<BatchSummary> ReadBatchHistory(const QString &programFolder, int keepDays, const QDateTime &now,
                                     const std::atomic_bool *stop)
{
    // keepDays of 0 or less gives an invalid limit, and then no report is skipped for its age.
    const QDateTime limit = keepDays > 0 ? now.addDays(-keepDays) : QDateTime();
    QList<BatchSummary> history;
    const QFileInfoList reports =
        QDir(ReportFolder(programFolder)).entryInfoList({QStringLiteral("*.csv")}, QDir::Files, QDir::Name);
    for (const QFileInfo &info : reports) {
        // stop is checked before each report, so a stop request returns the summaries read so far.
        if (stop && stop->load())
            break;
        const QRegularExpressionMatch name = ReportName().match(info.fileName());
        if (!name.hasMatch())
            continue;
        const QDateTime started = QDateTime::fromString(name.captured(1), QStringLiteral("yyyyMMdd-HHmmss"));
        // A file whose name stamp is not a valid date and time is skipped, as is a report that
        // started before the limit.
        if (!started.isValid() || (limit.isValid() && started < limit))
            continue;
        if (std::optional<BatchSummary> s = ReadBatchSummary(info.filePath(), programFolder))
            history << std::move(*s);
    }
    // The list comes sorted by name. The stable sort then orders it by the start taken from the
    // name, and keeps name order for equal starts.
    std::stable_sort(history.begin(), history.end(),
                     [](const BatchSummary &a, const BatchSummary &b) { return a.started < b.started; });
    return history;
}
