#pragma once

#include <QObject>

#include <functional>

class QGridLayout;
class QWidget;

// Gives one column of a grid a fixed share of the width a window gains beyond
// its first size (the log: a third of what a maximised window adds) on top of
// the column's minimum width, the column before it the rest. The grid's own
// stretch alone shares out the whole width, so a column held at its minimum
// at the first size would get less than its share of what is added.
class ExtraWidthShare : public QObject
{
public:
    // share: the part of the extra width for column, e.g. 3 for a third;
    // extraWidth: what the window has beyond its first width now.
    ExtraWidthShare(QWidget *container, QGridLayout *grid, int row, int column, int share,
                    std::function<int()> extraWidth);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_container;
    QGridLayout *m_grid;
    int m_row;
    int m_column;
    int m_share;
    std::function<int()> m_extraWidth;
};
