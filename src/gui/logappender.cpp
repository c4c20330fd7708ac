#include "logappender.h"

#include "platform/secrets.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>

const QString LogAppender::kOlderLinesNotice = QStringLiteral("……更早的信息已不在此显示,全部记录在运行日志(SMSLogs)中");

LogAppender::LogAppender(QPlainTextEdit *box, int keptLines, QObject *parent)
    : QObject(parent), m_box(box), m_kept(std::max(0, keptLines)), m_timer(new QTimer(this))
{
    m_box->setReadOnly(true);
    m_box->setUndoRedoEnabled(false);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &LogAppender::appendSlice);
}

void LogAppender::append(const QString &rawText)
{
    // Whatever reaches the box, from the sender or the window's own panels.
    const QString text = MaskSecrets(rawText);
    const bool oneLine = text.size() < kSliceLines * 4 && !text.contains(u'\n');
    if (oneLine && m_queue.empty()) {
        appendToBox(text); // the common case: one short line, at once
        return;
    }
    // The window's own line shows at once after a batch's gathered lines;
    // after the slices of a long text it takes its turn.
    const bool atOnce = oneLine && m_queue.size() == 1;
    enqueue(text);
    if (atOnce)
        flush();
    else if (!m_timer->isActive())
        m_timer->start(0);
}

void LogAppender::appendSoon(const QString &rawText)
{
    enqueue(MaskSecrets(rawText));
    if (m_timer->isActive())
        return;
    const qint64 wait = m_sinceAppend.isValid() ? kIntervalMs - m_sinceAppend.elapsed() : 0;
    if (wait <= 0)
        appendSlice();
    else
        m_timer->start(int(wait));
}

void LogAppender::flush()
{
    m_timer->stop();
    while (!m_queue.empty())
        appendSlice();
}

void LogAppender::enqueue(const QString &whole)
{
    QString text = whole;
    qsizetype lines = text.count(u'\n') + 1;
    if (m_kept > 0 && lines > m_kept) {
        // Only the last m_kept lines could stay in the box.
        qsizetype at = text.size();
        for (qsizetype k = 0; k < m_kept && at > 0; ++k)
            at = text.lastIndexOf(u'\n', at - 1);
        text = text.mid(at + 1);
        lines = m_kept;
        m_dropped = true;
    }
    m_pending += lines;
    if (!m_queue.empty() && m_queue.back().lines + lines <= kSliceLines) {
        Slice &last = m_queue.back();
        last.text += u'\n' + text;
        last.lines += lines;
    } else {
        // Cut into slices of kSliceLines lines.
        qsizetype start = 0;
        while (lines > 0) {
            qsizetype end = start - 1;
            const qsizetype take = std::min(lines, kSliceLines);
            for (qsizetype k = 0; k < take && end < text.size(); ++k) {
                end = text.indexOf(u'\n', end + 1);
                if (end < 0)
                    end = text.size();
            }
            m_queue.push_back({text.mid(start, end - start), take});
            lines -= take;
            start = end + 1;
        }
    }
    // Lines that the box would drop as soon as the ones after them arrive.
    while (m_kept > 0 && m_pending > m_kept) {
        const qsizetype excess = m_pending - m_kept;
        Slice &first = m_queue.front();
        m_dropped = true;
        if (first.lines <= excess) {
            m_pending -= first.lines;
            m_queue.pop_front();
            continue;
        }
        qsizetype at = -1;
        for (qsizetype k = 0; k < excess; ++k)
            at = first.text.indexOf(u'\n', at + 1);
        first.text.remove(0, at + 1);
        first.lines -= excess;
        m_pending -= excess;
    }
}

void LogAppender::appendSlice()
{
    if (m_queue.empty())
        return;
    Slice slice = std::move(m_queue.front());
    m_queue.pop_front();
    m_pending -= slice.lines;
    appendToBox(slice.text);
    if (!m_queue.empty())
        m_timer->start(0); // the next slice in the next turn of the event loop
}

void LogAppender::appendToBox(const QString &text)
{
    QScrollBar *bar = m_box->verticalScrollBar();
    const bool atBottom = bar->value() == bar->maximum();
    m_box->appendPlainText(text);
    m_sinceAppend.start();
    trimBox();
    if (atBottom)
        bar->setValue(bar->maximum());
}

void LogAppender::trimBox()
{
    if (m_kept <= 0)
        return;
    QTextDocument *document = m_box->document();
    const int head = m_notice ? 1 : 0;
    const qsizetype excess = document->blockCount() - head - m_kept;
    if (excess <= 0 && (m_notice || !m_dropped))
        return;
    m_dropped = true;
    QTextCursor cursor(document);
    if (m_notice) {
        cursor.setPosition(document->findBlockByNumber(1).position());
        cursor.setPosition(document->findBlockByNumber(int(1 + excess)).position(), QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        return;
    }
    // The oldest lines give way to the notice.
    if (excess > 0)
        cursor.setPosition(document->findBlockByNumber(int(excess)).position(), QTextCursor::KeepAnchor);
    cursor.insertText(kOlderLinesNotice + u'\n');
    m_notice = true;
}
