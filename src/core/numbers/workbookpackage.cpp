/*
 * Reads a zip package held in memory and checks its end record, central directory and local
 * headers, so that every entry's offsets, sizes and method agree and the total unpacked size stays
 * bounded. Entries are then unpacked on demand, either stored or raw deflate. mend rewrites
 * relationship parts so that absolute targets become relative, and rewrites worksheet parts so
 * that inline string cells become shared-string indexes; their texts are collected in
 * m_inlineStrings. bytes() then writes a new zip in which rewritten entries are stored
 * uncompressed with a fresh CRC and the other entries are copied still packed. open must succeed
 * before content, mend or bytes are used.
 */
#include "workbookpackage.h"

#include "numberfile.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Zip structures (PKWARE APPNOTE 4.3): the end of central directory record,
// central directory headers, local file headers.
constexpr uint32_t kEndSignature = 0x06054b50;
// Signatures are little-endian 32-bit values read with get32 at the start of each record; the
// sizes are the fixed record lengths that come before the variable name, extra and comment fields.
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr uint32_t kLocalSignature = 0x04034b50;
constexpr size_t kEndSize = 22;
constexpr size_t kCentralSize = 46;
constexpr size_t kLocalSize = 30;

// Deflate turns no more than 1032 bytes into one (RFC 1951: a length of 258
// in a code of at least 2 bits); a little more for the stream's own bytes.
constexpr uint64_t kMaxRatio = 1040;
// The slack keeps small entries usable: for example, a 10-byte packed stream may declare at most
// 10 * 1040 + 4096 = 14496 bytes.
constexpr uint64_t kRatioSlack = 4096;

// Little-endian, with no bounds check: the caller must ensure that at + 1 lies inside b.
uint16_t get16(std::string_view b, size_t at)
{
    return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8);
}

uint32_t get32(std::string_view b, size_t at)
{
    // Joins two little-endian halves, so the bytes 50 4b 05 06 read as 0x06054b50.
    return uint32_t(get16(b, at)) | uint32_t(get16(b, at + 2)) << 16;
}

// Only the low 16 bits of v are written, low byte first.
void put16(std::string &out, uint32_t v)
{
    out.push_back(char(v & 0xff));
    out.push_back(char((v >> 8) & 0xff));
}

void put32(std::string &out, uint32_t v)
{
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

const QString kDamaged = QStringLiteral("文件已损坏 (不是完整的zip文件)");

// The folder of a part ("xl/" for "xl/workbook.xml", "" at the root).
std::string_view folderOf(std::string_view part)
{
    const size_t slash = part.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : part.substr(0, slash + 1);
}

// The part a .rels part speaks for: "xl/_rels/workbook.xml.rels" ->
// "xl/workbook.xml"; "_rels/.rels" -> "" (the package).
std::string sourceOfRels(std::string_view rels)
{
    // For "xl/_rels/workbook.xml.rels", folder is "xl/_rels/" and name is "workbook.xml.rels";
    // stripping ".rels" gives "workbook.xml", and stripping "_rels/" gives "xl/".
    std::string_view folder = folderOf(rels);
    std::string_view name = rels.substr(folder.size());
    if (name.size() > 5 && name.substr(name.size() - 5) == ".rels")
        name.remove_suffix(5);
    if (folder.size() >= 6 && folder.substr(folder.size() - 6) == "_rels/")
        folder.remove_suffix(6);
    return std::string(folder) + std::string(name);
}

// The path from folder (ending in "/" or empty) to part (both from the
// package root), with ".." where needed.
std::string relativePath(std::string_view folder, std::string_view part)
{
    // common is the length of the longest shared prefix that ends at a slash, and each slash left
    // in folder after it adds "../". For folder "xl/worksheets/" and part "xl/media/a.png", common
    // is 3, so the result is "../media/a.png"; an empty folder returns part unchanged.
    size_t common = 0;
    for (size_t i = 0; i < folder.size() && i < part.size() && folder[i] == part[i]; ++i)
        if (folder[i] == '/')
            common = i + 1;
    std::string out;
    for (size_t i = common; i < folder.size(); ++i)
        if (folder[i] == '/')
            out += "../";
    out += part.substr(common);
    return out;
}

} // namespace

