/*
 * Drives a scheduled batch start. Clicking the button either schedules a batch or, when one is
 * armed, cancels it and ends its journal. Scheduling takes the snapshot from the window, the time
 * from the picker, and has ScheduleBatch write the journal. While armed, a one-second timer
 * updates the countdown label; once the time is reached, it disarms and hands the kept snapshot to
 * the start callback. Being armed is simply m_at being valid, and m_resume holds the batch to
 * start, pointing at its journal.
 */
#include "startcountdown.h"

#include "starttimedialog.h"

#include "batch/recipientlist.h"
#include "batch/scheduledstart.h"
#include "journal/batchrecords.h"
#include "journal/scheduledbatch.h"
#include "platform/messagebox.h"
#include "platform/wallclock.h"

#include <QLabel>

#include <QPushButton>
#include <QTimer>
#include <algorithm>

namespace {

const QString kScheduleCaption = QStringLiteral("定时发送…");
const QString kCancelCaption = QStringLiteral("取消定时");

QString countdownText(qint64 seconds)
{
    // For 90061 seconds there is 1 day, and the remaining 3661 gives 01:01:01, so the text is
    // 倒计时1天01:01:01; under a day the day part is left out.
    const qint64 days = seconds / 86400;
    const QString clock = QStringLiteral("%1:%2:%3")
                              .arg(seconds % 86400 / 3600, 2, 10, QLatin1Char('0'))
                              .arg(seconds % 3600 / 60, 2, 10, QLatin1Char('0'))
                              .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("倒计时") + (days > 0 ? QString::number(days) + QStringLiteral("天") : QString()) + clock;
}

} // namespace

StartCountdown::StartCountdown(QString programFolder, std::function<std::optional<BatchSnapshot>()> sendSnapshot,
                               std::function<void(const BatchSnapshot &)> start, QLabel *label, QWidget *parent)
    : QObject(parent),
      m_folder(std::move(programFolder)),
      m_sendSnapshot(std::move(sendSnapshot)),
      m_start(std::move(start)),
      m_label(label),
      m_button(new QPushButton(kScheduleCaption, parent)),
      m_timer(new QTimer(this)),
      m_clock(&WallClock::system())
{
    m_button->setObjectName(QStringLiteral("bbtnSchedule"));
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &StartCountdown::tick);
    connect(m_button, &QPushButton::clicked, this, &StartCountdown::clicked);
}

StartCountdown::~StartCountdown() = default;

void StartCountdown::setClock(WallClock *clock)
{
    // A null clock restores the system clock, so m_clock is never null.
    m_clock = clock ? clock : &WallClock::system();
}

void StartCountdown::clicked()
{
    if (armed()) {
        // The second button is the default, so Enter keeps the schedule.
        const int answer = ShowMessageBox(QStringLiteral("已安排在%1发送,是否取消定时发送?").arg(StartTimeText(m_at)),
                                          kNoticeCaption, mb::YesNo | mb::IconQuestion | mb::DefaultButton2);
        if (answer != mb::IdYes)
            return;
        // The kept batch ends unsent; its report says so.
        if (const std::optional<UnfinishedJournal> journal = FindUnfinishedJournal(m_folder);
            journal && journal->path == m_resume.resumeJournal) {
            QString error;
            if (EndUnfinishedJournal(*journal, m_folder, &error).isEmpty())
                ShowMessageBox(QStringLiteral("定时发送的记录无法结束:") + error);
        }
        // The countdown is dropped even when ending the journal failed.
        disarm();
        return;
    }
    std::optional<BatchSnapshot> snapshot = m_sendSnapshot();
    if (!snapshot)
        return;
    const std::optional<QDateTime> at = AskStartTime(m_button->window(), m_clock->now());
    if (!at)
        return;
    // Raw recipient text is split into lines first, and the text is cleared, so the journal holds
    // the lines.
    if (!snapshot->recipientText.isNull()) {
        snapshot->lines = RecipientLines(snapshot->recipientText);
        snapshot->recipientText = QString();
    }
    QString error;
    const QString path = ScheduleBatch(m_folder, *snapshot, *at, &error);
    if (path.isEmpty()) {
        ShowMessageBox(error); // without its record the batch would be lost at a restart
        return;
    }
    // The resume snapshot carries the settings and the journal path but no number lines; the
    // numbers stay in the journal at path.
    BatchSnapshot resume;
    resume.text = snapshot->text;
    resume.channel = snapshot->channel;
    resume.groupSize = snapshot->groupSize;
    resume.autoMode = snapshot->autoMode;
    resume.resumeJournal = path;
    // Only non-empty lines count toward the number in the log line.
    const int count = int(std::count_if(snapshot->lines.cbegin(), snapshot->lines.cend(),
                                        [](const QString &line) { return !line.isEmpty(); }));
    arm(resume, *at, count);
}

void StartCountdown::arm(const BatchSnapshot &resume, const QDateTime &at, int numberCount)
{
    m_resume = resume;
    m_at = at;
    m_button->setText(kCancelCaption);
    Q_EMIT logLine(QStringLiteral("已安排在%1发送%2个号码").arg(StartTimeText(at)).arg(numberCount));
    m_timer->start();
    // An immediate tick shows the countdown at once instead of after the first second.
    tick();
}

void StartCountdown::tick()
{
    if (!armed())
        return;
    // Rounds up to whole seconds: 1500 ms left shows 2, and 1 ms still shows 1. The start only
    // happens when no time is left, since 0 ms and any negative amount give 0 or less.
    const qint64 left = (m_at.toMSecsSinceEpoch() - m_clock->nowMs() + 999) / 1000;
    if (left > 0) {
        m_label->setText(countdownText(left));
        return;
    }
    // Copied before disarm clears m_resume; the start callback runs after disarming, so it sees an
    // unarmed countdown.
    const BatchSnapshot resume = m_resume;
    disarm();
    m_start(resume);
}

void StartCountdown::disarm()
{
    m_timer->stop();
    m_at = {};
    m_resume = {};
    m_button->setText(kScheduleCaption);
    // The label goes back to the idle progress text.
    m_label->setText(QStringLiteral("0/0"));
}

bool StartCountdown::confirmClose() const
{
    if (!armed())
        return true;
    const QString text = QStringLiteral("已安排在%1定时发送,关闭窗口后到时不会发送(下次启动时可以保留),确定要退出吗?")
                             .arg(StartTimeText(m_at));
    return ShowMessageBox(text, kNoticeCaption, mb::YesNo | mb::IconQuestion | mb::DefaultButton2) == mb::IdYes;
}
