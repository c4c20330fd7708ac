#include "journalreader.h"

#include "numbers/numbersheet.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cstring>

bool SendOnResume(LineResult result)
{
    return result == LineResult::Untouched || result == LineResult::NotSent;
}

namespace {

// How bad an outcome is when pieces are joined for the report.
int Severity(LineResult r)
{
    switch (r) {
    case LineResult::Sent:
        return 0;
    case LineResult::Untouched:
    case LineResult::NotSent:
        return 1;
    case LineResult::Failed:
        return 2;
    case LineResult::MaybeSent:
    case LineResult::Pending:
        return 3;
    }
    return 0;
}

bool ParseInt(QByteArrayView text, qint64 *value)
{
    if (text.isEmpty() || text.size() > 18)
        return false;
    qint64 v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    *value = v;
    return true;
}

class Parser
{
public:
    explicit Parser(QByteArrayView bytes) : m_bytes(bytes) {}

    JournalContent run()
    {
        QByteArrayView line;
        if (!next(&line) || line != QByteArrayView(kJournalMagic)) {
            m_c.error = QStringLiteral("不是发送记录文件");
            return std::move(m_c);
        }
        m_c.ok = true;
        if (!header())
            return std::move(m_c);
        m_c.headerComplete = true;
        m_c.validLength = m_at;
        const qsizetype n = m_c.header.lines.size();
        m_c.current.resize(size_t(n));
        m_c.overall.resize(size_t(n));
        m_owner.resize(size_t(n));
        while (m_at < m_bytes.size()) {
            if (!next(&line) || !record(line)) {
                m_c.torn = true;
                break;
            }
            m_c.validLength = m_at;
            if (m_c.end != JournalEnd::Open)
                break;
        }
        for (const OpenHandOver &o : m_open)
            m_c.pending.emplace_back(o.first, o.last);
        settlePending();
        lowerPosition();
        joinPiece();
        return std::move(m_c);
    }

private:
    // The next complete line; false at a torn one (no LF, or a NUL byte).
    bool next(QByteArrayView *line)
    {
        const qsizetype left = m_bytes.size() - m_at;
        if (left <= 0)
            return false;
        const char *start = m_bytes.data() + m_at;
        const void *lf = std::memchr(start, '\n', size_t(left));
        if (!lf)
            return false;
        const qsizetype len = static_cast<const char *>(lf) - start;
        if (std::memchr(start, '\0', size_t(len)))
            return false;
        *line = QByteArrayView(start, len);
        m_at += len + 1;
        return true;
    }

    bool field(QByteArrayView name, QByteArrayView *value)
    {
        QByteArrayView line;
        if (!next(&line) || !line.startsWith(name) || line.size() <= name.size() || line[name.size()] != ' ')
            return false;
        *value = line.sliced(name.size() + 1);
        return true;
    }

    bool header()
    {
        QByteArrayView v;
        JournalHeader &h = m_c.header;
        qint64 number = 0;
        if (!field("channel", &v) || !JournalChannelFromCode(v, &h.channel))
            return false;
        if (!field("caption", &v) || !UnescapeJournalText(v, &h.caption))
            return false;
        if (!field("group", &v) || !ParseInt(v, &number) || number < 1 || number > 1000000)
            return false;
        h.groupSize = int(number);
        if (!field("started", &v) || !UnescapeJournalText(v, &h.started))
            return false;
        if (!field("text", &v) || !UnescapeJournalText(v, &h.text))
            return false;
        const qsizetype afterText = m_at;
        if (field("pieces", &v)) {
            if (!ParseInt(v, &number) || number < 1 || number > 65535)
                return false;
            h.pieces = int(number);
        } else {
            m_at = afterText; // a journal of an earlier version
        }
        if (!field("lines", &v) || !ParseInt(v, &number) || number > 100000000)
            return false;
        if (number > m_bytes.size() - m_at)
            return false; // each line takes at least its LF: a count beyond the file is no header
        h.lines.reserve(number);
        for (qint64 i = 0; i < number; ++i) {
            QByteArrayView line;
            QString text;
            if (!next(&line) || !UnescapeJournalText(line, &text))
                return false;
            h.lines.append(text);
        }
        QByteArrayView begin;
        if (!next(&begin))
            return false;
        if (begin.startsWith("fields ")) {
            if (!ParseInt(begin.sliced(7), &number) || number < 1 || number > NumberSheet::kMaxColumns)
                return false;
            const int count = int(number);
            QStringList fields;
            QString text;
            for (int k = 0; k < count; ++k) {
                if (!next(&begin) || !UnescapeJournalText(begin, &text))
                    return false;
                fields << text;
            }
            std::vector<QStringList> values(size_t(h.lines.size()));
            for (qsizetype i = 0; i < h.lines.size(); ++i) {
                if (!next(&begin) || !UnescapeJournalText(begin, &text))
                    return false;
                // A blank line has no values.
                if (!h.lines.at(i).isEmpty() && !SplitJournalValues(text, count, &values[size_t(i)]))
                    return false;
            }
            h.personal = PersonalValues::fromLines(std::move(fields), std::move(values));
            if (!next(&begin))
                return false;
        }
        return begin == "begin";
    }

