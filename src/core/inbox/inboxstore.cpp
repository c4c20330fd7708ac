#include "inboxstore.h"

#include "journal/batchrecords.h"
#include "platform/recordfiles.h"
#include "platform/systemerror.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace {

// The fields of the CSV text as CsvField writes them: quotes around a field
// with a comma, a quote or a line end, and an apostrophe before a field that
// would start like a formula.
QList<QStringList> csvRows(const QString &text)
{
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    auto endField = [&] {
        if (field.size() > 1 && field.at(0) == u'\'' && CsvFormulaStart(field.at(1)))
            field.remove(0, 1);
        row.append(std::exchange(field, {}));
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == u'"' && i + 1 < text.size() && text.at(i + 1) == u'"')
                field.append(text.at(++i));
            else if (c == u'"')
                quoted = false;
            else
                field.append(c);
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            endField();
        } else if (c == u'\n' || c == u'\r') {
            if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
            endField();
            rows.append(std::exchange(row, {}));
        } else {
            field.append(c);
        }
    }
    if (!field.isEmpty() || !row.isEmpty()) {
        endField();
        rows.append(row);
    }
    return rows;
}

} // namespace

InboxStore::InboxStore(QString programFolder) : m_programFolder(std::move(programFolder)) {}

QString InboxStore::folder() const
{
    return QDir(m_programFolder).filePath(QStringLiteral("SMSInbox"));
}

QString InboxStore::fileFor(const QDate &day) const
{
    return QDir(folder()).filePath(day.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".csv"));
}

bool InboxStore::append(const InboxEntry &entry, QString *error) const
{
    const QDateTime time = entry.time.isValid() ? entry.time.toLocalTime() : QDateTime::currentDateTime();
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
    QList<InboxEntry> entries;
    for (int back = std::max(days, 1) - 1; back >= 0; --back) {
        QFile file(fileFor(today.addDays(-back)));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QString text = QString::fromUtf8(file.readAll());
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
        const QList<QStringList> rows = csvRows(text);
        for (qsizetype i = 1; i < rows.size(); ++i) { // the first row names the columns
            const QStringList &row = rows.at(i);
            if (row.size() < 3)
                continue;
            entries.append({QDateTime::fromString(row.at(0), QString::fromLatin1(kTimeFormat)), row.at(1), row.at(2)});
        }
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const InboxEntry &a, const InboxEntry &b) { return a.time > b.time; });
    return entries;
}
