/*
 * Shows the start-time dialog and routes every request for a start time through a replaceable
 * picker that defaults to that dialog. AskStartTime calls whatever picker is current.
 * SetStartTimePicker swaps it and returns the previous one, and a null replacement restores the
 * dialog.
 */
#include "starttimedialog.h"

#include "platform/messagebox.h"

#include <QDateTimeEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

StartTimePicker &picker()
{
    static StartTimePicker current = PickStartTime;
    return current;
}

} // namespace

std::optional<QDateTime> PickStartTime(QWidget *parent, const QDateTime &now)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("dlgStartTime"));
    dialog.setWindowTitle(QStringLiteral("定时发送"));
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("在这个时间开始发送(窗口须保持打开):"), &dialog));
    auto *edit = new QDateTimeEdit(&dialog);
    edit->setObjectName(QStringLiteral("dteStartTime"));
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
    // Seconds are dropped: at 10:15:42 the earliest allowed time is 10:16 and the time offered is
    // 10:17.
    const QDateTime minute(now.date(), QTime(now.time().hour(), now.time().minute()));
    edit->setMinimumDateTime(minute.addSecs(60));
    edit->setDateTime(minute.addSecs(120));
    layout->addWidget(edit);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    layout->addWidget(buttons);
    // Only OK goes through the check below; Cancel rejects directly.
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&dialog, edit] {
        // The dialog may have stood open past the time it shows.
        if (edit->dateTime() <= QDateTime::currentDateTime()) {
            ShowMessageBox(QStringLiteral("定时发送的时间已经过去,请重新选择"));
            return;
        }
        dialog.accept();
    });
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // The edit is a child of the dialog, which is still alive here, so its value can be read after
    // exec returns.
    return edit->dateTime();
}

StartTimePicker SetStartTimePicker(StartTimePicker next)
{
    StartTimePicker previous = std::move(picker());
    picker() = next ? std::move(next) : StartTimePicker(PickStartTime);
    return previous;
}

std::optional<QDateTime> AskStartTime(QWidget *parent, const QDateTime &now)
{
    return picker()(parent, now);
}
