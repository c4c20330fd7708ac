#pragma once

#include <QString>
#include <QStringList>

#include <memory>

struct SheetFields;

// The channel checked on the main window when Send was pressed.
enum class BatchChannel {
    Modem,    // rbPhone, "短信猫"
    Web1,     // rbWeb, "上网通道1"
    Web2,     // rbWeb1, "上网通道2"
    Database, // rbMobile, "数据库通道"
};

// Captions of the channels, for the run log and the operator's notices.
[[nodiscard]] QString BatchChannelCaption(BatchChannel channel);
inline const QString kRestChannelCaption = QStringLiteral("岚朵短信");

// Web channels send up to this many numbers in one call; 1 with "逐个发送".
inline constexpr int kWebGroupSize = 300;

// What the window hands the sender when Send is pressed: the list and the
// text as they stood at that moment. The batch never sees later edits.
struct BatchSnapshot
{
    QStringList lines; // recipient lines after the split pass, blank lines kept
    QString text;      // message text with CR LF line breaks, not empty
    BatchChannel channel = BatchChannel::Modem;
    int groupSize = kWebGroupSize; // web channels: kWebGroupSize, or 1 with "逐个发送"
    bool autoMode = false;         // started with "auto": no summary, the program ends on completion
    // The number box's text after the split pass, cut into lines on the
    // sender thread (a million lines take a third of a second to cut, which
    // the window should not spend). When set, it replaces lines.
    QString recipientText = {};
    // Continue the unfinished batch of this journal (see ResumeSnapshot):
    // the list, the channel and the position come from the journal.
    QString resumeJournal = {};
    // The columns of the imported sheet the numbers came from: a text that
    // names them ("{姓名}") gives each number its own text.
    std::shared_ptr<const SheetFields> fields = {};
};
