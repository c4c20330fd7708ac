#include "elidedlabel.h"

#include <QPainter>
#include <QStyle>

namespace {

// Room for a few characters and the ellipsis, whatever the text.
constexpr int kMinimumChars = 4;

} // namespace

ElidedLabel::ElidedLabel(QWidget *parent) : QLabel(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setWordWrap(false);
}

QSize ElidedLabel::minimumSizeHint() const
{
    const QSize hint = QLabel::minimumSizeHint();
    const QMargins m = contentsMargins();
    const int width = fontMetrics().horizontalAdvance(QString(kMinimumChars, u'M') + QChar(0x2026));
    return {std::min(hint.width(), width + m.left() + m.right()), hint.height()};
}

QString ElidedLabel::shownText() const
{
    return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

void ElidedLabel::paintEvent(QPaintEvent *event)
{
    (void)event;
    // The whole text stays one hover away, however it was set.
    if (toolTip() != text())
        setToolTip(text());
    QPainter painter(this);
    style()->drawItemText(&painter, contentsRect(), int(alignment()), palette(), isEnabled(), shownText(),
                          foregroundRole());
}
