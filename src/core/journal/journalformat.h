#pragma once

#include "batch/batchsnapshot.h"
#include "batch/personaltext.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// The journal of a batch: one file per batch in "SMSJournal" of the program
// folder, UTF-8 text, one record a line, append-only.
//
//   SMSJOURNAL 1                     magic and format version
//   channel <modem|web1|web2|database|rest>
//   caption <caption>                the channel's caption ("短信猫", ...)
//   group <n>                        web group size (1 with "逐个发送")
//   started <yyyy-MM-ddTHH:mm:ss>    local time of the Send
//   text <escaped text>              the message text (CR LF line breaks)
//   pieces <n>                       the pieces the text was cut into at the
//                                    Send (optional: journals of earlier
//                                    versions do not have it)
//   scheduled <yyyy-MM-ddTHH:mm>     a scheduled batch: it starts then
//                                    (optional)
//   lines <count>
//   <escaped line>                   the list as handed to the batch, blank
//   ...                              lines kept
//   fields <k>                       a personalised text (optional): the k
//   <escaped name>                   columns its placeholders name, then for
//   ...                              each line of the list its k values (see
//   <escaped values>                 JoinJournalValues); blank lines have none
//   ...
//   begin                            end of the header
//
// then the records of the passes, each one line:
//   p<k>       piece k (from 1) of a text cut into pieces starts its pass
//   t<secs>    the time (seconds since the epoch) of the records that follow
//   h[a][-b]   lines a..b (from 1) are handed to the channel; a defaults to
//              the line after the previous handing over of the piece, b to a
//   @<a>       the next outcome is that of the open handing over that began
//              at line a (several may be open at once: requests in flight);
//              without it an outcome is that of the last handing over
//   c<caption> the next outcome came through this channel, not the header's
//              (one modem of a pool: "短信猫(端口2)")
//   s          the last handing over was sent
//   f<reason>  ... failed
//   m<reason>  ... may have gone out ("可能已发送"): never sent again
//   n<reason>  ... came back unsent (nothing went out); handed over again later
//   x          the batch ends here unfinished (a new Send, or the operator
//              declined to continue it): the rest of the list was not sent
//   e          the batch is complete
//
// A handing over without its outcome when the journal ends may have gone out.
// The position of a resume is the first line whose outcome is not final
// (never handed over, or came back unsent); a line past it with its outcome
// is not sent again.
// Escaping: "\\" "\n" "\r" for backslash, LF and CR. A record is only valid
// with its final LF and without NUL bytes: the last record of a file cut off
// by a crash or a power cut is torn and ignored, and so is anything after it.

inline const QString kJournalFolderName = QStringLiteral("SMSJournal");
inline const QString kReportFolderName = QStringLiteral("SMSReports");
// An unfinished journal; it is renamed to kFinishedJournalSuffix when its
// batch has ended (complete, or ended unfinished by the operator).
inline const QString kOpenJournalSuffix = QStringLiteral(".open");
inline const QString kFinishedJournalSuffix = QStringLiteral(".journal");
inline constexpr char kJournalMagic[] = "SMSJOURNAL 1";

// Where a batch goes, as the journal names it.
enum class JournalChannel { Modem, Web1, Web2, Database, Rest };

[[nodiscard]] QByteArray JournalChannelCode(JournalChannel channel);
[[nodiscard]] bool JournalChannelFromCode(QByteArrayView code, JournalChannel *channel);
[[nodiscard]] JournalChannel JournalChannelOf(BatchChannel channel, bool rest);
[[nodiscard]] BatchChannel BatchChannelOf(JournalChannel channel);

// What the header of a journal holds: everything a resume needs to send the
// rest of the batch as it would have been sent.
struct JournalHeader
{
    JournalChannel channel = JournalChannel::Modem;
    QString caption;
    int groupSize = kWebGroupSize;
    QString started; // local time of the Send, "yyyy-MM-ddTHH:mm:ss"
    QString text;
    int pieces = 0;    // the pieces the text was cut into; 0 unknown
    QString scheduled; // a scheduled batch starts then, "yyyy-MM-ddTHH:mm"; empty: at once
    QStringList lines;
    // A personalised text: each line's values (empty for one text to all).
    PersonalValues personal;
};

// The outcome of a handing over.
enum class JournalOutcome : char {
    Sent = 's',
    Failed = 'f',
    MaybeSent = 'm',
    NotSent = 'n',
};

[[nodiscard]] QByteArray EscapeJournalText(QStringView text);
// false when the text holds an escape that is not one of ours.
[[nodiscard]] bool UnescapeJournalText(QByteArrayView bytes, QString *text);

// The values of one line as one text: joined by TAB, a backslash in a value
// doubled and a TAB written "\t" (the line is then escaped as any other).
[[nodiscard]] QString JoinJournalValues(const QStringList &values);
// The values back, padded or cut to count; false for an escape not of ours.
[[nodiscard]] bool SplitJournalValues(QStringView text, int count, QStringList *values);
