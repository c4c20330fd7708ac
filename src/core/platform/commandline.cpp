/*
 * Reads the first command-line argument, which picks the window to start with and whether to send
 * automatically.
 */
#include "commandline.h"

StartFace ChooseStartFace(const QStringList &args)
{
    return !args.isEmpty() && args.first() == QStringLiteral("-g") ? StartFace::TemplateEditor : StartFace::MainWindow;
}

bool IsAutoArgument(const QStringList &args)
{
    // Lowercasing first lets "AUTO" or "Auto" match too, while an empty argument list never counts
    // as auto.
    return !args.isEmpty() && args.first().toLower() == QStringLiteral("auto");
}
