#include "journalwriter.h"

#include "platform/recordfiles.h"
#include "platform/secrets.h"

#include "journalreader.h"

#include "platform/systemerror.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#endif
#if defined(Q_OS_LINUX) && defined(MADV_POPULATE_WRITE)
#define SMS_JOURNAL_FAULT_AHEAD 1
#endif

namespace {

// A mapping takes about this much for each line of the list (a number one
// by one takes four bytes and a time stamp now and then), and at least
// kMapLeast; one that fills up is followed by one twice its size.
constexpr qint64 kMapPerLine = 8;
constexpr qint64 kMapLeast = 64 * 1024;
constexpr qint64 kMapMost = 256 * 1024 * 1024;
// The helper keeps the pages of the mapping faulted in this far ahead of the
// records, and is woken each time the records have grown by kWakeStep.
constexpr qint64 kFaultAhead = 2 * 1024 * 1024;
// Room that always stays in the mapping after the last record: a handing over
// with its time stamp ("t<secs>" and "h<a>-<b>") fits in it.
constexpr qint64 kRoomAhead = 64;
constexpr qint64 kWakeStep = 512 * 1024;
constexpr auto kSyncInterval = std::chrono::seconds(1);

[[maybe_unused]] quintptr PageSize()
{
#ifdef Q_OS_WIN
    return 4096;
#else
    static const quintptr page = quintptr(::sysconf(_SC_PAGESIZE));
    return page;
#endif
}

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

// A line of the list that needs no escaping (printable ASCII without a
// backslash) is copied to out as it goes; false, with out half written, when
// it needs escaping.
bool CopyPlainLine(const char16_t *in, qsizetype n, char *out)
{
    qsizetype i = 0;
#if defined(__SSE2__) || defined(_M_X64)
    if (n >= 8) {
        // Eight characters at a time; the last eight overlap the ones before.
        const __m128i low = _mm_set1_epi16(0x20);
        const __m128i span = _mm_set1_epi16(0x7f - 0x20);
        const __m128i backslash = _mm_set1_epi16('\\');
        const __m128i zero = _mm_setzero_si128();
        const auto eight = [&](qsizetype at) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + at));
            // Zero where the character lies in 0x20..0x7f and is no backslash.
            const __m128i bad =
                _mm_or_si128(_mm_subs_epu16(_mm_sub_epi16(v, low), span), _mm_cmpeq_epi16(v, backslash));
            if (_mm_movemask_epi8(_mm_cmpeq_epi16(bad, zero)) != 0xffff)
                return false;
            _mm_storel_epi64(reinterpret_cast<__m128i *>(out + at), _mm_packus_epi16(v, v));
            return true;
        };
        for (; i + 8 <= n; i += 8)
            if (!eight(i))
                return false;
        return i == n || eight(n - 8);
    }
#endif
    for (; i < n; ++i) {
        const char16_t c = in[i];
        if (c >= 0x80 || c == u'\\' || c < 0x20)
            return false;
        out[i] = char(c);
    }
    return true;
}

// Lines of the header to a file at its position, through a piece of about
// a megabyte: never built whole in memory.
class PieceWriter
{
public:
    static constexpr qsizetype kPiece = 1024 * 1024;

    explicit PieceWriter(QFile &file) : m_file(file), m_piece(kPiece, Qt::Uninitialized), m_first(m_piece.data()) {}

    // Where the next size bytes (at most kPiece) go, what the piece held
    // written out first when they do not fit; nullptr when that failed.
    char *room(qsizetype size)
    {
        if (size > kPiece - (m_out - m_first)) {
            if (!flush(m_first, m_out - m_first))
                return nullptr;
            m_out = m_first;
        }
        return m_out;
    }
    // The bytes up to end are taken.
    void took(char *end) { m_out = end; }
    // Bytes of any size.
    bool put(const QByteArray &bytes)
    {
        if (bytes.size() > kPiece)
            return room(kPiece) && flush(bytes.constData(), bytes.size());
        char *out = room(bytes.size());
        if (!out)
            return false;
        std::memcpy(out, bytes.constData(), size_t(bytes.size()));
        m_out = out + bytes.size();
        return true;
    }
    // The bytes written in all, or -1 (the file's errorString() says why).
    qint64 finish() { return flush(m_first, m_out - m_first) && m_file.flush() ? m_total : -1; }

private:
    bool flush(const char *data, qsizetype size)
    {
        if (m_file.write(data, size) != size)
            return false;
        m_total += size;
        return true;
    }

