#include "guimessagebox.h"

#include "platform/messagebox.h"

#include <QApplication>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

namespace {

// Room a title bar takes besides its caption: the window icon, the minimise,
// maximise and close buttons and the padding between them, as common window
// managers draw them.
constexpr int kTitleBarReserve = 150;

} // namespace

// A short text makes a narrow box whose title bar cuts the caption: the box
// is at least as wide as its whole title. After the icon and buttons are set,
// which lay the box out anew.
static void fitTitle(QMessageBox &box)
{
    if (auto *grid = qobject_cast<QGridLayout *>(box.layout()))
        grid->addItem(
            new QSpacerItem(MessageBoxTitleWidth(box.windowTitle()), 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
            grid->rowCount(), 0, 1, grid->columnCount());
}

int MessageBoxTitleWidth(const QString &caption)
{
    // The window manager's title font is often a little larger and bolder
    // than the application's: a quarter more.
    const QFontMetrics metrics(QApplication::font());
    return metrics.horizontalAdvance(caption) * 5 / 4 + kTitleBarReserve;
}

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
            fitTitle(box);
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
        fitTitle(box);
        box.exec();
        return mb::IdOk;
    });
}
