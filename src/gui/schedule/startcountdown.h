#pragma once

#include "batch/batchsnapshot.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QTimer;
class WallClock;

// The scheduled start of the window: the button "定时发送…" beside 发送, the
// countdown in the progress label, and the start when the time comes. The
// batch is kept as an unfinished journal from the moment it is scheduled
// (journal/scheduledbatch.h), so a restart asks whether to keep it.
class StartCountdown : public QObject
{
    Q_OBJECT
public:
    // sendSnapshot: the window's Send checks and its snapshot, nothing when
    // refused. start: starts the batch (the window's way, a login first
    // where the channel needs one). label: where the countdown shows.
    StartCountdown(QString programFolder, std::function<std::optional<BatchSnapshot>()> sendSnapshot,
                   std::function<void(const BatchSnapshot &)> start, QLabel *label, QWidget *parent);
    ~StartCountdown() override;

    [[nodiscard]] QPushButton *button() const { return m_button; }
    void setClock(WallClock *clock);

    // Counts down to the batch of a journal kept from an earlier start.
    void arm(const BatchSnapshot &resume, const QDateTime &at, int numberCount);
    [[nodiscard]] bool armed() const { return m_at.isValid(); }
    [[nodiscard]] QDateTime startTime() const { return m_at; }
    // Closing the window while a start is scheduled: asks. True: close (the
    // batch stays kept for the next start of the window).
    [[nodiscard]] bool confirmClose() const;

Q_SIGNALS:
    // A line for "信息监视".
    void logLine(const QString &line);

private:
    void clicked();
    void tick();
    void disarm();

    QString m_folder;
    std::function<std::optional<BatchSnapshot>()> m_sendSnapshot;
    std::function<void(const BatchSnapshot &)> m_start;
    QLabel *m_label;
    QPushButton *m_button;
    QTimer *m_timer;
    WallClock *m_clock;
    BatchSnapshot m_resume;
    QDateTime m_at;
};
