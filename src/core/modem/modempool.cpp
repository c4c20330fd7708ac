/*
 * Runs several ModemChannels side by side, each on its own QThread reached through a per-lane
 * QObject. Configuration calls and the one-at-a-time send() post a job to each lane and block the
 * sender thread until it finishes. Parallel sending goes through start(), which queues the send
 * without waiting; the lane thread pushes events into m_inbox under m_mutex and signals m_changed,
 * and collect() drains them on the sender thread. Delivery counts from the lanes are summed under
 * the same mutex, and the pool's finished event is posted once to m_home when no lane is still
 * listening.
 */
#include "modempool.h"

#include "modemchannel.h"
#include "platform/pumpwait.h"

#include <QObject>
#include <QThread>

#include <mutex>

QList<int> ModemPortList(const QString &text, QString *error)
{
    QList<int> ports;
    // Blank text is not an error: the list is empty and error is left untouched.
    if (text.trimmed().isEmpty())
        return ports;
    for (const QString &part : text.split(u',')) {
        bool ok = false;
        // Each part is trimmed on its own, so " 1, 2" gives 1 and 2; an empty part as in "1,,2"
        // fails toInt and rejects the whole value.
        const int port = part.trimmed().toInt(&ok);
        QString why;
        if (!ok || port < 1)
            why = QStringLiteral("“%1”不是端口号").arg(part.trimmed());
        else if (ports.contains(port))
            why = QStringLiteral("端口%1写了两次").arg(port);
        if (!why.isEmpty()) {
            if (error)
                *error = QStringLiteral("SMS.ini: ModemPorts=%1 无效(%2)").arg(text.trimmed(), why);
            // The first bad part rejects everything: "1,2,2" reports the duplicate 2 and returns
            // an empty list, not {1,2}.
            return {};
        }
        ports.append(port);
    }
    return ports;
}

QString ModemPortCaption(int port)
{
    return QStringLiteral("短信猫(端口%1)").arg(port);
}

struct ModemPool::Lane
{
    int port = 0;
    QString caption;
    QThread thread;
    QObject *home = nullptr;         // lives on thread
    ModemChannel *channel = nullptr; // made, used and deleted on thread
    // On the sender thread.
    bool live = true;  // in the pass
    bool busy = false; // a send, or the rest after it
    // Under the pool's mutex.
    DeliveryCounts counts;
    bool listening = false;
};

ModemPool::ModemPool(QList<int> ports, LogSink log, ModemTimeouts timeouts, SerialDeviceResolver resolver)
    : m_ports(std::move(ports)), m_log(std::move(log))
{
    for (int port : std::as_const(m_ports)) {
        auto lane = std::make_unique<Lane>();
        lane->port = port;
        lane->caption = ModemPortCaption(port);
        lane->thread.setObjectName(QStringLiteral("modem%1").arg(port));
        // The thread must be running before the blocking onLane below, or that call would never
        // return.
        lane->thread.start();
        // Created without a parent so it can be moved to the lane's thread; jobs posted to it run
        // there.
        lane->home = new QObject;
        lane->home->moveToThread(&lane->thread);
        Lane *l = lane.get();
        // The channel is constructed on the lane's thread and gets its own port number; the
        // blocking call means the lane is ready before the next one is made.
        onLane(*l, [l, log = m_log, timeouts, resolver] {
            l->channel = new ModemChannel(log, timeouts, resolver);
            PortSettings settings;
            settings.ComNumber = l->port;
            l->channel->applyPortSettings(settings);
        });
        m_lanes.push_back(std::move(lane));
    }
}

ModemPool::~ModemPool()
{
    for (auto &lane : m_lanes) {
        Lane *l = lane.get();
        onLane(*l, [l] {
            delete l->channel; // closes its port on its own thread
            l->channel = nullptr;
        });
        l->home->deleteLater(); // goes when the thread ends
        l->thread.quit();
        // Waiting here means the thread has stopped before the Lane and its QThread are destroyed.
        l->thread.wait();
    }
}