bool WorkbookPackage::open(std::string_view bytes)
{
    // Every failing path below sets m_error and returns false.
    m_bytes = bytes;
    m_entries.clear();
    if (bytes.size() < kEndSize) {
        m_error = kDamaged;
        return false;
    }
    // The end record is the last thing in the file, after a comment of up
    // to 65535 bytes.
    size_t end = std::string_view::npos;
    // The lowest offset an end record could start at, given the largest possible comment; it is 0
    // for small files.
    const size_t lowest = bytes.size() > kEndSize + 65535 ? bytes.size() - kEndSize - 65535 : 0;
    // The loop decrements before each test, so the first offset checked is size - 22, the last
    // place a whole end record fits. For a 22-byte file, only offset 0 is tried.
    for (size_t at = bytes.size() - kEndSize + 1; at-- > lowest;) {
        if (get32(bytes, at) == kEndSignature) {
            end = at;
            break;
        }
    }
    if (end == std::string_view::npos) {
        m_error = kDamaged;
        return false;
    }
    // One end record only, naming one disk: a reader that searches from the
    // very end, or that counts entries another way, must find this same
    // directory and nothing else.
    for (size_t at = end + 1; at + 4 <= bytes.size(); ++at) {
        if (get32(bytes, at) == kEndSignature) {
            m_error = kDamaged;
            return false;
        }
    }
    // Both disk numbers must be 0, and the number of entries on this disk must equal the total.
    if (get16(bytes, end + 4) != 0 || get16(bytes, end + 6) != 0 || get16(bytes, end + 8) != get16(bytes, end + 10)) {
        m_error = kDamaged;
        return false;
    }
    const size_t count = get16(bytes, end + 10);
    const uint64_t directorySize = get32(bytes, end + 12);
    const uint64_t directoryAt = get32(bytes, end + 16);
    // The directory must lie wholly before the end record. Each record takes at least 46 bytes, so
    // count is bounded by directorySize; the 64-bit sums cannot wrap.
    if (directoryAt + directorySize > end || count * kCentralSize > directorySize) {
        m_error = kDamaged;
        return false;
    }
    uint64_t unpacked = 0;
    size_t at = size_t(directoryAt);
    for (size_t i = 0; i < count; ++i) {
        if (at + kCentralSize > end || get32(bytes, at) != kCentralSignature) {
            m_error = kDamaged;
            return false;
        }
        Entry e;
        e.method = get16(bytes, at + 10);
        e.time = get16(bytes, at + 12);
        e.date = get16(bytes, at + 14);
        e.crc = get32(bytes, at + 16);
        e.packedSize = get32(bytes, at + 20);
        e.size = get32(bytes, at + 24);
        const size_t nameLength = get16(bytes, at + 28);
        const size_t extraLength = get16(bytes, at + 30);
        const size_t commentLength = get16(bytes, at + 32);
        const uint64_t localAt = get32(bytes, at + 42);
        // Extra and comment lengths are not checked here; an overrun is caught by the next
        // record's bound check or by the check after the loop.
        if (at + kCentralSize + nameLength > end) {
            m_error = kDamaged;
            return false;
        }
        e.name = std::string(bytes.substr(at + kCentralSize, nameLength));
        at += kCentralSize + nameLength + extraLength + commentLength;
        // The local header must lie before the directory. Its own name and extra lengths, at
        // offsets 26 and 28, decide where the data starts; they can differ from the central
        // record's.
        if (localAt + kLocalSize > directoryAt || get32(bytes, size_t(localAt)) != kLocalSignature) {
            m_error = kDamaged;
            return false;
        }
        const size_t local = size_t(localAt);
        e.dataOffset = localAt + kLocalSize + get16(bytes, local + 26) + get16(bytes, local + 28);
        // The sizes a local header gives (when it gives them) must be those
        // of the directory: a reader may take either.
        const bool sizesFollow = (get16(bytes, local + 6) & 0x08) != 0;
        const bool localAgrees =
            sizesFollow || (get32(bytes, local + 18) == e.packedSize && get32(bytes, local + 22) == e.size);
        // 0xffffffff marks Zip64 sizes, which are refused, as is any method other than stored (0)
        // or deflate (8).
        if (e.dataOffset + e.packedSize > directoryAt || e.packedSize == 0xffffffff || e.size == 0xffffffff ||
            (e.method != 0 && e.method != 8) || !localAgrees) {
            m_error = kDamaged;
            return false;
        }
        // A size no stream of the entry's length can unpack to.
        const bool outOfProportion =
            e.method == 0 ? e.size != e.packedSize : e.size > e.packedSize * kMaxRatio + kRatioSlack;
        // This running total over all entries keeps many entries, each within bounds, from adding
        // up past the limit.
        unpacked += e.size;
        if (outOfProportion || unpacked > kMaxUnpacked) {
            m_error = kDamagedOrTooBig;
            return false;
        }
        m_entries.push_back(std::move(e));
    }
    // Readers that walk the directory record by record rather than by its
    // count would go on to a record here that was never checked.
    if (at + 4 <= bytes.size() && get32(bytes, at) == kCentralSignature) {
        m_error = kDamaged;
        return false;
    }
    return true;
}

