#pragma once

#include <QString>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The zip package of an .xlsx or .ods workbook, checked before a library
// reads it and mended where liborcus would read it wrong:
//   - every entry must claim a size a deflated stream of its length can
//     have, and all together no more than kMaxUnpacked, so that a small file
//     claiming gigabytes is refused before anything is allocated for it;
//   - relationship targets given as absolute part names ("/xl/worksheets/
//     sheet1.xml", as openpyxl writes them) are made relative to their part;
//   - inline-string cells (t="inlineStr"), which liborcus passes over,
//     become shared-string cells whose index, from kInlineStringBase on,
//     names one of inlineStrings().
// Plain C++ with zlib; no other library is asked.
class WorkbookPackage
{
public:
    struct Entry
    {
        std::string name;
        uint16_t method = 0; // 0 stored, 8 deflated
        uint32_t crc = 0;
        uint64_t packedSize = 0;
        uint64_t size = 0;
        uint64_t dataOffset = 0; // of the packed bytes in the file
        uint16_t time = 0;
        uint16_t date = 0;
        bool replaced = false;
        std::string content; // the mended content when replaced
    };

    // The first index of an inline string in the shared-string cells (far
    // above any shared-string table's size).
    static constexpr size_t kInlineStringBase = size_t(1) << 30;
    // The texts of the inline strings, unescaped, in the order mend met them.
    [[nodiscard]] const std::vector<std::string> &inlineStrings() const { return m_inlineStrings; }

    // The most a package may unpack to, all entries together.
    static constexpr uint64_t kMaxUnpacked = uint64_t(512) << 20;

    // Reads the package's directory from bytes (which must outlive this
    // object). False with error set ("文件已损坏或过大" when sizes are out of
    // proportion, else the reason) when it is no sound zip.
    bool open(std::string_view bytes);
    [[nodiscard]] const QString &error() const { return m_error; }

    // Mends what liborcus reads wrong (see above). False with error set
    // when an entry cannot be unpacked.
    bool mend();
    // Whether mend changed anything; then bytes() is the mended package.
    [[nodiscard]] bool changed() const { return m_changed; }
    [[nodiscard]] std::string bytes() const;

    // The unpacked content of an entry, or empty (with error set) when there
    // is none or it cannot be unpacked.
    [[nodiscard]] std::string content(std::string_view name);

    [[nodiscard]] const std::vector<Entry> &entries() const { return m_entries; }

private:
    bool unpack(const Entry &entry, std::string &out);
    std::string_view m_bytes;
    std::vector<Entry> m_entries;
    std::vector<std::string> m_inlineStrings;
    QString m_error;
    bool m_changed = false;
};

// The relationship targets of a .rels part made relative to the part they
// belong to (relsName, e.g. "xl/_rels/workbook.xml.rels"); external targets
// stay. Returns the text unchanged when no target is absolute.
[[nodiscard]] std::string RelativeRelationshipTargets(std::string_view relsName, std::string_view xml);

// A worksheet's XML with its inline-string cells as shared-string cells
// (see kInlineStringBase); their texts are appended to texts.
[[nodiscard]] std::string InlineStringsAsIndexes(std::string_view xml, std::vector<std::string> &texts);

// XML character data without its references (&amp; &#22995; &#x41;).
[[nodiscard]] std::string UnescapeXml(std::string_view text);
