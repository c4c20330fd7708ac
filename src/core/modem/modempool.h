#pragma once

#include "batch/parallelsends.h"
#include "batch/sendchannel.h"
#include "modemcontrol.h"
#include "serialporttransport.h"

#include <QList>

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class Options;
class QObject;

// The port numbers of the option ModemPorts ("1,2,3"; blanks around them are
// allowed). Empty when the option is empty; error says what is wrong with a
// value that is not a list of distinct port numbers from 1 up.
[[nodiscard]] QList<int> ModemPortList(const QString &text, QString *error);
// "短信猫(端口2)": the caption of one modem of a pool.
[[nodiscard]] QString ModemPortCaption(int port);

// Several GSM modems sharing each batch (the option ModemPorts): every modem
// is a ModemChannel of its own, with its own closed-loop exchange, long-SMS
// reference and delivery reports, and runs on a thread of its own, so that
// their exchanges overlap. The batch hands a number to whichever modem is
// free; every piece of one number goes through the modem that sent its first
// one while that modem is in the pass. A modem whose send breaks down leaves
// the pass with a line in the screen log naming its port; the batch gives
// its numbers to the others.
//
// Lives on the sender thread: every call but setStatusReport() and ports()
// is made there.
class ModemPool final : public SendChannel, public ModemControl, public ParallelSends
{
public:
    ModemPool(QList<int> ports, LogSink log, ModemTimeouts timeouts,
              SerialDeviceResolver resolver = SerialDevicesFromProgramOptions());
    ~ModemPool() override;
    ModemPool(const ModemPool &) = delete;
    ModemPool &operator=(const ModemPool &) = delete;

    // SendChannel. send() goes through the first modem still in the pass,
    // for a caller that sends one number at a time.
    [[nodiscard]] QString caption() const override;
    [[nodiscard]] SendResult send(const QString &number, const QString &piece) override;
    void endPass() override;
    void batchStarted() override;
    [[nodiscard]] bool takesWholeText() const override;
    [[nodiscard]] QString refusal(const QString &text) const override;
    [[nodiscard]] ParallelSends *parallelSends() override { return this; }

    // ModemControl.
    [[nodiscard]] QList<int> poolPorts() const override { return m_ports; }
    void applyPortSettings(const PortSettings &settings) override;
    [[nodiscard]] CommandAnswer portTest(const QString &command) override;
    void setStatusReport(bool wanted) override;
    [[nodiscard]] bool statusReport() const override;
    void setLongSms(const LongSmsSettings &settings) override;
    void setReferenceStore(ConcatReferenceStore store) override;
    void setDeliveryEvents(DeliveryEvents events) override;
    [[nodiscard]] QString deliveryOutcomeFor(const QString &number) override;
    void setReplySink(ReplySink sink) override;

    // ParallelSends.
    void passStarts() override;
    [[nodiscard]] int liveLanes() const override;
    [[nodiscard]] bool canStart(int tag) const override;
    void start(int tag, const QString &number, const QString &piece, int paceTicks) override;
    [[nodiscard]] QList<Done> collect(int timeoutMs) override;
    [[nodiscard]] int open() const override { return m_open; }

    // Whether any modem still reads status reports after its pass.
    [[nodiscard]] bool isListening() const;

private:
    struct Lane;
    struct Event
    {
        int lane = 0;
        bool done = false; // an outcome (else: the lane rests no more)
        ParallelSends::Done outcome;
    };
    // Runs job on the lane's thread and waits for it.
    void onLane(Lane &lane, const std::function<void()> &job);
    // The lane that would take tag now, or -1.
    [[nodiscard]] int laneFor(int tag) const;
    void laneCounts(int lane, const DeliveryCounts &counts, bool listening);
    void laneFinished(int lane);

    QList<int> m_ports;
    LogSink m_log;
    std::vector<std::unique_ptr<Lane>> m_lanes;
    LongSmsSettings m_longSms;
    DeliveryEvents m_events;
    std::unique_ptr<QObject> m_home; // on the sender thread: lane events that must run there
    std::map<int, int> m_laneOf;     // tag -> the lane that sent it, for this batch
    int m_open = 0;
    int m_nextLane = 0; // where the search for a free lane starts (turns go round)

    mutable std::mutex m_mutex; // the fields below
    std::condition_variable m_changed;
    std::deque<Event> m_inbox;
    bool m_finishQueued = false; // the pool's finished event is on its way
    std::mutex m_referenceMutex; // the reference store, shared by the lanes
};
