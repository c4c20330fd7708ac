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

} // namespace

// The journal's bytes one complete line at a time: from memory, or from a
// file read a block at a time (memory independent of the file's length).
class JournalBytes
{
public:
    explicit JournalBytes(QByteArrayView bytes) : m_view(bytes), m_limit(bytes.size()) {}
    // The file up to limit bytes (to its end with -1), from offset.
    JournalBytes(QFile *file, qint64 offset, qint64 limit) : m_file(file)
    {
        m_limit = limit < 0 ? file->size() : std::min(limit, file->size());
        m_base = offset;
        m_fileAt = offset;
        m_readError = !file->seek(offset);
    }

    // The next complete line; false at a torn one (no LF, or a NUL byte) or at the end.
    bool next(QByteArrayView *line)
    {
        for (;;) {
            // Records are a few bytes each: one look at each byte finds the
            // line's end and any NUL.
            const char *start = m_view.data() + m_at;
            const char *end = m_view.data() + m_view.size();
            const char *p = start;
            while (p < end && *p != '\n' && *p != '\0')
                ++p;
            if (p < end) {
                // A NUL before the end of the line: torn, whatever follows
                // (the journal writer's room ahead of its records is zeros).
                if (*p == '\0')
                    return false;
                *line = QByteArrayView(start, p - start);
                m_at += p - start + 1;
                return true;
            }
            if (!refill())
                return false;
        }
    }
    [[nodiscard]] qint64 offset() const { return m_base + m_at; }
    [[nodiscard]] qint64 left() const { return m_limit - offset(); }
    [[nodiscard]] bool atEnd() const { return offset() >= m_limit; }
    [[nodiscard]] bool readError() const { return m_readError; }
    // Back to an offset already passed.
    void rewind(qint64 offset)
    {
        if (offset >= m_base) {
            m_at = offset - m_base;
            return;
        }
        m_base = m_fileAt = offset;
        m_at = 0;
        m_buffer.clear();
        m_view = {};
        m_readError = m_readError || !m_file->seek(offset);
    }

private:
    // More of the file after the bytes in hand; false at its end.
    bool refill()
    {
        if (!m_file || m_readError || m_fileAt >= m_limit)
            return false;
        // The line in hand moves to the front; the block grows for a line longer than it.
        const qsizetype kept = m_view.size() - m_at;
        if (m_buffer.isEmpty())
            m_buffer.resize(kBlock);
        if (kept > 0 && m_at > 0)
            std::memmove(m_buffer.data(), m_view.data() + m_at, size_t(kept));
        if (kept >= m_buffer.size() / 2)
            m_buffer.resize(m_buffer.size() * 2);
        m_base += m_at;
        m_at = 0;
        const qint64 wanted = std::min<qint64>(m_buffer.size() - kept, m_limit - m_fileAt);
        const qint64 got = m_file->read(m_buffer.data() + kept, wanted);
        if (got <= 0) {
            m_readError = got < 0;
            m_view = QByteArrayView(m_buffer.constData(), kept);
            return false;
        }
        m_fileAt += got;
        m_view = QByteArrayView(m_buffer.constData(), kept + got);
        return true;
    }

    static constexpr qsizetype kBlock = 256 * 1024;
    QByteArrayView m_view;
    qsizetype m_at = 0;
    QFile *m_file = nullptr;
    QByteArray m_buffer;
    qint64 m_base = 0;   // the offset of m_view's first byte in the file
    qint64 m_fileAt = 0; // the file's offset after the bytes read
    qint64 m_limit = 0;
    bool m_readError = false;
};

namespace {

// Which lines of the list the parse keeps the state of: all of them, or a
// part [first, first + numbers.size()) with the numbers given.
struct LineWindow
{
    qsizetype first = 0;
    const QStringList *numbers = nullptr; // null: all, from the header
};

struct OpenHandOver
{
    int first;
    int last;
    quint32 id; // the lines it owns (m_owner)
};

// What a parse of the records carries from one record to the next, besides
// the lines' states: enough to go on at a record from there.
struct RecordsState
{
    qint64 time = 0;
    int cursor = 1;
    std::vector<OpenHandOver> open;
    int target = -1;
    bool pieceStarted = false;
    int piece = 1;
    quint32 handingOver = 0;
    quint8 channel = 0;
};

} // namespace

