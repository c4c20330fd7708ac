#pragma once

#include <QList>
#include <QObject>
#include <QStringList>

class RecipientEdit;

// Takes the numbers a batch handed over for good out of the number box
// (RemoveHandedOver). A long list is worked out on a thread of its own, so
// that a million numbers do not freeze the window; the box gets the result
// when it is ready. Requests are applied in the order they came.
class HandedOverRemover : public QObject
{
    Q_OBJECT
public:
    explicit HandedOverRemover(RecipientEdit *box, QObject *parent = nullptr);

    void remove(const QStringList &numbers);
    // A removal is being worked out or waits for its turn.
    [[nodiscard]] bool isBusy() const { return m_running || !m_queue.isEmpty(); }

    // Up to this many numbers are taken out at once, on the window's thread.
    static constexpr qsizetype kInlineLimit = 20000;

Q_SIGNALS:
    void done();

private:
    void startNext();

    RecipientEdit *m_box;
    QList<QStringList> m_queue;
    bool m_running = false;
};
