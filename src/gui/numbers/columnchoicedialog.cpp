/*
 * Lists each candidate numbers column of a file as one row showing its 1-based position, its
 * header if it has one, and its first values, with the total count when there are more. Returns
 * the index of the column picked. choose runs the dialog modally and turns a cancel into -1;
 * double-clicking a row accepts it.
 */
#include "columnchoicedialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

ColumnChoiceDialog::ColumnChoiceDialog(const QString &fileName, const QList<NumberColumn> &columns, QWidget *parent)
    : QDialog(parent), m_columns(columns)
{
    setObjectName(QStringLiteral("ColumnChoiceDialog"));
    setWindowTitle(QStringLiteral("选择号码列"));
    auto *layout = new QVBoxLayout(this);
    auto *label =
        new QLabel(QStringLiteral("%1 中有%2列号码, 请选择要导入的一列:").arg(fileName).arg(columns.size()), this);
    label->setWordWrap(true);
    layout->addWidget(label);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("lstColumns"));
    for (const NumberColumn &c : columns) {
        // Example: a column with index 2, header "手机", three values shown and 120 numbers appears
        // as 第3列 "手机": a, b, c … (120个).
        QString text = QStringLiteral("第%1列").arg(c.index + 1);
        if (!c.header.isEmpty())
            text += QStringLiteral(" \"%1\"").arg(c.header);
        text += QStringLiteral(": ") + c.firstValues.join(QStringLiteral(", "));
        if (c.numbers > c.firstValues.size())
            text += QStringLiteral(" … (%1个)").arg(c.numbers);
        m_list->addItem(text);
    }
    // The first row is preselected, so OK without a click takes the first column. With an empty
    // list the current row is -1 and chosenColumn returns -1.
    m_list->setCurrentRow(0);
    layout->addWidget(m_list);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_list, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    layout->addWidget(buttons);
    resize(420, 220);
}

int ColumnChoiceDialog::chosenColumn() const
{
    const int row = m_list->currentRow();
    // The row is mapped to that column's own index field, because the list's rows follow m_columns
    // and not the columns' positions in the file.
    return row >= 0 && row < m_columns.size() ? m_columns.at(row).index : -1;
}

int ColumnChoiceDialog::choose(const QString &fileName, const QList<NumberColumn> &columns, QWidget *parent)
{
    ColumnChoiceDialog dialog(fileName, columns, parent);
    // Cancelling or closing the dialog gives -1, the same value chooser callers get for a cancel.
    return dialog.exec() == QDialog::Accepted ? dialog.chosenColumn() : -1;
}
