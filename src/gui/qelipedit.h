#pragma once

#include <QFrame>
#include <QString>

#include <array>

class QLineEdit;

// An IPv4 address box: four fields of 0 to 255 between dots, in one frame.
// Typing "." or filling a field moves on to the next, Backspace in an empty
// field (or at a field's start) moves back, and pasting "a.b.c.d" fills all
// four. A number above 255 becomes 255.
class TQelIPEdit : public QFrame
{
    Q_OBJECT
public:
    explicit TQelIPEdit(QWidget *parent = nullptr);

    // The address in dotted form; a field left empty counts as 0, and the
    // empty text when all four are empty.
    [[nodiscard]] QString text() const;
    // Takes "a.b.c.d"; missing or unreadable parts leave their fields empty.
    void setText(const QString &address);
    void clear();

    [[nodiscard]] QLineEdit *field(int index) const { return m_fields.at(std::size_t(index)); }

Q_SIGNALS:
    void textChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    [[nodiscard]] int indexOf(QObject *watched) const;
    void focusField(int index, bool atEnd);
    void fieldEdited(int index);
    // Distributes "a.b.c.d" from field index on; false when text is no such form.
    bool pasteAddress(int index, const QString &text);

    std::array<QLineEdit *, 4> m_fields{};
};
