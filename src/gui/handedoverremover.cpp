/*
 * Applies queued removal requests to the number box one at a time: short lists at once on the
 * window's thread, long ones on a worker thread whose result is written back when it finishes.
 * While a worker runs, m_running holds back the rest of the queue, and done is emitted when
 * nothing is left.
 */
#include "handedoverremover.h"

#include "recipientedit.h"

#include "batch/handedover.h"

#include <QThread>

#include <memory>

HandedOverRemover::HandedOverRemover(RecipientEdit *box, QObject *parent) : QObject(parent), m_box(box) {}

void HandedOverRemover::remove(const QStringList &numbers)
{
    if (numbers.isEmpty())
        return;
    m_queue << numbers;
    startNext();
}

void HandedOverRemover::startNext()
{
    while (!m_running && !m_queue.isEmpty()) {
        const QStringList numbers = m_queue.takeFirst();
        const QString text = m_box->toPlainText();
        // kInlineLimit is inclusive: 20000 numbers are taken out here, 20001 go to a thread.
        if (numbers.size() <= kInlineLimit) {
            m_box->setPlainText(RemoveHandedOver(text, numbers));
            if (m_queue.isEmpty())
                Q_EMIT done();
            continue;
        }
        m_running = true;
        // The thread and the finished handler share this result, so it lives until both are done
        // with it.
        auto result = std::make_shared<QString>();
        QThread *worker = QThread::create([text, numbers, result] { *result = RemoveHandedOver(text, numbers); });
        connect(worker, &QThread::finished, worker, &QObject::deleteLater);
        connect(worker, &QThread::finished, this, [this, text, numbers, result] {
            m_running = false;
            const QString now = m_box->toPlainText();
            // Typed into meanwhile: take the numbers out of what is there now.
            m_box->setPlainText(now.isSharedWith(text) ? *result : RemoveHandedOver(now, numbers));
            startNext();
            if (!isBusy())
                Q_EMIT done();
        });
        worker->start();
    }
}
