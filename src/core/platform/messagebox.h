#pragma once

#include <QString>

#include <functional>

// Operator prompts. The core never shows a widget itself: the GUI installs the
// handler that shows a real message box, tests install a recorder that answers.
// Called off the UI thread, ShowMessageBox asks the UI thread and waits for the
// answer; AbortWaits() (shutdown) answers every pending question with IDCANCEL.

namespace mb {
inline constexpr int Ok = 0x00;
inline constexpr int YesNoCancel = 0x03;
inline constexpr int YesNo = 0x04;
inline constexpr int IconQuestion = 0x20;
inline constexpr int IconInformation = 0x40;
inline constexpr int DefaultButton2 = 0x100; // Enter presses the second button (No)
inline constexpr int IdOk = 1;
inline constexpr int IdCancel = 2;
inline constexpr int IdYes = 6;
inline constexpr int IdNo = 7;
} // namespace mb

inline const QString kNoticeCaption = QStringLiteral("温馨提示");

using MessageBoxHandler = std::function<int(const QString &text, const QString &caption, int flags)>;

// Installs the handler and returns the one it replaces.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

// Shows a modal message box and returns the button pressed. Without a handler
// the text goes to the debug output and the answer is IdOk.
int ShowMessageBox(const QString &text, const QString &caption = kNoticeCaption, int flags = mb::IconInformation);
