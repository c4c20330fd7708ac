/*
 * Builds an IPv4 address editor from four QLineEdits of up to three digits each, separated by dot
 * labels inside one frame, so that they look and tab like a single control. The frame filters each
 * field's key presses: '.', arrows and Backspace cross between fields through focusField, and a
 * pasted dotted address is spread over the fields by pasteAddress. User edits go through
 * fieldEdited, which caps a value at 255 and moves on once a field holds three digits. text() and
 * setText() convert between the fields and dotted form, and each field's textChanged is forwarded
 * as the frame's own signal.
 */
#include "qelipedit.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

namespace {

// Upper bound for a field: edits, setText and pastes all cap larger numbers at it.
constexpr int kMaxOctet = 255;

} // namespace

TQelIPEdit::TQelIPEdit(QWidget *parent) : QFrame(parent)
{
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Sunken);
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(2, 0, 2, 0);
    row->setSpacing(0);
    // One validator serves all four fields: digits only, at most three of them, and an empty field
    // is allowed.
    auto *digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,3}")), this);
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            auto *dot = new QLabel(QStringLiteral("."), this);
            dot->setBackgroundRole(QPalette::Base);
            row->addWidget(dot);
        }
        auto *edit = new QLineEdit(this);
        edit->setObjectName(QStringLiteral("octet%1").arg(i + 1));
        edit->setFrame(false);
        edit->setAlignment(Qt::AlignCenter);
        edit->setMaxLength(3);
        edit->setValidator(digits);
        // Key presses of every field reach eventFilter first, which is how dots, arrows and
        // Backspace cross between fields.
        edit->installEventFilter(this);
        // One tab stop for the whole address, as one control.
        edit->setFocusPolicy(i == 0 ? Qt::StrongFocus : Qt::ClickFocus);
        // textEdited fires only for user edits, not for setText, so filling the fields from code
        // never moves the focus.
        connect(edit, &QLineEdit::textEdited, this, [this, i] { fieldEdited(i); });
        // Forwarded from each field, so one setText call may emit textChanged up to four times.
        connect(edit, &QLineEdit::textChanged, this, &TQelIPEdit::textChanged);
        row->addWidget(edit, 1);
        m_fields.at(std::size_t(i)) = edit;
    }
    setFocusProxy(m_fields.front());
}

QString TQelIPEdit::text() const
{
    QStringList parts;
    bool any = false;
    for (const QLineEdit *edit : m_fields) {
        any = any || !edit->text().isEmpty();
        parts << QString::number(edit->text().toInt());
    }
    return any ? parts.join(u'.') : QString();
}

void TQelIPEdit::setText(const QString &address)
{
    // Example: "10.0.300" sets 10, 0 and 255 and empties the fourth field; negative or non-numeric
    // parts leave their field empty, and parts past the fourth are ignored.
    const QStringList parts = address.trimmed().split(u'.');
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        const int value = i < parts.size() ? parts.at(i).trimmed().toInt(&ok) : -1;
        m_fields.at(std::size_t(i))
            ->setText(ok && value >= 0 ? QString::number(std::min(value, kMaxOctet)) : QString());
    }
}

void TQelIPEdit::clear()
{
    for (QLineEdit *edit : m_fields)
        edit->clear();
}

int TQelIPEdit::indexOf(QObject *watched) const
{
    for (int i = 0; i < 4; ++i)
        if (m_fields.at(std::size_t(i)) == watched)
            return i;
    return -1;
}

void TQelIPEdit::focusField(int index, bool atEnd)
{
    QLineEdit *edit = m_fields.at(std::size_t(index));
    edit->setFocus(Qt::OtherFocusReason);
    // Moving back puts the caret at the end of the previous field; moving forward selects the next
    // field so that typing replaces it.
    if (atEnd) {
        edit->deselect();
        edit->setCursorPosition(int(edit->text().size()));
    } else {
        edit->selectAll();
    }
}

void TQelIPEdit::fieldEdited(int index)
{
    QLineEdit *edit = m_fields.at(std::size_t(index));
    const QString t = edit->text();
    if (t.isEmpty())
        return;
    // Example: typing 300 turns the field into 255.
    if (t.toInt() > kMaxOctet)
        edit->setText(QString::number(kMaxOctet));
    const bool full = edit->text().size() == 3;
    // Advances only when the third digit was typed at the end, so editing inside a full field
    // stays put; the last field never advances.
    if (full && edit->cursorPosition() == edit->text().size() && index < 3)
        focusField(index + 1, false);
}

bool TQelIPEdit::pasteAddress(int index, const QString &text)
{
    static const QRegularExpression address(QStringLiteral("^\\s*(\\d{1,3})(\\.(\\d{1,3})){0,3}\\s*$"));
    const QString trimmed = text.trimmed();
    // Text without a dot is not treated as an address, so pasting a single number lands in the
    // field as usual.
    if (!trimmed.contains(u'.') || !address.match(trimmed).hasMatch())
        return false;
    const QStringList parts = trimmed.split(u'.');
    for (int k = 0; k < parts.size() && index + k < 4; ++k)
        m_fields.at(std::size_t(index + k))->setText(QString::number(std::min(parts.at(k).toInt(), kMaxOctet)));
    focusField(std::min(3, index + int(parts.size()) - 1), true);
    return true;
}

bool TQelIPEdit::eventFilter(QObject *watched, QEvent *event)
{
    const int index = indexOf(watched);
    if (index < 0 || event->type() != QEvent::KeyPress)
        return QFrame::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    QLineEdit *edit = m_fields.at(std::size_t(index));
    if (key->matches(QKeySequence::Paste)) {
        // When the clipboard holds no address, returning false lets the field paste it itself.
        if (pasteAddress(index, QGuiApplication::clipboard()->text()))
            return true;
        return false;
    }
    switch (key->key()) {
    case Qt::Key_Period:
        // A dot in an empty field, or over a selection, is swallowed without moving.
        if (!edit->text().isEmpty() && !edit->hasSelectedText() && index < 3)
            focusField(index + 1, false);
        return true; // a dot is never part of a field
    case Qt::Key_Backspace:
        // Backspace at a field's start jumps to the end of the previous field without deleting
        // anything there.
        if (index > 0 && edit->cursorPosition() == 0 && !edit->hasSelectedText()) {
            focusField(index - 1, true);
            return true;
        }
        break;
    case Qt::Key_Left:
        if (index > 0 && edit->cursorPosition() == 0) {
            focusField(index - 1, true);
            return true;
        }
        break;
    case Qt::Key_Right:
        if (index < 3 && edit->cursorPosition() == edit->text().size()) {
            focusField(index + 1, false);
            return true;
        }
        break;
    default:
        break;
    }
    return QFrame::eventFilter(watched, event);
}
