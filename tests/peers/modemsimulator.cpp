/*
 * Plays an AT-command modem on a pseudo-terminal whose slave device path a client opens as a
 * serial port. A worker thread polls the master side and a wake pipe and feeds every byte through
 * process(), which assembles command lines and PDU frames and queues timed answer chunks that
 * flushDue() writes back once they are due. Tests script answers and push status reports or
 * delivered messages from their own thread; the shared state sits behind one mutex, which the
 * worker holds for each read and flush. Delivered messages wait in a numbered store that the read,
 * list and delete commands work on.
 */
#include "modemsimulator.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// The destination number of an SMS-SUBMIT PDU in hexadecimal text (3GPP TS
// 23.040): skip the service-centre part, the first octet and TP-MR, then read
// TP-DA; "?" when the frame is too short.
QString destinationOf(const QByteArray &pdu)
{
    // Positions count hex characters: with no service-centre address ("00") the destination length
    // starts at character 6, after 2 for the length octet and 4 for the first octet and TP-MR.
    bool ok = false;
    const int smscOctets = pdu.mid(0, 2).toInt(&ok, 16);
    if (!ok)
        return QStringLiteral("?");
    qsizetype at = 2 + 2 * smscOctets + 4;
    const int digits = pdu.mid(at, 2).toInt(&ok, 16);
    if (!ok)
        return QStringLiteral("?");
    at += 4; // length and type of address
    // Digits are stored as swapped semi-octets padded with F to an even count: 11 digits take 12
    // characters, and left() drops the trailing F.
    const QByteArray semi = pdu.mid(at, (digits + 1) / 2 * 2);
    QString number;
    for (qsizetype i = 0; i + 1 < semi.size(); i += 2) {
        number.append(QLatin1Char(semi.at(i + 1)));
        number.append(QLatin1Char(semi.at(i)));
    }
    return number.left(digits);
}

// Reads the parts of a frame the console's code must get right on its own:
// TP-SRR, and the concatenation element of a user-data header.
void learnFrame(const QByteArray &hex, ModemSimulator::Frame *frame)
{
    // Works on octets, not hex text; at() gives -1 past the end, so reads beyond a short frame
    // never go out of range.
    const QByteArray o = QByteArray::fromHex(hex);
    auto at = [&o](qsizetype i) { return i < o.size() ? int(uchar(o.at(i))) : -1; };
    qsizetype i = 1 + at(0); // the service-centre part
    const int first = at(i);
    if (first < 0)
        return;
    // TP-SRR is bit 0x20 and TP-UDHI bit 0x40 of the first octet; TP-VPF in bits 3 and 4 decides
    // how many validity-period octets to skip: none, one for the relative form, seven otherwise.
    frame->statusReport = (first & 0x20) != 0;
    const bool udhi = (first & 0x40) != 0;
    i += 2; // first octet, TP-MR
    const int digits = at(i);
    i += 2 + (digits + 1) / 2; // length, type, digits
    i += 2;                    // TP-PID, TP-DCS
    const int vpf = (first >> 3) & 0x3;
    i += vpf == 2 ? 1 : vpf == 0 ? 0 : 7;
    i += 1; // TP-UDL
    if (!udhi)
        return;
    // The index now sits on the header length octet; each element is an identifier, a length and
    // that many bytes, and only the concatenation element with an 8-bit reference (0x00, length 3)
    // is recorded.
    const qsizetype end = i + 1 + at(i);
    for (qsizetype ie = i + 1; ie + 1 < end && ie + 1 < o.size();) {
        const int iei = at(ie);
        const int len = at(ie + 1);
        if (iei == 0x00 && len == 3) {
            frame->concatReference = at(ie + 2);
            frame->concatTotal = at(ie + 3);
            frame->concatSequence = at(ie + 4);
        }
        ie += 2 + len;
    }
}

// Pads an odd count with F, then swaps each pair: "12345" becomes "2143F5".
QByteArray semiOctets(const QByteArray &digits)
{
    QByteArray padded = digits;
    if (padded.size() % 2)
        padded.append('F');
    QByteArray out;
    for (qsizetype i = 0; i + 1 < padded.size(); i += 2)
        out += QByteArray(1, padded.at(i + 1)) + padded.at(i);
    return out;
}

