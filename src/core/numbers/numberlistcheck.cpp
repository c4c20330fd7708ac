#include "numberlistcheck.h"

#include <QSet>

namespace {

// 9870 → "9,870"
QString grouped(qsizetype n)
{
    QString digits = QString::number(n);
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
    return QStringLiteral("手机数量: %1 (已去除无效 %2 个, 重复 %3 个)")
        .arg(grouped(numbers), grouped(invalid()), grouped(duplicates));
}

NumberListCheck CheckNumberList(QStringView text, NumberChecker &checker)
{
    NumberListCheck out;
    out.text.reserve(text.size());
    QSet<QString> seen;
    qsizetype lineNumber = 0;
    QString kept; // the numbers of one line that stay, joined by ";"
    auto checkPiece = [&](QStringView piece) {
        const QStringView trimmed = piece.trimmed();
        if (trimmed.isEmpty())
            return;
        NumberVerdict verdict = checker.check(trimmed);
        if (!verdict.ok()) {
            out.rejected.push_back({lineNumber, trimmed.toString(), verdict.problem});
            return;
        }
        if (seen.contains(verdict.number)) {
            ++out.duplicates;
            return;
        }
        if (!kept.isEmpty())
            kept += u';';
        kept += verdict.number;
        seen.insert(std::move(verdict.number));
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
        if (kept.isEmpty())
            continue;
        if (!out.text.isEmpty())
            out.text += u'\n';
        out.text += kept;
    }
    return out;
}
