// Pasting 1,000,000 numbers into the number box, the count label following,
// and a Send: its split pass written back to the box, then the whole batch
// through an instant channel on the sender thread while the window keeps
// running its event loop. Every step on the UI thread is one stretch of work,
// so its duration is how long the window is frozen; during the batch the
// longest gap between two ticks of a 5 ms timer is.

#include "benchutil.h"

#include "mainwindow.h"
#include "recipientedit.h"

#include "fakechannel.h"

#include "batch/sender.h"
#include "batch/senderthread.h"
#include "platform/options.h"
#include "platform/pumpwait.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir home;
    qputenv("SMS_HOME", home.path().toLocal8Bit());
    Options options;
    SetTickMs(0);
    SenderThread sender;
    auto instant = std::make_shared<std::unique_ptr<SendChannel>>(std::make_unique<FakeChannel>());
    auto *channel = static_cast<FakeChannel *>(instant->get());
    sender.withSender([instant](Sender &s) { s.setChannel(BatchChannel::Modem, std::move(*instant)); });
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
    bool idle = false;
    QObject::connect(&sender, &SenderThread::stateChanged, &window,
                     [&](BatchState state) { idle = state != BatchState::Running; });
    step.restart();
    window.bbtnSendClick();
    const double split = step.nsecsElapsed() / 1e9;
    longest = std::max(longest, split);
    Report("Send: split pass written back to mmPhone, batch handed over", split, "window frozen <= 1 s");
    std::printf("lblPhoneAmount after the pass: %s\n", qPrintable(window.lblPhoneAmount->text()));

    // The batch runs on the sender thread; the window's loop goes on.
    QElapsedTimer batch;
    batch.start();
    QElapsedTimer gap;
    gap.start();
    double longestGap = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, gap.nsecsElapsed() / 1e9);
        gap.restart();
    });
    ticker.start(5);
    while (!idle)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    ticker.stop();
    Report("batch of 1,200,000 sends on the sender thread (tick 0)", batch.nsecsElapsed() / 1e9, "window live");
    Report("longest gap of the window's event loop during the batch", longestGap, "<= 1 s");
    std::printf("lblInfo: %s, sends: %lld\n", qPrintable(window.lblInfo->text()),
                static_cast<long long>(channel->calls().size()));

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
