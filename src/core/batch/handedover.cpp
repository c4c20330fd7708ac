#include "handedover.h"

#include <QHash>

#include <vector>

namespace {

// A line of up to 17 digits as one integer: the value and the digit count
// (so "0139" and "139" stay apart). Never 0.
bool digitKey(QStringView s, quint64 &key)
{
    if (s.isEmpty() || s.size() > 17)
        return false;
    quint64 v = 0;
    for (QChar ch : s) {
        const char16_t c = ch.unicode();
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    key = (v << 5) | quint64(s.size());
    return true;
}

// Open addressing over the digit keys: a count per key, no deletion.
class DigitCounts
{
public:
    explicit DigitCounts(qsizetype expected)
    {
        qsizetype size = 16;
        while (size < expected * 2)
            size <<= 1;
        m_keys.assign(std::size_t(size), 0);
        m_counts.assign(std::size_t(size), 0);
        m_mask = quint64(size - 1);
    }
    void add(quint64 key)
    {
        const std::size_t i = probe(key);
        m_keys[i] = key;
        ++m_counts[i];
    }
    // Takes one count of key; false when there is none (left).
    bool take(quint64 key)
    {
        const std::size_t i = probe(key);
        if (m_keys[i] != key || m_counts[i] == 0)
            return false;
        --m_counts[i];
        return true;
    }

private:
    // The slot of key, or the empty slot where it would go. The table is
    // at most half full, so there always is one.
    [[nodiscard]] std::size_t probe(quint64 key) const
    {
        std::size_t i = std::size_t((key * 0x9E3779B97F4A7C15ull) >> 20) & m_mask;
        while (m_keys[i] != 0 && m_keys[i] != key)
            i = (i + 1) & m_mask;
        return i;
    }
    std::vector<quint64> m_keys;
    std::vector<int> m_counts;
    quint64 m_mask = 0;
};

} // namespace

QString RemoveHandedOver(const QString &text, const QStringList &numbers)
{
    if (numbers.isEmpty())
        return text;
    // Deleting "the first equal line" once per handed-over number deletes,
    // for every distinct number handed over k times, its first k lines: one
    // pass with a count per number does the same. Lines of digits (the usual
    // number) are counted by their value; anything else by its case-folded
    // text.
    DigitCounts digits(numbers.size());
    QHash<QString, int> others;
    for (const QString &n : numbers) {
        quint64 key = 0;
        if (digitKey(n, key))
            digits.add(key);
        else
            ++others[n.toCaseFolded()];
    }
    qsizetype left = numbers.size();

    QString result;
    result.reserve(text.size());
    const qsizetype size = text.size();
    qsizetype start = 0;
    bool keptAny = false;
    while (start < size) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            end = size;
        QStringView line = QStringView(text).mid(start, end - start);
        if (line.endsWith(u'\r'))
            line.chop(1);
        bool deleted = false;
        quint64 key = 0;
        if (digitKey(line, key)) {
            deleted = digits.take(key);
        } else if (!others.isEmpty() && !line.isEmpty()) {
            auto it = others.find(line.toString().toCaseFolded());
            if (it != others.end() && it.value() > 0) {
                --it.value();
                deleted = true;
            }
        }
        if (deleted) {
            --left;
        } else {
            if (keptAny)
                result += u'\n';
            result += line;
            keptAny = true;
        }
        start = end + 1;
        if (left == 0 && start < size) {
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
