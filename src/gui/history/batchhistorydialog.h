#pragma once

#include "journal/batchhistory.h"

#include <QDialog>
#include <QList>
#include <QString>

class QChartView;
class QLabel;
class QPushButton;
class QTableWidget;

// "发送记录": every batch of the last KeepJournalDays days from its report
// (newest first), a chart of the outcomes of each batch (stacked bars, newest
// right) and the sending rate of the selected batch over time. A double
// click opens the batch's report.
class BatchHistoryDialog : public QDialog
{
public:
    BatchHistoryDialog(QString programFolder, int keepDays, QWidget *parent = nullptr);

    // Reads the reports again.
    void reload();
    // The batches shown, oldest first (the chart's order).
    [[nodiscard]] const QList<BatchSummary> &history() const { return m_history; }

private:
    void fillTable();
    void fillOutcomeChart();
    void showRate(int index);
    [[nodiscard]] int indexOfRow(int row) const { return int(m_history.size()) - 1 - row; }

    QString m_folder;
    int m_keepDays;
    QList<BatchSummary> m_history;
    QLabel *m_note;
    QTableWidget *m_table;
    QChartView *m_outcomes;
    QChartView *m_rate;
};

// The button "发送记录" (object name "bbtnHistory") opening it.
[[nodiscard]] QPushButton *MakeHistoryButton(const QString &programFolder, int keepDays, QWidget *parent);
