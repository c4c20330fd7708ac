#include "logappender.h"

#include "platform/secrets.h"

#include <QPlainTextEdit>
#include <QTimer>

LogAppender::LogAppender(QPlainTextEdit *box, QObject *parent) : QObject(parent), m_box(box), m_timer(new QTimer(this))
{
    m_timer->setInterval(0);
    connect(m_timer, &QTimer::timeout, this, &LogAppender::appendSlice);
}

qsizetype LogAppender::pendingLines() const
{
    return m_pending;
}

void LogAppender::append(const QString &rawText)
{
    // Whatever reaches the box, from the sender or the window's own panels.
    const QString text = MaskSecrets(rawText);
    if (m_queue.isEmpty() && text.size() < kSliceLines * 4 && !text.contains(u'\n')) {
        m_box->appendPlainText(text); // the common case: one short line, at once
        return;
    }
    // Cut into slices of kSliceLines lines.
    const qsizetype size = text.size();
    qsizetype start = 0;
    while (start < size || (start == 0 && size == 0)) {
        qsizetype pos = start - 1;
        qsizetype lines = 0;
        while (lines < kSliceLines) {
            pos = text.indexOf(u'\n', pos + 1);
            if (pos < 0)
                break;
            ++lines;
        }
        if (pos < 0) {
            m_queue << text.mid(start);
            m_pending += lines + 1;
            break;
        }
        m_queue << text.mid(start, pos - start);
        m_pending += lines;
        start = pos + 1;
    }
    if (!m_timer->isActive())
        m_timer->start();
}

void LogAppender::appendSlice()
{
    if (m_queue.isEmpty()) {
        m_timer->stop();
        return;
    }
    const QString slice = m_queue.takeFirst();
    m_pending = std::max<qsizetype>(0, m_pending - slice.count(u'\n') - 1);
    m_box->appendPlainText(slice);
    if (m_queue.isEmpty())
        m_timer->stop();
}
