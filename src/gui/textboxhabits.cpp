#include "textboxhabits.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace {

class RedoKeyFilter : public QObject
{
public:
    explicit RedoKeyFilter(QPlainTextEdit *box) : QObject(box), m_box(box) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_box || (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress))
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        if (!IsWindowsRedoKey(key))
            return false;
        key->accept(); // the box's key, not a shortcut of the window
        if (event->type() == QEvent::KeyPress && !m_box->isReadOnly())
            m_box->redo();
        return true;
    }

private:
    QPlainTextEdit *m_box;
};

} // namespace

bool IsWindowsRedoKey(const QKeyEvent *event)
{
    const Qt::KeyboardModifiers mods =
        event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
    return event->key() == Qt::Key_Y && mods == Qt::ControlModifier;
}

void ApplyTextBoxHabits(QPlainTextEdit *box)
{
    box->setTabChangesFocus(true);
    box->installEventFilter(new RedoKeyFilter(box));
}

void ShowFocusFrame(QPlainTextEdit *box)
{
    box->setStyleSheet(QStringLiteral("QPlainTextEdit { border: 1px solid palette(mid); padding: 1px; }"
                                      "QPlainTextEdit:focus { border: 2px solid palette(highlight); padding: 0px; }"));
}

void ShowTextAsToolTip(QLineEdit *edit)
{
    edit->setToolTip(edit->text());
    edit->setCursorPosition(0);
    QObject::connect(edit, &QLineEdit::textChanged, edit, [edit](const QString &text) { edit->setToolTip(text); });
    // A text set from outside (settings, a default button) shows from its
    // start, the scheme and host, not its last word; typing keeps the cursor
    // where the operator puts it.
    QObject::connect(edit, &QLineEdit::cursorPositionChanged, edit, [edit](int, int position) {
        if (position != 0 && !edit->hasFocus())
            edit->setCursorPosition(0);
    });
}