    QFile &m_file;
    QByteArray m_piece;
    char *const m_first;
    char *m_out = m_first;
    qint64 m_total = 0;
};

// The lines of the list, escaped, each with its LF: the bytes written, or -1.
qint64 WriteLines(QFile &file, const QStringList &lines)
{
    PieceWriter writer(file);
    for (const QString &line : lines) {
        const qsizetype n = line.size();
        char *out = n < PieceWriter::kPiece ? writer.room(n + 1) : nullptr;
        if (out && CopyPlainLine(reinterpret_cast<const char16_t *>(line.constData()), n, out)) {
            out[n] = '\n';
            writer.took(out + n + 1);
            continue;
        }
        if (!writer.put(EscapeJournalText(line) + '\n'))
            return -1;
    }
    return writer.finish();
}

// One value of a line's values, as JoinJournalValues and then
// EscapeJournalText put it (a backslash four times, a TAB as backslash,
// backslash, "t"), in UTF-8, at out: the end of what was written. Takes at
// most four bytes for each UTF-16 unit of value.
char *WriteJournalValue(QStringView value, char *out)
{
    const char16_t *p = value.utf16();
    const char16_t *const end = p + value.size();
    while (p < end) {
        const char16_t c = *p++;
        if (c < 0x80) {
            if (c >= 0x20 && c != u'\\') {
                *out++ = char(c);
                continue;
            }
            switch (c) {
            case u'\\':
                std::memcpy(out, "\\\\\\\\", 4);
                out += 4;
                break;
            case u'\t':
                std::memcpy(out, "\\\\t", 3);
                out += 3;
                break;
            case u'\n':
            case u'\r':
            case u'\0':
                *out++ = '\\';
                *out++ = c == u'\n' ? 'n' : c == u'\r' ? 'r' : '0';
                break;
            default:
                *out++ = char(c);
            }
        } else if (c < 0x800) {
            *out++ = char(0xc0 | (c >> 6));
            *out++ = char(0x80 | (c & 0x3f));
        } else if (!QChar::isSurrogate(c)) {
            *out++ = char(0xe0 | (c >> 12));
            *out++ = char(0x80 | ((c >> 6) & 0x3f));
            *out++ = char(0x80 | (c & 0x3f));
        } else if (QChar::isHighSurrogate(c) && p < end && QChar::isLowSurrogate(*p)) {
            const char32_t u = QChar::surrogateToUcs4(c, *p++);
            *out++ = char(0xf0 | (u >> 18));
            *out++ = char(0x80 | ((u >> 12) & 0x3f));
            *out++ = char(0x80 | ((u >> 6) & 0x3f));
            *out++ = char(0x80 | (u & 0x3f));
        } else {
            // A surrogate without its other half: as the UTF-8 codec puts it.
            const QByteArray bytes = QStringView(p - 1, 1).toUtf8();
            std::memcpy(out, bytes.constData(), size_t(bytes.size()));
            out += bytes.size();
        }
    }
    return out;
}

// The values block of a personalised batch's header: for each line of the
// list its values, joined and escaped as JoinJournalValues and
// EscapeJournalText do, streamed from the rows without a string for each:
// the bytes written, or -1.
qint64 WriteValues(QFile &file, const PersonalValues &values, qsizetype lineCount)
{
    PieceWriter writer(file);
    for (qsizetype i = 0; i < lineCount; ++i) {
        const QStringList *cells = values.cellsOf(i);
        qsizetype most = 1;
        if (cells)
            for (const int column : values.columns)
                most += 1 + (column < cells->size() ? cells->at(column).size() * 4 : 0);
        char *out = most <= PieceWriter::kPiece ? writer.room(most) : nullptr;
        if (!out) {
            if (!writer.put(EscapeJournalText(JoinJournalValues(values.valuesOf(i))) + '\n'))
                return -1;
            continue;
        }
        if (cells) {
            bool firstValue = true;
            for (const int column : values.columns) {
                if (!firstValue)
                    *out++ = '\t';
                firstValue = false;
                if (column < cells->size())
                    out = WriteJournalValue(cells->at(column), out);
            }
        }
        *out++ = '\n';
        writer.took(out);
    }
    return writer.finish();
}

} // namespace

JournalWriter::~JournalWriter()
{
    close();
}