bool WorkbookPackage::unpack(const Entry &entry, std::string &out)
{
    // Relies on open having checked that dataOffset + packedSize lies before the directory.
    const std::string_view packed = m_bytes.substr(size_t(entry.dataOffset), size_t(entry.packedSize));
    // out is sized to the declared size, so inflate can never write past it; a stream that holds
    // more than that fails below.
    out.assign(size_t(entry.size), '\0');
    if (entry.method == 0) {
        std::memcpy(out.data(), packed.data(), packed.size());
        return true;
    }
    z_stream z{};
    // Negative window bits select raw deflate with no zlib header, which is how zip stores data.
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
        return false;
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(packed.data()));
    z.avail_in = uInt(packed.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    const int rc = inflate(&z, Z_FINISH);
    // The stream must end and fill out exactly. A zero-size entry leaves no output space, so
    // inflate returns Z_BUF_ERROR, which is accepted only when out is empty.
    const bool whole = (rc == Z_STREAM_END || (rc == Z_BUF_ERROR && out.empty())) && z.total_out == out.size();
    inflateEnd(&z);
    if (!whole) {
        m_error = kDamaged;
        return false;
    }
    return true;
}

// The first entry with the name wins. A missing name and a failed unpack both give an empty
// string; a part rewritten by mend gives its new text.
std::string WorkbookPackage::content(std::string_view name)
{
    for (const Entry &e : m_entries) {
        if (e.name != name)
            continue;
        if (e.replaced)
            return e.content;
        std::string out;
        return unpack(e, out) ? out : std::string();
    }
    return {};
}

// Relationship parts in any folder are rewritten, and so are .xml parts under xl/worksheets/ (the
// 14-character prefix test runs first, so substr of the last 4 is never taken on a shorter name).
// m_inlineStrings keeps growing from sheet to sheet, so indexes never repeat. Only parts whose
// text changed are marked replaced. It returns false at the first part that fails to unpack, and
// parts rewritten before that one stay replaced.
bool WorkbookPackage::mend()
{
    for (Entry &e : m_entries) {
        const std::string_view name = e.name;
        const bool rels = name.size() > 5 && name.substr(name.size() - 5) == ".rels";
        const bool sheet = name.substr(0, 14) == "xl/worksheets/" && name.substr(name.size() - 4) == ".xml";
        if (!rels && !sheet)
            continue;
        std::string text;
        if (!unpack(e, text))
            return false;
        std::string mended =
            rels ? RelativeRelationshipTargets(name, text) : InlineStringsAsIndexes(text, m_inlineStrings);
        if (mended != text) {
            e.content = std::move(mended);
            e.replaced = true;
            m_changed = true;
        }
    }
    return true;
}

