#pragma once

#include <QDialog>

class QLineEdit;

// The one-line input dialog that asks for a password; what is typed shows as "*".
class PasswordPrompt : public QDialog
{
    Q_OBJECT
public:
    PasswordPrompt(const QString &caption, const QString &prompt, QWidget *parent = nullptr);

    [[nodiscard]] QString text() const;
    [[nodiscard]] QLineEdit *edit() const { return m_edit; }

    // Shows the dialog modally; a cancelled dialog gives the empty text.
    static QString ask(QWidget *parent, const QString &caption, const QString &prompt);

private:
    QLineEdit *m_edit;
};