std::unique_ptr<JournalWriter> JournalWriter::create(const QString &folder, const JournalHeader &header, QString *error)
{
    if (!MakeRecordsFolder(folder)) {
        if (error)
            *error = QStringLiteral("无法建立文件夹%1").arg(QDir::toNativeSeparators(folder));
        return nullptr;
    }
    const QString base = QDir(folder).filePath(FileNameFor(header));
    // A name no journal of the folder has, open or finished.
    QString stem = base;
    for (int k = 2; QFileInfo::exists(stem + kOpenJournalSuffix) || QFileInfo::exists(stem + kFinishedJournalSuffix);
         ++k)
        stem = base + u'-' + QString::number(k);
    const QString path = stem + kOpenJournalSuffix;
    std::unique_ptr<JournalWriter> w(new JournalWriter);
    if (!w->open(path, 0)) {
        if (error)
            *error = w->m_error;
        w.reset();
        QFile::remove(path);
        return nullptr;
    }
    w->m_reserve = std::clamp(kMapPerLine * header.lines.size() + kMapLeast, kMapLeast, kMapMost);
    // The header is written through the file, the list in pieces of about
    // a megabyte: not built whole in memory and not through the mapping (the
    // kernel copies it into the page cache faster than the page faults of a
    // mapping let it); the records that follow go to the mapping.
    QByteArray head;
    head.reserve(256 + header.text.size() * 3 + header.caption.size() * 3);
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
    if (header.pieces > 0) {
        head += "\npieces ";
        head += QByteArray::number(header.pieces);
    }
    if (!header.scheduled.isEmpty()) {
        head += "\nscheduled ";
        head += EscapeJournalText(header.scheduled);
    }
    head += "\nlines ";
    head += QByteArray::number(header.lines.size());
    head += '\n';
    w->write(head.constData(), head.size());
    if (!w->m_failed)
        w->writeList(header.lines);
    if (!w->m_failed && !header.personal.isEmpty()) {
        const PersonalValues &p = header.personal;
        const QByteArray fields = "fields " + QByteArray::number(p.fields.size()) + '\n';
        w->write(fields.constData(), fields.size());
        if (!w->m_failed)
            w->writeList(p.fields);
        if (!w->m_failed)
            w->writeBytes(WriteValues(w->m_file, p, header.lines.size()));
    }
    w->write("begin\n", 6);
    // The header is in the page cache before anything is handed over; the
    // helper syncs it at once.
    if (!w->m_failed && w->remap(0))
        (void)w->startHelper();
    if (w->m_failed) {
        // A journal without the room for its records is no journal: it
        // goes, so that no later start takes it for a batch to resume (none
        // of its numbers was handed over).
        if (error)
            *error = w->m_error;
        w.reset();
        QFile::remove(path);
        return nullptr;
    }
    return w;
}

void JournalWriter::writeList(const QStringList &lines)
{
    writeBytes(WriteLines(m_file, lines));
}

void JournalWriter::writeBytes(qint64 bytes)
{
    if (bytes < 0) {
        failFile();
        return;
    }
    m_length += bytes;
    m_mapStart = m_length;
    m_written.store(m_length, std::memory_order_relaxed);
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
    w->m_reserve = std::clamp(kMapPerLine * content.header.lines.size() + kMapLeast, kMapLeast, kMapMost);
    if (!w->remap(0) || !w->startHelper()) {
        if (error)
            *error = w->m_error;
        return nullptr;
    }
    return w;
}

bool JournalWriter::open(const QString &path, qint64 length)
{
    m_path = path;
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::ReadWrite)) {
        failFile();
        return false;
    }
    MakeRecordPrivate(m_file);
    // Whatever lies beyond the records (a torn record, the zeros of a
    // mapping) goes, so that the space written next is zero-filled.
    if (!m_file.resize(length)) {
        failFile();
        return false;
    }
    m_fd = m_file.handle();
    m_length = length;
    m_mapStart = length;
    m_written.store(length);
    return true;
}

void JournalWriter::failFile()
{
    const int e = errno; // before anything else can change it
    fail(FileErrorText(e, m_file.errorString()));
}

void JournalWriter::fail(const QString &why)
{
    if (m_failed)
        return;
    m_failed = true;
    m_fastEnd = 0;
    m_error = QStringLiteral("无法写入发送记录%1: %2").arg(QDir::toNativeSeparators(m_path), why);
}