std::string WorkbookPackage::bytes() const
{
    std::string out;
    std::string directory;
    for (const Entry &e : m_entries) {
        const std::string_view data =
            e.replaced ? std::string_view(e.content) : m_bytes.substr(size_t(e.dataOffset), size_t(e.packedSize));
        // Rewritten parts are stored uncompressed, so their packed size equals their size, and the
        // CRC is computed afresh from the new text.
        const uint16_t method = e.replaced ? 0 : e.method;
        const uint32_t crc =
            e.replaced ? uint32_t(crc32(0, reinterpret_cast<const Bytef *>(data.data()), uInt(data.size()))) : e.crc;
        const uint32_t size = e.replaced ? uint32_t(data.size()) : uint32_t(e.size);
        const auto offset = uint32_t(out.size());
        put32(out, kLocalSignature);
        // Version 20 and flags 0, so no data descriptor follows; the extra field is left empty.
        for (uint32_t v : {20u, 0u, uint32_t(method), uint32_t(e.time), uint32_t(e.date)})
            put16(out, v);
        put32(out, crc);
        put32(out, uint32_t(data.size()));
        put32(out, size);
        put16(out, uint32_t(e.name.size()));
        put16(out, 0);
        out += e.name;
        out += data;

        put32(directory, kCentralSignature);
        // Version made by, version needed, flags, method, time, date.
        for (uint32_t v : {20u, 20u, 0u, uint32_t(method), uint32_t(e.time), uint32_t(e.date)})
            put16(directory, v);
        put32(directory, crc);
        put32(directory, uint32_t(data.size()));
        put32(directory, size);
        put16(directory, uint32_t(e.name.size()));
        for (int i = 0; i < 4; ++i)
            put16(directory, 0); // extra, comment, disk, internal attributes
        put32(directory, 0);     // external attributes
        put32(directory, offset);
        directory += e.name;
    }
    // The end record uses disk 0 for both disk fields, gives the entry count twice, and has no
    // comment.
    const auto directoryAt = uint32_t(out.size());
    out += directory;
    put32(out, kEndSignature);
    put16(out, 0);
    put16(out, 0);
    put16(out, uint32_t(m_entries.size()));
    put16(out, uint32_t(m_entries.size()));
    put32(out, uint32_t(directory.size()));
    put32(out, directoryAt);
    put16(out, 0);
    return out;
}

// Only absolute targets (Target="/...") change, becoming relative to the folder of the part the
// .rels speaks for. In "xl/_rels/workbook.xml.rels", "/xl/worksheets/sheet1.xml" becomes
// "worksheets/sheet1.xml". Text with no absolute target comes back as an equal copy, so mend
// leaves the part alone.
std::string RelativeRelationshipTargets(std::string_view relsName, std::string_view xml)
{
    constexpr std::string_view kTarget = "Target=\"/";
    if (xml.find(kTarget) == std::string_view::npos)
        return std::string(xml);
    const std::string folder(folderOf(sourceOfRels(relsName)));
    std::string out;
    out.reserve(xml.size());
    size_t from = 0;
    for (size_t at = xml.find(kTarget); at != std::string_view::npos; at = xml.find(kTarget, from)) {
        const size_t start = at + kTarget.size() - 1; // at the "/"
        const size_t close = xml.find('"', start);
        // An unterminated attribute ends the rewrite; the rest is copied as it is.
        if (close == std::string_view::npos)
            break;
        out += xml.substr(from, start - from);
        out += relativePath(folder, xml.substr(start + 1, close - start - 1));
        // from stays on the closing quote, so the next copied span begins with it.
        from = close;
    }
    out += xml.substr(from);
    return out;
}

namespace {

// The text of an <is> element: its <t> elements, in order (a rich text's
// runs each hold one), still escaped as in the file.
std::string inlineText(std::string_view is)
{
    // Malformed markup ends the scan, and the text gathered so far is returned.
    std::string text;
    size_t at = 0;
    for (;;) {
        at = is.find("<t", at);
        if (at == std::string_view::npos)
            break;
        const char after = at + 2 < is.size() ? is[at + 2] : '\0';
        if (after != '>' && after != ' ' && after != '/') {
            at += 2; // <tag> of another name
            continue;
        }
        const size_t open = is.find('>', at);
        if (open == std::string_view::npos)
            break;
        // A self-closing <t/> adds nothing.
        if (is[open - 1] == '/') { // <t/>
            at = open;
            continue;
        }
        const size_t close = is.find("</t>", open);
        if (close == std::string_view::npos)
            break;
        text += is.substr(open + 1, close - open - 1);
        at = close + 4;
    }
    return text;
}

} // namespace

