#pragma once

#include <QStringList>

// What the program shows, chosen by the first command-line argument.
enum class StartFace { MainWindow, TemplateEditor };

// args are the arguments after the program name. "-g" exactly (case-sensitive)
// starts the template editor alone; anything else the main window.
[[nodiscard]] StartFace ChooseStartFace(const QStringList &args);

// "auto" in any case as the first argument: send at once and end when done.
[[nodiscard]] bool IsAutoArgument(const QStringList &args);
