#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

// A GSM modem on a real pseudo-terminal: QSerialPort opens devicePath() like
// any port. It runs on its own thread, echoes what it is sent, answers
// "AT+CMGF=0" and "AT+CMGS=n", takes the PDU up to Ctrl-Z (ESC cancels it),
// answers each frame per destination number, and records every byte it
// receives. Every answer is a script of timed chunks, so a test can make it
// silent, slow, wrong or chatty with unsolicited lines at any step.
//
//   ModemSimulator sim;                       // answers like a working modem
//   sim.setFrameAnswer(ModemSimulator::reply("\r\n+CMS ERROR: 500\r\n"));
//   ... open sim.devicePath() ...
class ModemSimulator
{
public:
    // Bytes sent atMs after the command (or frame) was complete.
    struct Chunk
    {
        int atMs = 0;
        QByteArray bytes;
    };
    using Answer = QList<Chunk>;

    // Answers: one chunk, none at all, or built chunk by chunk.
    [[nodiscard]] static Answer reply(const QByteArray &bytes, int atMs = 0) { return {{atMs, bytes}}; }
    [[nodiscard]] static Answer silence() { return {}; }
    // "\r\nOK\r\n", "\r\nERROR\r\n", "\r\n> " (or "\r\n>" without the blank)
    [[nodiscard]] static Answer ok(int atMs = 0) { return reply("\r\nOK\r\n", atMs); }
    [[nodiscard]] static Answer error(int atMs = 0) { return reply("\r\nERROR\r\n", atMs); }
    [[nodiscard]] static Answer prompt(bool blank = true, int atMs = 0)
    {
        return reply(blank ? QByteArray("\r\n> ") : QByteArray("\r\n>"), atMs);
    }
    // The default answer to a frame: "{mr}" becomes a running message reference.
    [[nodiscard]] static Answer messageReference(int atMs = 0) { return reply("\r\n+CMGS: {mr}\r\n\r\nOK\r\n", atMs); }

    ModemSimulator();
    ~ModemSimulator();
    ModemSimulator(const ModemSimulator &) = delete;
    ModemSimulator &operator=(const ModemSimulator &) = delete;

    // False when no pseudo-terminal could be had; setupError() says why.
    [[nodiscard]] bool isValid() const { return m_master >= 0; }
    [[nodiscard]] QString setupError() const { return m_error; }
    // The device to open (the slave side, e.g. /dev/pts/7).
    [[nodiscard]] QString devicePath() const { return m_device; }

    void setEcho(bool on);
    void setCmgfAnswer(Answer answer);   // default ok()
    void setPromptAnswer(Answer answer); // default prompt(); the modem takes a PDU when it holds '>'
    void setFrameAnswer(Answer answer);  // default messageReference()
    void setFrameAnswerFor(const QString &number, Answer answer);
    // The answer to the n-th frame, or the prompt after the n-th "AT+CMGS=",
    // counted from 0 (the parts of a long message one by one).
    void setFrameAnswerAt(int index, Answer answer);
    void setPromptAnswerAt(int index, Answer answer);
    // A modem that routes status reports only in phase 2+: AT+CNMI with
    // reports is refused until AT+CSMS=1.
    void setReportsNeedPhase2(bool on);
    void setCancelAnswer(Answer answer); // after ESC cancels a PDU; default ok()
    // A modem that a sender stopped between "AT+CMGS" and its frame left
    // taking a PDU: what comes next goes into it, until ESC or Ctrl-Z.
    void setTakingPdu();
    // Any other command line (without CR), e.g. "AT" or "AT+CSQ"; others get ERROR.
    void setCommandAnswer(const QByteArray &command, Answer answer);
    // Sends bytes now, unasked (unsolicited result codes).
    void push(const QByteArray &bytes, int atMs = 0);

    // Status reports (3GPP TS 23.040 section 9.2.2.3). AT+CNMI and AT+CSMS
    // are accepted unless setCommandAnswer says otherwise; AT+CNMA is counted.
    // The PDU of an SMS-STATUS-REPORT (no service centre) for message
    // reference mr to number, with TP-ST status.
    [[nodiscard]] static QByteArray statusReportPdu(int mr, const QString &number, int status,
                                                    const QDateTime &dischargeTime);
    // Sends "+CDS: <length>" and the PDU atMs from now (late, out of order or
    // twice: as the test calls it). The discharge time defaults to now.
    void pushStatusReport(int mr, const QString &number, int status, int atMs = 0, QDateTime dischargeTime = {});
    // Every frame that asks for a report (TP-SRR) gets one with status atMs
    // after its answer; status -1 sends none (the default).
    void setAutoStatusReport(int status, int atMs = 0);
    void setAutoStatusReportFor(const QString &number, int status);
    [[nodiscard]] int acknowledgements() const;

