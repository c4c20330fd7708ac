#include "guimessagebox.h"
#include "mainwindow.h"

#include "batch/senderthread.h"
#include "platform/commandline.h"
#include "platform/options.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("SMS"));
    QApplication::setApplicationVersion(QStringLiteral(SMS_VERSION_TEXT));

    Options options;
    ApplyProcessOptions(options);
    InstallGuiMessageBox();

    const QStringList args = app.arguments().mid(1);
    // The template editor is not part of this build yet: "-g" opens the console.
    (void)ChooseStartFace(args);
    SenderThread sender;
    ZOdodIVIZova window(options, sender, args);
    window.show();
    const int rc = app.exec();
    // The automatic-mode exit leaves without the window's close steps.
    sender.shutdown();
    return rc;
}
