#include "clirun.h"

#include "platform/options.h"
#include "platform/programfolder.h"
#include "runlog/log4qelunt.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>
#include <unistd.h>

namespace {

void write(FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // The window's application name: the same per-user program folder.
    QCoreApplication::setApplicationName(QStringLiteral("SMS"));
    QCoreApplication::setApplicationVersion(QStringLiteral(SMS_VERSION_TEXT));

    CliConsole console;
    console.out = [](const QString &text) { write(stdout, text); };
    console.err = [](const QString &text) { write(stderr, text); };
    console.errIsTerminal = isatty(STDERR_FILENO) == 1;

    const CliParse parse = ParseCliArguments(app.arguments());
    if (!parse.error.isEmpty()) {
        console.err(parse.error + QStringLiteral("\n\n") + CliUsage());
        return int(CliExit::BadInput);
    }
    const bool sends = !parse.arguments.help && !parse.arguments.version;
    if (sends) {
        // Files an earlier version left that could not be copied over are
        // told, as the window tells them; only a missing folder stops here.
        const QString problem = PrepareProgramFolder();
        if (!problem.isEmpty())
            console.err(problem + u'\n');
        if (!QFileInfo(ProgramFolder()).isDir())
            return int(CliExit::BadInput);
    }
    Options options;
    ApplyProcessOptions(options);
    if (sends)
        InitRunLog();
    CliRun run(parse.arguments, options, console);
    return run.exec();
}