// Where the records that touch a part of the list lie: from the first
// handing over of one of its lines (with the state before it) to the last
// record that changes one of their states.
struct JournalPartSpan
{
    qint64 first = -1; // no record touches the part
    qint64 last = -1;
    RecordsState state;
};

namespace {

class Parser
{
public:
    Parser(JournalBytes &bytes, LineWindow window = {}) : m_bytes(bytes), m_window(window) {}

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
        m_c.validLength = m_bytes.offset();
        m_recordsStart = m_bytes.offset();
        if (!m_window.numbers)
            m_window.numbers = &m_c.header.lines;
        m_lineCount = m_c.header.lines.size() + m_skippedLines;
        records();
        lowerPosition();
        return std::move(m_c);
    }

    // The records alone (from the offset the bytes start at), of a list of
    // lineCount lines whose window is given.
    JournalContent runRecords(qsizetype lineCount)
    {
        m_c.ok = m_c.headerComplete = true;
        m_c.validLength = m_bytes.offset();
        m_lineCount = lineCount;
        records();
        return std::move(m_c);
    }

    // A header read without its lines (skipLines): where they start.
    [[nodiscard]] qint64 linesStart() const { return m_linesStart; }
    [[nodiscard]] qsizetype lineCount() const { return m_lineCount; }
    [[nodiscard]] int highestPiece() const { return m_highestPiece; }
    void skipLines() { m_skipLines = true; }
    // Notes, for each part of partLines lines, the span of records touching it.
    void noteSpans(std::vector<JournalPartSpan> *spans, qsizetype partLines)
    {
        m_spans = spans;
        m_partLines = partLines;
    }
    // Goes on from the state a span starts with (the bytes start at its first record).
    // channels: the captions of the whole journal, so that a part numbers
    // them as the whole does.
    void startFrom(const RecordsState &state, const QStringList &channels)
    {
        m_c.channels = channels;
        m_channel = state.channel;
        m_time = state.time;
        m_cursor = state.cursor;
        m_open = state.open;
        m_target = state.target;
        m_pieceStarted = state.pieceStarted;
        m_c.piece = state.piece;
        m_handingOver = state.handingOver;
    }

private:
    void records()
    {
        if (m_spans)
            m_spans->assign(size_t((m_lineCount + m_partLines - 1) / m_partLines), JournalPartSpan());
        const size_t n = m_window.numbers->size();
        m_c.current.resize(n);
        m_c.overall.resize(n);
        m_owner.resize(n);
        QByteArrayView line;
        while (!m_bytes.atEnd()) {
            m_recordAt = m_bytes.offset();
            if (!next(&line) || !record(line)) {
                m_c.torn = true;
                break;
            }
            m_c.validLength = m_bytes.offset();
            if (m_c.end != JournalEnd::Open)
                break;
        }
        for (const OpenHandOver &o : m_open)
            m_c.pending.emplace_back(o.first, o.last);
        settlePending();
        joinPiece();
    }

    bool next(QByteArrayView *line) { return m_bytes.next(line); }

