/*
 * Builds a modal dialog with the given caption, a prompt label, one line edit styled by
 * StarPasswordStyle::apply and OK/Cancel buttons; ask() constructs it on the stack, runs it and
 * returns the edit's text only when it was accepted.
 */
#include "passwordprompt.h"

#include "starpasswordstyle.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

PasswordPrompt::PasswordPrompt(const QString &caption, const QString &prompt, QWidget *parent)
    : QDialog(parent), m_edit(new QLineEdit(this))
{
    setObjectName(QStringLiteral("PasswordPrompt"));
    setWindowTitle(caption);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(prompt, this));
    m_edit->setObjectName(QStringLiteral("edtPasswordPrompt"));
    StarPasswordStyle::apply(m_edit);
    layout->addWidget(m_edit);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

QString PasswordPrompt::text() const
{
    return m_edit->text();
}

QString PasswordPrompt::ask(QWidget *parent, const QString &caption, const QString &prompt)
{
    PasswordPrompt dialog(caption, prompt, parent);
    // A rejected dialog (Cancel, Esc or closing the window) gives the empty QString, the same
    // result as accepting with nothing typed.
    return dialog.exec() == QDialog::Accepted ? dialog.text() : QString();
}
