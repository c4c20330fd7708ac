#include "journalwriter.h"

#include "journalreader.h"

#include <QDir>
#include <QFileInfo>

#include <cstring>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {

// The mapping grows by this much at a time (and by more for a large header).
constexpr qint64 kMapChunk = 4 * 1024 * 1024;
constexpr auto kSyncInterval = std::chrono::seconds(1);

QString FileNameFor(const JournalHeader &header)
{
    QString stamp = header.started;
    stamp.replace(u':', QString()).replace(u'-', QString()).replace(u'T', u'-');
    QString caption = header.caption;
    for (QChar &c : caption)
        if (c == u'/' || c == u'\\' || c == u':' || c.unicode() < 0x20)
            c = u'_';
    return stamp + u' ' + caption;
}

} // namespace

JournalWriter::~JournalWriter()
{
    close();
}

std::unique_ptr<JournalWriter> JournalWriter::create(const QString &folder, const JournalHeader &header, QString *error)
{
    if (!QDir().mkpath(folder)) {
        if (error)
            *error = QStringLiteral("无法建立文件夹%1").arg(QDir::toNativeSeparators(folder));
        return nullptr;
    }
    const QString base = QDir(folder).filePath(FileNameFor(header));
    QString path = base + kOpenJournalSuffix;
    for (int k = 2; QFileInfo::exists(path) || QFileInfo::exists(base + kFinishedJournalSuffix); ++k) {
        path = base + u'-' + QString::number(k) + kOpenJournalSuffix;
        if (!QFileInfo::exists(path) && !QFileInfo::exists(base + u'-' + QString::number(k) + kFinishedJournalSuffix))
            break;
    }
    std::unique_ptr<JournalWriter> w(new JournalWriter);
    if (!w->open(path, 0)) {
        if (error)
            *error = w->m_error;
        return nullptr;
    }
    // The header is written through the file in pieces of about a
    // megabyte, not built whole in memory and not through the mapping (the
    // kernel copies it into the page cache faster than the page faults of a
    // mapping let it); the records that follow go to the mapping.
    constexpr qsizetype kHeadChunk = 1024 * 1024;
    QByteArray head;
    head.reserve(kHeadChunk + 256 + header.text.size() * 3 + header.caption.size() * 3);
    head += kJournalMagic;
    head += "\nchannel ";
    head += JournalChannelCode(header.channel);
    head += "\ncaption ";
    head += EscapeJournalText(header.caption);
    head += "\ngroup ";
    head += QByteArray::number(header.groupSize);
    head += "\nstarted ";
    head += EscapeJournalText(header.started);
    head += "\ntext ";
    head += EscapeJournalText(header.text);
    head += "\nlines ";
    head += QByteArray::number(header.lines.size());
    head += '\n';
    for (const QString &line : header.lines) {
        if (head.size() >= kHeadChunk) {
            w->write(head);
            head.resize(0);
        }
        const qsizetype at = head.size();
        const qsizetype n = line.size();
        head.resize(at + n + 1);
        char *out = head.data() + at;
        const QChar *in = line.constData();
        bool plain = true;
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t c = in[i].unicode();
            if (c >= 0x80 || c == u'\\' || c < 0x20) {
                plain = false;
                break;
            }
            out[i] = char(c);
        }
        if (plain) {
            out[n] = '\n';
        } else {
            head.resize(at);
            head += EscapeJournalText(line);
            head += '\n';
        }
    }
    head += "begin\n";
    w->write(head);
    // The header is on the disk before anything is handed over.
    w->sync();
    if (w->m_failed) {
        if (error)
            *error = w->m_error;
        return nullptr;
    }
    return w;
}

std::unique_ptr<JournalWriter> JournalWriter::reopen(const QString &path, QString *error)
{
    const JournalContent content = ReadJournal(path);
    if (!content.ok || !content.headerComplete) {
        if (error)
            *error = content.ok ? QStringLiteral("发送记录不完整") : content.error;
        return nullptr;
    }
    std::unique_ptr<JournalWriter> w(new JournalWriter);
    if (!w->open(path, content.validLength)) {
        if (error)
            *error = w->m_error;
        return nullptr;
    }
    w->m_cursor = -1; // the first handing over names its line
    return w;
}

bool JournalWriter::open(const QString &path, qint64 length)
{
    m_path = path;
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::ReadWrite)) {
        fail(m_file.errorString());
        return false;
    }
    // Whatever lies beyond the records (a torn record, the zeros of a
    // mapping) goes, so that the space written next is zero-filled.
    if (!m_file.resize(length)) {
        fail(m_file.errorString());
        return false;
    }
    m_length = length;
    m_mapStart = length;
    m_syncedAt = std::chrono::steady_clock::now();
    return true;
}

void JournalWriter::fail(const QString &why)
{
    if (m_failed)
        return;
    m_failed = true;
    m_error = QStringLiteral("无法写入发送记录%1: %2").arg(QDir::toNativeSeparators(m_path), why);
}

bool JournalWriter::remap(qsizetype need)
{
    unmap();
    const qint64 size = std::max<qint64>(kMapChunk, need);
    m_mapStart = m_length;
    if (!m_file.resize(m_mapStart + size)) {
        fail(m_file.errorString());
        return false;
    }
    // QFile checks a mapping against the size it knows; asking for the size
    // brings that up to date after the resize.
    (void)m_file.size();
    m_map = m_file.map(m_mapStart, size);
    if (!m_map) {
        fail(m_file.errorString());
        return false;
    }
    m_mapSize = size;
    return true;
}

