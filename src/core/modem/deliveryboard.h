#pragma once

#include "deliverytracker.h"

#include <QObject>
#include <QString>

// The window's (or any front door's) view of the modem's delivery reports.
// Lives on the thread that created it; the modem channel on the sender thread
// emits through it, so connections to it arrive queued.
class DeliveryBoard : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    // A number's outcome became final: "已送达 <time>" or "未送达(<words>)".
    void outcome(const QString &number, const QString &text);
    // The counts of the current batch ("已送达 n / 未送达 m / 等待中 k" is
    // counts.text()); listening: the port is still open for reports.
    void countsChanged(int delivered, int failed, int waiting, bool listening);
};
