#pragma once

class QKeyEvent;
class QLineEdit;
class QPlainTextEdit;

// Habits of the platform's text boxes that operators trained on Windows
// expect: Tab moves the focus on (a tab character is never wanted in a short
// message or the log) and Ctrl+Y redoes, whatever the desktop's own key for
// redo is.
void ApplyTextBoxHabits(QPlainTextEdit *box);

// A read-only box shows no caret: a frame in the highlight colour says that
// the keys (arrows, Page Up/Down, Ctrl+C) go to it. The frame keeps its
// width, so that the text never moves.
void ShowFocusFrame(QPlainTextEdit *box);

// Ctrl+Y, the redo key of Windows (the desktop's own redo key stays too).
[[nodiscard]] bool IsWindowsRedoKey(const QKeyEvent *event);

// A box too narrow for its text (a long address) shows the whole text as its
// tool tip, following every change.
void ShowTextAsToolTip(QLineEdit *edit);
