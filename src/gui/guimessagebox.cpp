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
        box.setIcon((flags & mb::IconInformation) ? QMessageBox::Information : QMessageBox::NoIcon);
        if ((flags & 0x0F) == mb::YesNo) {
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            return box.exec() == QMessageBox::Yes ? mb::IdYes : mb::IdNo;
        }
        box.setStandardButtons(QMessageBox::Ok);
        box.exec();
        return mb::IdOk;
    });
}
