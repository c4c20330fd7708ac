/*
 * Shows a DeliveryBoard's report counts on a label that stays hidden until the first countsChanged
 * arrives; each signal after that replaces the text and the tool tip.
 */
#include "deliverystatuslabel.h"

#include "modem/deliveryboard.h"
#include "modem/deliverytracker.h"

DeliveryStatusLabel::DeliveryStatusLabel(QWidget *parent) : QLabel(parent)
{
    setObjectName(QStringLiteral("lblDeliveryStatus"));
    setVisible(false); // nothing to show before a pass asked for reports
}

void DeliveryStatusLabel::follow(DeliveryBoard *board)
{
    if (board)
        connect(board, &DeliveryBoard::countsChanged, this, &DeliveryStatusLabel::showCounts);
}

void DeliveryStatusLabel::showCounts(int delivered, int failed, int waiting, bool listening)
{
    setText(DeliveryCounts{delivered, failed, waiting}.text());
    // Once the port is no longer listening, the tool tip is cleared.
    setToolTip(listening ? QStringLiteral("端口保持打开,正在等待状态报告") : QString());
    setVisible(true);
}
