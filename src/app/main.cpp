#include "guimessagebox.h"
#include "mainwindow.h"

#include "batch/senderthread.h"
#include "modem/modeminstall.h"
#include "platform/commandline.h"
#include "platform/options.h"
#include "runlog/log4qelunt.h"
#include "websvc/webinstall.h"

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
    InitRunLog();
    SenderThread sender([](const QString &text, bool isError) {
        if (isError)
            WriteErrorLog(text);
        else
            WriteLog(text);
    });
    ModemChannel *modem = InstallModemChannel(sender, ModemTimeouts::fromOptions(options));
    ZOdodIVIZova window(options, sender, modem, args);
    const WebServiceSettings webSettings = WebServiceSettings::fromOptions(options);
    window.setWebChannels(InstallWebChannels(sender, webSettings), webSettings);
    window.show();
    const int rc = app.exec();
    // The automatic-mode exit leaves without the window's close steps.
    sender.shutdown();
    return rc;
}
