#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QPlainTextEdit;
class QTimer;

// Feeds lines to a log box a slice at a time, so that a text of a million
// lines (the "发送成功" lines of a large database batch) reaches the box
// without freezing the window: each slice is appended in its own turn of the
// event loop, in order with everything appended before and after it.
class LogAppender : public QObject
{
    Q_OBJECT
public:
    explicit LogAppender(QPlainTextEdit *box, QObject *parent = nullptr);

    // Appends text (one line, or several joined by "\n") after what is queued.
    void append(const QString &text);
    // Lines still waiting for their turn.
    [[nodiscard]] qsizetype pendingLines() const;

    static constexpr qsizetype kSliceLines = 2000;

private:
    void appendSlice();

    QPlainTextEdit *m_box;
    QTimer *m_timer;
    QStringList m_queue; // texts of at most one slice each
    qsizetype m_pending = 0;
};