QByteArray timeStampHex(const QDateTime &t)
{
    const QByteArray digits = t.toString(QStringLiteral("yyMMddHHmmss")).toLatin1();
    // The zone is in quarter hours, written as two swapped decimal digits: UTC+8 is 32 quarters,
    // giving 3 | (2 << 4) = 0x23, written "23"; a zone west of UTC also sets bit 0x08.
    const int quarters = t.offsetFromUtc() / (15 * 60);
    const int q = std::abs(quarters);
    int zone = (q / 10) | ((q % 10) << 4); // swapped: the tens digit in the low nibble
    if (quarters < 0)
        zone |= 0x08; // the sign
    return semiOctets(digits) + QByteArray::number(zone, 16).rightJustified(2, '0').toUpper();
}

} // namespace

QByteArray ModemSimulator::statusReportPdu(int mr, const QString &number, int status, const QDateTime &dischargeTime)
{
    QString digits = number;
    if (digits.startsWith(u'+'))
        digits.remove(0, 1);
    QByteArray pdu = "00"; // no service-centre address
    pdu += "06";           // SMS-STATUS-REPORT, no more messages waiting
    // Message reference, digit count and international type come before the digits; the
    // service-centre time is set five seconds before the discharge time.
    pdu += QByteArray::number(mr & 0xFF, 16).rightJustified(2, '0').toUpper();
    pdu += QByteArray::number(digits.size(), 16).rightJustified(2, '0').toUpper();
    pdu += "91";
    pdu += semiOctets(digits.toLatin1());
    pdu += timeStampHex(dischargeTime.addSecs(-5)); // TP-SCTS
    pdu += timeStampHex(dischargeTime);             // TP-DT
    pdu += QByteArray::number(status & 0xFF, 16).rightJustified(2, '0').toUpper();
    return pdu;
}

void ModemSimulator::pushStatusReport(int mr, const QString &number, int status, int atMs, QDateTime dischargeTime)
{
    if (!dischargeTime.isValid())
        dischargeTime = QDateTime::currentDateTime();
    const QByteArray pdu = statusReportPdu(mr, number, status, dischargeTime);
    // The +CDS length counts PDU octets after the service-centre part, here the single "00" octet,
    // so hex length / 2 - 1.
    push("\r\n+CDS: " + QByteArray::number(pdu.size() / 2 - 1) + "\r\n" + pdu + "\r\n", atMs);
}

// Numbers without a status of their own from setAutoStatusReportFor() use this one; a negative
// status means no automatic report.
void ModemSimulator::setAutoStatusReport(int status, int atMs)
{
    std::lock_guard lock(m_mutex);
    m_autoReport = status;
    m_autoReportMs = atMs;
}

void ModemSimulator::setAutoStatusReportFor(const QString &number, int status)
{
    std::lock_guard lock(m_mutex);
    m_autoReportFor.insert(number, status);
}

int ModemSimulator::acknowledgements() const
{
    std::lock_guard lock(m_mutex);
    return m_acks;
}

QList<ModemSimulator::Frame> ModemSimulator::frameRecords() const
{
    std::lock_guard lock(m_mutex);
    return m_frameRecords;
}

// The pseudo-terminal is raw so the line discipline neither changes nor echoes bytes, and the
// master is non-blocking so the worker's reads and writes never stall. On a failure m_error holds
// the reason, the descriptors are -1 and no thread starts.
ModemSimulator::ModemSimulator()
{
    termios raw{};
    cfmakeraw(&raw);
    char name[256] = {};
    if (openpty(&m_master, &m_slave, name, &raw, nullptr) != 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        m_master = m_slave = -1;
        return;
    }
    m_device = QString::fromLocal8Bit(name);
    fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        close(m_master);
        close(m_slave);
        m_master = m_slave = -1;
        return;
    }
    m_wakeRead = pipeFds[0];
    m_wakeWrite = pipeFds[1];
    // The thread starts only after every descriptor is set, since run() uses them at once.
    m_thread = std::thread([this] { run(); });
}

