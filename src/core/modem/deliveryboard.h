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
    explicit DeliveryBoard(QObject *parent = nullptr) : QObject(parent)
    {
        connect(this, &DeliveryBoard::countsChanged, this,
                [this](int, int, int, bool listening) { m_listening = listening; });
        connect(this, &DeliveryBoard::waitEnded, this, [this] { m_listening = false; });
    }

    // The modem still reads reports after the batch's last pass (as the
    // signals that have arrived on this thread say): waitEnded follows.
    [[nodiscard]] bool listening() const { return m_listening; }
    // What a front door without an operator logs while it waits for them.
    [[nodiscard]] static QString waitLine(int minutes)
    {
        return QStringLiteral("自动发送: 等待送达报告(最多%1分钟)").arg(minutes);
    }

Q_SIGNALS:
    // The reading of reports after a pass is over (every report in, the
    // DeliveryWaitMinutes up, or the port closed), and the report of the
    // batch was written again with the final "送达" values.
    void waitEnded();
    // A number's outcome became final: "已送达 <time>" or "未送达(<words>)".
    void outcome(const QString &number, const QString &text);
    // The counts of the current batch ("已送达 n / 未送达 m / 等待中 k" is
    // counts.text()); listening: the port is still open for reports.
    void countsChanged(int delivered, int failed, int waiting, bool listening);

private:
    bool m_listening = false;
};