bool JournalWriter::remap(qsizetype need)
{
    // The helper faults pages of the mapping in: it waits while the mapping changes.
    std::lock_guard lock(m_mutex);
    if (m_map) {
        m_file.unmap(m_map);
        m_map = nullptr;
        m_reserve = std::min(m_reserve * 2, kMapMost);
    }
    m_mapSize = 0;
    m_fastEnd = 0;
    const qint64 size = std::max<qint64>(m_reserve, need);
    m_mapStart = m_length;
    m_faultedTo = m_mapStart;
    if (!m_file.resize(m_mapStart + size)) {
        failFile();
        return false;
    }
#ifndef Q_OS_WIN
    // The blocks of the mapping are taken from the disk now: a full disk is
    // then an error here, not a SIGBUS at the first store into a page the
    // file system cannot back. (A file system that cannot reserve space
    // answers EOPNOTSUPP or EINVAL; its pages are taken as they are written.)
    if (const int e = ::posix_fallocate(m_fd, m_mapStart, size); e != 0 && e != EOPNOTSUPP && e != EINVAL) {
        fail(SystemErrorText(e));
        return false;
    }
#endif
    // QFile checks a mapping against the size it knows; asking for the size
    // brings that up to date after the resize.
    (void)m_file.size();
    m_map = m_file.map(m_mapStart, size);
    if (!m_map) {
        failFile();
        return false;
    }
    m_mapSize = size;
    return true;
}

void JournalWriter::unmap()
{
    std::lock_guard lock(m_mutex);
    m_fastEnd = 0;
    if (!m_map)
        return;
    m_file.unmap(m_map);
    m_map = nullptr;
    m_mapSize = 0;
}

void JournalWriter::appendSlow(const char *data, qsizetype size)
{
    if (m_failed || m_ended || !m_file.isOpen())
        return;
    if (m_length + size > m_mapStart + m_mapSize && !remap(size))
        return;
    std::memcpy(m_map + (m_length - m_mapStart), data, size_t(size));
    m_length += size;
    m_written.store(m_length, std::memory_order_relaxed);
    if (m_length >= m_wakeAt) {
        wakeHelper();
        m_wakeAt = m_length + kWakeStep;
    }
    // The room of the next handing over is taken now: a full disk then shows
    // at this record (an outcome, which the engine checks before the next
    // number), never at a handing over whose number would go out unrecorded.
    if (m_mapStart + m_mapSize - m_length < kRoomAhead && !remap(0))
        return;
    m_fastEnd = std::min(m_mapStart + m_mapSize - kRoomAhead, m_wakeAt);
}

void JournalWriter::write(const char *data, qsizetype size)
{
    // Only before anything is mapped: the header.
    if (m_failed || !m_file.isOpen())
        return;
    if (m_file.write(data, size) != size || !m_file.flush()) {
        failFile();
        return;
    }
    m_length += size;
    m_mapStart = m_length;
    m_written.store(m_length, std::memory_order_relaxed);
}

bool JournalWriter::startHelper()
{
    try {
        m_helper = std::thread([this] { helperLoop(); });
    } catch (const std::system_error &e) {
        fail(QString::fromLocal8Bit(e.what()));
        return false;
    }
    return true;
}

void JournalWriter::stopHelper()
{
    if (!m_helper.joinable())
        return;
    {
        std::lock_guard lock(m_mutex);
        m_stopHelper = true;
    }
    m_wake.notify_one();
    m_helper.join();
}

void JournalWriter::wakeHelper()
{
    // Never waits: a helper that holds the lock is awake and looks at the
    // records' length before it sleeps again.
    if (!m_mutex.try_lock())
        return;
    m_woken = true;
    m_mutex.unlock();
    m_wake.notify_one();
}

void JournalWriter::helperLoop()
{
    using Clock = std::chrono::steady_clock;
    std::unique_lock lock(m_mutex);
    // How far ahead of the records the pages are faulted in: never beyond the mapping.
    const auto faultTarget = [this] {
        return std::min(m_written.load(std::memory_order_relaxed) + kFaultAhead, m_mapStart + m_mapSize);
    };
#ifdef SMS_JOURNAL_FAULT_AHEAD
    const auto faultDue = [&] { return m_map && m_faultedTo < faultTarget() - kFaultAhead / 2; };
#else
    const auto faultDue = [] { return false; }; // the records take their own page faults
#endif
    auto nextSync = Clock::now(); // the header: at once
    for (;;) {
        m_wake.wait_until(lock, nextSync, [&] { return m_stopHelper || m_woken || faultDue(); });
        if (m_stopHelper)
            return;
        m_woken = false;
        if (Clock::now() >= nextSync) {
            const qint64 at = m_written.load(std::memory_order_relaxed);
            if (at != m_synced.load()) {
                lock.unlock();
                syncFile();
                m_synced.store(at);
                lock.lock();
            }
            nextSync = Clock::now() + kSyncInterval;
        }
#ifdef SMS_JOURNAL_FAULT_AHEAD
        // The page faults of the records are taken here, ahead of them: the
        // kernel allocates the pages and marks them writable, and the
        // records are copied in without a fault. Each page is faulted in
        // once: the zeros ahead go to the disk at most once, and a page a
        // sync has made read-only again takes its next fault in the writer
        // (at most the 2 MB ahead once a second, and only in a fast batch).
        if (m_map && m_faultedTo < faultTarget()) {
            const qint64 from = std::max(m_faultedTo, m_written.load(std::memory_order_relaxed));
            const qint64 to = faultTarget();
            const quintptr page = PageSize();
            const quintptr a = quintptr(m_map + (from - m_mapStart)) & ~(page - 1);
            const quintptr b = (quintptr(m_map + (to - m_mapStart)) + page - 1) & ~(page - 1);
            if (b > a)
                (void)::madvise(reinterpret_cast<void *>(a), size_t(b - a), MADV_POPULATE_WRITE);
            m_faultedTo = to;
        }
#endif
    }
}

