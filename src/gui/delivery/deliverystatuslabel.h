#pragma once

#include <QLabel>

class DeliveryBoard;

// "已送达 n / 未送达 m / 等待中 k" on the modem panel, once a pass has asked
// for delivery reports. While the port is kept open for late reports the tool
// tip says so.
class DeliveryStatusLabel : public QLabel
{
    Q_OBJECT
public:
    explicit DeliveryStatusLabel(QWidget *parent = nullptr);

    // Shows what board reports from now on.
    void follow(DeliveryBoard *board);
    void showCounts(int delivered, int failed, int waiting, bool listening);
};
