/*
 * Turns the modem's raw byte stream into typed answers. feed() splits bytes into lines, treating a
 * leading ">" as a prompt without waiting for a line end. Each line is classified and then
 * adjusted by two states: the frame-echo window after a prompt, and the expected PDU line after
 * +CDS, +CMT or +CBM. Finished answers collect in m_ready until take() drains them.
 */
#include "modemreplyparser.h"

namespace {

bool isLineEnd(char c)
{
    return c == '\r' || c == '\n' || c == 0x1A || c == 0x1B;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

QByteArrayView trimmed(QByteArrayView s)
{
    while (!s.isEmpty() && isBlank(s.front()))
        s = s.sliced(1);
    while (!s.isEmpty() && isBlank(s.back()))
        s.chop(1);
    return s;
}

bool startsWithNoCase(QByteArrayView s, QByteArrayView prefix)
{
    return s.size() >= prefix.size() && s.first(prefix.size()).compare(prefix, Qt::CaseInsensitive) == 0;
}

// The leading decimal number of "<n>" or "<n>,<more>"; -1 otherwise.
int leadingNumber(QByteArrayView s)
{
    s = trimmed(s);
    // Only the field before the first comma counts; " 305, 2" gives 305, while "abc" or "-5" give
    // -1.
    const qsizetype comma = s.indexOf(',');
    if (comma >= 0)
        s = trimmed(s.first(comma));
    bool ok = false;
    const int n = s.toInt(&ok);
    return ok && n >= 0 ? n : -1;
}

bool isHexText(QByteArrayView s)
{
    if (s.isEmpty())
        return false;
    for (const char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

// Result codes a modem sends on its own (3GPP TS 27.005 / 27.007 and the
// vendor "^" codes). Responses that carry a PDU on the next line are marked.
struct UnsolicitedCode
{
    const char *prefix;
    bool pduFollows;
};

// "^" on its own matches any line starting with a caret, so every vendor caret code counts as
// unsolicited.
constexpr UnsolicitedCode kUnsolicited[] = {
    {"RING", false},   {"+CRING:", false}, {"+CLIP:", false},     {"+CCWA:", false},   {"+CMTI:", false},
    {"+CDSI:", false}, {"+CBMI:", false},  {"+CDS:", true},       {"+CMT:", true},     {"+CBM:", true},
    {"+CREG:", false}, {"+CGREG:", false}, {"+CEREG:", false},    {"+CUSD:", false},   {"+CIEV:", false},
    {"+CGEV:", false}, {"+CMER:", false},  {"NO CARRIER", false}, {"+PBREADY", false}, {"^", false},
};

} // namespace

ModemAnswer ModemReplyParser::classify(QByteArrayView raw)
{
    const QByteArrayView line = trimmed(raw);
    ModemAnswer a;
    a.line = line.toByteArray();
    if (line.isEmpty()) {
        a.kind = ModemAnswerKind::Blank;
    } else if (line == "OK" || line == "0") {
        // "0" and "4" are OK and ERROR of a modem set to numeric result codes
        // (ATV0, ITU-T V.250 section 6.2.6).
        a.kind = ModemAnswerKind::Ok;
    } else if (line == "ERROR" || line == "4" || line == "COMMAND NOT SUPPORT" || line == "TOO MANY PARAMETERS") {
        a.kind = ModemAnswerKind::Error;
    } else if (startsWithNoCase(line, "+CMS ERROR:")) {
        a.kind = ModemAnswerKind::CmsError;
        // 11 is the length of "+CMS ERROR:", so the code that follows is parsed; the same holds
        // for "+CME ERROR:", and 6 is the length of "+CMGS:".
        a.value = leadingNumber(line.sliced(11));
    } else if (startsWithNoCase(line, "+CME ERROR:")) {
        a.kind = ModemAnswerKind::CmeError;
        a.value = leadingNumber(line.sliced(11));
    } else if (startsWithNoCase(line, "+CMGS:")) {
        a.kind = ModemAnswerKind::MessageReference;
        a.value = leadingNumber(line.sliced(6));
    } else if (line.front() == '>') {
        a.kind = ModemAnswerKind::Prompt;
    } else if (startsWithNoCase(line, "AT")) {
        a.kind = ModemAnswerKind::Echo;
    } else {
        a.kind = ModemAnswerKind::Text;
        // Only a line that fits nothing above is tested against the unsolicited prefixes, so "+CMS
        // ERROR" never becomes Unsolicited.
        for (const auto &code : kUnsolicited)
            if (startsWithNoCase(line, code.prefix))
                a.kind = ModemAnswerKind::Unsolicited;
    }
    return a;
}

void ModemReplyParser::feed(QByteArrayView bytes)
{
    for (const char c : bytes) {
        // A CR LF pair ends one line, while a lone LF after another LF ends a second, blank one.
        if (m_skipLf) {
            m_skipLf = false;
            if (c == '\n')
                continue;
        }
        if (isLineEnd(c)) {
            addLine(m_partial);
            m_partial.clear();
            // Any line end, including Ctrl-Z and ESC, closes the current partial line even when it
            // is empty, which yields a Blank answer.
            m_skipLf = c == '\r';
            continue;
        }
        m_partial.append(c);
        // The prompt ends no line: take it as soon as it stands alone at the
        // start of a line. A blank after it comes with it or makes a blank line.
        if (m_partial.size() == 1 && c == '>') {
            m_ready.append({ModemAnswerKind::Prompt, QByteArrayLiteral(">"), -1});
            m_partial.clear();
            m_frameEcho = true;
        }
    }
}

void ModemReplyParser::addLine(QByteArrayView line)
{
    ModemAnswer a = classify(line);
    // Hex lines count as echo only between a prompt and the next OK or final failure; outside that
    // window a hex line such as an IMSI stays Text.
    if (a.kind == ModemAnswerKind::Text && m_frameEcho && isHexText(a.line))
        a.kind = ModemAnswerKind::Echo; // the PDU we typed after the prompt
    else if (a.kind == ModemAnswerKind::Ok || a.isFinalFailure())
        m_frameEcho = false;
    // Blank lines between the report header and its PDU are passed through without using up the
    // expectation; the first non-blank line is taken as the PDU whatever it looks like.
    if (m_expectPduLine && a.kind != ModemAnswerKind::Blank) {
        m_expectPduLine = false;
        a.kind = ModemAnswerKind::Unsolicited;
    } else if (a.kind == ModemAnswerKind::Unsolicited) {
        for (const auto &code : kUnsolicited)
            if (code.pduFollows && startsWithNoCase(a.line, code.prefix))
                m_expectPduLine = true;
    }
    m_ready.append(std::move(a));
}

QList<ModemAnswer> ModemReplyParser::take()
{
    // Leaves m_ready empty, so each answer is returned once.
    return std::exchange(m_ready, {});
}

void ModemReplyParser::reset()
{
    m_partial.clear();
    m_ready.clear();
    m_skipLf = false;
    m_expectPduLine = false;
    m_frameEcho = false;
}

void ModemReplyParser::resetKeepingReport()
{
    const bool report = m_expectPduLine;
    // The partial line is kept only while a PDU line is expected, so a report split across reads
    // is not lost; otherwise it is discarded with the rest.
    QByteArray partial = report ? m_partial : QByteArray();
    reset();
    m_expectPduLine = report;
    m_partial = std::move(partial);
}
