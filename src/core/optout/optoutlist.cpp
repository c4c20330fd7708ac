/*
 * Keeps the opt-out numbers in memory as an ordered list and a set, both rebuilt from the file by
 * load. add and remove each take a lock file beside the list and reload the file. They then build
 * the next list from what they read, write it with WriteNumberLines, and only then replace the
 * in-memory copies, so a failed write leaves the list as reloaded. normalise gives stored entries
 * and looked-up texts one form, so contains, add and remove agree on what matches.
 */
#include "optoutlist.h"

#include "numbers/numberchecker.h"
#include "optoutedits.h"
#include "platform/systemerror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

#include <cerrno>

OptOutList::OptOutList(QString programFolder, QString region)
    : m_programFolder(std::move(programFolder)),
      m_checker(
          std::make_unique<NumberChecker>(NumberCheckSettings{region.isEmpty() ? QStringLiteral("CN") : region, false}))
{}

OptOutList::~OptOutList() = default;

QString OptOutList::path() const
{
    return QDir(m_programFolder).filePath(fileName());
}

QString OptOutList::normalise(QStringView number) const
{
    const NumberVerdict verdict = m_checker->check(number);
    if (verdict.ok())
        return verdict.number;
    // Not a number the library knows: its digits, "+" kept in front, so that
    // the same text always finds itself.
    QString digits;
    // digitValue also reads digits of other scripts, so a full-width "１３９" becomes "139"; a "+" is
    // kept only before the first digit, so "+12 ab+3" gives "+123".
    for (const QChar c : number) {
        const int d = c.digitValue();
        if (d >= 0)
            digits.append(QChar(u'0' + d));
        else if (c == u'+' && digits.isEmpty())
            digits.append(c);
    }
    // A text whose only kept character is a leading "+" counts as holding no digit.
    return digits == QLatin1String("+") ? QString() : digits;
}

bool OptOutList::load(QString *error)
{
    // Cleared first, so a missing file and a failed read both leave the list empty rather than
    // stale.
    m_numbers.clear();
    m_set.clear();
    QFile file(path());
    if (!file.exists())
        return true;
    errno = 0;
    if (!file.open(QIODevice::ReadOnly)) {
        // Qt refuses a folder without an errno of its own.
        const int reason = errno == 0 && QFileInfo(path()).isDir() ? EISDIR : errno;
        if (error)
            *error = QStringLiteral("无法读取退订名单%1: ").arg(QDir::toNativeSeparators(path())) +
                     FileErrorText(reason, file.errorString());
        return false;
    }
    QString text = QString::fromUtf8(file.readAll());
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    // Splitting at '\n' and trimming also drops the '\r' of "\r\n" lines; repeated numbers keep
    // only their first place.
    for (const QString &line : text.split(u'\n')) {
        const QString number = normalise(line.trimmed());
        if (!number.isEmpty() && !m_set.contains(number)) {
            m_set.insert(number);
            m_numbers.append(number);
        }
    }
    return true;
}

bool OptOutList::contains(QStringView number) const
{
    // An empty set answers without running the number check.
    return !m_set.isEmpty() && m_set.contains(normalise(number));
}

bool OptOutList::save(const QStringList &numbers, QString *error)
{
    QString reason;
    if (WriteNumberLines(path(), numbers, &reason))
        return true;
    if (error)
        *error = QStringLiteral("无法写入退订名单%1: ").arg(QDir::toNativeSeparators(path())) + reason;
    return false;
}

// The window, the replies of a batch and sms-send may change the list at the
// same moment: each change reads the file again and writes it under the
// list's lock, so that no change overwrites another.
bool OptOutList::lockAndReload(QLockFile &lock, QString *error)
{
    lock.setStaleLockTime(30 * 1000);
    errno = 0;
    if (!lock.tryLock(10 * 1000)) {
        const int reason = errno;
        if (error)
            *error =
                lock.error() == QLockFile::LockFailedError
                    ? QStringLiteral("退订名单%1正被另一个程序修改,请稍后再试").arg(QDir::toNativeSeparators(path()))
                    : QStringLiteral("无法写入退订名单%1: ").arg(QDir::toNativeSeparators(path())) +
                          FileErrorText(reason,
                                        QStringLiteral("无法建立%1").arg(QDir::toNativeSeparators(lock.fileName())));
        return false;
    }
    return load(error);
}

bool OptOutList::add(const QStringList &numbers, QStringList *newly, QString *error, QStringList *rejected)
{
    // The lock is released when this QLockFile goes out of scope on any return.
    QLockFile lock(path() + QStringLiteral(".lock"));
    if (!lockAndReload(lock, error))
        return false;
    // Works on copies, so a failed save leaves m_numbers and m_set as just reloaded.
    QStringList next = m_numbers;
    QSet<QString> set = m_set;
    QStringList added;
    for (const QString &text : numbers) {
        const QString number = normalise(text.trimmed());
        if (number.isEmpty() || number == QLatin1String("+")) {
            // Blank texts are skipped without being named as rejected.
            if (rejected && !text.trimmed().isEmpty())
                rejected->append(text.trimmed());
            continue;
        }
        if (set.contains(number))
            continue;
        set.insert(number);
        next.append(number);
        added.append(number);
    }
    // Nothing new means no write, and the call still succeeds.
    if (!added.isEmpty() && !save(next, error))
        return false;
    m_numbers = next;
    m_set = set;
    if (newly)
        *newly = added;
    return true;
}

bool OptOutList::remove(const QStringList &numbers, QString *error)
{
    QLockFile lock(path() + QStringLiteral(".lock"));
    if (!lockAndReload(lock, error))
        return false;
    QSet<QString> gone;
    for (const QString &text : numbers)
        gone.insert(normalise(text.trimmed()));
    QStringList next;
    for (const QString &n : m_numbers)
        if (!gone.contains(n))
            next.append(n);
    // Nothing matched: the file is not rewritten.
    if (next.size() == m_numbers.size())
        return true;
    if (!save(next, error))
        return false;
    m_numbers = next;
    m_set = QSet<QString>(next.begin(), next.end());
    return true;
}

std::function<bool(const QString &number)> OptOutList::matcher(const QString &programFolder, const QString &region,
                                                               QString *error)
{
    // Held by a shared pointer that the returned function copies, so the list lives as long as the
    // function.
    auto list = std::make_shared<OptOutList>(programFolder, region);
    // The empty function stands for both a missing or empty list and a read failure; only the
    // failure sets error.
    if (!QFile::exists(list->path()) || !list->load(error) || list->numbers().isEmpty())
        return {};
    return [list](const QString &number) { return list->contains(number); };
}

QStringList OptOutWordsFrom(const QString &option)
{
    QStringList words;
    // Full-width commas count as commas, so "T，TD, 退订" gives T, TD and 退订.
    for (QString w : QString(option).replace(u'，', u',').split(u','))
        if (!(w = w.trimmed()).isEmpty())
            words.append(w);
    return words;
}

bool IsOptOutReply(const QString &text, const QStringList &words)
{
    const QString reply = text.trimmed();
    for (const QString &w : words)
        if (reply.compare(w, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}
