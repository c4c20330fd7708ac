/*
 * Builds the modem side of the sender and wires its long-SMS, reference and delivery-report
 * handling into the sender thread. InstallModem picks one ModemChannel or a ModemPool from the
 * ModemPorts option, and both hand ownership to the Sender through withSender. They return a raw
 * pointer that the caller then passes to InstallLongSmsAndReports. That call queues the modem
 * configuration and the report column onto the sender thread, and routes delivery outcomes to the
 * screen log, the run log and a DeliveryBoard.
 */
#include "modeminstall.h"

#include "batch/sender.h"
#include "batch/senderthread.h"
#include "deliveryboard.h"
#include "journal/batchrecords.h"
#include "modempool.h"
#include "platform/options.h"

#include <memory>

ModemChannel *InstallModemChannel(SenderThread &sender, ModemTimeouts timeouts, SerialDeviceResolver resolver)
{
    // Signals may be emitted from any thread; the window's connection is queued.
    LogSink log = [&sender](const QString &line) { emit sender.logLine(line); };
    // The unique_ptr is wrapped in a shared_ptr so the lambda given to withSender can be copied
    // while still carrying sole ownership, which it moves into the Sender.
    auto channel = std::make_shared<std::unique_ptr<SendChannel>>(
        std::make_unique<ModemChannel>(std::move(log), timeouts, std::move(resolver)));
    // The raw pointer is taken before ownership moves, so it still points at the channel after the
    // Sender holds it.
    auto *modem = static_cast<ModemChannel *>(channel->get());
    sender.withSender([channel](Sender &s) { s.setChannel(BatchChannel::Modem, std::move(*channel)); });
    return modem;
}

ModemControl *InstallModem(SenderThread &sender, const Options &options, RunLogSink runLog,
                           SerialDeviceResolver resolver)
{
    const ModemTimeouts timeouts = ModemTimeouts::fromOptions(options);
    QString error;
    // A list that cannot be read comes back empty, so it also ends up on the single-modem path
    // below.
    const QList<int> ports = ModemPortList(options.value(Option::ModemPorts), &error);
    if (!error.isEmpty() && runLog)
        runLog(error + QStringLiteral(",只用端口设置里的一个短信猫"), true);
    // Fewer than two ports means no pool: an empty list or a single entry such as "3" both give
    // the one modem of the port settings, and that port number is not applied.
    if (ports.size() < 2)
        return InstallModemChannel(sender, timeouts, std::move(resolver));
    LogSink log = [&sender](const QString &line) { emit sender.logLine(line); };
    auto channel = std::make_shared<std::unique_ptr<SendChannel>>(
        std::make_unique<ModemPool>(ports, std::move(log), timeouts, std::move(resolver)));
    auto *pool = static_cast<ModemPool *>(channel->get());
    sender.withSender([channel](Sender &s) { s.setChannel(BatchChannel::Modem, std::move(*channel)); });
    return pool;
}

DeliveryBoard *InstallLongSmsAndReports(SenderThread &sender, ModemControl *modem, const Options &options,
                                        RunLogSink runLog)
{
    // The board is parented to sender and is returned even without a modem, in which case no
    // events are connected to it.
    auto *board = new DeliveryBoard(&sender);
    if (!modem)
        return board;
    const LongSmsSettings settings = LongSmsSettings::fromOptions(options);
    const QString mode = options.value(Option::LongSms);
    if (runLog && !LongSmsModeKnown(mode))
        runLog(QStringLiteral("SMS.ini: LongSms=%1 无效(应为 pieces 或 concatenated),长短信按 pieces 分条发送")
                   .arg(mode.trimmed()),
               true);
    ConcatReferenceStore store;
    store.load = [options] { return options.intValue(Option::LongSmsReference); };
    store.save = [options](int reference) {
        (void)Options(options).setValue(Option::LongSmsReference, QString::number(reference));
    };
    DeliveryEvents events;
    // Runs for each settled number: the same line goes to the screen log, to the run log (flagged
    // as an error only for a failed delivery) and to the board.
    events.settled = [&sender, board, runLog](const DeliveryRecord &record) {
        const QString line = record.number + u' ' + record.outcomeText();
        emit sender.logLine(line);
        if (runLog)
            runLog(QStringLiteral("短信猫: ") + line, record.state == DeliveryState::Failed);
        emit board->outcome(record.number, record.outcomeText());
    };
    events.counts = [board](const DeliveryCounts &counts, bool listening) {
        emit board->countsChanged(counts.delivered, counts.failed, counts.waiting, listening);
    };
    events.finished = [&sender, runLog](const DeliveryCounts &counts) {
        const QString line = QStringLiteral("短信猫: 送达状态 ") + counts.text();
        emit sender.logLine(line);
        if (runLog)
            runLog(line, false);
    };
    sender.withSender([modem, settings, store, events, board](Sender &s) mutable {
        modem->setLongSms(settings);
        modem->setReferenceStore(store);
        // The report's "送达" column: the outcome of the number's modem send.
        // The report is written again when no more reports are read.
        BatchEngine *engine = &s.engine();
        ReportColumn delivered;
        delivered.title = QStringLiteral("送达");
        delivered.value = [modem](const ReportRow &row) {
            // The pool's caption is a prefix of each lane caption, so rows sent by any pool modem
            // match here; rows from other channels or rows not Sent get an empty cell.
            if (!row.channel.startsWith(modem->caption()) || row.state.result != LineResult::Sent)
                return QString();
            return modem->deliveryOutcomeFor(row.number);
        };
        // Only a modem batch that asked for status reports has anything to
        // put there.
        delivered.appliesTo = [modem](const JournalHeader &header) {
            return header.channel == JournalChannel::Modem && modem->statusReport();
        };
        engine->setReportColumns({delivered});
        // The caller's finished handler is wrapped so the report is rewritten before the board
        // hears waitEnded, and only after the logs have the final counts.
        auto finished = events.finished;
        events.finished = [finished, engine, board](const DeliveryCounts &counts) {
            finished(counts);
            engine->rewriteLastReport();
            emit board->waitEnded();
        };
        modem->setDeliveryEvents(events);
    });
    return board;
}
