/*
 * Shows a batch's progress through the writer it was given. passStarted resets the counts and
 * clock of a pass, progress records how many lines are done and asks draw for output, and finish
 * shows the last state once more and moves the cursor on. On a terminal, draw rewrites one line in
 * place, fitted to the width with columnsOf. Elsewhere it writes a time-stamped line when another
 * tenth is done or kLineInterval has passed. printLine erases the bar, writes its own line and
 * then draws the bar again, so a failure line never mixes with the bar.
 */
#include "progressmeter.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>

namespace {

// Erases the terminal's current line (ECMA-48 EL) after returning to its start.
const QString kClearLine = QStringLiteral("\r\x1b[K");

} // namespace

ProgressMeter::ProgressMeter(Writer write, bool terminal, Clock clock)
    : m_write(std::move(write)), m_terminal(terminal), m_clock(std::move(clock))
{
    // An empty clock falls back to the steady clock, so m_clock can always be called.
    if (!m_clock)
        m_clock = [] { return std::chrono::steady_clock::now(); };
    m_stamp = [] { return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss ")); };
}

void ProgressMeter::setWidth(int columns)
{
    if (columns == m_width)
        return;
    m_width = columns;
    // The redraw is forced so that the redraw interval cannot skip the bar at its new width.
    if (m_barShown && m_enabled)
        draw(true);
}

int ProgressMeter::columnsOf(QStringView text)
{
    int columns = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Hangul Jamo, CJK (radicals to Yi), Hangul syllables, compatibility
        // ideographs, full-width forms: two columns each.
        const bool wide = (u >= 0x1100 && u <= 0x115F) || (u >= 0x2E80 && u <= 0xA4CF) ||
                          (u >= 0xAC00 && u <= 0xD7A3) || (u >= 0xF900 && u <= 0xFAFF) ||
                          (u >= 0xFE30 && u <= 0xFE4F) || (u >= 0xFF00 && u <= 0xFF60) || (u >= 0xFFE0 && u <= 0xFFE6);
        // For example, "进度: " takes 2+2+1+1 = 6 columns.
        columns += wide ? 2 : 1;
    }
    return columns;
}

void ProgressMeter::passStarted(const QString &caption, int lineCount)
{
    if (m_barShown) {
        // The bar of the previous pass stays as its last state.
        m_write(QStringLiteral("\n"));
        m_barShown = false;
    }
    m_caption = caption;
    m_count = lineCount;
    m_done = 0;
    // With m_moved false, the next progress call fixes m_startLine.
    m_moved = false;
    m_startLine = 0;
    m_lastTenth = 0;
    m_passStart = m_clock();
    m_lastWrite = m_passStart;
}

void ProgressMeter::progress(int lineNumber, int lineCount)
{
    // A stop before the first line reports line 0: nothing done.
    const int done = std::clamp(lineNumber - 1, 0, std::max(lineCount, 0));
    if (!m_moved)
        m_startLine = done; // a continued pass: the rate counts from here
    m_moved = true;
    m_done = done;
    m_count = lineCount;
    draw(false);
}

void ProgressMeter::printLine(const QString &line)
{
    if (m_barShown && m_enabled)
        m_write(kClearLine);
    m_write(line + u'\n');
    if (m_barShown && m_enabled)
        m_write(status());
}

void ProgressMeter::finish(int done)
{
    // With nothing to show, only a pending line break is written.
    if (!m_enabled || m_count <= 0) {
        if (m_barShown)
            m_write(QStringLiteral("\n"));
        m_barShown = false;
        return;
    }
    // Off a terminal, the final state is written again only if it differs from the last one shown
    // or if progress never came.
    const bool changed = done != m_done || !m_moved;
    m_done = std::clamp(done, 0, m_count);
    if (m_terminal) {
        draw(true);
        m_write(QStringLiteral("\n"));
        m_barShown = false;
    } else if (changed) {
        draw(true);
    }
}

