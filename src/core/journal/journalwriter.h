#pragma once

#include "batch/sendchannel.h"
#include "journalformat.h"

#include <QFile>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <thread>

// Writes the journal of one batch (see journalformat.h). Used by the batch
// engine on the sender thread; a helper thread of the writer keeps the disk
// in step.
//
// The file is mapped into memory and each record is copied into the mapping:
// the record is in the operating system's page cache the moment it is
// written (a killed process loses nothing it wrote) at the cost of a copy, not
// of a system call per record. The space beyond the last record is
// zero-filled, and a NUL byte ends the journal for the reader, so a crash
// leaves a journal whose last record is complete or torn, never one that reads
// as another.
//
// The writer's helper thread syncs the file (fdatasync) right after the
// header and then at least once a second while records are written, and
// takes the page faults of the mapping ahead of the records, so the thread
// that writes the records never waits for the disk. A pause syncs on the
// calling thread (sync()). The end of a batch is two steps: end() writes its
// record at once; settle() syncs, cuts the file to its records, closes and
// renames it, and may run on another thread (the writer moves there with it).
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
    void handingOver(int first, int last)
    {
        m_lastHanded = first;
        if (first == m_cursor && last == first) {
            append("h\n", 2); // the common case: the next number
            ++m_cursor;
            return;
        }
        handingOverLines(first, last);
    }
    // The outcome of the last handing over.
    void outcome(JournalOutcome outcome, QStringView reason = {});
    void outcome(const SendResult &result)
    {
        if (result.outcome == SendOutcome::Sent) {
            stamp(std::time(nullptr));
            append("s\n", 2);
            return;
        }
        outcomeWithReason(result);
    }
    // The outcome of the handing over that began at line first, while others
    // may be open too (several requests in flight): an "@" record names it
    // unless it is the last handing over.
    void outcome(int first, const SendResult &result)
    {
        if (first != m_lastHanded)
            target(first);
        m_lastHanded = 0;
        outcome(result);
    }

    // The next outcome came through this channel, not the header's (one
    // modem of a pool).
    void via(QStringView caption);

    // To the disk now (a pause, the end of a pass).
    void sync();
    // The batch is over: "e" (complete) or "x" (ended unfinished) is
    // written. Nothing is written after it; settle() follows.
    void end(bool complete);
    // After end(): synced, cut to its records, closed and renamed to its
    // finished name. Returns the finished path. With rename false the
    // journal keeps its unfinished name although it is complete:
    // SettleCompletedJournals renames it later.
    QString settle(bool rename = true);
    // end() and settle() in one.
    QString finish(bool complete, bool rename = true);
    // The program ends with the batch unfinished: synced and closed, the
    // journal stays unfinished for the next start.
    void close();

private:
    JournalWriter() = default;
    bool open(const QString &path, qint64 length);
    // A record into the mapping; the common case (room left, the helper
    // not due a call) is inline.
    void append(const char *data, qsizetype size)
    {
        if (m_length + size <= m_fastEnd) {
            std::memcpy(m_map + (m_length - m_mapStart), data, size_t(size));
            m_length += size;
            m_written.store(m_length, std::memory_order_relaxed);
            return;
        }
        appendSlow(data, size);
    }
    void appendSlow(const char *data, qsizetype size);
    void append(const QByteArray &bytes) { append(bytes.constData(), bytes.size()); }
    void write(const char *data, qsizetype size);
    // The list of the header, after the fields before it.
    void writeList(const QStringList &lines);
    // bytes were written through the file after the fields before them (-1: the write failed).
    void writeBytes(qint64 bytes);
    void handingOverLines(int first, int last);
    void target(int first);
    void outcomeWithReason(const SendResult &result);
    void stamp(std::time_t now)
    {
        if (now != m_stamped)
            stampTime(now);
    }
    void stampTime(std::time_t now);
    bool remap(qsizetype need);
    void unmap();
    void fail(const QString &why);
    // fail() with the reason of the file operation that failed just now.
    void failFile();
    // The helper thread.
    bool startHelper();
    void stopHelper();
    void helperLoop();
    void wakeHelper();
    void syncFile();

    QString m_path;
    QFile m_file;
    int m_fd = -1;
    uchar *m_map = nullptr;
    qint64 m_mapStart = 0; // file offset of the mapping
    qint64 m_mapSize = 0;
    qint64 m_length = 0;  // bytes of records
    qint64 m_fastEnd = 0; // appends below this need nothing but the copy
    qint64 m_wakeAt = 0;  // the helper is woken when the records reach this
    qint64 m_reserve = 0; // the size a new mapping is given
    int m_cursor = 1;     // the line a handing over names by default
    int m_lastHanded = 0; // the first line of the last handing over, until its outcome
    std::time_t m_stamped = 0;
    bool m_ended = false;
    bool m_failed = false;
    QString m_error;

    // Shared with the helper thread.
    std::atomic<qint64> m_written{0}; // m_length, for the helper
    std::atomic<qint64> m_synced{-1}; // what the last sync covered
    std::mutex m_mutex;               // the mapping (m_map, m_mapStart, m_mapSize) and the fields below
    std::condition_variable m_wake;
    bool m_stopHelper = false;
    bool m_woken = false;
    qint64 m_faultedTo = 0; // the mapping's pages are faulted in up to this file offset
    std::thread m_helper;
};
