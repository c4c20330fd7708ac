#pragma once

#include <QString>

// Installs the real message box as the handler of ShowMessageBox: a modal box
// of the application, owned by the active window, with the information icon
// and one OK button (flags 64) or Yes/No buttons (flags 4).
void InstallGuiMessageBox();

// The least width of a message box whose title bar shows caption whole.
[[nodiscard]] int MessageBoxTitleWidth(const QString &caption);