void ProgressMeter::draw(bool force)
{
    if (!m_enabled || m_count <= 0)
        return;
    const auto now = m_clock();
    if (m_terminal) {
        // While the bar is shown, redraws closer together than kRedrawInterval are dropped unless
        // forced.
        if (!force && m_barShown && now - m_lastWrite < kRedrawInterval)
            return;
        m_lastWrite = now;
        m_write(kClearLine + status());
        m_barShown = true;
        return;
    }
    // For example, 37 of 120 gives tenth 3; a line is written once it passes m_lastTenth or
    // kLineInterval has passed.
    const int tenth = int(qint64(m_done) * 10 / m_count);
    if (!force && tenth <= m_lastTenth && now - m_lastWrite < kLineInterval)
        return;
    m_lastTenth = std::max(m_lastTenth, tenth);
    m_lastWrite = now;
    m_write(m_stamp() + status() + u'\n');
}

QString ProgressMeter::status() const
{
    const int percent = int(qint64(m_done) * 100 / m_count);
    const double seconds = std::chrono::duration<double>(m_clock() - m_passStart).count();
    // The rate counts only the lines since the pass's first progress call. For example, 60 lines
    // in 24 s is 2.5 a second, and 140 lines left gives ceil(56) s, shown as "0:56".
    const int handled = m_done - m_startLine;
    const double rate = seconds > 0 && handled > 0 ? handled / seconds : 0;
    const QString caption = m_caption + QStringLiteral(": ");
    QString text = QStringLiteral("%1/%2 (%3%)").arg(m_done).arg(m_count).arg(percent);
    if (rate > 0) {
        text += QStringLiteral(", ") + rateText(rate);
        if (m_done < m_count) {
            const auto left = std::chrono::seconds(qint64(std::ceil((m_count - m_done) / rate)));
            text += QStringLiteral(", 剩余 ") + durationText(left);
        }
    }
    if (!m_terminal)
        return caption + text;
    // The last column stays free: a terminal that wraps there would move
    // the cursor to the next line. What does not fit goes: first the bar's
    // length, then the bar, then the end of the line.
    const int room = (m_width > 0 ? m_width : 80) - 1;
    // The 3 columns are "[", "]" and the space. For example, width 80 gives room 79; with a
    // 6-column caption and the 12-column "37/120 (30%)", that leaves 79-6-12-3 = 58, capped at 30.
    const int bar = std::min(kBarWidth, room - columnsOf(caption) - columnsOf(text) - 3);
    QString line = caption;
    if (bar >= kMinBarWidth) {
        // For example, 37 of 120 on a 30-column bar fills 9 columns.
        const int filled = int(qint64(m_done) * bar / m_count);
        line += u'[' + QString(filled, u'#') + QString(bar - filled, u'-') + QStringLiteral("] ");
    }
    line += text;
    while (columnsOf(line) > room && !line.isEmpty())
        line.chop(1);
    return line;
}

QString ProgressMeter::rateText(double perSecond)
{
    // For example, 12.46 gives "12.5条/秒" and 150 gives "150条/秒".
    const int decimals = perSecond < 100 ? 1 : 0;
    return QString::number(perSecond, 'f', decimals) + QStringLiteral("条/秒");
}

QString ProgressMeter::durationText(std::chrono::seconds left)
{
    const qint64 s = left.count();
    // For example, 3723 s gives "1:02:03" and 125 s gives "2:05".
    const qint64 h = s / 3600;
    const qint64 m = s / 60 % 60;
    const qint64 sec = s % 60;
    if (h > 0)
        return QStringLiteral("%1:%2:%3").arg(h).arg(m, 2, 10, QChar(u'0')).arg(sec, 2, 10, QChar(u'0'));
    return QStringLiteral("%1:%2").arg(m).arg(sec, 2, 10, QChar(u'0'));
}
