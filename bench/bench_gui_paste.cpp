// Pasting 1,000,000 numbers into the number box, the count label following,
// and the split pass of a Send written back to the box, on the offscreen
// platform. Every step is one stretch of work on the UI thread, so its
// duration is how long the window is frozen.

#include "benchutil.h"

#include "mainwindow.h"
#include "recipientedit.h"

#include "batch/senderthread.h"
#include "platform/options.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <algorithm>

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir home;
    qputenv("SMS_HOME", home.path().toLocal8Bit());
    Options options;
    SenderThread sender;
    ZOdodIVIZova window(options, sender, nullptr, {});
    window.show();
    QApplication::processEvents();

    const int n = 1000000;
    QApplication::clipboard()->setText(RecipientPaste(n));
    double longest = 0;
    QElapsedTimer step;
    QElapsedTimer total;
    total.start();

    step.start();
    window.mmPhone->paste();
    const double paste = step.nsecsElapsed() / 1e9;
    longest = std::max(longest, paste);
    Report("paste 1,000,000 lines into mmPhone (count label included)", paste, "window frozen <= 1 s");
    std::printf("lblPhoneAmount: %s\n", qPrintable(window.lblPhoneAmount->text()));

    step.restart();
    QApplication::processEvents(); // layout and paint of the box
    const double paint = step.nsecsElapsed() / 1e9;
    longest = std::max(longest, paint);
    Report("first paint after the paste", paint, "window frozen <= 1 s");

    window.mmMessage->setPlainText(QStringLiteral("x"));
    step.restart();
    const QStringList lines = window.RunSplitPass();
    const double split = step.nsecsElapsed() / 1e9;
    longest = std::max(longest, split);
    Report("Send's split pass written back to mmPhone", split, "window frozen <= 1 s");
    std::printf("lblPhoneAmount after the pass: %s (%lld lines handed to the batch)\n",
                qPrintable(window.lblPhoneAmount->text()), static_cast<long long>(lines.size()));

    step.restart();
    QApplication::processEvents();
    const double paint2 = step.nsecsElapsed() / 1e9;
    longest = std::max(longest, paint2);
    Report("paint after the pass", paint2, "window frozen <= 1 s");

    Report("all steps", total.nsecsElapsed() / 1e9, "<= 3 s");
    Report("longest single freeze", longest, "<= 1 s");
    std::printf("peak memory: %.1f MB\n", PeakMemoryMb());
    return 0;
}