    bool record(QByteArrayView line)
    {
        if (line.isEmpty())
            return false;
        const QByteArrayView rest = line.sliced(1);
        switch (line[0]) {
        case 'p': {
            qint64 k = 0;
            if (!ParseInt(rest, &k) || k < 1 || k > 65535)
                return false;
            settlePending();
            lowerPosition();
            joinPiece();
            m_c.piece = int(k);
            m_c.position = 0;
            m_c.successes = 0;
            m_cursor = 1;
            for (LineState &s : m_c.current)
                s = LineState();
            m_pieceStarted = true;
            return true;
        }
        case 't':
            return ParseInt(rest, &m_time);
        case 'h':
            return handingOver(rest);
        case '@': {
            qint64 a = 0;
            if (!ParseInt(rest, &a))
                return false;
            const auto it =
                std::find_if(m_open.begin(), m_open.end(), [a](const OpenHandOver &o) { return o.first == a; });
            if (it == m_open.end())
                return false; // names no open handing over
            m_target = int(it - m_open.begin());
            return true;
        }
        case 's':
            return rest.isEmpty() && outcome(LineResult::Sent, {});
        case 'f':
        case 'm':
        case 'n': {
            QString reason;
            if (!UnescapeJournalText(rest, &reason))
                return false;
            const LineResult r = line[0] == 'f'   ? LineResult::Failed
                                 : line[0] == 'm' ? LineResult::MaybeSent
                                                  : LineResult::NotSent;
            return outcome(r, reason);
        }
        case 'x':
        case 'e':
            if (!rest.isEmpty())
                return false;
            settlePending();
            m_c.end = line[0] == 'e' ? JournalEnd::Complete : JournalEnd::Ended;
            return true;
        default:
            return false;
        }
    }

    bool handingOver(QByteArrayView rest)
    {
        qint64 a = m_cursor;
        qint64 b = -1;
        const qsizetype dash = rest.indexOf('-');
        const QByteArrayView first = dash < 0 ? rest : rest.first(dash);
        if (!first.isEmpty() && !ParseInt(first, &a))
            return false;
        if (dash < 0)
            b = a;
        else if (!ParseInt(rest.sliced(dash + 1), &b))
            return false;
        const qint64 n = qint64(m_c.current.size());
        if (a < 1 || b < a || b > n)
            return false;
        // Handings over before it that are still open stay open: several
        // requests may be in flight.
        m_first = int(a);
        m_last = int(b);
        m_cursor = int(b) + 1;
        // A line with an outcome in this pass is never handed over again (one
        // that came back unsent is): a record that says so was not written by
        // this program's rules. The line keeps its first outcome; the
        // handing over counts for the others only.
        m_owned = ++m_handingOver;
        m_open.push_back({int(a), int(b), m_owned});
        m_target = int(m_open.size()) - 1;
        for (int i = m_first; i <= m_last; ++i) {
            if (m_c.header.lines.at(i - 1).isEmpty())
                continue;
            if (SendOnResume(m_c.current[size_t(i - 1)].result))
                m_owner[size_t(i - 1)] = m_handingOver;
            else
                m_c.damaged = true;
        }
        set(LineResult::Pending, {});
        return true;
    }

