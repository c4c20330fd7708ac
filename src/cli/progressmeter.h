#pragma once

#include <QString>

#include <chrono>
#include <functional>

// Progress of a batch on standard error. On a terminal one line that is
// redrawn in place: a bar, the counts, the rate and the time left, never
// wider than the terminal (a wrapped line could not be redrawn). Elsewhere
// (a log file, a pipe, a journal of a service) a plain line with a time
// stamp whenever the batch has gone another tenth of the way or ten seconds
// have passed, so a log is neither flooded nor silent.
class ProgressMeter
{
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    using Writer = std::function<void(const QString &text)>;

    // write gets finished text (with its own line breaks and, on a terminal,
    // carriage returns and erase sequences).
    ProgressMeter(Writer write, bool terminal, Clock clock = {});

    void setEnabled(bool enabled) { m_enabled = enabled; }
    // The terminal's width in columns (0: unknown, 80 is assumed); a new
    // width redraws the bar.
    void setWidth(int columns);
    // The time stamp that begins a plain line ("2026-03-01 08:00:00 ").
    void setTimeStamp(std::function<QString()> stamp) { m_stamp = std::move(stamp); }
    // A pass over the list begins (every piece of a long text is a pass).
    void passStarted(const QString &caption, int lineCount);
    // lineNumber (from 1) of lineCount is being handled: the lines before
    // it are done.
    void progress(int lineNumber, int lineCount);
    // A line of its own (a failure): the bar gives way and is drawn again.
    void printLine(const QString &line);
    // The batch is over with done lines of the last pass handled: that
    // state is shown once more (on a terminal it stays), the cursor moves on.
    void finish(int done);

    // Texts, for tests: the rate as "12.5条/秒" and the time left as "1:02:03".
    [[nodiscard]] static QString rateText(double perSecond);
    [[nodiscard]] static QString durationText(std::chrono::seconds left);
    // Columns a text takes on a terminal: two for a wide (CJK) character.
    [[nodiscard]] static int columnsOf(QStringView text);

    static constexpr std::chrono::seconds kLineInterval{10};
    static constexpr std::chrono::milliseconds kRedrawInterval{100};
    static constexpr int kBarWidth = 30;
    static constexpr int kMinBarWidth = 5;

private:
    [[nodiscard]] QString status() const;
    void draw(bool force);

    Writer m_write;
    bool m_terminal;
    Clock m_clock;
    bool m_enabled = true;
    int m_width = 0;
    std::function<QString()> m_stamp;
    QString m_caption;
    int m_done = 0; // lines of the pass handled
    int m_count = 0;
    bool m_moved = false;
    int m_startLine = 0;
    std::chrono::steady_clock::time_point m_passStart;
    std::chrono::steady_clock::time_point m_lastWrite;
    int m_lastTenth = 0;
    bool m_barShown = false;
};