// m_stop is set under the lock and the wake pipe interrupts poll(), so the worker sees it within
// one loop; the descriptors are closed only after the join.
ModemSimulator::~ModemSimulator()
{
    if (m_thread.joinable()) {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        wake();
        m_thread.join();
    }
    for (int fd : {m_master, m_slave, m_wakeRead, m_wakeWrite})
        if (fd >= 0)
            close(fd);
}

// One byte on the pipe makes poll() return early; the write's result is ignored.
void ModemSimulator::wake()
{
    const char c = 0;
    (void)!::write(m_wakeWrite, &c, 1);
}

void ModemSimulator::run()
{
    for (;;) {
        // Sleeps at most 200 ms, less when the next queued chunk is due sooner, so scheduled
        // answers go out close to their time.
        int timeoutMs = 200;
        int master = -1;
        {
            std::lock_guard lock(m_mutex);
            if (m_stop)
                return;
            // The master is copied under the lock and poll() runs without it, so tests can script
            // or push in the meantime.
            master = m_master;
            if (!m_out.empty()) {
                const auto wait =
                    std::chrono::duration_cast<std::chrono::milliseconds>(m_out.front().due - Clock::now()).count();
                timeoutMs = int(std::clamp<long long>(wait, 0, 200));
            }
        }
        pollfd fds[2] = {{m_wakeRead, POLLIN, 0}, {master, POLLIN, 0}};
        ::poll(fds, master >= 0 ? 2 : 1, timeoutMs);
        if (fds[0].revents & POLLIN) {
            char drain[64];
            (void)!::read(m_wakeRead, drain, sizeof drain);
        }
        std::lock_guard lock(m_mutex);
        // The descriptor is read only if it is still the one polled, since an unplug in between
        // closes it.
        if (master >= 0 && master == m_master && (fds[1].revents & POLLIN)) {
            char buf[512];
            const ssize_t n = ::read(m_master, buf, sizeof buf);
            for (ssize_t i = 0; i < n; ++i) {
                m_received.append(buf[i]);
                process(buf[i]);
            }
            if (n > 0)
                m_changed.notify_all();
            // The trigger is checked after the whole read is processed, so answers queued by that
            // read are discarded with the rest.
            if (!m_unplugAt.isEmpty() && m_received.contains(m_unplugAt))
                unplugLocked();
        }
        flushDue();
    }
}

void ModemSimulator::process(char c)
{
    // Ctrl-Z and ESC are never echoed; an echoed byte is due no earlier than the last queued
    // chunk, so the echo never overtakes a pending answer.
    const bool control = c == 0x1A || c == 0x1B;
    if (m_echo && !control)
        m_out.push_back({m_out.empty() ? Clock::now() : std::max(Clock::now(), m_out.back().due), QByteArray(1, c)});
    // Inside a PDU, Ctrl-Z completes the frame, ESC cancels it with the cancel answer, and line
    // breaks are dropped from the hex text.
    if (m_inPdu) {
        if (c == 0x1A) {
            frameDone();
        } else if (c == 0x1B) {
            m_inPdu = false;
            m_line.clear();
            ++m_cancels;
            schedule(m_cancel);
        } else if (c != '\r' && c != '\n') {
            m_line.append(c);
        }
        return;
    }
    if (c == '\r') {
        commandLine(std::exchange(m_line, {}));
    } else if (c == 0x1B) {
        m_line.clear();
    } else if (c != '\n') {
        m_line.append(c);
    }
}

void ModemSimulator::setTakingPdu()
{
    std::lock_guard lock(m_mutex);
    m_inPdu = true;
}

