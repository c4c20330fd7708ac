#pragma once

#include "journal/batchhistory.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class QChartView;
class QLabel;
class QPushButton;
class QTableWidget;
class QThread;

// How the dialog reads the history: ReadBatchHistory, or a test's stand-in.
// stop is set when the dialog goes.
using BatchHistoryReader =
    std::function<QList<BatchSummary>(const QString &programFolder, int keepDays, const std::atomic_bool &stop)>;

// "发送记录": every batch of the last KeepJournalDays days from its report
// (newest first), a chart of the outcomes of each batch (stacked bars, newest
// right) and the sending rate of the selected batch over time. A double
// click opens the batch's report. The reports are read on a thread of their
// own (reports of an earlier version, without their summaries, take seconds
// the first time), "正在读取发送记录…" showing meanwhile; closing the dialog
// stops the reading after the report in hand.
class BatchHistoryDialog : public QDialog
{
    Q_OBJECT
public:
    BatchHistoryDialog(QString programFolder, int keepDays, QWidget *parent = nullptr, BatchHistoryReader reader = {});
    ~BatchHistoryDialog() override;

    // Reads the reports again (unless a reading runs).
    void reload();
    [[nodiscard]] bool isReading() const { return !m_worker.isNull(); }
    // The batches shown, oldest first (the chart's order).
    [[nodiscard]] const QList<BatchSummary> &history() const { return m_history; }

Q_SIGNALS:
    // The reports are read and shown.
    void historyRead();

private:
    void showHistory(QList<BatchSummary> history);
    void fillTable();
    void fillOutcomeChart();
    void showRate(int index);
    [[nodiscard]] int indexOfRow(int row) const { return int(m_history.size()) - 1 - row; }

    QString m_folder;
    int m_keepDays;
    BatchHistoryReader m_reader;
    QList<BatchSummary> m_history;
    QPointer<QThread> m_worker;
    std::shared_ptr<std::atomic_bool> m_stop;
    QLabel *m_note;
    QTableWidget *m_table;
    QChartView *m_outcomes;
    QChartView *m_rate;
};

// The button "发送记录" (object name "bbtnHistory") opening it.
[[nodiscard]] QPushButton *MakeHistoryButton(const QString &programFolder, int keepDays, QWidget *parent);