void ModemPool::onLane(Lane &lane, const std::function<void()> &job)
{
    // Blocks the calling thread until job returns on the lane's thread; this must not be called
    // from that lane's own thread, where it would deadlock.
    QMetaObject::invokeMethod(lane.home, job, Qt::BlockingQueuedConnection);
}

QString ModemPool::caption() const
{
    return QStringLiteral("短信猫");
}

SendResult ModemPool::send(const QString &number, const QString &piece)
{
    // Only the first live lane is used, and the loop returns after it; later lanes take part only
    // after earlier ones have left the pass.
    for (auto &lane : m_lanes) {
        if (!lane->live)
            continue;
        SendResult result;
        Lane *l = lane.get();
        onLane(*l, [l, &result, &number, &piece] { result = l->channel->send(number, piece); });
        return result;
    }
    return SendResult::fault(QStringLiteral("没有可用的短信猫"));
}

void ModemPool::endPass()
{
    for (auto &lane : m_lanes) {
        Lane *l = lane.get();
        onLane(*l, [l] { l->channel->endPass(); });
    }
}

void ModemPool::batchStarted()
{
    // Tags from the previous batch no longer pin a number to a lane, and every lane rejoins.
    m_laneOf.clear();
    for (auto &lane : m_lanes) {
        Lane *l = lane.get();
        l->live = true;
        onLane(*l, [l] { l->channel->batchStarted(); });
    }
}

bool ModemPool::takesWholeText() const
{
    return m_longSms.mode == LongSmsMode::Concatenated;
}

QString ModemPool::refusal(const QString &text) const
{
    return m_longSms.mode == LongSmsMode::Concatenated ? LongSmsRefusal(text, m_longSms.gsm7) : QString();
}

void ModemPool::applyPortSettings(const PortSettings &settings)
{
    for (auto &lane : m_lanes) {
        Lane *l = lane.get();
        PortSettings own = settings;
        own.ComNumber = l->port;
        onLane(*l, [l, own] { l->channel->applyPortSettings(own); });
    }
}

CommandAnswer ModemPool::portTest(const QString &command)
{
    CommandAnswer all{true, {}, true};
    QStringList texts;
    for (auto &lane : m_lanes) {
        Lane *l = lane.get();
        CommandAnswer answer;
        onLane(*l, [l, &answer, &command] { answer = l->channel->portTest(command); });
        // The pool answers and succeeds only if every lane does; each lane contributes a "端口N:
        // ..." part to the joined text.
        all.answered = all.answered && answer.answered;
        all.ok = all.ok && answer.ok;
        texts << QStringLiteral("端口%1: ").arg(l->port) +
                     (answer.answered ? answer.text : QStringLiteral("测试失败: ") + answer.text);
    }
    all.text = texts.join(QStringLiteral("; "));
    return all;
}

void ModemPool::setStatusReport(bool wanted)
{
    // Called directly rather than through onLane.
    for (auto &lane : m_lanes)
        lane->channel->setStatusReport(wanted);
}

bool ModemPool::statusReport() const
{
    // Only the first lane is asked; with no lanes the answer is false.
    return !m_lanes.empty() && m_lanes.front()->channel->statusReport();
}

void ModemPool::setLongSms(const LongSmsSettings &settings)
{
    m_longSms = settings;
    for (auto &lane : m_lanes) {
        Lane *l = lane.get();
        onLane(*l, [l, settings] { l->channel->setLongSms(settings); });
    }
}

void ModemPool::setReferenceStore(ConcatReferenceStore store)
{
    // Every modem counts its own references on from the stored one; the
    // store itself is reached by one modem at a time.
    ConcatReferenceStore shared;
    // A missing load or save is left empty in the shared store rather than wrapped.
    if (store.load)
        shared.load = [this, load = store.load] {
            const std::lock_guard lock(m_referenceMutex);
            return load();
        };
    if (store.save)
        shared.save = [this, save = store.save](int reference) {
            const std::lock_guard lock(m_referenceMutex);
            save(reference);
        };
    for (auto &lane : m_lanes) {
        Lane *l = lane.get();
        onLane(*l, [l, shared] { l->channel->setReferenceStore(shared); });
    }
}

