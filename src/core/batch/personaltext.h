#pragma once

#include "sheetfields.h"

#include <QString>
#include <QStringList>
#include <QVarLengthArray>

#include <memory>
#include <vector>

// A message text with placeholders "{<header>}" that name columns of the
// imported sheet: each number gets its own text, its row's cells put in.
// A "{" that opens no column name stays as typed while the text holds no
// placeholder at all; once it holds one, a "{...}" naming no column refuses
// the batch (it is a misspelt column far more often than wanted text).
class MessageTemplate
{
public:
    MessageTemplate() = default;
    // The text read against the column names. jsonValues: the text is a JSON
    // object (the REST template) whose string values take the cells, so a
    // cell is put in escaped as JSON string content (RFC 8259, 7).
    [[nodiscard]] static MessageTemplate parse(const QString &text, const QStringList &names, bool jsonValues = false);

    // Holds at least one placeholder naming a column.
    [[nodiscard]] bool personalised() const { return !m_fields.isEmpty(); }
    // "短信内容中的{班级}不是号码表中的列名" for the first placeholder naming no
    // column, or empty.
    [[nodiscard]] const QString &error() const { return m_error; }
    // The columns the placeholders name, in the order of first use: as
    // indices into the names, and as the names.
    [[nodiscard]] const QList<int> &columns() const { return m_columns; }
    [[nodiscard]] const QStringList &fields() const { return m_fields; }
    // The text with a row's cells put in: field f takes cells[columns[f]]
    // (nothing where the row has no such cell).
    [[nodiscard]] QString fill(const QStringList &cells, const QList<int> &columns) const;
    // The same into out, whose buffer is written over when nothing else
    // holds it: a pass over a million numbers fills them all without an
    // allocation for each.
    void fillInto(QString &out, const QStringList &cells, const QList<int> &columns) const;
    // Every text has something besides its cells that is not white space:
    // no filled text can be blank.
    [[nodiscard]] bool neverBlank() const { return m_neverBlank; }

private:
    // The text's parts for a row (its literals and cells, in order), and
    // their length in all.
    using Parts = QVarLengthArray<QStringView, 16>;
    [[nodiscard]] qsizetype gather(const QStringList &cells, const QList<int> &columns, Parts &parts) const;
    static void write(QChar *out, const Parts &parts);

    struct Segment
    {
        QString literal;
        int field = -1; // index into m_fields, or -1 for literal text
    };
    std::vector<Segment> m_segments;
    QList<int> m_columns;
    QStringList m_fields;
    QString m_error;
    bool m_json = false;
    bool m_neverBlank = false;
};

// The values each line of a batch fills its text with: the row of the
// sheet each line took its values from (shared, not copied: a list of a
// million rows is checked and sent without a copy of its cells).
struct PersonalValues
{
    QStringList fields;                       // the columns used, by name
    QList<int> columns;                       // for each field, its column in the rows' cells
    std::shared_ptr<const SheetFields> sheet; // the rows
    std::vector<qint32> rows;                 // for each line of the batch, its row (-1: none, a blank line)

    [[nodiscard]] bool isEmpty() const { return fields.isEmpty() || !sheet; }
    // The values of line (from 0), one for each field; empty without a row.
    [[nodiscard]] QStringList valuesOf(qsizetype line) const;
    // The cells of line (from 0), or nullptr.
    [[nodiscard]] const QStringList *cellsOf(qsizetype line) const
    {
        const qint32 row = line >= 0 && size_t(line) < rows.size() ? rows[size_t(line)] : -1;
        return row >= 0 ? &sheet->rows[size_t(row)].cells : nullptr;
    }
    // Values kept line by line (a journal read back): each line its own row.
    [[nodiscard]] static PersonalValues fromLines(QStringList fields, std::vector<QStringList> values);
};

// A personalised batch checked before anything is sent.
struct PersonalCheck
{
    bool personalised = false; // the text names a column: each line gets its own text
    QString error;             // the batch is refused (a placeholder naming no column, a number without its row)
    // Used cells that are empty: "第3行的“姓名”为空" for the first few rows.
    // The window may send anyway (the placeholder becomes empty); sms-send refuses.
    QString emptyCells;
    PersonalValues values;
};

// Checks text against the sheet's columns and takes each line's values: a
// line is matched to the sheet row of its number (a row whose cell held
// several numbers joined by ";" gives each of them), rows of the same number
// in their order. Blank lines get no values and are never sent.
[[nodiscard]] PersonalCheck CheckPersonalTexts(const QString &text, const QStringList &lines,
                                               const std::shared_ptr<const SheetFields> &fields,
                                               bool jsonValues = false);

// The texts of a personalised batch, line by line.
class PersonalTexts
{
public:
    PersonalTexts() = default;
    PersonalTexts(const QString &text, PersonalValues values, bool jsonValues = false);
    [[nodiscard]] bool isEmpty() const { return m_values.isEmpty(); }
    [[nodiscard]] const PersonalValues &values() const { return m_values; }
    // The text of line (from 0); the template unfilled when the line has no values.
    [[nodiscard]] QString text(qsizetype line) const;
    // The same into out (see MessageTemplate::fillInto).
    void textInto(qsizetype line, QString &out) const;
    [[nodiscard]] bool neverBlank() const { return m_template.neverBlank(); }

private:
    MessageTemplate m_template;
    PersonalValues m_values;
};

// The text of the sheet row whose filled text is longest (measured by the
// cells' lengths, without filling every row), for the window's counter
// "字数: 最长 86 (2条)"; empty when text names no column of the sheet.
[[nodiscard]] QString LongestPersonalText(const QString &text, const SheetFields &sheet);
// The texts of the first count rows of the sheet ("13900000001: 张三您好…"),
// for the window's preview.
[[nodiscard]] QStringList PersonalPreview(const QString &text, const SheetFields &sheet, int count);
