#include "chinesetranslations.h"
#include "guimessagebox.h"
#include "inbox/inboxbutton.h"
#include "mainwindow.h"
#include "templateform.h"

#include "batch/sender.h"
#include "batch/senderthread.h"
#include "gateway/gatewayinstall.h"
#include "inbox/replyinstall.h"
#include "journal/batchrecords.h"
#include "modem/deliveryboard.h"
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
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>

#include <unistd.h>

namespace {

// Runs a job once, right after the window's first paint.
class AfterFirstPaint : public QObject
{
public:
    AfterFirstPaint(QWidget *window, std::function<void()> job) : QObject(window), m_job(std::move(job))
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] {
                m_job();
                deleteLater();
            });
        }
        return false;
    }

private:
    std::function<void()> m_job;
};

} // namespace

int main(int argc, char *argv[])
{
    auto chineseLocale = std::make_unique<ChineseSystemLocale>();
    QApplication app(argc, argv);
    chineseLocale.reset();
    QApplication::setApplicationName(QStringLiteral("SMS"));
    QApplication::setApplicationVersion(QStringLiteral(SMS_VERSION_TEXT));
    // Where the files live is settled before any of them is read.
    const QString programFolderProblem = PrepareProgramFolder();
    QApplication::setDesktopFileName(QStringLiteral("sms-console"));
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
    if (ChooseStartFace(args) == StartFace::TemplateEditor) {
        QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/sms-console.png")));
        return RunTemplateEditorAlone();
    }
    SenderThread sender(&WriteRunLog);
    // A batch of the window and one of sms-send never run on the same folder at once.
    sender.setBatchLockFolder(ProgramFolder());
    // Every batch keeps its journal and report in the program folder; old ones go.
    (void)RemoveOldRecords(ProgramFolder(), options.intValue(Option::KeepJournalDays));
    sender.withSender([folder = ProgramFolder(), optionsPath = options.path()](Sender &s) {
        s.engine().setRecordsFolder(folder);
        // Read at every Send, so that a changed window holds from the next batch.
        s.engine().setSendHoursSource([optionsPath] { return Options(optionsPath).value(Option::SendHours); });
    });
    ModemControl *modem = InstallModem(sender, options, &WriteRunLog);
    DeliveryBoard *deliveries = InstallLongSmsAndReports(sender, modem, options, &WriteRunLog);
    ReplyBoard *replies = InstallModemReplies(sender, modem, options, &WriteRunLog, ProgramFolder());
    InstallOptOut(sender, options, &WriteRunLog, ProgramFolder());
    DatabaseBatch *database = InstallGatewayChannel(sender, GatewayConfig::fromOptions(options));
    // The one REST client of the process, before any window.
    TQelSMS *rest = InstallRestChannel(sender, options);
    ZOdodIVIZova window(options, sender, modem, args, database);
    window.setRestClient(rest);
    window.setDeliveryBoard(deliveries);
    ShowRepliesOnInboxButton(&window, replies);
    const WebServiceSettings webSettings = WebServiceSettings::fromOptions(options);
    window.setWebChannels(InstallWebChannels(sender, webSettings), webSettings);
    // The icon comes right after the first paint: decoding it loads Qt's
    // image format plugins, which the window does not need to appear.
    new AfterFirstPaint(&window, [] { QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/sms-console.png"))); });
    // SMS_QUIT_WHEN_SHOWN: the program ends as soon as its window has
    // painted (the start-up benchmark, bench_gui_startup, measures that; it leaves without the close steps).
    if (qEnvironmentVariableIsSet("SMS_QUIT_WHEN_SHOWN"))
        new AfterFirstPaint(&window, [] {
            // At once, without the close steps: the time to measure ends here.
            std::fflush(nullptr);
            ::_exit(0);
        });
    window.show();
    const int rc = app.exec();
    // The automatic-mode exit leaves without the window's close steps.
    sender.shutdown();
    // An automatic batch's complete journal takes its finished name last of
    // all: a kill before this point leaves it for the next start, which then
    // knows the batch was sent.
    (void)SettleCompletedJournals(ProgramFolder());
    return rc;
}
