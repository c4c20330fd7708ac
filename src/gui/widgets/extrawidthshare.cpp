#include "extrawidthshare.h"

#include <QEvent>
#include <QGridLayout>
#include <QWidget>

ExtraWidthShare::ExtraWidthShare(QWidget *container, QGridLayout *grid, int row, int column, int share,
                                 std::function<int()> extraWidth)
    : QObject(container),
      m_container(container),
      m_grid(grid),
      m_row(row),
      m_column(column),
      m_share(share),
      m_extraWidth(std::move(extraWidth))
{
    container->installEventFilter(this);
}

bool ExtraWidthShare::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_container || event->type() != QEvent::Resize)
        return false;
    // The grid is laid out for the old width yet (a filter sees the event
    // first): lay it out for the new one, then see what the two columns hold.
    m_grid->setGeometry(m_container->rect());
    const QRect before = m_grid->cellRect(m_row, m_column - 1);
    const QRect mine = m_grid->cellRect(m_row, m_column);
    if (!before.isValid() || !mine.isValid())
        return false;
    const int both = before.width() + mine.width();
    const int extra = std::max(0, m_extraWidth());
    const int target = m_grid->columnMinimumWidth(m_column) + extra / m_share;
    if (both <= target)
        return false;
    // The stretch factors share out the whole width of the two columns: set
    // them to the widths wanted.
    m_grid->setColumnStretch(m_column - 1, both - target);
    m_grid->setColumnStretch(m_column, target);
    return false;
}