// Each cell with t="inlineStr" becomes t="s" with a <v> of kInlineStringBase plus the text's
// position in texts, and the cell's <is> content is dropped. With texts empty, the first cell gets
// kInlineStringBase + 0, and its unescaped text becomes texts[0].
std::string InlineStringsAsIndexes(std::string_view xml, std::vector<std::string> &texts)
{
    constexpr std::string_view kInline = "t=\"inlineStr\"";
    if (xml.find(kInline) == std::string_view::npos)
        return std::string(xml);
    std::string out;
    out.reserve(xml.size());
    size_t from = 0;
    for (size_t at = xml.find(kInline); at != std::string_view::npos; at = xml.find(kInline, from)) {
        // The cell's start tag and its end.
        const size_t tagEnd = xml.find('>', at);
        const size_t cellEnd = xml.find("</c>", at);
        // Self-closing cells, and cells with no end, are copied through the attribute and left
        // inline.
        if (tagEnd == std::string_view::npos || xml[tagEnd - 1] == '/' || cellEnd == std::string_view::npos) {
            out += xml.substr(from, at + kInline.size() - from);
            from = at + kInline.size();
            continue;
        }
        out += xml.substr(from, at - from);
        out += "t=\"s\"";
        // Copies the start tag's remaining attributes and its '>'.
        out += xml.substr(at + kInline.size(), tagEnd + 1 - at - kInline.size());
        out += "<v>" + std::to_string(WorkbookPackage::kInlineStringBase + texts.size()) + "</v></c>";
        // The index is taken before the push, so it always matches the text's position.
        texts.push_back(UnescapeXml(inlineText(xml.substr(tagEnd + 1, cellEnd - tagEnd - 1))));
        from = cellEnd + 4;
    }
    out += xml.substr(from);
    return out;
}

// Decodes the five named entities and decimal or x-prefixed hex references. Anything unknown,
// longer than 10 characters between & and ;, zero, or above 0x10ffff is copied as it stands, one
// character at a time.
std::string UnescapeXml(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const size_t semi = text[i] == '&' ? text.find(';', i) : std::string_view::npos;
        if (semi == std::string_view::npos || semi - i > 10) {
            out.push_back(text[i]);
            continue;
        }
        const std::string_view name = text.substr(i + 1, semi - i - 1);
        uint32_t code = 0;
        if (name == "amp")
            code = '&';
        else if (name == "lt")
            code = '<';
        else if (name == "gt")
            code = '>';
        else if (name == "quot")
            code = '"';
        else if (name == "apos")
            code = '\'';
        else if (name.size() > 1 && name[0] == '#')
            code = uint32_t(std::strtoul(std::string(name.substr(name[1] == 'x' ? 2 : 1)).c_str(), nullptr,
                                         name[1] == 'x' ? 16 : 10));
        // strtoul gives 0 when there are no digits, so a reference such as "&#;" stays literal.
        if (code == 0 || code > 0x10ffff) {
            out.push_back(text[i]);
            continue;
        }
        // UTF-8 of the character.
        if (code < 0x80) {
            out.push_back(char(code));
        } else if (code < 0x800) {
            out.push_back(char(0xc0 | (code >> 6)));
            out.push_back(char(0x80 | (code & 0x3f)));
        } else if (code < 0x10000) {
            out.push_back(char(0xe0 | (code >> 12)));
            out.push_back(char(0x80 | ((code >> 6) & 0x3f)));
            out.push_back(char(0x80 | (code & 0x3f)));
        } else {
            out.push_back(char(0xf0 | (code >> 18)));
            out.push_back(char(0x80 | ((code >> 12) & 0x3f)));
            out.push_back(char(0x80 | ((code >> 6) & 0x3f)));
            out.push_back(char(0x80 | (code & 0x3f)));
        }
        // The loop's increment then moves past the ';'.
        i = semi;
    }
    return out;
}