void ModemPool::setDeliveryEvents(DeliveryEvents events)
{
    m_events = std::move(events);
    // The object is created on the calling thread, and queued lane events run there; a second call
    // replaces it.
    m_home = std::make_unique<QObject>();
    for (int i = 0; i < int(m_lanes.size()); ++i) {
        DeliveryEvents own;
        // settled is passed through unchanged, so it runs on whichever lane thread settled the
        // number.
        own.settled = m_events.settled;
        own.counts = [this, i](const DeliveryCounts &counts, bool listening) { laneCounts(i, counts, listening); };
        own.finished = [this, i](const DeliveryCounts &) {
            // Posted instead of called so that laneFinished runs on m_home's thread, not on the
            // lane's.
            QMetaObject::invokeMethod(
                m_home.get(), [this, i] { laneFinished(i); }, Qt::QueuedConnection);
        };
        Lane *l = m_lanes[size_t(i)].get();
        onLane(*l, [l, own] { l->channel->setDeliveryEvents(own); });
    }
}

void ModemPool::setReplySink(ReplySink sink)
{
    // The modems read on their own threads; their replies go to the inbox
    // and the opt-out list one at a time.
    auto one = std::make_shared<std::mutex>();
    // Every lane gets a copy holding the same mutex, so one reply is handled at a time across all
    // lanes; with no sink each reply yields false.
    ReplySink shared = [one, sink = std::move(sink)](const ReceivedReply &reply) {
        const std::lock_guard lock(*one);
        return sink ? sink(reply) : false;
    };
    for (auto &lane : m_lanes) {
        Lane *l = lane.get();
        onLane(*l, [l, shared] { l->channel->setReplySink(shared); });
    }
}

void ModemPool::laneCounts(int lane, const DeliveryCounts &counts, bool listening)
{
    DeliveryCounts sum;
    bool anyListening = false;
    {
        const std::lock_guard lock(m_mutex);
        // The lane's latest totals replace its previous ones before the sum is taken; for example,
        // lanes at delivered/failed/waiting 3/1/2 and 1/0/4 give 4/1/6.
        m_lanes[size_t(lane)]->counts = counts;
        m_lanes[size_t(lane)]->listening = listening;
        for (const auto &l : m_lanes) {
            sum.delivered += l->counts.delivered;
            sum.failed += l->counts.failed;
            sum.waiting += l->counts.waiting;
            anyListening = anyListening || l->listening;
        }
    }
    // Called after the lock is released and on the reporting lane's thread.
    if (m_events.counts)
        m_events.counts(sum, anyListening);
}

void ModemPool::laneFinished(int lane)
{
    {
        const std::lock_guard lock(m_mutex);
        m_lanes[size_t(lane)]->listening = false;
    }
    // Once for the pool, when the last modem stops reading reports.
    if (isListening() || m_finishQueued)
        return;
    m_finishQueued = true;
    QMetaObject::invokeMethod(
        m_home.get(),
        [this] {
            m_finishQueued = false;
            // Checked again when the queued job runs, in case a lane started listening in the
            // meantime.
            if (isListening() || !m_events.finished)
                return;
            DeliveryCounts sum;
            {
                const std::lock_guard lock(m_mutex);
                for (const auto &l : m_lanes) {
                    sum.delivered += l->counts.delivered;
                    sum.failed += l->counts.failed;
                    sum.waiting += l->counts.waiting;
                }
            }
            m_events.finished(sum);
        },
        Qt::QueuedConnection);
}

bool ModemPool::isListening() const
{
    const std::lock_guard lock(m_mutex);
    for (const auto &l : m_lanes)
        if (l->listening)
            return true;
    return false;
}

