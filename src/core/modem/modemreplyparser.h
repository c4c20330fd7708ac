#pragma once

#include <QByteArray>
#include <QList>

// One thing the modem said (3GPP TS 27.005 / 27.007 result codes, verbose or
// the numeric "0" and "4" of ATV0).
enum class ModemAnswerKind {
    Ok,               // "OK"
    Error,            // "ERROR" (and the "COMMAND NOT SUPPORT" of some modems)
    CmsError,         // "+CMS ERROR: n" (message service failure)
    CmeError,         // "+CME ERROR: n" (equipment failure)
    MessageReference, // "+CMGS: mr"
    Prompt,           // ">" with or without a blank: the modem takes the PDU now
    Unsolicited,      // RING, +CMTI, +CDSI, +CDS and its PDU line, ^RSSI, +CREG, ...
    Echo,             // a command or frame we wrote, echoed back
    Blank,            // an empty line
    Text,             // any other information text (e.g. "+CSQ: 20,99")
};

struct ModemAnswer
{
    ModemAnswerKind kind = ModemAnswerKind::Blank;
    QByteArray line; // the line without its line end, surrounding blanks removed
    int value = -1;  // the message reference or the error code; -1 when not a number

    [[nodiscard]] bool isFinalFailure() const
    {
        return kind == ModemAnswerKind::Error || kind == ModemAnswerKind::CmsError || kind == ModemAnswerKind::CmeError;
    }
};

// Cuts the raw bytes of the line into typed answers. Lines end in CR, LF or
// CR LF; Ctrl-Z and ESC also end a line (they close or cancel an echoed
// frame). The prompt is recognised without a line end, since the modem sends
// none after it.
class ModemReplyParser
{
public:
    void feed(QByteArrayView bytes);
    // The answers complete so far, oldest first; they are removed.
    [[nodiscard]] QList<ModemAnswer> take();
    // Forgets a partial line and answers not yet taken.
    void reset();
    // The same, but a status report whose PDU line has not come yet is still
    // expected, with the part of it already here.
    void resetKeepingReport();

    [[nodiscard]] static ModemAnswer classify(QByteArrayView line);

private:
    void addLine(QByteArrayView line);

    QByteArray m_partial;
    QList<ModemAnswer> m_ready;
    bool m_skipLf = false;        // the last line ended in CR; an LF right after belongs to it
    bool m_expectPduLine = false; // +CDS/+CMT/+CBM: the next non-blank line is their PDU
    bool m_frameEcho = false;     // after a prompt until the final result code: hex lines are
                                  // our frame echoed, not information text (an IMEI, an IMSI)
};