    // Lines a..b (from 1) within the window, as indexes of its vectors.
    [[nodiscard]] qsizetype from(qsizetype a) const { return std::max<qsizetype>(a - 1 - m_window.first, 0); }
    [[nodiscard]] qsizetype to(qsizetype b) const
    {
        return std::min<qsizetype>(b - m_window.first, m_window.numbers->size());
    }
    [[nodiscard]] bool blank(qsizetype k) const { return m_window.numbers->at(k).isEmpty(); }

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
        const qint64 afterText = m_bytes.offset();
        if (field("pieces", &v)) {
            if (!ParseInt(v, &number) || number < 1 || number > 65535)
                return false;
            h.pieces = int(number);
        } else {
            m_bytes.rewind(afterText); // a journal of an earlier version
        }
        const qint64 afterPieces = m_bytes.offset();
        if (field("scheduled", &v)) {
            if (!UnescapeJournalText(v, &h.scheduled))
                return false;
        } else {
            m_bytes.rewind(afterPieces); // started at once
        }
        if (!field("lines", &v) || !ParseInt(v, &number) || number > 100000000)
            return false;
        if (number > m_bytes.left())
            return false; // each line takes at least its LF: a count beyond the file is no header
        m_linesStart = m_bytes.offset();
        if (!m_skipLines)
            h.lines.reserve(number);
        else
            m_skippedLines = number;
        for (qint64 i = 0; i < number; ++i) {
            QByteArrayView line;
            QString text;
            if (!next(&line) || !UnescapeJournalText(line, &text))
                return false;
            if (!m_skipLines)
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
            // Read without the lines (a report a part at a time), a line's
            // values are known blank by their own empty text.
            const qsizetype lineCount = m_skipLines ? m_skippedLines : h.lines.size();
            std::vector<QStringList> values(static_cast<size_t>(lineCount));
            for (qsizetype i = 0; i < lineCount; ++i) {
                if (!next(&begin) || !UnescapeJournalText(begin, &text))
                    return false;
                // A blank line has no values.
                const bool blank = m_skipLines ? text.isEmpty() : h.lines.at(i).isEmpty();
                if (!blank && !SplitJournalValues(text, count, &values[size_t(i)]))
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
            if (m_spans)
                for (JournalPartSpan &span : *m_spans)
                    if (span.first >= 0)
                        span.last = m_bytes.offset();
            m_c.piece = int(k);
            m_highestPiece = std::max(m_highestPiece, int(k));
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
        case 'c': {
            QString caption;
            if (!UnescapeJournalText(rest, &caption))
                return false;
            qsizetype k = m_c.channels.indexOf(caption);
            if (k < 0 && m_c.channels.size() < 255) {
                m_c.channels.append(caption);
                k = m_c.channels.size() - 1;
            }
            m_channel = quint8(k + 1); // 0 (the header's) past the 255th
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
        if (a < 1 || b < a || b > m_lineCount)
            return false;
        if (m_spans)
            touch(a, b, true);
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
        for (qsizetype k = from(m_first), end = to(m_last); k < end; ++k) {
            if (blank(k))
                continue;
            if (SendOnResume(m_c.current[size_t(k)].result))
                m_owner[size_t(k)] = m_handingOver;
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
        if (m_spans)
            touch(o.first, o.last, false);
        m_first = o.first;
        m_last = o.last;
        m_owned = o.id;
        m_open.erase(m_open.begin() + m_target);
        m_target = -1;
        set(r, reason);
        m_channel = 0;
        if (r != LineResult::NotSent)
            m_c.position = std::max(m_c.position, m_last);
        if (r == LineResult::Sent)
            for (qsizetype k = from(m_first), end = to(m_last); k < end; ++k)
                if (m_owner[size_t(k)] == m_owned && !blank(k))
                    ++m_c.successes;
        return true;
    }

    // A record of lines a..b (from 1): the spans of their parts reach it;
    // a handing over starts the span of a part it is the first to touch.
    void touch(qint64 a, qint64 b, bool handingOver)
    {
        for (qint64 part = (a - 1) / m_partLines; part <= (b - 1) / m_partLines; ++part) {
            JournalPartSpan &span = (*m_spans)[size_t(part)];
            if (span.first < 0 && handingOver) {
                // A damaged journal may leave any number of handings over
                // open: a part is then read from the first record on rather
                // than with a copy of them.
                if (m_open.size() <= kMostOpenCopied) {
                    span.first = m_recordAt;
                    span.state = {m_time,         m_cursor,  m_open,        m_target,
                                  m_pieceStarted, m_c.piece, m_handingOver, m_channel};
                } else {
                    span.first = m_recordsStart;
                    span.state = RecordsState();
                }
            }
            span.last = m_bytes.offset();
        }
    }

    // The lines of the handing over in hand (m_first..m_last) that it owns.
    void set(LineResult r, const QString &reason)
    {
        for (qsizetype k = from(m_first), end = to(m_last); k < end; ++k) {
            if (m_owner[size_t(k)] != m_owned || blank(k))
                continue;
            LineState &s = m_c.current[size_t(k)];
            s.result = r;
            s.piece = quint16(m_c.piece);
            s.time = m_time;
            s.reason = reason;
            s.channel = r == LineResult::Pending ? 0 : m_channel;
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
        if (m_window.first != 0 || m_window.numbers->size() != m_lineCount)
            return; // a part of the list: the position is not asked for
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
            if (blank(qsizetype(i)))
                continue;
            const bool first = m_c.piece == 1 || !m_pieceStarted;
            if (first || Severity(s.result) > Severity(o.result) ||
                (Severity(s.result) == Severity(o.result) && s.result != LineResult::Untouched))
                o = s;
        }
    }

    JournalBytes &m_bytes;
    LineWindow m_window;
    std::vector<JournalPartSpan> *m_spans = nullptr;
    qsizetype m_partLines = 1;
    qint64 m_recordAt = 0; // where the record in hand starts
    qint64 m_recordsStart = 0;
    static constexpr size_t kMostOpenCopied = 1024;
    qsizetype m_lineCount = 0;
    bool m_skipLines = false;
    qsizetype m_skippedLines = 0;
    qint64 m_linesStart = 0;
    int m_highestPiece = 1;
    JournalContent m_c;
    qint64 m_time = 0;
    int m_cursor = 1;
    int m_first = 0;
    int m_last = 0;
    std::vector<OpenHandOver> m_open; // handings over without an outcome yet
    int m_target = -1;                // the one the next outcome belongs to
    quint8 m_channel = 0;             // the channel of the next outcome (LineState::channel)
    bool m_pieceStarted = false;
    // Per line: the handing over (numbered from 1) that it belongs to.
    std::vector<quint32> m_owner;
    quint32 m_handingOver = 0; // handings over so far
    quint32 m_owned = 0;       // the one in hand
};

} // namespace

JournalContent ParseJournal(QByteArrayView bytes)
{
    JournalBytes source(bytes);
    return Parser(source).run();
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

JournalParts::JournalParts(const QString &path, qsizetype partLines)
    : m_records(path),
      m_lines(path),
      m_partLines(std::max<qsizetype>(1, partLines)),
      m_spans(std::make_unique<std::vector<JournalPartSpan>>())
{
    if (!m_records.open(QIODevice::ReadOnly) || !m_lines.open(QIODevice::ReadOnly)) {
        m_summary.error = m_records.errorString();
        return;
    }
    JournalBytes bytes(&m_records, 0, -1);
    Parser parser(bytes);
    parser.skipLines();
    parser.noteSpans(m_spans.get(), m_partLines);
    m_summary = parser.run();
    if (bytes.readError()) {
        m_summary.ok = false;
        m_summary.error = m_records.errorString();
    }
    m_lineCount = parser.lineCount();
    m_linesStart = parser.linesStart();
    m_highestPiece = parser.highestPiece();
    restart();
}

JournalParts::~JournalParts() = default;

void JournalParts::restart()
{
    m_done = 0;
    m_lineBytes = std::make_unique<JournalBytes>(&m_lines, m_linesStart, -1);
}

bool JournalParts::next(QStringList *numbers, JournalContent *part)
{
    numbers->clear();
    *part = JournalContent();
    if (!m_summary.headerComplete)
        return false;
    const qsizetype count = std::min(m_partLines, m_lineCount - m_done);
    numbers->reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        QByteArrayView line;
        QString text;
        if (!m_lineBytes->next(&line) || !UnescapeJournalText(line, &text))
            return false;
        numbers->append(text);
    }
    const JournalPartSpan &span = (*m_spans)[size_t(m_done / m_partLines)];
    const qsizetype first = m_done;
    m_done += count;
    if (span.first < 0) {
        // Never handed over.
        part->current.resize(size_t(count));
        part->overall.resize(size_t(count));
        return true;
    }
    // The records of the span alone: those before it leave the part's lines
    // untouched, those after it do not change them.
    JournalBytes bytes(&m_records, span.first, span.last);
    Parser parser(bytes, LineWindow{first, numbers});
    parser.startFrom(span.state, m_summary.channels);
    *part = parser.runRecords(m_lineCount);
    return !bytes.readError() && !part->torn && part->validLength == span.last;
}
