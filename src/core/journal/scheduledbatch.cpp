/*
 * Turns a snapshot into a scheduled batch by writing only the header of its journal, with the
 * start time kept to the minute. It also reads that time and the number count back from an
 * unfinished journal found later.
 */
#include "scheduledbatch.h"

#include "batch/jsontext.h"
#include "journal/journalwriter.h"

#include <algorithm>

namespace {

const QString kScheduledFormat = QStringLiteral("yyyy-MM-ddTHH:mm");

} // namespace

QString ScheduleBatch(const QString &programFolder, const BatchSnapshot &snapshot, const QDateTime &at, QString *error)
{
    // Text that is a JSON object goes out over the REST channel, so both the channel field and the
    // caption follow this test.
    const bool rest = IsJsonObjectText(snapshot.text);
    JournalHeader header;
    header.channel = JournalChannelOf(snapshot.channel, rest);
    header.caption = rest ? kRestChannelCaption : BatchChannelCaption(snapshot.channel);
    header.groupSize = snapshot.groupSize;
    header.started = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    header.text = snapshot.text;
    header.scheduled = at.toString(kScheduledFormat);
    header.lines = snapshot.lines;
    // The pieces are counted when the batch starts, on the channel as it is set then.
    const std::unique_ptr<JournalWriter> writer = JournalWriter::create(JournalFolder(programFolder), header, error);
    return writer ? writer->path() : QString();
}

std::optional<QDateTime> ScheduledStartOf(const UnfinishedJournal &journal)
{
    // Once any line is counted sent or maybe sent, the batch has begun, so it is treated as an
    // ordinary unfinished batch.
    if (journal.header.scheduled.isEmpty() || journal.sentCount > 0 || !journal.maybeSent.isEmpty())
        return std::nullopt;
    const QDateTime at = QDateTime::fromString(journal.header.scheduled, kScheduledFormat);
    if (!at.isValid())
        return std::nullopt;
    return at;
}

int ScheduledNumberCount(const UnfinishedJournal &journal)
{
    return int(std::count_if(journal.header.lines.cbegin(), journal.header.lines.cend(),
                             [](const QString &line) { return !line.isEmpty(); }));
}
