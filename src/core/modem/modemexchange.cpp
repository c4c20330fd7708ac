#include "modemexchange.h"

#include "modemerrortext.h"
#include "modemtransport.h"
#include "pdu.h"
#include "platform/codec.h"
#include "platform/options.h"
#include "platform/pumpwait.h"

#include <QDeadlineTimer>

#include <algorithm>

namespace {

// Reads are cut into slices this long so that AbortWaits() ends a wait at once;
// bytes that arrive end a slice early, so it adds no delay to an answer.
constexpr int kSliceMs = 50;

const QString kAborted = QStringLiteral("等待调制解调器时被中止");

int timeoutOption(const Options &options, Option key)
{
    const int value = options.intValue(key);
    return value >= 0 ? value : Options::defaultValue(key).toInt();
}

bool isFinal(const ModemAnswer &a)
{
    return a.kind == ModemAnswerKind::Ok || a.isFinalFailure();
}

// A modem that echoes the command and then says nothing is alive but sends
// no result codes: quiet mode (ATQ1, ITU-T V.250 section 6.2.5). No command
// ever gets its answer from such a modem; the operator can switch the codes
// on from the port test.
QString silenceText(const QList<ModemAnswer> &seen)
{
    QString text = QStringLiteral("调制解调器无应答");
    for (const ModemAnswer &a : seen)
        if (a.kind == ModemAnswerKind::Echo)
            return text + QStringLiteral("(它回显了命令却不发结果码 OK/ERROR, 可能处于静默模式 ATQ1: "
                                         "请在端口测试中发送 ATQ0 打开结果码, 再发送 AT&W 保存)");
    return text;
}

} // namespace

ModemTimeouts ModemTimeouts::fromOptions(const Options &options)
{
    return {timeoutOption(options, Option::ModemCommandTimeoutMs), timeoutOption(options, Option::ModemPromptTimeoutMs),
            timeoutOption(options, Option::ModemSendTimeoutMs)};
}

ModemExchange::ModemExchange(ModemTransport &transport, ModemTimeouts timeouts)
    : m_transport(transport), m_timeouts(timeouts)
{}

ModemExchange::WaitResult ModemExchange::waitFor(int timeoutMs, const Stop &stop, QList<ModemAnswer> *seen)
{
    const QDeadlineTimer deadline(std::max(timeoutMs, 0));
    QList<ModemAnswer> pending;
    for (;;) {
        while (!pending.isEmpty()) {
            ModemAnswer a = pending.takeFirst();
            if (seen)
                seen->append(a);
            if (stop(a)) {
                // Whatever came after the answer belongs to no wait of this
                // exchange; the next exchange drains it.
                return {WaitEnd::Answer, std::move(a), {}};
            }
        }
        if (WaitsAborted())
            return {WaitEnd::Aborted, {}, kAborted};
        const qint64 remaining = deadline.remainingTime();
        if (remaining <= 0)
            return {WaitEnd::Silence, {}, {}};
        QByteArray bytes;
        QString reason;
        if (!m_transport.read(int(std::min<qint64>(remaining, kSliceMs)), &bytes, &reason))
            return {WaitEnd::PortFailed, {}, reason};
        m_parser.feed(bytes);
        pending = m_parser.take();
        passOnUnsolicited(pending);
    }
}

void ModemExchange::passOnUnsolicited(const QList<ModemAnswer> &answers)
{
    if (!m_unsolicited)
        return;
    for (const ModemAnswer &a : answers)
        if (a.kind == ModemAnswerKind::Unsolicited)
            m_unsolicited(a);
}

bool ModemExchange::listen(int timeoutMs, QString *reason)
{
    const QDeadlineTimer deadline(std::max(timeoutMs, 0));
    do {
        QByteArray bytes;
        if (!m_transport.read(int(std::min<qint64>(deadline.remainingTime(), kSliceMs)), &bytes, reason))
            return false;
        m_parser.feed(bytes);
        passOnUnsolicited(m_parser.take());
    } while (!deadline.hasExpired() && !WaitsAborted());
    return true;
}

bool ModemExchange::drain(QString *reason)
{
    for (;;) {
        QByteArray bytes;
        if (!m_transport.read(0, &bytes, reason))
            return false;
        if (bytes.isEmpty())
            break;
        // Answers to nothing we wait for; a status report among them counts.
        m_parser.feed(bytes);
        passOnUnsolicited(m_parser.take());
    }
    m_parser.resetKeepingReport();
    return true;
}

bool ModemExchange::writeText(const QString &text, QString *reason)
{
    return m_transport.write(Codec::legacy().fromUnicode(text), reason);
}

SendResult ModemExchange::beforeFrame(const WaitResult &w, const QString &step, const QList<ModemAnswer> &seen)
{
    switch (w.end) {
    case WaitEnd::Aborted:
    case WaitEnd::PortFailed:
        return SendResult::fault(w.reason);
    case WaitEnd::Silence:
        // Nothing has gone out, and a modem that does not answer a command is
        // down, whatever the number: the batch waits at this number.
        return SendResult::fault(silenceText(seen) + QStringLiteral(" (%1)").arg(step));
    case WaitEnd::Answer:
        break;
    }
    return SendResult::failed(QStringLiteral("调制解调器拒绝 %1: %2").arg(step, ModemErrorText(w.answer)));
}

