#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <deque>

class QPlainTextEdit;
class QTimer;

// Feeds lines to a log box without making the window pay per line:
// - a text of a million lines (the "发送成功" lines of a large database batch)
//   reaches the box a slice at a time, each slice in its own turn of the
//   event loop;
// - a batch's lines (appendSoon) are gathered and reach the box at most every
//   kIntervalMs, many lines in one append, so a batch of 100,000 numbers does
//   not lay out and paint the box 100,000 times;
// - the box keeps the last keptLines lines; once older ones have left it, its
//   first line is kOlderLinesNotice (the run log keeps every line). Lines
//   that would leave the box at once never reach it.
// Everything reaches the box in the order it was appended.
class LogAppender : public QObject
{
    Q_OBJECT
public:
    // keptLines 0: the box keeps every line. The box is the appender's alone:
    // read-only, without undo history.
    explicit LogAppender(QPlainTextEdit *box, int keptLines = 0, QObject *parent = nullptr);

    // Appends text (one line, or several joined by "\n") after what is
    // queued: a single short line at once, with the lines gathered before it,
    // unless the slices of a long text wait.
    void append(const QString &text);
    // The same for a stream of lines: at once when the box has had nothing
    // for kIntervalMs, else with the next gathered append.
    void appendSoon(const QString &text);
    // Everything queued into the box now.
    void flush();
    // Lines still waiting for their turn.
    [[nodiscard]] qsizetype pendingLines() const { return m_pending; }

    static constexpr qsizetype kSliceLines = 2000;
    static constexpr int kIntervalMs = 100;
    static const QString kOlderLinesNotice;

private:
    void enqueue(const QString &text);
    void appendSlice();
    void appendToBox(const QString &text);
    void trimBox();

    QPlainTextEdit *m_box;
    const qsizetype m_kept;
    QTimer *m_timer;
    QElapsedTimer m_sinceAppend; // since the box last got lines
    struct Slice
    {
        QString text; // lines joined by "\n"
        qsizetype lines = 0;
    };
    std::deque<Slice> m_queue; // of at most kSliceLines lines each
    qsizetype m_pending = 0;
    bool m_dropped = false; // lines have left (or skipped) the box
    bool m_notice = false;  // the box's first line is the notice
};
