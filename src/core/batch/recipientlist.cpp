#include "recipientlist.h"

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

QString SplitRecipientText(const QString &text)
{
    if (!text.contains(u';'))
        return text;
    // Two output buffers: lines that stay in place, and the pieces that go to the end.
    QString head;
    QString tail;
    head.reserve(text.size());
    bool first = true;
    bool lastEmpty = false;
    forEachLine(text, [&](QStringView line) {
        if (!first)
            head += u'\n';
        first = false;
        qsizetype semi = line.indexOf(u';');
        while (semi >= 0) {
            tail += u'\n';
            tail += line.left(semi);
            line = line.mid(semi + 1);
            semi = line.indexOf(u';');
        }
        head += line;
        lastEmpty = line.isEmpty();
    });
    if (!tail.isEmpty())
        lastEmpty = tail.back() == u'\n';
    head += tail; // tail starts with its own line break
    // A final line break adds no line, so a blank last line needs one more.
    if (lastEmpty)
        head += u'\n';
    return head;
}
