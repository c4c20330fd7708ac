#pragma once

#include "batch/sendchannel.h"
#include "modemreplyparser.h"

#include <QStringList>

#include <functional>

class ModemTransport;
class Options;
struct SubmitPdu;

// How long the modem may take for each answer. The clock of a wait starts
// when the command is written and is never restarted: echoes, blank lines and
// unsolicited result codes neither end a wait nor extend it.
struct ModemTimeouts
{
    int commandMs = 5000; // OK after "AT+CMGF=0" (and the port test's answer)
    int promptMs = 10000; // ">" after "AT+CMGS=n"
    int sendMs = 60000;   // "+CMGS: mr" and OK after the frame

    // The options ModemCommandTimeoutMs, ModemPromptTimeoutMs and
    // ModemSendTimeoutMs; a negative value gives the default.
    [[nodiscard]] static ModemTimeouts fromOptions(const Options &options);
};

// The answer of the port test.
struct CommandAnswer
{
    bool answered = false;        // a final result code (OK, ERROR, ...) came in time
    QString text;                 // what the modem said (echo and unsolicited codes left out), or why nothing
    bool ok = false;              // that code was OK ("0" with numeric result codes)
    QList<QByteArray> lines = {}; // the information text lines as they came ("+CMGL: ..." and its PDU)
};

// The AT exchange of one piece over an open transport, reading every answer
// (3GPP TS 27.005 section 3.5.1, PDU mode):
//   "AT+CMGF=0" CR      -> OK
//   "AT+CMGS=<len>" CR  -> ">"       (on silence the input is cancelled with ESC)
//   PDU Ctrl-Z          -> "+CMGS: <mr>" and OK
// A refusal (ERROR, +CMS ERROR, ...) fails the send with the modem's words
// as the reason. Before the frame is written, silence, a failed write or read
// of the port, or waits aborted by AbortWaits() are a fault (nothing went
// out); once the frame is written, any of them gives "可能已发送".
class ModemExchange
{
public:
    ModemExchange(ModemTransport &transport, ModemTimeouts timeouts);

    [[nodiscard]] SendResult submit(const SubmitPdu &pdu);
    // Writes the command and CR, and gathers the answer until a final result
    // code or timeoutMs. With recoverPduInput, a command met by silence is
    // tried once more after ESC: the first command of an opening may have
    // gone into a PDU input that a stopped sender left open.
    [[nodiscard]] CommandAnswer command(const QString &command, int timeoutMs, bool recoverPduInput = false);

    [[nodiscard]] const ModemTimeouts &timeouts() const { return m_timeouts; }

    // Every unsolicited line the modem sends (during any wait, in the bytes
    // thrown away before an exchange, and while listening), in order; a +CDS
    // line is followed by its PDU line.
    void setUnsolicitedSink(std::function<void(const ModemAnswer &)> sink) { m_unsolicited = std::move(sink); }
    // Reads what the modem sends on its own for up to timeoutMs; false with
    // the reason when the line failed.
    [[nodiscard]] bool listen(int timeoutMs, QString *reason);
    // The message reference of the last successful submit.
    [[nodiscard]] int lastMessageReference() const { return m_lastReference; }

private:
    enum class WaitEnd { Answer, Silence, Aborted, PortFailed };
    struct WaitResult
    {
        WaitEnd end = WaitEnd::Silence;
        ModemAnswer answer;
        QString reason;
    };
    using Stop = std::function<bool(const ModemAnswer &)>;

    // Reads until stop() accepts an answer, the deadline passes or waits are aborted.
    [[nodiscard]] WaitResult waitFor(int timeoutMs, const Stop &stop, QList<ModemAnswer> *seen = nullptr);
    // Throws away what the modem said before a new exchange.
    [[nodiscard]] bool drain(QString *reason);
    // Ends a PDU input the modem may be taking (ESC, which command mode
    // ignores), reads its answer away and throws away what else it said.
    [[nodiscard]] bool leavePduInput(QString *reason);
    [[nodiscard]] bool writeText(const QString &text, QString *reason);
    // A wait before the frame that did not end in the awaited answer.
    // seen: what the modem said in the wait (its echo tells a modem in quiet mode).
    [[nodiscard]] SendResult beforeFrame(const WaitResult &w, const QString &step, const QList<ModemAnswer> &seen);

    ModemTransport &m_transport;
    ModemTimeouts m_timeouts;
    // Hands the unsolicited answers among answers to the sink.
    void passOnUnsolicited(const QList<ModemAnswer> &answers);

    ModemReplyParser m_parser;
    int m_lastReference = -1;
    std::function<void(const ModemAnswer &)> m_unsolicited;
};