void ModemSimulator::commandLine(QByteArray line)
{
    // Commands compare in upper case without surrounding spaces, the form setCommandAnswer()
    // stores.
    line = line.trimmed().toUpper();
    if (line.isEmpty())
        return;
    // AT+CNMA counts as an acknowledgement even when the test scripted its answer; the unscripted
    // case is counted further down, so each one counts once.
    if (line == "AT+CNMA" && m_commands.contains(line))
        ++m_acks;
    // Mode and announcement state are tracked before any scripted answer is chosen, so a scripted
    // answer still changes them: AT+CNMI=2,1 turns +CMTI announcements on, AT+CNMI=2,0 off.
    if (line.startsWith("AT+CMGF="))
        m_pduMode = line == "AT+CMGF=0";
    if (line.startsWith("AT+CNMI="))
        m_announce = line.split(',').value(1).toInt() == 1;
    if (storedCommand(line))
        return;
    if (line == "AT+CMGF=0") {
        schedule(m_cmgf);
    } else if (line.startsWith("AT+CMGS=")) {
        // The n-th AT+CMGS, counted from 0, takes the answer set by setPromptAnswerAt() when there
        // is one, else the default prompt; a prompt containing '>' switches to collecting a PDU.
        const Answer prompt = m_promptAt.value(m_cmgsCount++, m_prompt);
        schedule(prompt);
        for (const Chunk &chunk : prompt)
            if (chunk.bytes.contains('>'))
                m_inPdu = true;
    } else if (line == "AT+CSMS=1" || line == "AT+CSMS=0") {
        m_phase2 = line.endsWith('1');
        schedule(m_commands.value(line, reply("\r\n+CSMS: 1,1,1\r\n\r\nOK\r\n")));
    } else if (m_commands.contains(line)) {
        schedule(m_commands.value(line));
    } else if (line.startsWith("AT+CNMI=")) {
        // With setReportsNeedPhase2(true), AT+CNMI fails until AT+CSMS=1 has selected phase 2.
        schedule(m_needPhase2 && !m_phase2 ? error() : ok());
    } else if (line == "AT+CNMA") {
        ++m_acks;
        schedule(ok());
    } else if (line == "AT") {
        schedule(ok());
    } else {
        schedule(error());
    }
}

void ModemSimulator::frameDone()
{
    m_inPdu = false;
    const QByteArray pdu = std::exchange(m_line, {});
    const QString number = destinationOf(pdu);
    m_frames.append(QString::fromLatin1(pdu));
    m_numbers.append(number);
    // References run from 0 to 255 and wrap, one per frame whether or not the answer shows it.
    const int reference = m_nextReference;
    const QByteArray mr = QByteArray::number(reference);
    m_nextReference = (m_nextReference + 1) % 256;
    // The answer set for this frame's index comes first, then the one for its destination, then
    // the default.
    const Answer answer = m_frameAt.value(int(m_frameRecords.size()), m_frameFor.value(number, m_frame));
    schedule(answer, mr);
    Frame frame;
    frame.pdu = QString::fromLatin1(pdu);
    frame.number = number;
    learnFrame(pdu, &frame);
    bool referenceGiven = false;
    for (const Chunk &chunk : answer)
        referenceGiven = referenceGiven || chunk.bytes.contains("{mr}");
    // A reference counts as given only when the answer carries {mr}.
    frame.reference = referenceGiven ? reference : -1;
    m_frameRecords.append(frame);
    const int report = m_autoReportFor.value(number, m_autoReport);
    // An automatic report needs TP-SRR in the frame, a reference in the answer and a non-negative
    // status, per number or default.
    if (frame.statusReport && referenceGiven && report >= 0) {
        const QByteArray sr = statusReportPdu(reference, number, report, QDateTime::currentDateTime());
        schedule(reply("\r\n+CDS: " + QByteArray::number(sr.size() / 2 - 1) + "\r\n" + sr + "\r\n", m_autoReportMs));
    }
}

void ModemSimulator::schedule(const Answer &answer, const QByteArray &mr)
{
    const auto start = Clock::now();
    for (const Chunk &chunk : answer) {
        // Each chunk's delay counts from now, but never ends before the last queued chunk: if that
        // is due in 300 ms, a chunk with atMs 100 also goes at 300 ms.
        auto due = start + std::chrono::milliseconds(chunk.atMs);
        if (!m_out.empty())
            due = std::max(due, m_out.back().due);
        QByteArray bytes = chunk.bytes;
        bytes.replace("{mr}", mr);
        m_out.push_back({due, bytes});
    }
}