void JournalWriter::syncFile()
{
#ifdef Q_OS_WIN
    {
        std::lock_guard lock(m_mutex);
        if (m_map)
            FlushViewOfFile(m_map, 0);
    }
    FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(m_fd)));
#else
#ifndef Q_OS_LINUX
    {
        // Linux writes a shared mapping's pages with the file's; elsewhere
        // the mapping is synced on its own. It starts at a page boundary at
        // or before m_map (QFile maps from the page that holds the offset).
        std::lock_guard lock(m_mutex);
        if (m_map) {
            const quintptr at = quintptr(m_map) & ~(PageSize() - 1);
            (void)::msync(reinterpret_cast<void *>(at), size_t(m_mapSize) + size_t(quintptr(m_map) - at), MS_SYNC);
        }
    }
#endif
    (void)::fdatasync(m_fd);
#endif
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

void JournalWriter::piece(int k)
{
    char buf[16];
    const int n = std::snprintf(buf, sizeof buf, "p%d\n", k);
    append(buf, n);
    m_cursor = 1;
}

void JournalWriter::handingOverLines(int first, int last)
{
    char buf[32];
    int n = 0;
    if (first == m_cursor)
        n = last == first ? std::snprintf(buf, sizeof buf, "h\n") : std::snprintf(buf, sizeof buf, "h-%d\n", last);
    else
        n = last == first ? std::snprintf(buf, sizeof buf, "h%d\n", first)
                          : std::snprintf(buf, sizeof buf, "h%d-%d\n", first, last);
    append(buf, n);
    m_cursor = last + 1;
}

void JournalWriter::target(int first)
{
    char buf[16];
    const int n = std::snprintf(buf, sizeof buf, "@%d\n", first);
    append(buf, n);
}

void JournalWriter::via(QStringView caption)
{
    QByteArray rec("c");
    rec += EscapeJournalText(caption);
    rec += '\n';
    append(rec);
}

void JournalWriter::outcome(JournalOutcome outcome, QStringView reason)
{
    stamp(std::time(nullptr));
    if (reason.isEmpty()) {
        const char rec[2] = {char(outcome), '\n'};
        append(rec, 2);
    } else {
        QByteArray rec;
        rec.reserve(reason.size() * 3 + 2);
        rec += char(outcome);
        // A reason may quote a peer's reply, which may echo a password.
        rec += EscapeJournalText(MaskSecrets(reason.toString()));
        rec += '\n';
        append(rec);
    }
}

void JournalWriter::outcomeWithReason(const SendResult &result)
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
    if (m_fd < 0 || !m_file.isOpen())
        return;
    const qint64 at = m_length;
    if (at == m_synced.load())
        return;
    syncFile();
    m_synced.store(at);
}

void JournalWriter::end(bool complete)
{
    if (m_ended || !m_file.isOpen())
        return;
    append(complete ? "e\n" : "x\n", 2);
    m_ended = true;
    m_fastEnd = 0;
}

QString JournalWriter::settle(bool rename)
{
    if (!m_file.isOpen())
        return m_path;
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

QString JournalWriter::finish(bool complete, bool rename)
{
    end(complete);
    return settle(rename);
}

void JournalWriter::close()
{
    if (!m_file.isOpen())
        return;
    stopHelper();
#ifndef Q_OS_LINUX
    sync();
#endif
    // On Linux the mapping's pages are written with the file's: one sync
    // after the cut, which spares the zeros beyond the records.
    unmap();
    (void)m_file.resize(m_length);
#ifndef Q_OS_WIN
    (void)::fdatasync(m_fd);
#endif
    m_file.close();
    m_fd = -1;
}
