/*
 * Handles the window's side of batch records. At start it looks up the program folder's unfinished
 * journal and either keeps it or ends it after asking the operator. It also opens the newest send
 * report through a replaceable opener. Every open goes through the one function held by opener(),
 * which SetReportOpener swaps. When a file cannot be opened, its folder is offered instead through
 * the same opener.
 */
#include "batchrecordsview.h"

#include "batch/scheduledstart.h"
#include "journal/scheduledbatch.h"
#include "platform/messagebox.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QUrl>

namespace {

ReportOpener &opener()
{
    // Function-local static built on first use, so a replacement set before any open is what every
    // later call sees; the default opens the path as a local file URL.
    static ReportOpener current = [](const QString &path) {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    };
    return current;
}

} // namespace

ReportOpener SetReportOpener(ReportOpener replacement)
{
    // The current opener is moved out before the replacement is stored, so the caller gets back
    // exactly the previous one and can put it back.
    ReportOpener old = std::move(opener());
    opener() = std::move(replacement);
    return old;
}

std::optional<UnfinishedJournal> AskResumeAtStart(const QString &programFolder, bool autoMode)
{
    std::optional<UnfinishedJournal> journal = FindUnfinishedJournal(programFolder);
    // No journal means nothing to ask; in automatic mode an existing journal is returned without a
    // question.
    if (!journal || autoMode)
        return journal;
    // A batch scheduled for later is kept, or dropped unsent.
    const std::optional<QDateTime> scheduled = ScheduledStartOf(*journal);
    // A journal with a scheduled start gets the keep-the-schedule question with its time and
    // number count; any other journal gets the plain resume question.
    const QString question =
        scheduled ? KeepScheduledQuestion(*scheduled, ScheduledNumberCount(*journal)) : ResumeQuestion(*journal);
    if (ShowMessageBox(question, kNoticeCaption, mb::YesNo | mb::IconQuestion) == mb::IdYes)
        return journal;
    QString error;
    // An empty path from EndUnfinishedJournal counts as failure, with error saying why; either way
    // nothing is returned, so no batch resumes.
    if (EndUnfinishedJournal(*journal, programFolder, &error).isEmpty())
        ShowMessageBox(QStringLiteral("上次发送的记录无法结束:") + error);
    return std::nullopt;
}

void OpenLatestReport(const QString &programFolder)
{
    const QString path = LatestReport(programFolder);
    if (path.isEmpty()) {
        ShowMessageBox(QStringLiteral("还没有发送报告。"));
        return;
    }
    OpenReport(path);
}

void OpenReport(const QString &path)
{
    if (opener()(path))
        return;
    // No program for CSV files: the folder, where the operator can pick one.
    const QString folder = QFileInfo(path).absolutePath();
    const int answer = ShowMessageBox(
        QStringLiteral("没有可以打开CSV文件的程序,是否打开报告所在的文件夹?\n%1").arg(QDir::toNativeSeparators(path)),
        kNoticeCaption, mb::YesNo | mb::IconQuestion);
    // The folder goes through the same opener, so a test replacement sees both the file and the
    // folder call.
    if (answer == mb::IdYes && !opener()(folder))
        ShowMessageBox(QStringLiteral("无法打开文件夹: %1").arg(QDir::toNativeSeparators(folder)));
}

QPushButton *MakeOpenReportButton(const QString &programFolder, QWidget *parent)
{
    auto *button = new QPushButton(QStringLiteral("打开发送报告"), parent);
    button->setObjectName(QStringLiteral("bbtnReport"));
    QObject::connect(button, &QPushButton::clicked, button, [programFolder] { OpenLatestReport(programFolder); });
    return button;
}
