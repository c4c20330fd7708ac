#include "guimessagebox.h"

#include "platform/messagebox.h"

#include <QApplication>
#include <QMessageBox>

void InstallGuiMessageBox()
{
    SetMessageBoxHandler([](const QString &text, const QString &caption, int flags) {
        QMessageBox box(QApplication::activeWindow());
        box.setWindowTitle(caption);
        box.setText(text);
        const int icon = flags & 0xF0;
        box.setIcon(icon == mb::IconInformation ? QMessageBox::Information
                    : icon == mb::IconQuestion  ? QMessageBox::Question
                                                : QMessageBox::NoIcon);
        const int buttons = flags & 0x0F;
        if (buttons == mb::YesNo || buttons == mb::YesNoCancel) {
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No |
                                   (buttons == mb::YesNoCancel ? QMessageBox::Cancel : QMessageBox::NoButton));
            if (flags & mb::DefaultButton2)
                box.setDefaultButton(QMessageBox::No);
            // Escape and the close box answer Cancel where there is one, else No.
            box.setEscapeButton(buttons == mb::YesNoCancel ? QMessageBox::Cancel : QMessageBox::No);
            switch (box.exec()) {
            case QMessageBox::Yes:
                return mb::IdYes;
            case QMessageBox::No:
                return mb::IdNo;
            default:
                return mb::IdCancel;
            }
        }
        box.setStandardButtons(QMessageBox::Ok);
        box.exec();
        return mb::IdOk;
    });
}
