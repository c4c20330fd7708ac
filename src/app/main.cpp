#include "chinesetranslations.h"
#include "guimessagebox.h"
#include "mainwindow.h"
#include "templateform.h"

#include "batch/sender.h"
#include "batch/senderthread.h"
#include "gateway/gatewayinstall.h"
#include "journal/batchrecords.h"
#include "modem/modeminstall.h"
#include "platform/commandline.h"
#include "platform/messagebox.h"
#include "platform/options.h"
#include "platform/programfolder.h"
#include "rest/restinstall.h"
#include "runlog/log4qelunt.h"
#include "websvc/webinstall.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("SMS"));
    QApplication::setApplicationVersion(QStringLiteral(SMS_VERSION_TEXT));
    // Where the files live is settled before any of them is read.
    const QString programFolderProblem = PrepareProgramFolder();
    QApplication::setDesktopFileName(QStringLiteral("sms-console"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/sms-console.png")));
    // Qt's own buttons, dialogs and context menus in Chinese, like the window.
    (void)InstallQtChineseTranslations();

    Options options;
    ApplyProcessOptions(options);
    InstallGuiMessageBox();
    if (!programFolderProblem.isEmpty())
        ShowMessageBox(programFolderProblem);

    const QStringList args = app.arguments().mid(1);
    InitRunLog();
    // "-g": the template editor is the only window; closing it ends the program.
    if (ChooseStartFace(args) == StartFace::TemplateEditor)
        return RunTemplateEditorAlone();
    SenderThread sender([](const QString &text, bool isError) {
        if (isError)
            WriteErrorLog(text);
        else
            WriteLog(text);
    });
    // A batch of the window and one of sms-send never run on the same folder at once.
    sender.setBatchLockFolder(ProgramFolder());
    // Every batch keeps its journal and report in the program folder; old ones go.
    (void)RemoveOldRecords(ProgramFolder(), options.intValue(Option::KeepJournalDays));
    sender.withSender([folder = ProgramFolder()](Sender &s) { s.engine().setRecordsFolder(folder); });
    ModemChannel *modem = InstallModemChannel(sender, ModemTimeouts::fromOptions(options));
    DatabaseBatch *database = InstallGatewayChannel(sender, GatewayConfig::fromOptions(options));
    // The one REST client of the process, before any window.
    TQelSMS *rest = InstallRestChannel(sender, options);
    ZOdodIVIZova window(options, sender, modem, args, database);
    window.setRestClient(rest);
    const WebServiceSettings webSettings = WebServiceSettings::fromOptions(options);
    window.setWebChannels(InstallWebChannels(sender, webSettings), webSettings);
    window.show();
    const int rc = app.exec();
    // The automatic-mode exit leaves without the window's close steps.
    sender.shutdown();
    return rc;
}
