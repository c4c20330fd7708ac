/*
 * Wires the modem's received replies and the opt-out list into the sender thread.
 * InstallModemReplies builds a reply sink that stores each message in the inbox and reports it on
 * the sender's log and on the board. A reply that matches the opt-out words also puts its sender
 * on the opt-out list. The sink is handed to the modem from inside withSender. InstallOptOut gives
 * the batch engine a callback that reads the list afresh each time the engine calls it.
 */
#include "replyinstall.h"

#include "batch/sender.h"
#include "batch/senderthread.h"
#include "inboxstore.h"
#include "modem/modemcontrol.h"
#include "numbers/numberchecker.h"
#include "optout/optoutlist.h"
#include "platform/options.h"
#include "replyboard.h"

ReplyBoard *InstallModemReplies(SenderThread &sender, ModemControl *modem, const Options &options, RunLogSink runLog,
                                const QString &programFolder)
{
    // The board is parented to sender and is returned even when there is no modem, so callers can
    // connect to it either way.
    auto *board = new ReplyBoard(&sender);
    if (!modem)
        return board;
    const QStringList words = OptOutWordsFrom(options.value(Option::OptOutWords));
    const QString region = NumberCheckSettings::fromOptions(options).region;
    ReplySink sink = [&sender, board, runLog, words, region, programFolder,
                      optOut = std::shared_ptr<OptOutList>()](const ReceivedReply &reply) mutable {
        QString error;
        if (!InboxStore(programFolder).append({reply.time, reply.number, reply.text}, &error)) {
            // Kept on the modem: the next reading tries again.
            emit sender.logLine(error);
            if (runLog)
                runLog(QStringLiteral("短信猫: ") + error, true);
            return false;
        }
        emit sender.logLine(QStringLiteral("收到%1的短信:%2").arg(reply.number, reply.text));
        emit board->replyStored(reply.time, reply.number, reply.text);
        if (!IsOptOutReply(reply.text, words))
            return true;
        if (!optOut)
            optOut = std::make_shared<OptOutList>(programFolder, region);
        QStringList added;
        // normalise gives the number in the list's own form, for the log lines and the optedOut
        // signal. add is given the number exactly as it was received.
        const QString number = optOut->normalise(reply.number);
        // add reads the file afresh under the list's lock: the window or
        // sms-send may have changed it since.
        if (!optOut->add({reply.number}, &added, &error)) {
            const QString line =
                QStringLiteral("%1回复“%2”,无法加入退订名单:%3").arg(number, reply.text.trimmed(), error);
            emit sender.logLine(line);
            if (runLog)
                runLog(QStringLiteral("短信猫: ") + line, true);
            return true; // the reply itself is stored; the operator adds the number by hand
        }
        const QString line = QStringLiteral("%1回复“%2”,已加入退订名单").arg(number, reply.text.trimmed());
        emit sender.logLine(line);
        if (runLog)
            runLog(QStringLiteral("短信猫: ") + line, false);
        emit board->optedOut(number);
        return true;
    };
    // setReplySink runs inside withSender, the call that is given the Sender. The sink captures
    // sender by reference, so sender must outlive every use of the sink by the modem.
    sender.withSender([modem, sink](Sender &) { modem->setReplySink(sink); });
    return board;
}

void InstallOptOut(SenderThread &sender, const Options &options, RunLogSink runLog, const QString &programFolder)
{
    const QString region = NumberCheckSettings::fromOptions(options).region;
    sender.withSender([&sender, region, programFolder, runLog](Sender &s) {
        // The callback reads the list through matcher on every call. A read error goes to the
        // screen log and the run log, but whatever matcher returned is still handed to the engine.
        s.engine().setOptOut([&sender, region, programFolder, runLog] {
            QString error;
            auto listed = OptOutList::matcher(programFolder, region, &error);
            if (!error.isEmpty()) {
                emit sender.logLine(error);
                if (runLog)
                    runLog(error, true);
            }
            return listed;
        });
    });
}
