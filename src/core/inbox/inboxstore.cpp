#include "inboxstore.h"

#include "journal/batchrecords.h"
#include "platform/recordfiles.h"
#include "platform/systemerror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <cerrno>
#include <iterator>
#include <unistd.h>

namespace {

// One row of an inbox file as its bytes stand: the fields, and the line of
// the file it starts on.
struct RawRow
{
    QList<QByteArray> fields;
    int line = 0;
    bool badQuote = false;
};

// The rows of CSV bytes as CsvField writes them: quotes around a field with a
// comma, a quote or a line end. A row whose quotes do not pair (one left open
// to the end of the file, or text right after a closing one) comes back with
// badQuote, and the reading goes on at the line after that row's first, so
// that one stray quote costs one row and not the rest of the file.
class CsvRows
{
public:
    explicit CsvRows(QByteArrayView bytes) : m_bytes(bytes) {}

    bool next(RawRow &row)
    {
        const qsizetype n = m_bytes.size();
        if (m_pos >= n)
            return false;
        row = RawRow{{}, m_line, false};
        QByteArray field;
        bool quoted = false;
        bool closed = false; // a quoted field has just ended
        int line = m_line;
        for (qsizetype i = m_pos; i < n;) {
            const char c = m_bytes.at(i);
            const qsizetype lineEnd = lineEndAt(i);
            if (quoted) {
                if (c == '"' && i + 1 < n && m_bytes.at(i + 1) == '"') {
                    field.append('"');
                    i += 2;
                } else if (c == '"') {
                    quoted = false;
                    closed = true;
                    ++i;
                } else {
                    if (lineEnd)
                        ++line;
                    field.append(m_bytes.sliced(i, std::max<qsizetype>(lineEnd, 1)));
                    i += std::max<qsizetype>(lineEnd, 1);
                }
            } else if (c == ',') {
                row.fields.append(std::exchange(field, {}));
                closed = false;
                ++i;
            } else if (lineEnd) {
                row.fields.append(std::move(field));
                m_pos = i + lineEnd;
                m_line = line + 1;
                return true;
            } else if (closed) {
                return skipBadRow(row);
            } else if (c == '"' && field.isEmpty()) {
                quoted = true;
                ++i;
            } else {
                field.append(c);
                ++i;
            }
        }
        if (quoted)
            return skipBadRow(row);
        row.fields.append(std::move(field));
        m_pos = n;
        return true;
    }

private:
    // The length of the line end at i: 2 for CR LF, 1 for LF or CR alone, else 0.
    [[nodiscard]] qsizetype lineEndAt(qsizetype i) const
    {
        if (m_bytes.at(i) == '\n')
            return 1;
        if (m_bytes.at(i) == '\r')
            return i + 1 < m_bytes.size() && m_bytes.at(i + 1) == '\n' ? 2 : 1;
        return 0;
    }

    bool skipBadRow(RawRow &row)
    {
        row.fields.clear();
        row.badQuote = true;
        qsizetype i = m_pos;
        while (i < m_bytes.size() && !lineEndAt(i))
            ++i;
        m_pos = i < m_bytes.size() ? i + lineEndAt(i) : i;
        m_line = row.line + 1;
        return true;
    }

    QByteArrayView m_bytes;
    qsizetype m_pos = 0;
    int m_line = 1;
};

// The field as text, the apostrophe CsvField puts before a formula taken
// away; false when its bytes are not UTF-8.
bool FieldText(const QByteArray &bytes, QString &text)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    text = decoder(bytes);
    if (decoder.hasError())
        return false;
    if (text.size() > 1 && text.at(0) == u'\'' && CsvFormulaStart(text.at(1)))
        text.remove(0, 1);
    return true;
}

// A time as kTimeFormat writes it ("2026-12-15 09:30:00"); invalid when it is
// none. Read by hand: QDateTime::fromString with a format costs some 30 µs.
QDateTime StoredTime(QStringView text)
{
    static constexpr std::array<std::pair<int, int>, 6> kParts = {{{0, 4}, {5, 2}, {8, 2}, {11, 2}, {14, 2}, {17, 2}}};
    if (text.size() != 19 || text.at(4) != u'-' || text.at(7) != u'-' || text.at(10) != u' ' || text.at(13) != u':' ||
        text.at(16) != u':')
        return {};
    std::array<int, 6> v{};
    for (size_t i = 0; i < kParts.size(); ++i) {
        for (int k = 0; k < kParts[i].second; ++k) {
            const char16_t c = text.at(kParts[i].first + k).unicode();
            if (c < u'0' || c > u'9')
                return {};
            v[i] = v[i] * 10 + (c - u'0');
        }
    }
    const QDate date(v[0], v[1], v[2]);
    const QTime time(v[3], v[4], v[5]);
    return date.isValid() && time.isValid() ? QDateTime(date, time) : QDateTime();
}