SendResult ModemExchange::submit(const SubmitPdu &pdu)
{
    if (WaitsAborted())
        return SendResult::fault(kAborted);
    QString reason;
    if (!drain(&reason))
        return SendResult::fault(reason);

    // PDU mode, set again before every piece: the modem may have been reset
    // or switched to text mode by someone else since the last piece.
    if (!writeText(QStringLiteral("AT+CMGF=0\r"), &reason))
        return SendResult::fault(reason);
    QList<ModemAnswer> seen;
    WaitResult w = waitFor(m_timeouts.commandMs, isFinal, &seen);
    if (w.end == WaitEnd::Silence) {
        // The command may have gone into a PDU input (leavePduInput): it is
        // tried once more.
        if (!leavePduInput(&reason) || !writeText(QStringLiteral("AT+CMGF=0\r"), &reason))
            return SendResult::fault(reason);
        seen.clear();
        w = waitFor(m_timeouts.commandMs, isFinal, &seen);
    }
    if (w.end != WaitEnd::Answer || w.answer.kind != ModemAnswerKind::Ok)
        return beforeFrame(w, QStringLiteral("AT+CMGF=0"), seen);

    const QString cmgs = QStringLiteral("AT+CMGS=%1").arg(pdu.tpduLength);
    if (!writeText(cmgs + QLatin1Char('\r'), &reason))
        return SendResult::fault(reason);
    w = waitFor(m_timeouts.promptMs,
                [](const ModemAnswer &a) { return a.kind == ModemAnswerKind::Prompt || isFinal(a); });
    if (w.end == WaitEnd::Silence || w.end == WaitEnd::Aborted) {
        // The modem may be waiting for the PDU after all: ESC leaves the
        // input without sending anything (3GPP TS 27.005 section 3.5.1).
        QString ignored;
        (void)m_transport.write(QByteArrayLiteral("\x1B"), &ignored);
    }
    if (w.end != WaitEnd::Answer || w.answer.kind != ModemAnswerKind::Prompt)
        return beforeFrame(w, cmgs, {});

    // From here on the modem may send the message whatever happens to the
    // port: a write that fails part-way may still have passed the closing
    // Ctrl-Z to the line. Without the modem's answer the number is never
    // sent again (it is failed as "可能已发送" and the batch stops after it).
    if (!writeText(pdu.pduText, &reason))
        return SendResult::maybeSent(reason);
    int reference = -1;
    w = waitFor(m_timeouts.sendMs, [&reference](const ModemAnswer &a) {
        if (a.kind == ModemAnswerKind::MessageReference)
            reference = a.value;
        return isFinal(a);
    });
    switch (w.end) {
    case WaitEnd::Answer:
        break;
    case WaitEnd::Silence:
        return SendResult::maybeSent(QStringLiteral("调制解调器无应答"));
    case WaitEnd::Aborted:
    case WaitEnd::PortFailed:
        return SendResult::maybeSent(w.reason);
    }
    // The log line says "发送失败" already: the reason says why.
    if (w.answer.kind == ModemAnswerKind::CmsError)
        return SendResult::failed(ModemErrorText(w.answer));
    if (w.answer.kind != ModemAnswerKind::Ok)
        return SendResult::failed(QStringLiteral("调制解调器拒绝发送(%1)").arg(ModemErrorText(w.answer)));
    if (reference < 0)
        return SendResult::failed(QStringLiteral("调制解调器回答 OK 却未给出短信编号 (+CMGS)"));
    m_lastReference = reference;
    return SendResult::sent();
}

bool ModemExchange::leavePduInput(QString *reason)
{
    // A sender stopped between "AT+CMGS" and its frame (killed, or the power
    // went) leaves the modem taking a PDU, and whatever is written next goes
    // into it. ESC ends that input without sending anything (3GPP TS 27.005
    // section 3.5.1) and is ignored in command mode.
    if (!m_transport.write(QByteArrayLiteral("\x1B"), reason))
        return false;
    (void)waitFor(m_timeouts.commandMs, isFinal);
    return drain(reason);
}

CommandAnswer ModemExchange::command(const QString &command, int timeoutMs, bool recoverPduInput)
{
    QString reason;
    if (!drain(&reason) || !writeText(command + QLatin1Char('\r'), &reason))
        return {false, reason};
    QList<ModemAnswer> seen;
    const Stop stop = [](const ModemAnswer &a) { return a.kind == ModemAnswerKind::Prompt || isFinal(a); };
    WaitResult w = waitFor(timeoutMs, stop, &seen);
    if (w.end == WaitEnd::Silence && recoverPduInput) {
        if (!leavePduInput(&reason) || !writeText(command + QLatin1Char('\r'), &reason))
            return {false, reason};
        seen.clear();
        w = waitFor(timeoutMs, stop, &seen);
    }
    if (w.end == WaitEnd::Answer && w.answer.kind == ModemAnswerKind::Prompt) {
        QString ignored;
        (void)m_transport.write(QByteArrayLiteral("\x1B"), &ignored); // leave the PDU input again
    }
    QStringList said;
    QList<QByteArray> lines;
    for (const ModemAnswer &a : seen) {
        switch (a.kind) {
        case ModemAnswerKind::Echo:
        case ModemAnswerKind::Blank:
        case ModemAnswerKind::Unsolicited:
            break;
        default:
            said.append(Codec::legacy().toUnicode(a.line));
            if (a.kind == ModemAnswerKind::Text)
                lines.append(a.line);
        }
    }
    switch (w.end) {
    case WaitEnd::Answer:
        return {true, said.join(QLatin1Char(' ')), w.answer.kind == ModemAnswerKind::Ok, lines};
    case WaitEnd::Silence:
        said.append(silenceText(seen));
        return {false, said.join(QLatin1Char(' '))};
    case WaitEnd::Aborted:
    case WaitEnd::PortFailed:
        break;
    }
    return {false, w.reason};
}
