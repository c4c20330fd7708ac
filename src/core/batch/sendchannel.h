#pragma once

#include <QString>

#include <functional>

// What one send through a channel gave.
enum class SendOutcome {
    Sent,   // the channel confirmed the send
    Failed, // not sent; counted as a failure, the batch goes on
    Fault,  // the channel broke down (e.g. a write to the port failed): the batch
            // pauses at this line or group so that Continue retries it
};

struct SendResult
{
    SendOutcome outcome = SendOutcome::Failed;
    QString reason; // why it failed; empty on success

    [[nodiscard]] bool ok() const { return outcome == SendOutcome::Sent; }
    static SendResult sent() { return {SendOutcome::Sent, {}}; }
    static SendResult failed(QString why) { return {SendOutcome::Failed, std::move(why)}; }
    static SendResult fault(QString why) { return {SendOutcome::Fault, std::move(why)}; }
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
};