void ModemSimulator::flushDue()
{
    const auto now = Clock::now();
    while (!m_out.empty() && m_out.front().due <= now) {
        const QByteArray bytes = m_out.front().bytes;
        m_out.pop_front();
        // After an unplug, due chunks still leave the queue but are written nowhere.
        if (m_master < 0)
            continue;
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(m_master, bytes.constData() + done, size_t(bytes.size() - done));
            if (n <= 0)
                break; // nobody reads the port and its buffer is full: the rest is lost, as on a line
            done += n;
        }
    }
}

void ModemSimulator::setEcho(bool on)
{
    std::lock_guard lock(m_mutex);
    m_echo = on;
}

void ModemSimulator::setCmgfAnswer(Answer answer)
{
    std::lock_guard lock(m_mutex);
    m_cmgf = std::move(answer);
}

void ModemSimulator::setPromptAnswer(Answer answer)
{
    std::lock_guard lock(m_mutex);
    m_prompt = std::move(answer);
}

void ModemSimulator::setFrameAnswer(Answer answer)
{
    std::lock_guard lock(m_mutex);
    m_frame = std::move(answer);
}

void ModemSimulator::setFrameAnswerFor(const QString &number, Answer answer)
{
    std::lock_guard lock(m_mutex);
    m_frameFor.insert(number, std::move(answer));
}

void ModemSimulator::setCancelAnswer(Answer answer)
{
    std::lock_guard lock(m_mutex);
    m_cancel = std::move(answer);
}

// Keys are trimmed and upper-cased to match commandLine(); a scripted AT+CMGR, AT+CMGL or AT+CMGD
// bypasses the message store.
void ModemSimulator::setCommandAnswer(const QByteArray &command, Answer answer)
{
    std::lock_guard lock(m_mutex);
    m_commands.insert(command.trimmed().toUpper(), std::move(answer));
}

// The lock is released before wake(), so the worker can take it as soon as poll() returns.
void ModemSimulator::push(const QByteArray &bytes, int atMs)
{
    {
        std::lock_guard lock(m_mutex);
        schedule(reply(bytes, atMs));
    }
    wake();
}

QByteArray ModemSimulator::received() const
{
    std::lock_guard lock(m_mutex);
    return m_received;
}

void ModemSimulator::clearReceived()
{
    std::lock_guard lock(m_mutex);
    m_received.clear();
}

QStringList ModemSimulator::frames() const
{
    std::lock_guard lock(m_mutex);
    return m_frames;
}

QStringList ModemSimulator::numbers() const
{
    std::lock_guard lock(m_mutex);
    return m_numbers;
}

int ModemSimulator::cancels() const
{
    std::lock_guard lock(m_mutex);
    return m_cancels;
}

// Returns at once when the bytes are already there; otherwise waits, up to ms, on the notification
// run() sends after each read.
bool ModemSimulator::waitForReceived(const QByteArray &needle, int ms)
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_received.contains(needle); });
}

void ModemSimulator::unplug()
{
    std::lock_guard lock(m_mutex);
    unplugLocked();
}

void ModemSimulator::unplugOnReceiving(const QByteArray &needle)
{
    std::lock_guard lock(m_mutex);
    m_unplugAt = needle;
}

// Both sides are closed and set to -1, pending output is dropped and the trigger cleared so it
// fires once; run() then polls only the wake pipe.
void ModemSimulator::unplugLocked()
{
    m_unplugAt.clear();
    for (int *fd : {&m_master, &m_slave})
        if (*fd >= 0) {
            close(*fd);
            *fd = -1;
        }
    m_out.clear();
}

void ModemSimulator::setFrameAnswerAt(int index, Answer answer)
{
    std::lock_guard lock(m_mutex);
    m_frameAt.insert(index, std::move(answer));
}

void ModemSimulator::setPromptAnswerAt(int index, Answer answer)
{
    std::lock_guard lock(m_mutex);
    m_promptAt.insert(index, std::move(answer));
}

void ModemSimulator::setReportsNeedPhase2(bool on)
{
    std::lock_guard lock(m_mutex);
    m_needPhase2 = on;
}

