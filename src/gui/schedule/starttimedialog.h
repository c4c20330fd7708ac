#pragma once

#include <QDateTime>

#include <functional>
#include <optional>

class QWidget;

// "定时发送…": the operator picks the date and time a batch starts. Nothing
// when the dialog is cancelled. The time offered first is the next full
// minute but one; a time that has passed is refused in the dialog.
[[nodiscard]] std::optional<QDateTime> PickStartTime(QWidget *parent, const QDateTime &now);

// How the window asks for the time; tests answer instead of the dialog.
using StartTimePicker = std::function<std::optional<QDateTime>(QWidget *parent, const QDateTime &now)>;
StartTimePicker SetStartTimePicker(StartTimePicker picker);
[[nodiscard]] std::optional<QDateTime> AskStartTime(QWidget *parent, const QDateTime &now);