QString ModemPool::deliveryOutcomeFor(const QString &number)
{
    for (auto &lane : m_lanes) {
        Lane *l = lane.get();
        QString outcome;
        // Lanes are asked in order, one blocking call each, and the first non-empty outcome wins.
        onLane(*l, [l, &outcome, &number] { outcome = l->channel->deliveryOutcomeFor(number); });
        if (!outcome.isEmpty())
            return outcome;
    }
    return {};
}

void ModemPool::passStarts()
{
    for (auto &lane : m_lanes)
        lane->live = true;
}

int ModemPool::liveLanes() const
{
    int live = 0;
    for (const auto &lane : m_lanes)
        live += lane->live ? 1 : 0;
    return live;
}

int ModemPool::laneFor(int tag) const
{
    const auto sent = m_laneOf.find(tag);
    // A tag stays with the lane that sent its earlier pieces while that lane is live; if that lane
    // is busy the answer is -1, so the tag waits instead of moving to another modem.
    if (sent != m_laneOf.end() && m_lanes[size_t(sent->second)]->live)
        return m_lanes[size_t(sent->second)]->busy ? -1 : sent->second;
    const int n = int(m_lanes.size());
    for (int k = 0; k < n; ++k) {
        // The search goes round from m_nextLane: with three lanes, m_nextLane 2 and lane 2 busy,
        // the order is 2, 0, 1 and lane 0 is chosen if free.
        const int i = (m_nextLane + k) % n;
        if (m_lanes[size_t(i)]->live && !m_lanes[size_t(i)]->busy)
            return i;
    }
    return -1;
}

bool ModemPool::canStart(int tag) const
{
    return laneFor(tag) >= 0;
}

void ModemPool::start(int tag, const QString &number, const QString &piece, int paceTicks)
{
    const int i = laneFor(tag);
    if (i < 0)
        return;
    Lane *l = m_lanes[size_t(i)].get();
    // The lane stays busy from here until collect() sees its rest-over event, not just until the
    // send returns.
    l->busy = true;
    m_laneOf[tag] = i;
    m_nextLane = (i + 1) % int(m_lanes.size());
    // Counts outcomes started but not yet collected; collect() decrements it for each done event.
    ++m_open;
    // Queued without waiting, so the sender thread can start other lanes while this one's exchange
    // runs.
    QMetaObject::invokeMethod(
        l->home,
        [this, l, i, tag, number, piece, paceTicks] {
            Event done;
            done.lane = i;
            done.done = true;
            done.outcome = {tag, l->channel->send(number, piece), l->caption};
            const bool broke = done.outcome.result.breaksDown();
            {
                const std::lock_guard lock(m_mutex);
                // The outcome event is always pushed before the rest-over event, so collect() sees
                // the result first.
                m_inbox.push_back(std::move(done));
            }
            m_changed.notify_all();
            if (!broke)
                PumpWait(paceTicks); // the modem's rest before its next number
            {
                const std::lock_guard lock(m_mutex);
                m_inbox.push_back({i, false, {}});
            }
            m_changed.notify_all();
        },
        Qt::QueuedConnection);
}

QList<ParallelSends::Done> ModemPool::collect(int timeoutMs)
{
    std::deque<Event> events;
    {
        std::unique_lock lock(m_mutex);
        // Returns early as soon as any event is waiting; a negative timeout is treated as zero.
        m_changed.wait_for(lock, std::chrono::milliseconds(std::max(timeoutMs, 0)),
                           [this] { return !m_inbox.empty(); });
        events.swap(m_inbox);
    }
    QList<Done> outcomes;
    for (Event &e : events) {
        Lane &lane = *m_lanes[size_t(e.lane)];
        if (!e.done) {
            // Only the rest-over event frees the lane for laneFor.
            lane.busy = false;
            continue;
        }
        --m_open;
        // A lane is dropped and logged only once per pass, even if several broken outcomes arrive
        // from it.
        if (e.outcome.result.breaksDown() && lane.live) {
            lane.live = false;
            if (m_log)
                m_log(QStringLiteral("%1出现故障,已退出本次发送: %2").arg(lane.caption, e.outcome.result.reason));
        }
        outcomes.append(std::move(e.outcome));
    }
    return outcomes;
}
