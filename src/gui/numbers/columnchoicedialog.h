#pragma once

#include "numbers/numbersheet.h"

#include <QDialog>
#include <QList>

class QListWidget;

// "选择号码列": where two or more columns of a numbers file hold numbers,
// the operator picks one; each is shown with its header and first values.
class ColumnChoiceDialog : public QDialog
{
    Q_OBJECT
public:
    ColumnChoiceDialog(const QString &fileName, const QList<NumberColumn> &columns, QWidget *parent = nullptr);

    // The chosen column's index (from 0).
    [[nodiscard]] int chosenColumn() const;

    // Shows the dialog; the chosen column, or -1 when the operator cancelled.
    static int choose(const QString &fileName, const QList<NumberColumn> &columns, QWidget *parent);

private:
    QList<NumberColumn> m_columns;
    QListWidget *m_list;
};
