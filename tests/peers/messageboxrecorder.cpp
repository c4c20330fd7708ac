/*
 * Installs a handler that appends each box and returns the current answer; the destructor puts
 * back whichever handler was there before.
 */
#include "messageboxrecorder.h"

MessageBoxRecorder::MessageBoxRecorder()
{
    m_previous = SetMessageBoxHandler([this](const QString &text, const QString &caption, int flags) {
        m_boxes.append({text, caption, flags});
        return m_answer;
    });
}

MessageBoxRecorder::~MessageBoxRecorder()
{
    SetMessageBoxHandler(m_previous);
}

QStringList MessageBoxRecorder::texts() const
{
    QStringList t;
    for (const auto &b : m_boxes)
        t << b.text;
    return t;
}
