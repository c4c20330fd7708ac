#include "recipientlist.h"

#include <vector>

namespace {

// Calls f(line) for every recipient line of text.
template<typename F> void forEachLine(QStringView text, F &&f)
{
    qsizetype start = 0;
    const qsizetype n = text.size();
    while (start < n) {
        qsizetype end = text.indexOf(u'\n', start);
        const qsizetype next = end < 0 ? n : end + 1;
        if (end < 0)
            end = n;
        qsizetype stop = end;
        if (stop > start && text[stop - 1] == u'\r' && end < n)
            --stop;
        f(text.mid(start, stop - start));
        start = next;
    }
}

} // namespace

qsizetype RecipientLineCount(QStringView text)
{
    if (text.isEmpty())
        return 0;
    return text.count(u'\n') + (text.back() == u'\n' ? 0 : 1);
}

QStringList RecipientLines(QStringView text)
{
    QStringList lines;
    lines.reserve(RecipientLineCount(text));
    forEachLine(text, [&](QStringView line) { lines.append(line.toString()); });
    return lines;
}

void SplitRecipientLines(QStringList &lines)
{
    const qsizetype n = lines.size();
    for (qsizetype i = 0; i < n; ++i) {
        QStringView s = lines[i];
        qsizetype semi = s.indexOf(u';');
        if (semi < 0)
            continue;
        while (semi >= 0) {
            lines.append(s.left(semi).toString());
            s = s.mid(semi + 1);
            semi = s.indexOf(u';');
        }
        lines[i] = s.toString();
    }
}

namespace {

// A line break in the text form: "\n", or "\r\n" after a line that ends in
// a CR of its own, which "\n" would otherwise turn into a CR LF break.
void appendBreak(QString &out)
{
    if (!out.isEmpty() && out.back() == u'\r')
        out += u'\r';
    out += u'\n';
}

} // namespace

QString SplitRecipientText(const QString &text)
{
    if (!text.contains(u';'))
        return text;
    // The lines that stay in place, and the pieces that go to the end (views
    // into text, which outlives them).
    QString out;
    out.reserve(text.size() + 16);
    std::vector<QStringView> tail;
    bool first = true;
    bool lastEmpty = false;
    forEachLine(text, [&](QStringView line) {
        if (!first)
            appendBreak(out);
        first = false;
        qsizetype semi = line.indexOf(u';');
        while (semi >= 0) {
            tail.push_back(line.left(semi));
            line = line.mid(semi + 1);
            semi = line.indexOf(u';');
        }
        out += line;
        lastEmpty = line.isEmpty();
    });
    for (const QStringView piece : tail) {
        appendBreak(out);
        out += piece;
        lastEmpty = piece.isEmpty();
    }
    // A final line break adds no line, so a blank last line needs one more.
    if (lastEmpty)
        appendBreak(out);
    return out;
}
