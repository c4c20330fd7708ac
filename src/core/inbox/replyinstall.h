#pragma once

#include "batch/batchobserver.h"

#include <QString>

class ModemControl;
class Options;
class ReplyBoard;
class SenderThread;

// Gives the modem channel its inbox: every message the modem received goes
// into SMSInbox of programFolder ("收到13900000001的短信:收到" on the screen
// log), and a reply that is one of the option OptOutWords puts its sender on
// the opt-out list ("13900000001回复“TD”,已加入退订名单" on the screen log and
// in the run log). A message the inbox cannot keep stays on the modem and the
// run log says why. The board belongs to sender and lives on the caller's thread.
ReplyBoard *InstallModemReplies(SenderThread &sender, ModemControl *modem, const Options &options, RunLogSink runLog,
                                const QString &programFolder);

// Makes the batch engine skip the numbers of the opt-out list of
// programFolder on every channel; the list is read at every Send and resume.
void InstallOptOut(SenderThread &sender, const Options &options, RunLogSink runLog, const QString &programFolder);