    // Received messages (3GPP TS 27.005 section 3.5, PDU mode). The modem
    // stores each one at the lowest free index and, when it was told
    // AT+CNMI with mt 1, announces it with +CMTI: "SM",<index>. AT+CMGR=<i>
    // gives it ("+CMGR: <stat>,,<length>" and the PDU) and marks it read,
    // AT+CMGL=4 lists all ("+CMGL: <i>,<stat>,,<length>" and the PDU),
    // AT+CMGD=<i> deletes it; those commands need PDU mode (AT+CMGF=0).
    //
    // The alphabet of a delivered message (TP-DCS 00, 04, 08).
    enum class Coding { Gsm7, Eight, Ucs2 };
    struct Delivered
    {
        QString sender = QStringLiteral("+8613900000001");
        QString text;
        Coding coding = Coding::Ucs2;
        QDateTime time = QDateTime::currentDateTime(); // TP-SCTS
        int concatReference = -1;                      // with the 8-bit concatenation element when >= 0
        int concatTotal = 1;
        int concatSequence = 1;
        bool alphanumericSender = false; // sender is a name in GSM 7-bit (type of address D0)
    };
    // An SMS-DELIVER PDU (3GPP TS 23.040 section 9.2.2.1) without a service
    // centre, built by the simulator's own code.
    [[nodiscard]] static QByteArray deliverPdu(const Delivered &message);
    // Stores the message (or any PDU) and announces it; returns its index.
    int deliver(const Delivered &message, int atMs = 0);
    int deliverPdu(const QByteArray &pdu, int atMs = 0);
    // The messages still stored, by index.
    [[nodiscard]] QMap<int, QByteArray> storedMessages() const;
    [[nodiscard]] QStringList readCommands() const; // every AT+CMGR/CMGL/CMGD, in order

    // What the simulator learnt of each frame: the reference it gave, the
    // request for a report and the concatenation header (3GPP TS 23.040
    // section 9.2.3.24.1), read on its own, not by the console's code.
    struct Frame
    {
        QString pdu;
        QString number;
        int reference = -1;
        bool statusReport = false;
        int concatReference = -1; // -1: a single SMS without the header
        int concatTotal = 0;
        int concatSequence = 0;
    };
    [[nodiscard]] QList<Frame> frameRecords() const;

    // Every byte received so far.
    [[nodiscard]] QByteArray received() const;
    void clearReceived();
    // The PDU texts taken (without Ctrl-Z) and their destination numbers.
    [[nodiscard]] QStringList frames() const;
    [[nodiscard]] QStringList numbers() const;
    // How many PDU inputs were cancelled with ESC.
    [[nodiscard]] int cancels() const;
    // Waits until received() holds needle (true) or ms pass (false).
    bool waitForReceived(const QByteArray &needle, int ms);

    // Pulls the plug: the master side closes, so the port's reads and writes fail.
    void unplug();
    // Pulls the plug as soon as received() holds needle (a modem that drops
    // off the bus at that point of an exchange).
    void unplugOnReceiving(const QByteArray &needle);

private:
    struct Pending
    {
        std::chrono::steady_clock::time_point due;
        QByteArray bytes;
    };
    void run();
    void process(char c);                                           // with m_mutex held
    void commandLine(QByteArray line);                              // with m_mutex held
    void frameDone();                                               // with m_mutex held
    void schedule(const Answer &answer, const QByteArray &mr = {}); // with m_mutex held
    void flushDue();                                                // with m_mutex held
    void wake();
    void unplugLocked(); // with m_mutex held

    int m_master = -1;
    int m_slave = -1;
    int m_wakeRead = -1;
    int m_wakeWrite = -1;
    QString m_device;
    QString m_error;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_stop = false;
    bool m_echo = true;
    bool m_inPdu = false;
    QByteArray m_line;
    QByteArray m_received;
    QByteArray m_unplugAt;
    QStringList m_frames;
    QStringList m_numbers;
    int m_cancels = 0;
    int m_nextReference = 0;
    Answer m_cmgf = ok();
    Answer m_prompt = prompt();
    Answer m_frame = messageReference();
    Answer m_cancel = ok();
    QHash<QString, Answer> m_frameFor;
    QList<Frame> m_frameRecords;
    QHash<int, Answer> m_frameAt;
    QHash<int, Answer> m_promptAt;
    int m_cmgsCount = 0;
    bool m_needPhase2 = false;
    bool m_phase2 = false;
    int m_autoReport = -1;
    int m_autoReportMs = 0;
    QHash<QString, int> m_autoReportFor;
    int m_acks = 0;
    QHash<QByteArray, Answer> m_commands;
    bool storedCommand(const QByteArray &line); // with m_mutex held
    struct StoredSms
    {
        QByteArray pdu;
        bool read = false;
    };
    QMap<int, StoredSms> m_stored;
    bool m_pduMode = false;
    bool m_announce = false;
    QStringList m_readCommands;
    std::deque<Pending> m_out;
    std::thread m_thread;
};
