#include "handedover.h"

#include <QHash>

QString RemoveHandedOver(const QString &text, const QStringList &numbers)
{
    if (numbers.isEmpty())
        return text;
    // Deleting "the first equal line" once per handed-over number deletes,
    // for every distinct number handed over k times, its first k lines: one
    // pass with a count per number does the same.
    QHash<QString, int> toDelete;
    toDelete.reserve(numbers.size());
    for (const QString &n : numbers)
        ++toDelete[n.toCaseFolded()];

    QString result;
    result.reserve(text.size());
    const qsizetype size = text.size();
    qsizetype start = 0;
    bool keptAny = false;
    while (start < size) {
        qsizetype end = text.indexOf(u'\n', start);
        const bool last = end < 0;
        if (last)
            end = size;
        QStringView line = QStringView(text).mid(start, end - start);
        if (line.endsWith(u'\r'))
            line.chop(1);
        auto it = toDelete.find(line.toString().toCaseFolded());
        if (it != toDelete.end() && it.value() > 0) {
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
