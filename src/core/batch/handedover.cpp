#include "handedover.h"

#include <QHash>

#include <vector>

namespace {

// Digits (the usual number) need no case folding; only letters and
// non-ASCII text do.
bool needsFolding(QStringView s)
{
    for (QChar ch : s) {
        const char16_t c = ch.unicode();
        if (c >= 0x80 || (c >= 'A' && c <= 'Z'))
            return true;
    }
    return false;
}

} // namespace

QString RemoveHandedOver(const QString &text, const QStringList &numbers)
{
    if (numbers.isEmpty())
        return text;
    // Deleting "the first equal line" once per handed-over number deletes,
    // for every distinct number handed over k times, its first k lines: one
    // pass with a count per number does the same. Keys are views of the
    // numbers (or of their case-folded copies), so nothing is copied for the
    // usual lines of digits.
    std::vector<QString> folded;
    QHash<QStringView, int> toDelete;
    toDelete.reserve(numbers.size());
    for (const QString &n : numbers) {
        if (needsFolding(n)) {
            folded.push_back(n.toCaseFolded());
            ++toDelete[QStringView(folded.back())];
        } else {
            ++toDelete[QStringView(n)];
        }
    }

    QString result;
    result.reserve(text.size());
    const qsizetype size = text.size();
    qsizetype start = 0;
    bool keptAny = false;
    QString scratch;
    while (start < size) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            end = size;
        QStringView line = QStringView(text).mid(start, end - start);
        if (line.endsWith(u'\r'))
            line.chop(1);
        QStringView key = line;
        if (needsFolding(line)) {
            scratch = line.toString().toCaseFolded();
            key = scratch;
        }
        auto it = toDelete.find(key);
        if (it != toDelete.end()) {
            if (--it.value() == 0)
                toDelete.erase(it);
        } else {
            if (keptAny)
                result += u'\n';
            result += line;
            keptAny = true;
        }
        start = end + 1;
        if (toDelete.isEmpty() && start < size) {
            // Nothing left to delete: the rest stays as it is.
            if (keptAny)
                result += u'\n';
            QString rest = text.mid(start);
            rest.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            if (rest.endsWith(u'\n'))
                rest.chop(1);
            result += rest;
            keptAny = true;
            break;
        }
    }
    if (keptAny && text.endsWith(u'\n'))
        result += u'\n';
    return result;
}