void JournalWriter::unmap()
{
    if (!m_map)
        return;
    m_file.unmap(m_map);
    m_map = nullptr;
    m_mapSize = 0;
}

void JournalWriter::appendSlow(const char *data, qsizetype size)
{
    if (m_failed || !m_file.isOpen())
        return;
    if (m_length + size > m_mapStart + m_mapSize && !remap(size))
        return;
    std::memcpy(m_map + (m_length - m_mapStart), data, size_t(size));
    m_length += size;
    m_dirty = true;
}

void JournalWriter::write(const QByteArray &bytes)
{
    // Only before anything is mapped: the header.
    if (m_failed || !m_file.isOpen())
        return;
    if (m_file.write(bytes) != bytes.size() || !m_file.flush()) {
        fail(m_file.errorString());
        return;
    }
    m_length += bytes.size();
    m_mapStart = m_length;
    m_dirty = true;
}

void JournalWriter::stampTime(std::time_t now)
{
    if (now == m_stamped)
        return;
    m_stamped = now;
    char buf[24];
    const int n = std::snprintf(buf, sizeof buf, "t%lld\n", static_cast<long long>(now));
    append(buf, n);
}

void JournalWriter::syncIfDue(std::time_t now)
{
    // time() is the cheapest clock there is; a sync whenever its second has
    // moved on keeps the disk at most about a second behind.
    if (now == m_syncSecond)
        return;
    m_syncSecond = now;
    if (std::chrono::steady_clock::now() - m_syncedAt >= kSyncInterval)
        sync();
}

void JournalWriter::piece(int k)
{
    char buf[16];
    const int n = std::snprintf(buf, sizeof buf, "p%d\n", k);
    append(buf, n);
    m_cursor = 1;
}

void JournalWriter::handingOver(int first, int last)
{
    if (first == m_cursor && last == first) {
        append("h\n", 2); // the common case: the next number
        m_cursor = last + 1;
        syncIfDue(std::time(nullptr));
        return;
    }
    char buf[32];
    int n = 0;
    if (first == m_cursor)
        n = last == first ? std::snprintf(buf, sizeof buf, "h\n") : std::snprintf(buf, sizeof buf, "h-%d\n", last);
    else
        n = last == first ? std::snprintf(buf, sizeof buf, "h%d\n", first)
                          : std::snprintf(buf, sizeof buf, "h%d-%d\n", first, last);
    append(buf, n);
    m_cursor = last + 1;
    syncIfDue(std::time(nullptr));
}

void JournalWriter::outcome(JournalOutcome outcome, QStringView reason)
{
    // One clock reading for the record's second and the sync check.
    const std::time_t now = std::time(nullptr);
    stampTime(now);
    if (reason.isEmpty()) {
        const char rec[2] = {char(outcome), '\n'};
        append(rec, 2);
    } else {
        QByteArray rec;
        rec.reserve(reason.size() * 3 + 2);
        rec += char(outcome);
        rec += EscapeJournalText(reason);
        rec += '\n';
        append(rec);
    }
    syncIfDue(now);
}

void JournalWriter::outcome(const SendResult &result)
{
    switch (result.outcome) {
    case SendOutcome::Sent:
        outcome(JournalOutcome::Sent);
        break;
    case SendOutcome::Failed:
        outcome(JournalOutcome::Failed, result.reason);
        break;
    case SendOutcome::Fault:
        outcome(JournalOutcome::NotSent, result.reason);
        break;
    case SendOutcome::MaybeSent:
        outcome(JournalOutcome::MaybeSent, result.reason);
        break;
    }
}

void JournalWriter::sync()
{
    m_syncedAt = std::chrono::steady_clock::now();
    if (!m_dirty || !m_file.isOpen())
        return;
    m_dirty = false;
#ifdef Q_OS_WIN
    if (m_map)
        FlushViewOfFile(m_map, 0);
    FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(m_file.handle())));
#else
    if (m_map) {
        // The mapping starts at a page boundary at or before m_map (QFile
        // maps from the page that holds the offset); msync wants that start.
        static const quintptr page = quintptr(::sysconf(_SC_PAGESIZE));
        const quintptr at = quintptr(m_map) & ~(page - 1);
        (void)::msync(reinterpret_cast<void *>(at), size_t(m_mapSize) + size_t(quintptr(m_map) - at), MS_SYNC);
    }
    (void)::fdatasync(m_file.handle());
#endif
}

QString JournalWriter::finish(bool complete, bool rename)
{
    if (!m_file.isOpen())
        return m_path;
    append(complete ? "e\n" : "x\n", 2);
    close();
    if (!rename)
        return m_path;
    QString done = m_path;
    done.chop(kOpenJournalSuffix.size());
    done += kFinishedJournalSuffix;
    QFile::remove(done);
    if (QFile::rename(m_path, done))
        m_path = done;
    return m_path;
}

void JournalWriter::close()
{
    if (!m_file.isOpen())
        return;
    sync();
    unmap();
    (void)m_file.resize(m_length);
#ifndef Q_OS_WIN
    (void)::fdatasync(m_file.handle());
#endif
    m_file.close();
}
