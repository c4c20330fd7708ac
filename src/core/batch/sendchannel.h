#pragma once

#include <QString>

#include <functional>

class ParallelSends;

// What one send through a channel gave.
enum class SendOutcome {
    Sent,      // the channel confirmed the send
    Failed,    // not sent; counted as a failure, the batch goes on
    Fault,     // the channel broke down before anything went out (the port cannot be
               // opened, no connection): the batch pauses at this line or group so
               // that Continue retries it
    MaybeSent, // the frame or request went out but no answer came (silence, a
               // dropped line, HTTP 500 or above): counted apart ("可能已发送"), and the
               // batch pauses after this line or group so that Continue goes on
               // with the next one. It is never sent again automatically.
};

struct SendResult
{
    SendOutcome outcome = SendOutcome::Failed;
    QString reason; // why it failed; empty on success

    [[nodiscard]] bool ok() const { return outcome == SendOutcome::Sent; }
    static SendResult sent() { return {SendOutcome::Sent, {}}; }
    static SendResult failed(QString why) { return {SendOutcome::Failed, std::move(why)}; }
    static SendResult fault(QString why) { return {SendOutcome::Fault, std::move(why)}; }
    // The reason always says that the message may have gone out.
    static SendResult maybeSent(const QString &why) { return {SendOutcome::MaybeSent, MaybeSentReason(why)}; }
    // A reason that says so already is kept as it is.
    [[nodiscard]] static QString MaybeSentReason(const QString &why)
    {
        const QString word = QStringLiteral("可能已发送");
        if (why.startsWith(word))
            return why;
        return why.isEmpty() ? word : word + u'(' + why + u')';
    }
    // The batch stops after this send (Fault: at it, MaybeSent: after it).
    [[nodiscard]] bool breaksDown() const { return outcome == SendOutcome::Fault || outcome == SendOutcome::MaybeSent; }
};

// A line for the on-screen log ("信息监视"). Thread-safe to call.
using LogSink = std::function<void(const QString &line)>;

// A channel that the batch loop hands one piece for one number (modem) or one
// group of numbers joined by ";" (web) at a time. Channel objects live on the
// sender thread and are only ever called there.
class SendChannel
{
public:
    virtual ~SendChannel() = default;
    // The channel's caption for the run log ("短信猫", "上网通道1", ...).
    [[nodiscard]] virtual QString caption() const = 0;
    [[nodiscard]] virtual SendResult send(const QString &numbers, const QString &piece) = 0;
    // The pass over the list has ended (completed or paused): release what the
    // sends held, e.g. close the serial port.
    virtual void endPass() {}

    // A new batch starts (Send), before its first pass.
    virtual void batchStarted() {}
    // The channel takes the whole text in one send and cuts it itself (a long
    // SMS sent as one concatenated message) instead of the batch's pieces.
    [[nodiscard]] virtual bool takesWholeText() const { return false; }
    // Why the channel cannot send text at all (the batch then sends nothing
    // and shows it), or empty.
    [[nodiscard]] virtual QString refusal(const QString &text) const
    {
        (void)text;
        return {};
    }
    // Several lanes that send at once (a pool of modems), or nullptr: the
    // batch then hands them numbers as lanes come free instead of send().
    [[nodiscard]] virtual ParallelSends *parallelSends() { return nullptr; }
};
