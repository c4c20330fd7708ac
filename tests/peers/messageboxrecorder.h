#pragma once

#include "platform/messagebox.h"

#include <QList>
#include <QString>

// Replaces the message box while it lives: records every box and answers
// with the scripted answer (IdOk unless told otherwise).
class MessageBoxRecorder
{
public:
    struct Box
    {
        QString text;
        QString caption;
        int flags;
    };

    MessageBoxRecorder();
    ~MessageBoxRecorder();
    MessageBoxRecorder(const MessageBoxRecorder &) = delete;
    MessageBoxRecorder &operator=(const MessageBoxRecorder &) = delete;

    void setAnswer(int answer) { m_answer = answer; }
    [[nodiscard]] const QList<Box> &boxes() const { return m_boxes; }
    [[nodiscard]] QStringList texts() const;
    void clear() { m_boxes.clear(); }

private:
    QList<Box> m_boxes;
    int m_answer = mb::IdOk;
    MessageBoxHandler m_previous;
};
