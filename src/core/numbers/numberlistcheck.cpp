/*
 * Cleans a list of numbers. CheckNumberList walks the text line by line and splits each line at
 * ";". Each piece goes to the NumberChecker, and the checker's form of a valid number is kept only
 * the first time SeenNumbers meets it. The result holds the cleaned text, with one output line per
 * input line that keeps a number and that line's numbers joined by ";". It also holds the rejected
 * pieces with their line numbers, and the counts of kept numbers, duplicates and blank lines,
 * which logLines and amountText turn into the operator's text.
 */
#include "numberlistcheck.h"

#include <QSet>

#include <cstdint>
#include <vector>

namespace {

// The numbers met so far. A checked number is digits with an optional "+":
// up to 17 digits it is packed into one 64-bit key (value, length, "+") in
// an open-addressing table, which for a million numbers is ten times quicker
// than a hash set of strings; longer ones go into a set of strings.
class SeenNumbers
{
public:
    // True when number was not seen before (it is now).
    bool insert(const QString &number)
    {
        const std::uint64_t key = pack(number);
        // pack gives 0 for a number it cannot pack (a non-digit, no digits, or more than 17
        // digits). A packed key is never 0 because its length bits are at least 1, so 0 can mark
        // an empty slot.
        if (key == 0) {
            if (m_long.contains(number))
                return false;
            m_long.insert(number);
            return true;
        }
        // Keeps the table at most half full so probe runs stay short. The first insert finds no
        // slots and grows the table to 1024. Sizes stay powers of two, which place's mask depends
        // on.
        if ((m_used + 1) * 2 > m_slots.size())
            grow();
        return place(m_slots, key);
    }

private:
    static std::uint64_t pack(const QString &number)
    {
        const bool plus = number.startsWith(u'+');
        const qsizetype digits = number.size() - (plus ? 1 : 0);
        if (digits < 1 || digits > 17)
            return 0;
        std::uint64_t value = 0;
        for (qsizetype i = plus ? 1 : 0; i < number.size(); ++i) {
            const char16_t c = number.at(i).unicode();
            if (c < u'0' || c > u'9')
                return 0;
            value = value * 10 + (c - u'0');
        }
        // 17 digits stay below 2^57; the length (bits 57-61) keeps leading
        // zeros apart, bit 63 the "+".
        return value | (std::uint64_t(digits) << 57) | (std::uint64_t(plus) << 63);
    }
    bool place(std::vector<std::uint64_t> &table, std::uint64_t key)
    {
        const size_t mask = table.size() - 1;
        // Multiplying by the 64-bit golden-ratio constant spreads the key's bits upward. The shift
        // and mask then pick the start slot, and a collision tries each next slot in turn,
        // wrapping at the end.
        size_t i = size_t((key * 0x9E3779B97F4A7C15ULL) >> 20) & mask;
        while (table[i] != 0) {
            if (table[i] == key)
                return false;
            i = (i + 1) & mask;
        }
        table[i] = key;
        // When grow re-places keys, they are already counted, so only a key placed in m_slots
        // itself raises m_used.
        if (&table == &m_slots)
            ++m_used;
        return true;
    }
    void grow()
    {
        std::vector<std::uint64_t> bigger(std::max<size_t>(1024, m_slots.size() * 2), 0);
        for (std::uint64_t key : m_slots)
            if (key != 0)
                place(bigger, key);
        m_slots = std::move(bigger);
    }

    std::vector<std::uint64_t> m_slots;
    size_t m_used = 0;
    QSet<QString> m_long;
};

// 9870 → "9,870"
QString grouped(qsizetype n)
{
    QString digits = QString::number(n);
    // Commas are inserted from the right so earlier positions stay valid: 1234567 takes one at 4,
    // then one at 1, giving 1,234,567.
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, u',');
    return digits;
}

} // namespace

QStringList NumberListCheck::logLines() const
{
    QStringList lines;
    lines.reserve(qsizetype(rejected.size()) + 1);
    for (const RejectedNumber &r : rejected)
        lines << QStringLiteral("第%1行: %2 (%3)").arg(r.line).arg(r.text, NumberProblemText(r.problem));
    QString summary =
        QStringLiteral("整理号码: 保留%1个, 去除无效%2个, 重复%3个").arg(numbers).arg(invalid()).arg(duplicates);
    if (blankLines > 0)
        summary += QStringLiteral(", 空行%1行").arg(blankLines);
    lines << summary;
    return lines;
}

QString NumberListCheck::amountText() const
{
    return QStringLiteral("手机数量: ") + amountFigures();
}

QString NumberListCheck::amountFigures() const
{
    return QStringLiteral("%1 (已去除无效 %2 个, 重复 %3 个)")
        .arg(grouped(numbers), grouped(invalid()), grouped(duplicates));
}

NumberListCheck CheckNumberList(QStringView text, NumberChecker &checker)
{
    NumberListCheck out;
    // Without the module nothing can be checked: the text comes back unchanged with the error, and
    // every count stays 0.
    if (out.error = checker.libraryProblem(); !out.error.isEmpty()) {
        out.text = text.toString();
        return out;
    }
    out.text.reserve(text.size());
    SeenNumbers seen;
    qsizetype lineNumber = 0;
    QString kept; // the numbers of one line that stay, joined by ";"
    // Empty pieces, such as between ";;" or after a trailing ";", are passed over and counted
    // neither as rejected nor as blank.
    auto checkPiece = [&](QStringView piece) {
        const QStringView trimmed = piece.trimmed();
        if (trimmed.isEmpty())
            return;
        NumberVerdict verdict = checker.check(trimmed);
        if (!verdict.ok()) {
            out.rejected.push_back({lineNumber, trimmed.toString(), verdict.problem});
            return;
        }
        // Duplicates are judged on the checker's form, so the same region number written with
        // "+86" or with blanks counts as a duplicate of its first appearance.
        if (!seen.insert(verdict.number)) {
            ++out.duplicates;
            return;
        }
        if (!kept.isEmpty())
            kept += u';';
        kept += verdict.number;
        ++out.numbers;
    };
    const qsizetype n = text.size();
    qsizetype start = 0;
    while (start < n) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            end = n;
        QStringView line = text.mid(start, end - start);
        if (line.endsWith(u'\r'))
            line.chop(1);
        start = end + 1;
        // lineNumber counts every line, blank ones included, so a rejection names the line as the
        // operator wrote it.
        ++lineNumber;
        if (line.trimmed().isEmpty()) {
            ++out.blankLines;
            continue;
        }
        kept.clear();
        if (line.contains(u';')) {
            for (QStringView piece : line.tokenize(u';'))
                checkPiece(piece);
        } else {
            checkPiece(line);
        }
        // A line that keeps no number is dropped from the text rather than left blank. Blank input
        // lines are dropped too, so the output holds no empty lines.
        if (kept.isEmpty())
            continue;
        if (!out.text.isEmpty())
            out.text += u'\n';
        out.text += kept;
    }
    return out;
}
