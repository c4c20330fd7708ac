/*
 * Reads the first worksheet of an .xlsx or .ods through liborcus, or of an .xls through FreeXL,
 * into a NumberSheet of cell texts. For liborcus, WorkbookPackage first checks the zip package,
 * and mends it for .xlsx. Factory then hands sheet 0 to a collecting Sheet and every later sheet
 * to one that drops its cells. The collected OrcusCells become text only in toSheet, once shared
 * strings and date formats are known: numbers become digits and dates become "日期 " text. Size
 * limits throw std::length_error, which readOrcus turns into an error message, as it does other
 * library exceptions.
 */
#include "spreadsheetfile.h"

#include <orcus/orcus_ods.hpp>
#include <orcus/orcus_xlsx.hpp>
#include <orcus/spreadsheet/import_interface.hpp>
#include <orcus/stream.hpp>
#include <orcus/zip_archive.hpp>
#include <orcus/zip_archive_stream.hpp>

#include "workbookpackage.h"

#include <freexl.h>
#include <pugixml.hpp>

#include <QDate>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace ss = orcus::spreadsheet;

namespace {

// The rows of a worksheet (as a spreadsheet program has them), and the cells
// a numbers file may hold (ten million: some hundred bytes each at most).
constexpr ss::row_t kMaxRows = 1048576;
// Sheet::add and fill_down_cells throw std::length_error beyond this count, and readOrcus reports
// that as damaged or too big.
constexpr size_t kMaxCells = 10'000'000;

QString fromUtf8(std::string_view s)
{
    // Converts liborcus's UTF-8 views, which need not end in a null character.
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// The cells of the first worksheet as liborcus hands them over. Strings may
// arrive as indexes into the shared strings before those are complete, so
// cells are kept as they come and turned into text at the end.
struct OrcusCell
{
    ss::row_t row;
    ss::col_t col;
    // Text holds its own string. SharedString holds only an index into SharedStrings or the
    // package's inline strings. Number, Bool and Date keep value.
    enum class Kind { Text, SharedString, Number, Bool, Date } kind;
    std::string text;
    size_t stringIndex = 0;
    double value = 0;
};

class SharedStrings final : public ss::iface::import_shared_strings
{
public:
    std::vector<std::string> strings;

    // The returned index is what set_string later passes as sindex, so strings must stay in append
    // order.
    size_t append(std::string_view s) override
    {
        strings.emplace_back(s);
        return strings.size() - 1;
    }
    size_t add(std::string_view s) override { return append(s); }
    void set_segment_font(size_t) override {}
    void set_segment_bold(bool) override {}
    void set_segment_italic(bool) override {}
    void set_segment_font_name(std::string_view) override {}
    void set_segment_font_size(double) override {}
    void set_segment_font_color(ss::color_elem_t, ss::color_elem_t, ss::color_elem_t, ss::color_elem_t) override {}
    // Rich-text runs are joined into one string, and every run's formatting is dropped.
    void append_segment(std::string_view s) override { m_segments += s; }
    size_t commit_segments() override
    {
        // Stores the joined runs as one new string and clears the buffer for the next one.
        strings.push_back(std::move(m_segments));
        m_segments.clear();
        return strings.size() - 1;
    }

private:
    std::string m_segments;
};

class Sheet;

// A formula cell counts with its cached result.
class Formula final : public ss::iface::import_formula
{
public:
    explicit Formula(Sheet &sheet) : m_sheet(sheet) {}
    // Each formula starts without a result, so one whose cached value is empty, boolean or absent
    // adds no cell at commit.
    void set_position(ss::row_t row, ss::col_t col) override
    {
        m_row = row;
        m_col = col;
        m_has = false;
    }
    void set_formula(ss::formula_grammar_t, std::string_view) override {}
    void set_shared_formula_index(size_t) override {}
    void set_result_string(std::string_view value) override
    {
        // Only a cached string or number result becomes a cell; the formula text itself is
        // ignored.
        m_cell = {m_row, m_col, OrcusCell::Kind::Text, std::string(value), 0, 0};
        m_has = true;
    }
    void set_result_value(double value) override
    {
        m_cell = {m_row, m_col, OrcusCell::Kind::Number, {}, 0, value};
        m_has = true;
    }
    void set_result_bool(bool) override {}
    void set_result_empty() override {}
    void commit() override;

private:
    Sheet &m_sheet;
    ss::row_t m_row = 0;
    ss::col_t m_col = 0;
    OrcusCell m_cell{};
    bool m_has = false;
};

class Sheet final : public ss::iface::import_sheet
{
public:
    // A sheet that is not read drops what it is given.
    explicit Sheet(bool keep = true) : m_formula(*this), m_keep(keep) {}
    std::vector<OrcusCell> cells;
    // The cell formats (by index) that show a date or a time, and the cells
    // given one.
    std::vector<bool> dateFormats;
    // Filled by set_format and searched by toSheet after sorting. Only .xlsx fills dateFormats, so
    // cells of an .ods are never marked here.
    std::vector<std::pair<ss::row_t, ss::col_t>> dateCells;
    void add(OrcusCell cell)
    {
        if (!m_keep)
            return;
        // Rows and columns past a spreadsheet's extent, or a cell beyond kMaxCells, end the import
        // at once, so the cell list stays bounded.
        if (cell.row < 0 || cell.row >= kMaxRows || cell.col < 0 || cell.col >= NumberSheet::kMaxColumns ||
            cells.size() >= kMaxCells)
            throw std::length_error("cell out of range");
        cells.push_back(std::move(cell));
    }

    ss::iface::import_formula *get_formula() override { return &m_formula; }
    void set_auto(ss::row_t row, ss::col_t col, std::string_view s) override
    {
        add({row, col, OrcusCell::Kind::Text, std::string(s), 0, 0});
    }
    void set_string(ss::row_t row, ss::col_t col, ss::string_id_t sindex) override
    {
        add({row, col, OrcusCell::Kind::SharedString, {}, sindex, 0});
    }
    void set_value(ss::row_t row, ss::col_t col, double value) override
    {
        add({row, col, OrcusCell::Kind::Number, {}, 0, value});
    }
    void set_bool(ss::row_t row, ss::col_t col, bool value) override
    {
        add({row, col, OrcusCell::Kind::Bool, {}, 0, value ? 1.0 : 0.0});
    }
    // A date is no number: its text shows it as a date, which no number is.
    void set_date_time(ss::row_t row, ss::col_t col, int year, int month, int day, int hour, int minute,
                       double second) override
    {
        // An invalid date gives serial 0 plus the time of day; 12:00 adds 43200 / 86400 = 0.5.
        const QDate date(year, month, day);
        const double serial = date.isValid() ? double(QDate(1899, 12, 30).daysTo(date)) : 0;
        add({row, col, OrcusCell::Kind::Date, {}, 0, serial + (hour * 3600 + minute * 60 + second) / 86400.0});
    }
    void set_format(ss::row_t row, ss::col_t col, size_t index) override
    {
        // Only formats marked in dateFormats record a position; an index past that list is taken
        // as no date.
        if (m_keep && index < dateFormats.size() && dateFormats[index])
            dateCells.emplace_back(row, col);
    }
    void set_format(ss::row_t, ss::col_t, ss::row_t, ss::col_t, size_t) override {}
    void fill_down_cells(ss::row_t srcRow, ss::col_t srcCol, ss::row_t rangeSize) override
    {
        // Repeated rows of an .ods: the cell above is copied down, as many
        // times as there are rows to read.
        rangeSize = std::min<ss::row_t>(rangeSize, std::max<ss::row_t>(0, kMaxRows - 1 - srcRow));
        // The clamp keeps copies below kMaxRows: source row 1048570 with 100 repeats gives
        // min(100, 1048576 - 1 - 1048570) = 5, the last copy on row 1048575. The search runs from
        // the back, where the source was usually just added. An empty source cell has no entry, so
        // nothing is copied.
        for (auto it = cells.rbegin(); it != cells.rend(); ++it) {
            if (it->row == srcRow && it->col == srcCol) {
                const OrcusCell source = *it;
                // The whole range is checked before copying, so an oversized repeat throws before
                // any copy is added.
                if (m_keep && cells.size() + size_t(rangeSize) > kMaxCells)
                    throw std::length_error("too many cells");
                for (ss::row_t r = 1; r <= rangeSize; ++r) {
                    OrcusCell copy = source;
                    copy.row = srcRow + r;
                    add(std::move(copy));
                }
                return;
            }
        }
    }
    // Declares the largest extent the sheet takes, the same limits add enforces.
    ss::range_size_t get_sheet_size() const override { return {kMaxRows, NumberSheet::kMaxColumns}; }

private:
    Formula m_formula;
    bool m_keep;
};

// Adds the cached result, if any, at the position set for this formula.
void Formula::commit()
{
    if (m_has)
        m_sheet.add(m_cell);
}

class GlobalSettings final : public ss::iface::import_global_settings
{
public:
    void set_origin_date(int, int, int) override {}
    // The grammar is only stored so that get_default_formula_grammar returns what the file set;
    // the other global settings are ignored.
    void set_default_formula_grammar(ss::formula_grammar_t grammar) override { m_grammar = grammar; }
    ss::formula_grammar_t get_default_formula_grammar() const override { return m_grammar; }
    void set_character_set(orcus::character_set_t) override {}

private:
    ss::formula_grammar_t m_grammar = ss::formula_grammar_t::unknown;
};

// The .xlsx reader places every cell by its A1 reference ("B12") through
// this interface. Sheet names ("Sheet1!B12") and "$" signs are passed over.
class ReferenceResolver final : public ss::iface::import_reference_resolver
{
public:
    ss::src_address_t resolve_address(std::string_view address) override
    {
        // Everything up to the last "!" is the sheet name and is dropped, so "Sheet1!B12" resolves
        // as "B12".
        if (const size_t bang = address.rfind('!'); bang != std::string_view::npos)
            address.remove_prefix(bang + 1);
        ss::src_address_t out{0, 0, 0};
        ss::col_t col = 0;
        ss::row_t row = 0;
        bool letters = false;
        bool digits = false;
        for (const char c : address) {
            if (c == '$')
                continue;
            // Letters are read as a base-26 number with A as 1: "AB12" gives column 1 * 26 + 2 =
            // 28, hence index 27, and row 12, hence index 11. The bounds keep col and row from
            // overflowing on long references. Lowercase letters, or a letter after digits, throw.
            if (c >= 'A' && c <= 'Z' && !digits && col < 1 << 20) {
                col = col * 26 + (c - 'A' + 1);
                letters = true;
            } else if (c >= '0' && c <= '9' && letters && row < 1 << 24) {
                row = row * 10 + (c - '0');
                digits = true;
            } else {
                throw std::invalid_argument("bad cell reference");
            }
        }
        // A reference needs letters and a row of at least 1: "B0", "B" and "12" all throw.
        if (!letters || !digits || row < 1)
            throw std::invalid_argument("bad cell reference");
        out.row = row - 1;
        out.column = col - 1;
        return out;
    }
    ss::src_range_t resolve_range(std::string_view range) override
    {
        // "A1:B2" resolves both ends; a single address becomes a range from itself to itself.
        const size_t colon = range.find(':');
        if (colon == std::string_view::npos) {
            const ss::src_address_t a = resolve_address(range);
            return {a, a};
        }
        return {resolve_address(range.substr(0, colon)), resolve_address(range.substr(colon + 1))};
    }
};

// Takes the first worksheet and lets every later one pass unread.
class Factory final : public ss::iface::import_factory
{
public:
    SharedStrings strings;
    Sheet first;

    ss::iface::import_global_settings *get_global_settings() override { return &m_settings; }
    ss::iface::import_shared_strings *get_shared_strings() override { return &strings; }
    ss::iface::import_reference_resolver *get_reference_resolver(ss::formula_ref_context_t) override
    {
        return &m_resolver;
    }
    ss::iface::import_sheet *append_sheet(ss::sheet_t index, std::string_view name) override
    {
        // Sheets after the first go to m_others, whose cells are dropped.
        if (index != 0)
            return &m_others;
        // The name is kept because the .xlsx reader later looks the sheet up by name.
        m_firstName = name;
        return &first;
    }
    // The .xlsx reader finds a worksheet's cells by the sheet's name.
    ss::iface::import_sheet *get_sheet(std::string_view name) override
    {
        return name == m_firstName ? &first : &m_others;
    }
    ss::iface::import_sheet *get_sheet(ss::sheet_t index) override { return index == 0 ? &first : &m_others; }
    void finalize() override {}

private:
    GlobalSettings m_settings;
    ReferenceResolver m_resolver;
    Sheet m_others{false};
    std::string m_firstName;
};

NumberSheet toSheet(Factory &factory, const std::vector<std::string> &inlineStrings)
{
    // Sorting lets isDate binary-search the (row, column) pairs.
    std::sort(factory.first.dateCells.begin(), factory.first.dateCells.end());
    const auto isDate = [&](const OrcusCell &cell) {
        return std::binary_search(factory.first.dateCells.begin(), factory.first.dateCells.end(),
                                  std::make_pair(cell.row, cell.col));
    };
    NumberSheet sheet;
    for (const OrcusCell &cell : factory.first.cells) {
        QString text;
        switch (cell.kind) {
        case OrcusCell::Kind::Text:
            text = ExponentTextToDigits(fromUtf8(cell.text));
            break;
        case OrcusCell::Kind::SharedString:
            // An index inside the shared strings reads them. Otherwise, subtracting
            // kInlineStringBase gives an index into the package's inline strings. An index below
            // the base wraps around as size_t, fails the size check and leaves the text empty.
            if (cell.stringIndex < factory.strings.strings.size())
                text = ExponentTextToDigits(fromUtf8(factory.strings.strings[cell.stringIndex]));
            else if (const size_t k = cell.stringIndex - WorkbookPackage::kInlineStringBase; k < inlineStrings.size())
                text = ExponentTextToDigits(fromUtf8(inlineStrings[k]));
            break;
        case OrcusCell::Kind::Number:
            // A number shown as a date is a date, not its serial.
            text = isDate(cell) ? DateCellText(cell.value) : NumberCellText(cell.value);
            break;
        case OrcusCell::Kind::Date:
            text = DateCellText(cell.value);
            break;
        case OrcusCell::Kind::Bool:
            break; // never a number
        }
        // Empty text, as from a boolean or an unresolved string, adds no cell, but setCell still
        // extends rowCount to cover the row.
        sheet.setCell(cell.row, cell.col, std::move(text));
    }
    return sheet;
}

// A number format that shows a date or a time: the built-in ones (ECMA-376
// 18.8.30, with those of the East Asian locales), or a format code with
// date or time letters outside quotes and brackets.
bool isDateFormat(unsigned id, std::string_view code)
{
    // The listed built-in ids count as date or time formats whatever their code says.
    if ((id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58))
        return true;
    bool quoted = false;
    int bracket = 0;
    // A quote toggles quoting, a backslash skips the escaped character, and anything in square
    // brackets is passed over. So "\"days\" 0" and "[Red]0" are not dates, while "yyyy-mm-dd" is.
    // c != '\0' is tested because strchr would match the string's own terminator.
    for (size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (c == '"')
            quoted = !quoted;
        else if (quoted)
            continue;
        else if (c == '\\')
            ++i;
        else if (c == '[')
            ++bracket;
        else if (c == ']')
            bracket = std::max(0, bracket - 1);
        else if (bracket == 0 && c != '\0' && std::strchr("yYdDhHsS", c))
            return true;
    }
    return false;
}

// The cell formats of a workbook's styles part that show dates or times.
std::vector<bool> dateFormats(const std::string &stylesXml)
{
    std::vector<bool> out;
    pugi::xml_document doc;
    // Missing or unparseable styles give an empty list, so no cell is treated as a date.
    if (stylesXml.empty() || !doc.load_buffer(stylesXml.data(), stylesXml.size()))
        return out;
    const pugi::xml_node styles = doc.child("styleSheet");
    std::vector<std::pair<unsigned, std::string>> custom;
    for (const pugi::xml_node f : styles.child("numFmts").children("numFmt"))
        custom.emplace_back(f.attribute("numFmtId").as_uint(), f.attribute("formatCode").as_string());
    // The list follows the order of the xf elements, which is the format index set_format
    // receives. When a custom id appears twice, the later code wins.
    for (const pugi::xml_node xf : styles.child("cellXfs").children("xf")) {
        const unsigned id = xf.attribute("numFmtId").as_uint();
        std::string_view code;
        for (const auto &[customId, customCode] : custom)
            if (customId == id)
                code = customCode;
        out.push_back(isDateFormat(id, code));
    }
    return out;
}

// %1 takes ".xlsx", ".ods" or ".xls".
const QString kDamaged = QStringLiteral("文件已损坏或不是%1文件");
const QString kProtected = QStringLiteral("文件受密码保护, 请在电子表格程序中去掉密码后再导入");

NumberFileResult readOrcus(const QString &path, SpreadsheetKind kind)
{
    NumberFileResult out;
    const QString kindName = kind == SpreadsheetKind::Ods ? QStringLiteral(".ods") : QStringLiteral(".xlsx");
    Factory factory;
    std::vector<std::string> inlineStrings;
    try {
        // The file is read once, and the same bytes serve the package check and the import.
        orcus::file_content content(QFile::encodeName(path).constData());
        // The package is checked before a library allocates what it claims.
        WorkbookPackage package;
        if (!package.open(content.str())) {
            // The package's own too-big reason passes through unchanged; any other failure names
            // the file kind.
            out.error = package.error() == kDamagedOrTooBig ? kDamagedOrTooBig : kDamaged.arg(kindName);
            return out;
        }
        if (kind == SpreadsheetKind::Ods) {
            // An .ods saved with a password keeps its parts enciphered, which
            // the manifest says with an encryption-data element.
            if (package.content("META-INF/manifest.xml").find("encryption-data") != std::string::npos) {
                out.error = kProtected;
                return out;
            }
            orcus::orcus_ods filter(&factory);
            filter.read_stream(content.str());
        } else {
            // A package that cannot be mended is reported as damaged before liborcus sees it.
            if (!package.mend()) {
                out.error = kDamaged.arg(kindName);
                return out;
            }
            inlineStrings = package.inlineStrings();
            // Styles are read before the import, since set_format consults dateFormats while cells
            // arrive.
            factory.first.dateFormats = dateFormats(package.content("xl/styles.xml"));
            orcus::orcus_xlsx filter(&factory);
            if (package.changed()) {
                // mended stays alive through read_stream, which reads from it.
                const std::string mended = package.bytes();
                filter.read_stream(mended);
            } else {
                filter.read_stream(content.str());
            }
        }
    } catch (const std::length_error &) {
        // Going past kMaxRows, kMaxColumns or kMaxCells in Sheet::add lands here.
        out.error = kDamagedOrTooBig;
        return out;
    } catch (const std::bad_alloc &) {
        out.error = kDamagedOrTooBig;
        return out;
    } catch (const std::exception &e) {
        // Other library exceptions name the file kind and add the library's own message.
        out.error = kDamaged.arg(kindName) + QStringLiteral(" (") + QString::fromLocal8Bit(e.what()) + u')';
        return out;
    }
    out.ok = true;
    // Text is made only after the import has finished, when all shared strings are known.
    out.sheet = toSheet(factory, inlineStrings);
    return out;
}

QString freexlError(int code)
{
    switch (code) {
    case FREEXL_FILE_NOT_FOUND:
        return QStringLiteral("文件不存在或无法打开");
    case FREEXL_INSUFFICIENT_MEMORY:
        return QStringLiteral("内存不足");
    default:
        // Any other FreeXL code names the file as damaged and shows the code.
        return kDamaged.arg(QStringLiteral(".xls")) + QStringLiteral(" (FreeXL %1)").arg(code);
    }
}

// Closes the FreeXL handle on every way out.
struct XlsHandle
{
    const void *handle = nullptr;
    // The destructor closes the handle on every return of readXls after a successful open, errors
    // included.
    ~XlsHandle()
    {
        if (handle)
            freexl_close(handle);
    }
};

NumberFileResult readXls(const QString &path)
{
    NumberFileResult out;
    XlsHandle xls;
    int rc = freexl_open(QFile::encodeName(path).constData(), &xls.handle);
    if (rc != FREEXL_OK) {
        out.error = freexlError(rc);
        return out;
    }
    unsigned int info = 0;
    if (freexl_get_info(xls.handle, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info == FREEXL_BIFF_OBFUSCATED) {
        out.error = kProtected;
        return out;
    }
    unsigned int sheets = 0;
    if (freexl_get_info(xls.handle, FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK || sheets == 0) {
        out.ok = true; // a workbook without a worksheet holds no numbers
        return out;
    }
    // Only the first worksheet is read, as with the other formats.
    rc = freexl_select_active_worksheet(xls.handle, 0);
    unsigned int rows = 0;
    unsigned short cols = 0;
    if (rc == FREEXL_OK)
        rc = freexl_worksheet_dimensions(xls.handle, &rows, &cols);
    if (rc != FREEXL_OK) {
        out.error = freexlError(rc);
        return out;
    }
    // Every cell within the reported dimensions is asked for; a cell FreeXL cannot return is
    // skipped.
    for (unsigned int r = 0; r < rows; ++r) {
        for (unsigned short c = 0; c < cols; ++c) {
            FreeXL_CellValue value{};
            if (freexl_get_cell_value(xls.handle, r, c, &value) != FREEXL_OK)
                continue;
            QString text;
            switch (value.type) {
            case FREEXL_CELL_INT:
                // Integer cells are printed directly, so they never take an exponent form.
                text = QString::number(value.value.int_value);
                break;
            case FREEXL_CELL_DOUBLE:
                text = NumberCellText(value.value.double_value);
                break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
                text = ExponentTextToDigits(QString::fromUtf8(value.value.text_value));
                break;
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
            case FREEXL_CELL_TIME:
                // Never a number: named as the date it shows.
                text = QStringLiteral("日期 ") + QString::fromUtf8(value.value.text_value);
                break;
            default:
                // Empty and other cell types leave the text empty; setCell then adds no cell but
                // still counts the row.
                break;
            }
            out.sheet.setCell(qsizetype(r), int(c), std::move(text));
        }
    }
    out.ok = true;
    return out;
}

} // namespace

NumberFileResult ReadSpreadsheetFile(const QString &path, SpreadsheetKind kind)
{
    // .xls goes to FreeXL; .xlsx and .ods both go through liborcus.
    return kind == SpreadsheetKind::Xls ? readXls(path) : readOrcus(path, kind);
}
