#pragma once

#include "journalformat.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

// Where one line of the list stands in a journal.
enum class LineResult : quint8 {
    Untouched, // never handed to the channel
    NotSent,   // handed over and came back unsent (nothing went out)
    Sent,
    Failed,
    MaybeSent, // the channel said it may have gone out
    Pending,   // handed over, and the journal ends before its outcome: may have gone out
};

// What a resume does with a line in that state: true, it is sent (again);
// false, it has its outcome for good (a Pending line is never sent again
// automatically, it is reported "可能已发送").
[[nodiscard]] bool SendOnResume(LineResult result);

struct LineState
{
    LineResult result = LineResult::Untouched;
    quint16 piece = 0;  // the piece (from 1) the outcome belongs to; 0 untouched
    quint8 channel = 0; // 0: the header's caption; k: JournalContent::channels[k - 1]
    qint64 time = 0;    // seconds since the epoch of the outcome; 0 unknown
    QString reason;
};

enum class JournalEnd {
    Open,     // the batch has not ended: it can be resumed
    Complete, // "e"
    Ended,    // "x": ended unfinished on purpose
};

struct JournalContent
{
    bool ok = false; // false: not a journal at all (see error)
    QString error;
    bool headerComplete = false; // false: cut off in its header, nothing was handed over
    bool torn = false;           // a torn record (or garbage) was cut off at the end
    // A record handed over a line again that already had its outcome in the
    // pass: each line keeps its first outcome, and the journal is damaged.
    bool damaged = false;
    qint64 validLength = 0; // bytes of the header and the complete records
    JournalHeader header;
    JournalEnd end = JournalEnd::Open;
    // The channels outcomes came through other than the header's caption.
    QStringList channels;

    int piece = 1;     // the piece whose pass ran last (from 1)
    int position = 0;  // lines of that pass handed over for good (0-based index of the first line
                       // without its final outcome; lines past it may have theirs)
    int successes = 0; // lines of that pass sent
    // Per line of the list: the pass of the current piece ...
    std::vector<LineState> current;
    // Handings over of that pass left without an outcome (first and last line,
    // from 1), in the order they were written.
    std::vector<std::pair<int, int>> pending;
    // ... and the batch as a whole (the worst outcome over its pieces), for the report.
    std::vector<LineState> overall;
};

// The journal's bytes as written: a torn last record and anything after the
// first invalid record are ignored (torn set).
[[nodiscard]] JournalContent ParseJournal(QByteArrayView bytes);
[[nodiscard]] JournalContent ReadJournal(const QString &path);
// What the operator is told of a damaged journal (JournalContent::damaged).
[[nodiscard]] QString JournalDamagedText(const QString &path);

// A journal file read a part of its list at a time, for what goes through the
// whole list in order (the report): memory in proportion to the part, not to
// the list. The records are read once whole, and then for each part the span
// of them that touches its lines.
class JournalParts
{
public:
    JournalParts(const QString &path, qsizetype partLines);
    ~JournalParts();
    JournalParts(const JournalParts &) = delete;
    JournalParts &operator=(const JournalParts &) = delete;

    // The header without its lines, the end, the valid length, the pass in
    // hand and its open handings over, as ReadJournal gives them; no
    // per-line states (see next()).
    [[nodiscard]] const JournalContent &summary() const { return m_summary; }
    [[nodiscard]] qsizetype lineCount() const { return m_lineCount; }
    // The highest piece a pass was started for (1 without pieces).
    [[nodiscard]] int highestPiece() const { return m_highestPiece; }
    // The next part of the list (none past its end): its lines' texts, and
    // their states in part->current and part->overall. False when the file
    // could not be read again as it was.
    bool next(QStringList *numbers, JournalContent *part);
    // Back to the first line of the list.
    void restart();

private:
    JournalContent m_summary;
    QFile m_records;
    QFile m_lines;
    qsizetype m_partLines;
    qsizetype m_lineCount = 0;
    qsizetype m_done = 0;
    qint64 m_linesStart = 0;
    int m_highestPiece = 1;
    std::unique_ptr<std::vector<struct JournalPartSpan>> m_spans;
    std::unique_ptr<class JournalBytes> m_lineBytes;
};