// The messages of one file in the order of its rows, every row that cannot
// be read in problems.
void ReadInboxFile(const QString &path, QList<InboxEntry> &entries, QList<InboxProblem> &problems)
{
    QFile file(path);
    errno = 0;
    if (!file.open(QIODevice::ReadOnly)) {
        problems.append({path, 0, FileErrorText(errno, file.errorString())});
        return;
    }
    errno = 0;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        problems.append({path, 0, FileErrorText(errno, file.errorString())});
        return;
    }
    QByteArrayView view(bytes);
    if (view.startsWith("\xEF\xBB\xBF"))
        view = view.sliced(3);
    CsvRows rows(view);
    RawRow raw;
    bool first = true;
    while (rows.next(raw)) {
        const auto problem = [&](const QString &reason) { problems.append({path, raw.line, reason}); };
        const bool firstRow = std::exchange(first, false);
        if (raw.badQuote) {
            problem(QStringLiteral("引号不成对"));
            continue;
        }
        if (raw.fields.size() == 1 && raw.fields.first().isEmpty())
            continue; // an empty line
        QStringList fields;
        const bool utf8 = std::all_of(raw.fields.cbegin(), raw.fields.cend(), [&fields](const QByteArray &field) {
            return FieldText(field, fields.emplace_back());
        });
        if (!utf8) {
            problem(QStringLiteral("不是UTF-8编码的文字"));
            continue;
        }
        if (firstRow && fields.first() == QStringLiteral("时间"))
            continue; // the column names
        if (fields.size() < 3) {
            problem(QStringLiteral("只有%1列,应有时间、号码、内容3列").arg(fields.size()));
            continue;
        }
        if (std::any_of(fields.cbegin() + 3, fields.cend(), [](const QString &f) { return !f.isEmpty(); })) {
            problem(QStringLiteral("有%1列,应有时间、号码、内容3列").arg(fields.size()));
            continue;
        }
        const QDateTime time = StoredTime(fields.at(0));
        if (!time.isValid()) {
            problem(QStringLiteral("时间“%1”无法识别").arg(fields.at(0).left(40)));
            continue;
        }
        entries.append({time, fields.at(1), fields.at(2)});
    }
}

} // namespace

QString InboxProblem::text() const
{
    const QString file = QDir::toNativeSeparators(path);
    return line > 0 ? QStringLiteral("收件箱文件%1第%2行无法读取:%3").arg(file).arg(line).arg(reason)
                    : QStringLiteral("无法读取收件箱文件%1: %2").arg(file, reason);
}

InboxStore::InboxStore(QString programFolder) : m_programFolder(std::move(programFolder)) {}

QString InboxStore::folder() const
{
    return QDir(m_programFolder).filePath(QStringLiteral("SMSInbox"));
}

QString InboxStore::fileFor(const QDate &day) const
{
    return QDir(folder()).filePath(day.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".csv"));
}

QDateTime InboxStore::storedTime(const QDateTime &time)
{
    const QDateTime local = time.isValid() ? time.toLocalTime() : QDateTime::currentDateTime();
    return QDateTime::fromSecsSinceEpoch(local.toSecsSinceEpoch());
}

bool InboxStore::append(const InboxEntry &entry, QString *error) const
{
    const QDateTime time = storedTime(entry.time);
    const QString path = fileFor(time.date());
    if (!MakeRecordsFolder(folder())) {
        if (error)
            *error = QStringLiteral("无法建立文件夹%1").arg(QDir::toNativeSeparators(folder()));
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        if (error)
            *error = QStringLiteral("无法写入收件箱%1: ").arg(QDir::toNativeSeparators(path)) +
                     FileErrorText(errno, file.errorString());
        return false;
    }
    MakeRecordPrivate(file);
    const qint64 before = file.size();
    QByteArray out;
    if (before == 0)
        out = QByteArray("\xEF\xBB\xBF") + QStringLiteral("时间,号码,内容\r\n").toUtf8();
    out += (time.toString(QString::fromLatin1(kTimeFormat)) + u',' + CsvField(entry.number) + u',' +
            CsvField(entry.text) + QStringLiteral("\r\n"))
               .toUtf8();
    errno = 0;
    const bool written = file.write(out) == out.size() && file.flush() && ::fsync(file.handle()) == 0;
    if (!written) {
        const int err = errno;
        // A row cut short would join the next one: the file goes back to its old end.
        (void)file.resize(before);
        if (error)
            *error = QStringLiteral("无法写入收件箱%1: ").arg(QDir::toNativeSeparators(path)) +
                     FileErrorText(err, file.errorString());
        return false;
    }
    return true;
}

QList<InboxEntry> InboxStore::read(int days, const QDate &today) const
{
    return readChecked(days, today).entries;
}

InboxReading InboxStore::readChecked(int days, const QDate &today) const
{
    QStringList paths; // newest day first
    if (days > 0) {
        for (int back = 0; back < days; ++back) {
            const QString path = fileFor(today.addDays(-back));
            if (QFileInfo::exists(path))
                paths << path;
        }
    } else {
        static const QRegularExpression kDayName(QStringLiteral("\\A[0-9]{8}\\.csv\\z"));
        const QDir dir(folder());
        for (const QString &name : dir.entryList({QStringLiteral("*.csv")}, QDir::Files, QDir::Name | QDir::Reversed))
            if (kDayName.match(name).hasMatch())
                paths << dir.filePath(name);
    }
    InboxReading reading;
    for (const QString &path : std::as_const(paths)) {
        QList<InboxEntry> day;
        ReadInboxFile(path, day, reading.problems);
        // The later row first, so that messages of the same second stay newest first.
        std::move(day.rbegin(), day.rend(), std::back_inserter(reading.entries));
    }
    std::stable_sort(reading.entries.begin(), reading.entries.end(),
                     [](const InboxEntry &a, const InboxEntry &b) { return a.time > b.time; });
    return reading;
}

InboxReading InboxStore::readKept(int keepDays, const QDateTime &now) const
{
    if (keepDays <= 0)
        return readChecked(0, now.date());
    InboxReading reading = readChecked(keepDays + 1, now.date());
    const QDateTime limit = now.addDays(-keepDays);
    reading.entries.removeIf([&limit](const InboxEntry &e) { return e.time < limit; });
    return reading;
}
