#pragma once

#include "batch/sendchannel.h"
#include "journalformat.h"

#include <QFile>
#include <QString>

#include <chrono>
#include <cstring>
#include <ctime>
#include <memory>

// Writes the journal of one batch (see journalformat.h). Used by the batch
// engine on the sender thread only.
//
// The file is mapped into memory and each record is copied into the mapping:
// the record is in the operating system's page cache the moment it is
// written (a killed process loses nothing it wrote) at the cost of a copy, not
// of a system call per record. The mapping is synced to the disk at least
// once a second while records are written, at every pause (sync()) and when
// the journal is closed. The space beyond the last record is zero-filled, and
// a NUL byte ends the journal for the reader, so a crash leaves a journal
// whose last record is complete or torn, never one that reads as another.
class JournalWriter
{
public:
    ~JournalWriter();
    JournalWriter(const JournalWriter &) = delete;
    JournalWriter &operator=(const JournalWriter &) = delete;

    // A new journal in folder (created when missing), named by the header's
    // start time and caption. nullptr with error set when it cannot be written.
    [[nodiscard]] static std::unique_ptr<JournalWriter> create(const QString &folder, const JournalHeader &header,
                                                               QString *error);
    // An existing unfinished journal, to append to: a torn last record is cut
    // off first. nullptr with error set when the file cannot be opened or its
    // header is unreadable.
    [[nodiscard]] static std::unique_ptr<JournalWriter> reopen(const QString &path, QString *error);

    [[nodiscard]] const QString &path() const { return m_path; }
    [[nodiscard]] bool failed() const { return m_failed; }
    [[nodiscard]] const QString &error() const { return m_error; }

    // Piece k (from 1) of the message text starts its pass over the list.
    void piece(int k);
    // Lines first..last (from 1, last >= first) go to the channel now.
    void handingOver(int first, int last);
    // The outcome of the last handing over.
    void outcome(JournalOutcome outcome, QStringView reason = {});
    void outcome(const SendResult &result);

    // To the disk now (a pause, the end of a pass).
    void sync();
    // The batch is over: "e" (complete) or "x" (ended unfinished) is written,
    // the file is cut to its records, synced, closed and renamed to its
    // finished name. Returns the finished path.
    // With rename false the journal keeps its unfinished name although it
    // is complete: SettleCompletedJournals renames it later.
    QString finish(bool complete, bool rename = true);
    // The program ends with the batch unfinished: synced and closed, the
    // journal stays unfinished for the next start.
    void close();

private:
    JournalWriter() = default;
    bool open(const QString &path, qint64 length);
    // A record into the mapping; the common case (room left) is inline.
    void append(const char *data, qsizetype size)
    {
        if (m_map && !m_failed && m_length + size <= m_mapStart + m_mapSize) {
            std::memcpy(m_map + (m_length - m_mapStart), data, size_t(size));
            m_length += size;
            m_dirty = true;
            return;
        }
        appendSlow(data, size);
    }
    void appendSlow(const char *data, qsizetype size);
    void append(const QByteArray &bytes) { append(bytes.constData(), bytes.size()); }
    void write(const QByteArray &bytes);
    bool remap(qsizetype need);
    void unmap();
    void stampTime(std::time_t now);
    void syncIfDue(std::time_t now);
    void fail(const QString &why);

    QString m_path;
    QFile m_file;
    uchar *m_map = nullptr;
    qint64 m_mapStart = 0; // file offset of the mapping
    qint64 m_mapSize = 0;
    qint64 m_length = 0; // bytes of records
    int m_cursor = 1;    // the line a handing over names by default
    std::time_t m_stamped = 0;
    std::time_t m_syncSecond = 0;
    std::chrono::steady_clock::time_point m_syncedAt;
    bool m_dirty = false;
    bool m_failed = false;
    QString m_error;
};
