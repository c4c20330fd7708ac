/*
 * Runs the two opt-out commands on the program folder's OptOutList, built with the number region
 * from the options. --opt-out-list prints the stored numbers one a line. --opt-out-add adds the
 * given numbers and names each one added and each one rejected. Both reuse the CliExit statuses:
 * AllSent for success, BadInput for failure.
 */
#include "clioptout.h"

#include "cliarguments.h"
#include "numbers/numberchecker.h"
#include "optout/optoutlist.h"
#include "platform/options.h"

int RunOptOutCommand(const CliArguments &args, const CliConsole &console, const Options &options,
                     const QString &programFolder)
{
    OptOutList list(programFolder, NumberCheckSettings::fromOptions(options).region);
    QString error;
    if (args.optOutList) {
        if (!list.load(&error)) {
            console.err(error + u'\n');
            return int(CliExit::BadInput);
        }
        QString text;
        for (const QString &n : list.numbers())
            text += n + u'\n';
        console.out(text);
        return int(CliExit::AllSent);
    }
    // add reads the file itself, under the list's lock.
    QStringList added, rejected;
    if (!list.add(args.optOutNumbers, &added, &error, &rejected)) {
        console.err(error + u'\n');
        return int(CliExit::BadInput);
    }
    QString text;
    for (const QString &n : added)
        text += QStringLiteral("已加入退订名单: ") + n + u'\n';
    console.out(text);
    for (const QString &r : rejected)
        console.err(QStringLiteral("不是号码, 没有加入: ") + r + u'\n');
    // A mix still adds the good numbers, but any rejected one makes the exit status BadInput.
    return rejected.isEmpty() ? int(CliExit::AllSent) : int(CliExit::BadInput);
}
