#include "clirun.h"

#include "platform/options.h"
#include "platform/programfolder.h"
#include "runlog/log4qelunt.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// Whether something meant for standard output could not be written (a full
// disk, /dev/full, a closed pipe): the caller must not take the run for a
// success it cannot read about.
QString g_outputError;

void write(FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    const bool written = std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream) == size_t(bytes.size());
    if ((std::fflush(stream) != 0 || !written) && stream == stdout && g_outputError.isEmpty())
        g_outputError = QString::fromLocal8Bit(std::strerror(errno));
}

int terminalWidth()
{
    struct winsize size = {};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0)
        return 0;
    return size.ws_col;
}

} // namespace

int main(int argc, char *argv[])
{
    // A closed pipe on standard output is a write error, not the end of the
    // batch in the middle of a number.
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    // The window's application name: the same per-user program folder.
    QCoreApplication::setApplicationName(QStringLiteral("SMS"));
    QCoreApplication::setApplicationVersion(QStringLiteral(SMS_VERSION_TEXT));

    CliConsole console;
    console.out = [](const QString &text) { write(stdout, text); };
    console.err = [](const QString &text) { write(stderr, text); };
    console.errIsTerminal = isatty(STDERR_FILENO) == 1;
    console.terminalWidth = terminalWidth;

    const CliParse parse = ParseCliArguments(app.arguments());
    const bool sends = parse.error.isEmpty() && !parse.arguments.help && !parse.arguments.version;
    // Refusals before the run: told on standard error, and as the one JSON
    // object of the run with --json.
    auto refuse = [&](const QString &message) {
        console.err(message + u'\n');
        if (parse.arguments.json || app.arguments().contains(QStringLiteral("--json"))) {
            const QJsonObject o{{QStringLiteral("status"), int(CliExit::BadInput)}, {QStringLiteral("error"), message}};
            console.out(QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)) + u'\n');
        }
        return int(CliExit::BadInput);
    };
    if (!parse.error.isEmpty())
        return refuse(parse.error + QStringLiteral("\n用 \"sms-send --help\" 查看用法"));
    if (sends) {
        // A program folder nobody meant (a mistyped SMS_HOME, no home at
        // all) is refused before anything is created in it.
        if (const QString mistake = ProgramFolderMistake(CurrentProgramFolderFacts()); !mistake.isEmpty())
            return refuse(mistake);
        // Files an earlier version left that could not be copied over are
        // told, as the window tells them; only a missing folder stops here.
        const QString problem = PrepareProgramFolder();
        if (!problem.isEmpty())
            console.err(problem + u'\n');
        if (!QFileInfo(ProgramFolder()).isDir())
            return refuse(problem);
    }
    Options options;
    ApplyProcessOptions(options);
    if (sends)
        InitRunLog();
    CliRun run(parse.arguments, options, console);
    int status = run.exec();
    if (!g_outputError.isEmpty()) {
        console.err(QStringLiteral("无法写出标准输出: ") + g_outputError + u'\n');
        // What was sent stands; the caller is told that it was not told.
        if (status == int(CliExit::AllSent))
            status = int(CliExit::SentWithoutReport);
    }
    return status;
}