    bool outcome(LineResult r, const QString &reason)
    {
        if (m_target < 0)
            return false; // an outcome with nothing handed over
        const OpenHandOver o = m_open[size_t(m_target)];
        m_first = o.first;
        m_last = o.last;
        m_owned = o.id;
        m_open.erase(m_open.begin() + m_target);
        m_target = -1;
        set(r, reason);
        if (r != LineResult::NotSent)
            m_c.position = std::max(m_c.position, m_last);
        if (r == LineResult::Sent)
            for (int i = m_first; i <= m_last; ++i)
                if (m_owner[size_t(i - 1)] == m_owned && !m_c.header.lines.at(i - 1).isEmpty())
                    ++m_c.successes;
        return true;
    }

    // The lines of the handing over in hand (m_first..m_last) that it owns.
    void set(LineResult r, const QString &reason)
    {
        for (int i = m_first; i <= m_last; ++i) {
            if (m_owner[size_t(i - 1)] != m_owned || m_c.header.lines.at(i - 1).isEmpty())
                continue;
            LineState &s = m_c.current[size_t(i - 1)];
            s.result = r;
            s.piece = quint16(m_c.piece);
            s.time = m_time;
            s.reason = reason;
        }
    }

    // A handing over left without outcome counts as handed over for good.
    void settlePending()
    {
        for (const OpenHandOver &o : m_open)
            m_c.position = std::max(m_c.position, o.last);
        m_open.clear();
        m_target = -1;
    }

    // With several handings over open at once, a line that came back unsent
    // can lie before lines with their outcome: the pass goes on from there.
    void lowerPosition()
    {
        for (int i = 0; i < m_c.position; ++i)
            if (m_c.current[size_t(i)].result == LineResult::NotSent) {
                m_c.position = i;
                return;
            }
    }

    void joinPiece()
    {
        for (size_t i = 0; i < m_c.current.size(); ++i) {
            const LineState &s = m_c.current[i];
            LineState &o = m_c.overall[i];
            if (m_c.header.lines.at(qsizetype(i)).isEmpty())
                continue;
            const bool first = m_c.piece == 1 || !m_pieceStarted;
            if (first || Severity(s.result) > Severity(o.result) ||
                (Severity(s.result) == Severity(o.result) && s.result != LineResult::Untouched))
                o = s;
        }
    }

    QByteArrayView m_bytes;
    qsizetype m_at = 0;
    JournalContent m_c;
    qint64 m_time = 0;
    int m_cursor = 1;
    int m_first = 0;
    int m_last = 0;
    struct OpenHandOver {
        int first;
        int last;
        quint32 id; // the lines it owns (m_owner)
    };
    std::vector<OpenHandOver> m_open; // handings over without an outcome yet
    int m_target = -1;                // the one the next outcome belongs to
    bool m_pieceStarted = false;
    // Per line: the handing over (numbered from 1) that it belongs to.
    std::vector<quint32> m_owner;
    quint32 m_handingOver = 0; // handings over so far
    quint32 m_owned = 0;       // the one in hand
};

} // namespace

JournalContent ParseJournal(QByteArrayView bytes)
{
    return Parser(bytes).run();
}

QString JournalDamagedText(const QString &path)
{
    return QStringLiteral("发送记录%1有损坏:有号码记了不止一个结果,每个号码按它的第一个结果计算")
        .arg(QDir::toNativeSeparators(path));
}

JournalContent ReadJournal(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        JournalContent c;
        c.error = file.errorString();
        return c;
    }
    const qint64 size = file.size();
    if (size > 0) {
        if (uchar *map = file.map(0, size)) {
            JournalContent c = ParseJournal(QByteArrayView(reinterpret_cast<const char *>(map), size));
            file.unmap(map);
            return c;
        }
    }
    return ParseJournal(file.readAll());
}
