#include "optoutedits.h"

#include "numbers/numberchecker.h"
#include "numbers/numberimport.h"
#include "optoutlist.h"
#include "platform/systemerror.h"

#include <QDir>
#include <QSaveFile>
#include <QSet>

#include <cerrno>

namespace {

bool IsHardSeparator(QChar c)
{
    switch (c.unicode()) {
    case u',':
    case u'，':
    case u';':
    case u'；':
    case u'、':
    case u'\n':
    case u'\r':
        return true;
    default:
        return false;
    }
}

// Blanks inside a number written in groups: "+86 139 0000 0001" is four.
constexpr qsizetype kMostGroups = 5;

// The parts of one piece between hard separators, blanks joining the parts
// of a number written in groups.
void SplitAtBlanks(QStringView piece, NumberChecker &checker, QStringList &out)
{
    QList<QStringView> parts;
    for (QStringView part : piece.tokenize(u' ', Qt::SkipEmptyParts))
        for (QStringView p : part.tokenize(u'\t', Qt::SkipEmptyParts))
            for (QStringView q : p.tokenize(u'\u3000', Qt::SkipEmptyParts))
                parts << q;
    const auto joined = [&parts](qsizetype from, qsizetype count) {
        QString text = parts.at(from).toString();
        for (qsizetype k = 1; k < count; ++k) {
            text += u' ';
            text += parts.at(from + k);
        }
        return text;
    };
    for (qsizetype i = 0; i < parts.size();) {
        // A number on its own followed by another (or by nothing) is the
        // usual paste: no grouping tried.
        const bool alone =
            checker.check(parts.at(i)).ok() && (i + 1 == parts.size() || checker.check(parts.at(i + 1)).ok());
        qsizetype taken = 1;
        if (!alone)
            for (qsizetype count = std::min(kMostGroups, parts.size() - i); count > 1; --count)
                if (checker.check(joined(i, count)).ok()) {
                    taken = count;
                    break;
                }
        out << joined(i, taken);
        i += taken;
    }
}

QString NamedList(const QStringList &items, QStringView separator)
{
    constexpr qsizetype kNamed = 10;
    QString text = items.mid(0, kNamed).join(separator);
    if (items.size() > kNamed)
        text += QStringLiteral("等%1个").arg(items.size());
    return text;
}

} // namespace

QStringList SplitTypedNumbers(QStringView text, NumberChecker &checker)
{
    QStringList out;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !IsHardSeparator(text.at(i)))
            continue;
        SplitAtBlanks(text.mid(start, i - start), checker, out);
        start = i + 1;
    }
    return out;
}

QString OptOutAddition::summary(bool named) const
{
    QString text = QStringLiteral("已加入%1个号码").arg(added.size());
    if (!alreadyListed.isEmpty()) {
        text += QStringLiteral(",%1个已在名单中").arg(alreadyListed.size());
        if (named)
            text += QStringLiteral(": ") + NamedList(alreadyListed, u"、");
    }
    return text;
}

QString OptOutAddition::rejectedText() const
{
    return rejected.isEmpty() ? QString() : QStringLiteral("不是号码,没有加入: ") + NamedList(rejected, u"、");
}

OptOutAddition AddToOptOutList(OptOutList &list, const QStringList &texts)
{
    OptOutAddition out;
    // The numbers listed before, or given twice: the list adds each once.
    QSet<QString> seen;
    QStringList numbers;
    for (const QString &text : texts) {
        const QString number = list.normalise(text.trimmed());
        if (number.isEmpty())
            continue; // the list names it as rejected
        if (seen.contains(number) || list.contains(number))
            out.alreadyListed << number;
        seen.insert(number);
    }
    out.ok = list.add(texts, &out.added, &out.error, &out.rejected);
    if (!out.ok)
        out.alreadyListed.clear();
    return out;
}

OptOutAddition AddImportToOptOutList(OptOutList &list, const NumberImport &import)
{
    QStringList texts;
    texts.reserve(import.numbers.size());
    for (const QString &cell : import.numbers)
        for (QStringView number : QStringView(cell).tokenize(u';', Qt::SkipEmptyParts))
            texts << number.trimmed().toString();
    return AddToOptOutList(list, texts);
}

bool WriteNumberLines(const QString &path, const QStringList &numbers, QString *reason)
{
    QByteArray out;
    qsizetype size = 0;
    for (const QString &n : numbers)
        size += n.size() + 2;
    out.reserve(size);
    for (const QString &n : numbers)
        out += n.toUtf8() + "\r\n";
    QSaveFile file(path);
    errno = 0;
    // Unbuffered: a write that stops short (a full disk) says so here. Through
    // the buffer, the rest would be lost in the flush at commit, which still
    // succeeds and puts a cut file in the list's place.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || file.write(out) != out.size() || !file.commit()) {
        if (reason)
            *reason = FileErrorText(errno, file.errorString());
        return false;
    }
    return true;
}

bool ExportOptOutList(const QStringList &numbers, const QString &path, QString *error)
{
    QString reason;
    if (WriteNumberLines(path, numbers, &reason))
        return true;
    if (error)
        *error = QStringLiteral("无法导出退订名单到%1: %2").arg(QDir::toNativeSeparators(path), reason);
    return false;
}