namespace {

// Two upper-case hex digits of the low byte: 300 gives "2C".
QByteArray hexOctet(int v)
{
    return QByteArray::number(v & 0xFF, 16).rightJustified(2, '0').toUpper();
}

// 3GPP TS 23.038 section 6.2.1, the simulator's own table: the default
// alphabet by code, then the extension table's characters after ESC.
const char16_t kGsm7[] = u"@£$¥èéùìòÇ\nØø\rÅåΔ_ΦΓΛΩΠΨΣΘΞ\x1bÆæßÉ !\"#¤%&'()*+,-./0123456789:;<=>?"
                         u"¡ABCDEFGHIJKLMNOPQRSTUVWXYZÄÖÑÜ§¿abcdefghijklmnopqrstuvwxyzäöñüà";
const QHash<char16_t, int> &gsm7Extension()
{
    static const QHash<char16_t, int> table{{u'\f', 0x0A}, {u'^', 0x14}, {u'{', 0x28}, {u'}', 0x29}, {u'\\', 0x2F},
                                            {u'[', 0x3C},  {u'~', 0x3D}, {u']', 0x3E}, {u'|', 0x40}, {u'€', 0x65}};
    return table;
}

QList<int> septetsOf(const QString &text)
{
    QList<int> out;
    // Each character maps to its default-alphabet code with the ESC slot excluded, else to ESC
    // plus its extension code, else to '?'; so "€" takes two septets.
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        int code = -1;
        for (int i = 0; i < 128; ++i)
            if (kGsm7[i] == u && i != 0x1B)
                code = i;
        if (code >= 0) {
            out.append(code);
        } else if (gsm7Extension().contains(u)) {
            out.append(0x1B);
            out.append(gsm7Extension().value(u));
        } else {
            out.append(0x3F); // '?'
        }
    }
    return out;
}

// Septets packed after fill bits, least significant bit first.
QByteArray pack(const QList<int> &septets, int fillBits)
{
    // Fill bits come first, then each septet's 7 bits low first, regrouped into octets low bit
    // first, with a last partial octet zero-padded: two septets without fill are 14 bits, so two
    // octets.
    QList<bool> bits(fillBits, false);
    for (const int s : septets)
        for (int b = 0; b < 7; ++b)
            bits.append((s >> b) & 1);
    QByteArray out;
    for (qsizetype i = 0; i < bits.size(); i += 8) {
        int v = 0;
        for (int b = 0; b < 8 && i + b < bits.size(); ++b)
            v |= int(bits.at(i + b)) << b;
        out.append(char(v));
    }
    return out;
}

} // namespace

QByteArray ModemSimulator::deliverPdu(const Delivered &m)
{
    const bool header = m.concatReference >= 0;
    QByteArray pdu = "00";                 // no service centre
    pdu += hexOctet(header ? 0x44 : 0x04); // SMS-DELIVER, no more messages (TP-MMS), TP-UDHI
    if (m.alphanumericSender) {
        const QByteArray packed = pack(septetsOf(m.sender), 0);
        // The address length counts the semi-octets the packed septets use: five characters are 35
        // bits, and (5 * 7 + 3) / 4 = 9.
        pdu += hexOctet(int((m.sender.size() * 7 + 3) / 4)) + "D0" + packed.toHex().toUpper();
    } else {
        QString digits = m.sender;
        const bool international = digits.startsWith(u'+');
        if (international)
            digits.remove(0, 1);
        pdu += hexOctet(int(digits.size())) + (international ? "91" : "81") + semiOctets(digits.toLatin1());
    }
    pdu += "00"; // TP-PID
    pdu += m.coding == Coding::Gsm7 ? "00" : m.coding == Coding::Eight ? "04" : "08";
    pdu += timeStampHex(m.time);
    const QByteArray udh = header ? QByteArray::fromHex("050003" + hexOctet(m.concatReference) +
                                                        hexOctet(m.concatTotal) + hexOctet(m.concatSequence))
                                  : QByteArray();
    if (m.coding == Coding::Gsm7) {
        const QList<int> septets = septetsOf(m.text);
        // The header is padded to whole septets: the 6-octet concatenation header is 48 bits, so 7
        // septets with 1 fill bit, and TP-UDL counts those 7 plus the text's septets.
        const int headerSeptets = int((udh.size() * 8 + 6) / 7);
        const int fill = headerSeptets * 7 - int(udh.size()) * 8;
        pdu += hexOctet(headerSeptets + int(septets.size()));
        pdu += (udh + pack(septets, fill)).toHex().toUpper();
    } else {
        QByteArray body;
        if (m.coding == Coding::Eight) {
            body = m.text.toUtf8();
        } else {
            // UCS-2 writes each UTF-16 unit high byte first; for this coding and 8-bit, TP-UDL
            // counts octets, header included.
            for (const QChar c : m.text)
                body += char(c.unicode() >> 8) + QByteArray(1, char(c.unicode() & 0xFF));
        }
        pdu += hexOctet(int(udh.size() + body.size()));
        pdu += (udh + body).toHex().toUpper();
    }
    return pdu;
}

