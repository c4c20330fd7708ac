// Pasting 1,000,000 numbers into the number box, the count label following,
// and a Send: its split pass written back to the box, then the whole batch
// through an instant channel on the sender thread while the window keeps
// running its event loop. Then one very long line: 100,000 numbers joined by
// ";" pasted as one line, and keys typed with the caret in that line. Every
// step on the UI thread is one stretch of work, so its duration is how long
// the window is frozen; during the batch the longest gap between two ticks of
// a 5 ms timer is.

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
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>

namespace {

// One key typed into the box and the paint that follows, as the window
// handles them: returns the seconds the window was busy.
double typeKey(QWidget *box, Qt::Key key, const QString &text)
{
    QElapsedTimer t;
    t.start();
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(box, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(box, &release);
    QApplication::processEvents();
    return t.nsecsElapsed() / 1e9;
}

// The keys of one session in the long line: digits, ";", Backspace and the
// arrows. Returns the longest and the mean time per key.
std::pair<double, double> typeInLongLine(RecipientEdit *box)
{
    const struct
    {
        Qt::Key key;
        const char *text;
    } keys[] = {{Qt::Key_1, "1"},    {Qt::Key_3, "3"},        {Qt::Key_8, "8"},   {Qt::Key_Semicolon, ";"},
                {Qt::Key_0, "0"},    {Qt::Key_Backspace, ""}, {Qt::Key_Left, ""}, {Qt::Key_Left, ""},
                {Qt::Key_Right, ""}, {Qt::Key_Delete, ""},    {Qt::Key_9, "9"},   {Qt::Key_Home, ""},
                {Qt::Key_End, ""},   {Qt::Key_2, "2"},        {Qt::Key_Up, ""},   {Qt::Key_Down, ""}};
    double longest = 0;
    double sum = 0;
    int count = 0;
    for (int round = 0; round < 4; ++round) {
        for (const auto &k : keys) {
            const double s = typeKey(box, k.key, QString::fromLatin1(k.text));
            longest = std::max(longest, s);
            sum += s;
            ++count;
        }
    }
    return {longest, sum / count};
}

void ReportKeys(const char *what, double longest, double mean)
{
    std::printf("%-58s %6.1f ms longest, %5.1f ms mean   (goal <= 16 ms)\n", what, longest * 1e3, mean * 1e3);
}

// 100,000 numbers of 11 digits joined by ";" on one line: 1.2 MB.
QString LongLinePaste(int n)
{
    QStringList numbers;
    numbers.reserve(n);
    for (qint64 i = 0; i < n; ++i)
        numbers << QString::number(13900000000 + i);
    return numbers.join(u';');
}

} // namespace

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

    // One very long line.
    window.mmPhone->clear();
    QApplication::processEvents();
    QApplication::clipboard()->setText(LongLinePaste(100000));
    window.mmPhone->setFocus();
    step.restart();
    window.mmPhone->paste();
    QApplication::processEvents();
    Report("paste 100,000 numbers joined by \";\" on one line (1.2 MB), painted", step.nsecsElapsed() / 1e9,
           "window frozen <= 1 s");
    auto [atEndLongest, atEndMean] = typeInLongLine(window.mmPhone);
    ReportKeys("a key with the caret at the end of that line", atEndLongest, atEndMean);
    window.mmPhone->setCursorPosition(window.mmPhone->toPlainText().size() / 2);
    QApplication::processEvents();
    auto [middleLongest, middleMean] = typeInLongLine(window.mmPhone);
    ReportKeys("a key with the caret in the middle of that line", middleLongest, middleMean);
    window.mmPhone->setCursorPosition(0);
    QApplication::processEvents();
    auto [startLongest, startMean] = typeInLongLine(window.mmPhone);
    ReportKeys("a key with the caret at the start of that line", startLongest, startMean);
    return 0;
}