int ModemSimulator::deliver(const Delivered &message, int atMs)
{
    return deliverPdu(deliverPdu(message), atMs);
}

int ModemSimulator::deliverPdu(const QByteArray &pdu, int atMs)
{
    int index = 0;
    {
        std::lock_guard lock(m_mutex);
        // Takes the lowest free index, so one freed by AT+CMGD is used again.
        while (m_stored.contains(index))
            ++index;
        m_stored.insert(index, {pdu, false});
        // +CMTI goes out only after AT+CNMI chose announcements; the message is stored either way.
        if (m_announce)
            schedule(reply("\r\n+CMTI: \"SM\"," + QByteArray::number(index) + "\r\n", atMs));
    }
    wake();
    return index;
}

QMap<int, QByteArray> ModemSimulator::storedMessages() const
{
    std::lock_guard lock(m_mutex);
    QMap<int, QByteArray> out;
    for (auto it = m_stored.begin(); it != m_stored.end(); ++it)
        out.insert(it.key(), it->pdu);
    return out;
}

QStringList ModemSimulator::readCommands() const
{
    std::lock_guard lock(m_mutex);
    return m_readCommands;
}

bool ModemSimulator::storedCommand(const QByteArray &line)
{
    const bool cmgr = line.startsWith("AT+CMGR="), cmgl = line.startsWith("AT+CMGL="),
               cmgd = line.startsWith("AT+CMGD=");
    if (!cmgr && !cmgl && !cmgd)
        return false;
    // A scripted answer for the exact command wins over the store, and such commands are left out
    // of readCommands().
    if (m_commands.contains(line))
        return false; // the test's own answer
    m_readCommands.append(QString::fromLatin1(line));
    if (!m_pduMode) {
        schedule(error());
        return true;
    }
    const QByteArray arg = line.mid(8);
    auto length = [](const QByteArray &pdu) { return QByteArray::number(pdu.size() / 2 - 1); };
    if (cmgl) {
        QByteArray out;
        for (auto it = m_stored.begin(); it != m_stored.end(); ++it) {
            const QByteArray stat = it->read ? "1" : "0";
            // Status 4 lists every message, 0 only unread and 1 only read ones; listed messages
            // become read, so a second listing of 0 comes back empty.
            if (arg == "4" || arg == stat) {
                out += "\r\n+CMGL: " + QByteArray::number(it.key()) + ',' + stat + ",," + length(it->pdu) + "\r\n" +
                       it->pdu;
                it->read = true;
            }
        }
        schedule(reply(out + "\r\n\r\nOK\r\n"));
        return true;
    }
    bool ok = false;
    const int index = arg.toInt(&ok);
    // A bad or unused index gives the +CMS error, for delete as well as read.
    if (!ok || !m_stored.contains(index)) {
        schedule(reply("\r\n+CMS ERROR: 321\r\n")); // invalid memory index
        return true;
    }
    if (cmgd) {
        m_stored.remove(index);
        schedule(this->ok());
        return true;
    }
    StoredSms &s = m_stored[index];
    schedule(reply("\r\n+CMGR: " + QByteArray(s.read ? "1" : "0") + ",," + length(s.pdu) + "\r\n" + s.pdu +
                   "\r\n\r\nOK\r\n"));
    // Marked read only after the reply is built, so the first AT+CMGR reports 0 and later ones 1.
    s.read = true;
    return true;
}
