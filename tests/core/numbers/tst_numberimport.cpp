/*
 * Tests importing phone numbers from text and spreadsheet files, along with the log lines and
 * error reasons a user sees. ImportNumberFile reads a file with ReadNumberFile into a sheet of
 * cells and picks a column that qualifies as numbers: by default the first, otherwise one named by
 * header or 1-based number. ImportFromSheet then collects the numbers from that column and counts
 * skipped rows. initTestCase must run first, because it builds most spreadsheet files into the
 * temporary folder with a Python script that later tests read from. Other cases write their bytes
 * into the same folder just before reading.
 */
#include "numbers/numberfile.h"
#include "numbers/numberimport.h"
#include "tempfolder.h"

#include <QProcess>
#include <QStringEncoder>
#include <QtTest>

// The spreadsheets come from tests/tools/numberfiles.py (XlsxWriter and
// openpyxl for .xlsx, zipfile for .ods); the .xls is a checked-in file
// written by xlwt.
class NumberImportTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void text_data();
    void text();
    void encodings_data();
    void encodings();
    void spreadsheets_data();
    void spreadsheets();
    void columnByNameOrNumber_data();
    void columnByNameOrNumber();
    void twoQualifyingColumns();
    void unreadable_data();
    void unreadable();
    void exponentText_data();
    void exponentText();
    void cellsHeldAsPresent();
    void rowsKeptWithTheirNumbers();
    void readerCrash();

private:
    // Full path of a file in the temporary program folder, which lives as long as the test object.
    QString file(const QString &name) const { return m_folder.file(name); }
    TempProgramFolder m_folder;
};

void NumberImportTest::initTestCase()
{
    QProcess make;
    // Needs python3 at this fixed path; the script writes its files into the folder passed as its
    // argument.
    make.start(QStringLiteral("/usr/bin/python3"),
               {QStringLiteral(SMS_TEST_DATA "/../tools/numberfiles.py"), m_folder.path()});
    // Waits up to 60 seconds; a timeout fails with a hint on installing the Python modules.
    QVERIFY2(make.waitForFinished(60000), "python3 with xlsxwriter and openpyxl: scripts/install-deps.sh --test");
    // A nonzero exit shows the script's standard error as the failure message.
    QVERIFY2(make.exitCode() == 0, make.readAllStandardError().constData());
}

void NumberImportTest::text_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("numbers");
    QTest::addColumn<QStringList>("logLines");
    QTest::newRow("one a line, blanks and a note")
        << "a.txt" << QByteArray("13912345678\n\n 139-1234-5679 \r\nnone\n13800000000")
        << QStringList{"13912345678", "139-1234-5679", "13800000000"}
        << QStringList{"导入号码: 3个 (a.txt, 第1列, 跳过2行空行或非号码)", "没有导入第4行: none"};
    // A .txt line keeps its semicolons, so numbers already joined on one line are imported as a
    // single entry.
    QTest::newRow("lines of the number box's own form")
        << "a.txt" << QByteArray("13912345678;13912345679\n13800000000\n")
        << QStringList{"13912345678;13912345679", "13800000000"}
        << QStringList{"导入号码: 2个 (a.txt, 第1列, 跳过0行空行或非号码)"};
    // One word line used to turn ";" into a column separator, which lost
    // the number after it.
    QTest::newRow("semicolons join in a .txt, whatever the other lines")
        << "名单.txt" << QByteArray("13700000001\n13700000002;13700000003\nabc\n13700000004\n")
        << QStringList{"13700000001", "13700000002;13700000003", "13700000004"}
        << QStringList{"导入号码: 3个 (名单.txt, 第1列, 跳过1行空行或非号码)", "没有导入第3行: abc"};
    // A header line is named in quotes in the summary and is also logged as a line not imported.
    QTest::newRow("header and blanks around numbers")
        << "a.txt" << QByteArray("号码\n13900000063 \n\t13900000064\n") << QStringList{"13900000063", "13900000064"}
        << QStringList{"导入号码: 2个 (a.txt, 第1列\"号码\", 跳过1行空行或非号码)", "没有导入第1行: 号码"};
    // In a .txt a tab is part of the line, so the first line is not a number; the log shows the
    // tab as a space.
    QTest::newRow("tabs in a .txt are no columns")
        << "a.txt" << QByteArray("13912345678\tx\n13912345679\n") << QStringList{"13912345679"}
        << QStringList{"导入号码: 1个 (a.txt, 第1列, 跳过1行空行或非号码)", "没有导入第1行: 13912345678 x"};
    // The number column is the second one, found by its contents. The header row and the row with
    // an empty number cell make up the 2 skipped.
    QTest::newRow("csv with header, name first")
        << "a.csv" << QByteArray("姓名,手机,备注\n张三,13912345678,老客户\n李四,+86 139 1234 5679,\n王五,,无号码\n")
        << QStringList{"13912345678", "+86 139 1234 5679"}
        << QStringList{"导入号码: 2个 (a.csv, 第2列\"手机\", 跳过2行空行或非号码)", "没有导入第1行: 手机"};
    // Quoted fields may hold the separator, a line break and doubled quotes, so the quoted name
    // spanning two physical lines still counts as one row.
    QTest::newRow("csv: semicolons, quotes with separators and line breaks inside")
        << "a.csv" << QByteArray("\"名字;全\";号码\n\"张\"\"三\";13912345678\n\"李\n四\";\"13912345679\"\n")
        << QStringList{"13912345678", "13912345679"}
        << QStringList{"导入号码: 2个 (a.csv, 第2列\"号码\", 跳过1行空行或非号码)", "没有导入第1行: 号码"};
    // In a .tsv the tab separates columns, unlike in a .txt.
    QTest::newRow("tsv") << "a.tsv" << QByteArray("13912345678\tx\n13912345679\ty\n")
                         << QStringList{"13912345678", "13912345679"}
                         << QStringList{"导入号码: 2个 (a.tsv, 第1列, 跳过0行空行或非号码)"};
    // Exponent text is turned back into digits only when every digit is present; 1.39123E+10 lacks
    // digits and is rejected as written.
    QTest::newRow("exponent form from a spreadsheet export")
        << "a.txt" << QByteArray("手机\n1.3912345678E+10\n1.39123456790E10\n1.39123E+10\n")
        << QStringList{"13912345678", "13912345679"}
        << QStringList{"导入号码: 2个 (a.txt, 第1列\"手机\", 跳过2行空行或非号码)", "没有导入第1行: 手机",
                       "没有导入第4行: 1.39123E+10"};
    // Builds 25 word lines and then one number. The log names the first 20 and sums up the other 5
    // in a single line.
    QByteArray words;
    QStringList named{"导入号码: 1个 (a.txt, 第1列, 跳过25行空行或非号码)"};
    for (int i = 1; i <= 25; ++i) {
        words += "name " + QByteArray::number(i) + '\n';
        if (i <= 20)
            named << QStringLiteral("没有导入第%1行: name %1").arg(i);
    }
    named << QStringLiteral("另有5行非号码没有导入(未逐行列出)");
    QTest::newRow("the first 20 left out named, the rest counted") << "a.txt" << words + "13912345678\n"
                                                                   << QStringList{"13912345678"} << named;
}

void NumberImportTest::text()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, numbers);
    QFETCH(QStringList, logLines);
    // Each row's bytes are written under the row's own file name, since the extension decides how
    // the text is split into columns.
    m_folder.write(name, bytes);
    const NumberImport r = ImportNumberFile(file(name));
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(r.numbers, numbers);
    QCOMPARE(r.logLines(), logLines);
}

void NumberImportTest::encodings_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QString text = QStringLiteral("手机,姓名\n13912345678,张三\n13912345679,李四\n");
    QTest::newRow("UTF-8") << text.toUtf8();
    // Each encoding must give the same cells: the UTF rows through their bytes or byte-order mark,
    // and the GBK row, which has no mark and ends its lines in CR LF, through its bytes alone.
    QTest::newRow("UTF-8 with BOM") << QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    QTest::newRow("UTF-16LE with BOM") << QByteArray(
        QStringEncoder(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom)(text));
    QTest::newRow("UTF-16BE with BOM") << QByteArray(
        QStringEncoder(QStringEncoder::Utf16BE, QStringEncoder::Flag::WriteBom)(text));
    // GBK bytes of the same text (手 = CA D6, 机 = BB FA, 姓 = D0 D5, 名 = C3 FB, 张 = D5 C5, 三 = C8 FD, 李 = C0 EE,
    // 四 = CB C4)
    QTest::newRow("GBK") << QByteArray(
        "\xCA\xD6\xBB\xFA,\xD0\xD5\xC3\xFB\r\n13912345678,\xD5\xC5\xC8\xFD\r\n13912345679,\xC0\xEE\xCB\xC4\r\n");
}

void NumberImportTest::encodings()
{
    QFETCH(QByteArray, bytes);
    m_folder.write(QStringLiteral("enc.csv"), bytes);
    const NumberFileResult file = ReadNumberFile(this->file(QStringLiteral("enc.csv")));
    QVERIFY2(file.ok, qPrintable(file.error));
    // cell takes the row and then the column, both 0-based: (0,0) is the first header and (2,1) is
    // the name in the last row.
    QCOMPARE(file.sheet.cell(0, 0), QStringLiteral("手机"));
    QCOMPARE(file.sheet.cell(2, 1), QStringLiteral("李四"));
    // Importing column 0 returns its header separately from the numbers.
    const NumberImport r = ImportFromSheet(file.sheet, 0, QStringLiteral("enc.csv"));
    QCOMPARE(r.numbers, QStringList({"13912345678", "13912345679"}));
    QCOMPARE(r.header, QStringLiteral("手机"));
}

void NumberImportTest::spreadsheets_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("numbers");
    QTest::addColumn<QString>("logLine");
    // The .xls holds only the first three of these numbers, matching its count of 3.
    const QStringList five{"13912345678", "139-1234-5679", "13800000000", "13712345678"};
    QTest::newRow("xlsx") << file(QStringLiteral("numbers.xlsx")) << five
                          << "导入号码: 4个 (numbers.xlsx, 第2列\"手机\", 跳过3行空行或非号码)";
    QTest::newRow("ods") << file(QStringLiteral("numbers.ods")) << five
                         << "导入号码: 4个 (numbers.ods, 第2列\"手机\", 跳过3行空行或非号码)";
    QTest::newRow("xls") << QStringLiteral(SMS_TEST_DATA "/numbers/numbers.xls") << five.first(3)
                         << "导入号码: 3个 (numbers.xls, 第2列\"手机\", 跳过3行空行或非号码)";
    QTest::newRow("xlsx by openpyxl: absolute part names, inline strings")
        << file(QStringLiteral("openpyxl.xlsx")) << five
        << "导入号码: 4个 (openpyxl.xlsx, 第2列\"手机\", 跳过3行空行或非号码)";
    const QStringList kinds{"13912345678", "13912345679", "13912345680"};
    // Each of these files must give the three numbers, with the header and a date row as the 2
    // skipped.
    for (const char *name : {"kinds.xlsx", "kinds-openpyxl.xlsx", "kinds.ods"})
        QTest::addRow("exponent text and a date: %s", name)
            << file(QString::fromLatin1(name)) << kinds
            << QStringLiteral("导入号码: 3个 (%1, 第1列\"手机\", 跳过2行空行或非号码)").arg(QString::fromLatin1(name));
    QTest::newRow("xlsx without header") << file(QStringLiteral("noheader.xlsx"))
                                         << QStringList{"13912345678", "13912345679"}
                                         << "导入号码: 2个 (noheader.xlsx, 第1列, 跳过0行空行或非号码)";
}

void NumberImportTest::spreadsheets()
{
    QFETCH(QString, path);
    QFETCH(QStringList, numbers);
    QFETCH(QString, logLine);
    const NumberImport r = ImportNumberFile(path);
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(r.numbers, numbers);
    QCOMPARE(r.logLine(), logLine);
    // A date is named with its day, never its serial number.
    if (path.contains(u"kinds"))
        QCOMPARE(r.logLines().mid(1), QStringList({"没有导入第1行: 手机", "没有导入第3行: 日期 2023-03-15"}));
}

void NumberImportTest::columnByNameOrNumber_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QStringList>("numbers");
    QTest::addColumn<QString>("error");
    // An empty choice takes the first qualifying column. The text 2 is a 1-based column number:
    // the column with index 1 in twoQualifyingColumns.
    QTest::newRow("first qualifying") << QString() << QStringList{"13912345678", "13912345679"} << QString();
    QTest::newRow("second by number") << "2" << QStringList{"13800000001", "13800000002"} << QString();
    // Blanks around a header name are ignored when matching.
    QTest::newRow("by header, any case and blanks")
        << " 备用电话 " << QStringList{"13800000001", "13800000002"} << QString();
    // An unknown column number or header fails with a reason naming the file and what it lacks,
    // and yields no numbers.
    QTest::newRow("no such column") << "3" << QStringList{} << "无法导入号码文件 twocolumns.xlsx: 文件中没有第3列";
    QTest::newRow("no such header") << "邮箱" << QStringList{}
                                    << "无法导入号码文件 twocolumns.xlsx: 文件中没有标题为\"邮箱\"的列";
}

void NumberImportTest::columnByNameOrNumber()
{
    QFETCH(QString, column);
    QFETCH(QStringList, numbers);
    QFETCH(QString, error);
    const NumberImport r = ImportNumberFile(file(QStringLiteral("twocolumns.xlsx")), column);
    QCOMPARE(r.ok, error.isEmpty());
    QCOMPARE(r.error, error);
    QCOMPARE(r.numbers, numbers);
}

void NumberImportTest::twoQualifyingColumns()
{
    const NumberFileResult f = ReadNumberFile(file(QStringLiteral("twocolumns.xlsx")));
    QVERIFY(f.ok);
    // Both number columns qualify; each entry keeps its 0-based index, its header and its first
    // values.
    const QList<NumberColumn> columns = QualifyingColumns(f.sheet);
    QCOMPARE(columns.size(), 2);
    QCOMPARE(columns[0].header, QStringLiteral("手机"));
    QCOMPARE(columns[0].firstValues, QStringList({"13912345678", "13912345679"}));
    QCOMPARE(columns[1].index, 1);
    QCOMPARE(columns[1].header, QStringLiteral("备用电话"));
}

void NumberImportTest::unreadable_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes"); // written first when not empty
    QTest::addColumn<QString>("error");
    QTest::newRow("missing") << "missing.txt" << QByteArray() << "无法导入号码文件 missing.txt: 文件无法打开";
    QTest::newRow("empty text") << "empty.txt" << QByteArray() << "无法导入号码文件 empty.txt: 文件中没有号码列";
    QTest::newRow("no numbers") << "words.csv" << QByteArray("a,b\nc,d\n")
                                << "无法导入号码文件 words.csv: 文件中没有号码列";
    // The explicit length keeps the NUL bytes, which a plain C string would end at.
    QTest::newRow("NUL bytes") << "binary.txt" << QByteArray("13912345678\0\0\x01", 14)
                               << "号码文件binary.txt不是文本文件";
    // The literal is split so that the hex escape ends before the letters that follow it, and the
    // explicit length 20 keeps the embedded zero bytes.
    QTest::newRow("program") << "a.txt"
                             << QByteArray("\x7F"
                                           "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0>\0",
                                           20)
                             << "号码文件a.txt不是文本文件";
    // UTF-16 without a byte-order mark is refused as not text rather than guessed.
    QTest::newRow("UTF-16 without byte-order mark")
        << "u16.csv" << QByteArray(QStringEncoder(QStringEncoder::Utf16LE)(QStringLiteral("13912345678\n")))
        << "号码文件u16.csv不是文本文件";
    QTest::newRow("bytes of no code page")
        << "bytes.txt" << QByteArray("13912345678\n\x80\xFF\x81\n") << "号码文件bytes.txt不是文本文件";
    QTest::newRow("empty workbook") << "empty.xlsx" << QByteArray() << "无法导入号码文件 empty.xlsx: 文件中没有号码列";
    QTest::newRow("damaged xlsx") << "damaged.xlsx" << QByteArray()
                                  << "无法导入号码文件 damaged.xlsx: 文件已损坏或不是.xlsx文件";
    // A sheet's extent or a zip entry's size out of all proportion to a
    // file of 2 KB: refused before anything is allocated for it.
    QTest::newRow("one cell at A100000000")
        << "far.xlsx" << QByteArray() << "无法导入号码文件 far.xlsx: 文件已损坏或过大";
    QTest::newRow("zip entry claiming 4.2 GB")
        << "huge.xlsx" << QByteArray() << "无法导入号码文件 huge.xlsx: 文件已损坏或过大";
    QTest::newRow("zip record beyond the directory's count")
        << "hidden.ods" << QByteArray() << "无法导入号码文件 hidden.ods: 文件已损坏或不是.ods文件";
    QTest::newRow("xlsx that is text") << "fake.xlsx" << QByteArray("13912345678\n")
                                       << "无法导入号码文件 fake.xlsx: 文件已损坏或不是.xlsx文件";
    QTest::newRow("xls that is text") << "fake.xls" << QByteArray("13912345678\n")
                                      << "无法导入号码文件 fake.xls: 文件已损坏或不是.xls文件";
    QTest::newRow("password-protected ods")
        << "encrypted.ods" << QByteArray()
        << "无法导入号码文件 encrypted.ods: 文件受密码保护, 请在电子表格程序中去掉密码后再导入";
    // An Office Open XML workbook saved with a password is an OLE compound
    // file holding an "EncryptionInfo" stream (MS-OFFCRYPTO 2.3.4); its
    // header and directory entry name are enough for the reader.
    QByteArray ole("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    // The 8 header bytes are padded to 512 with zeros. The stream name follows as UTF-16LE, built
    // by appending a zero after each character, and 1024 zeros end the file.
    ole.append(504, '\0');
    for (char c : QByteArrayView("EncryptionInfo"))
        ole.append(c).append('\0');
    ole.append(1024, '\0');
    QTest::newRow("password-protected xlsx")
        << "protected.xlsx" << ole
        << "无法导入号码文件 protected.xlsx: 文件受密码保护, 请在电子表格程序中去掉密码后再导入";
}

void NumberImportTest::unreadable()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    // Rows without bytes rely on files the script wrote in initTestCase. The exceptions are
    // missing.txt, which is never written, and empty.txt, which is written with zero bytes.
    if (!bytes.isEmpty() || name == u"empty.txt")
        m_folder.write(name, bytes);
    const NumberImport r = ImportNumberFile(file(name));
    // A failed import also carries an empty number list.
    QVERIFY(!r.ok);
    QVERIFY(r.numbers.isEmpty());
    // The reason may go on with the library's own words in brackets.
    QVERIFY2(r.error.startsWith(error), qPrintable(r.error));
}

void NumberImportTest::exponentText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("digits");
    // Only exponent text whose mantissa holds every digit of a whole number is expanded; anything
    // else comes back unchanged.
    QTest::newRow("all digits") << "1.3912345678E10"
                                << "13912345678";
    QTest::newRow("plus and trailing zero") << "1.39123456780E+10"
                                            << "13912345678";
    QTest::newRow("digits lost") << "1.39123E+10"
                                 << "1.39123E+10";
    // 1.39123456785E10 would be 13912345678.5, which is not whole, so it stays as text.
    QTest::newRow("a fraction") << "1.39123456785E10"
                                << "1.39123456785E10";
    QTest::newRow("not exponent form") << "139E10"
                                       << "139E10";
    QTest::newRow("negative exponent") << "1.5E-3"
                                       << "1.5E-3";
    QTest::newRow("double") << "13912345678.0"
                            << "13912345678.0";
}

void NumberImportTest::exponentText()
{
    QFETCH(QString, text);
    QFETCH(QString, digits);
    QCOMPARE(ExponentTextToDigits(text), digits);
    // NumberCellText writes a whole double as plain digits and keeps a fraction as decimal text.
    QCOMPARE(NumberCellText(1.3912345678e10), QStringLiteral("13912345678"));
    QCOMPARE(NumberCellText(12.5), QStringLiteral("12.5"));
}

// A wide row, a long run of blank lines and one more row: the sheet holds the
// cells present, not every column filled down to the last row.
// A sheet with a header keeps its columns and each number's row for
// personalised texts: a whole number cell as its digits, an empty cell
// empty; a sheet without a header keeps none.
void NumberImportTest::rowsKeptWithTheirNumbers()
{
    // The column is chosen by its header, and the other columns come along as field names.
    const NumberImport imported = ImportNumberFile(file(QStringLiteral("personal.xlsx")), QStringLiteral("手机"));
    QVERIFY2(imported.ok, qPrintable(imported.error));
    QCOMPARE(imported.fields.names, (QStringList{"手机", "姓名", "金额"}));
    QCOMPARE(imported.fields.rows.size(), size_t(3));
    QCOMPARE(imported.fields.rows[0].cells, (QStringList{"13900000001", "张三", "12"}));
    QCOMPARE(imported.fields.rows[1].cells, (QStringList{"13900000002", "李四", "7.5"}));
    // An empty cell stays as an empty string in its place, so cell positions line up with the
    // field names; each row also records its sheet row.
    QCOMPARE(imported.fields.rows[2].cells, (QStringList{"13900000003", "", "100"}));
    QCOMPARE(imported.fields.rows[2].sheetRow, 4);
    // A sheet without a header gives no fields at all.
    QVERIFY(ImportNumberFile(file(QStringLiteral("noheader.xlsx"))).fields.isEmpty());
}

void NumberImportTest::cellsHeldAsPresent()
{
    // Row 0 holds 3000 x cells and the number at column 3000. The 200000 line ends after it make
    // empty rows 1 to 200000, and the second number is row 200001, giving 200002 rows in all.
    QByteArray bytes = QByteArray("x,").repeated(3000) + "13912345678\n";
    bytes += QByteArray(200000, '\n');
    bytes += "13912345679\n";
    const NumberFileResult f = ReadNumberText(bytes, NumberTextLayout::Table);
    QVERIFY(f.ok);
    QCOMPARE(f.sheet.rowCount, 200002);
    qsizetype held = 0;
    for (const NumberSheet::Column &c : f.sheet.columns)
        held += c.texts.size();
    // Only present cells are held: 3001 in row 0 and 1 in the last row make 3002.
    QCOMPARE(held, 3002);
    QCOMPARE(f.sheet.cell(200001, 0), QStringLiteral("13912345679"));
    QCOMPARE(f.sheet.cell(100, 0), QString());
    // Column 3000 holds one number, and every other row, 200001 of them, counts as skipped.
    const NumberImport r = ImportFromSheet(f.sheet, 3000, QStringLiteral("wide.csv"));
    QCOMPARE(r.numbers, QStringList{"13912345678"});
    QCOMPARE(r.skippedRows, 200001);
}

// A library that crashes on a file ends the sheet reader only; the caller
// gets a reason.
void NumberImportTest::readerCrash()
{
    // The variables are set before the import reads them. The fault one is unset before any check,
    // so a failing check cannot leave it set for the import that follows.
    qputenv("SMS_TEST", "1");
    qputenv("SMS_SHEET_READER_FAULT", "crash");
    const NumberImport r = ImportNumberFile(file(QStringLiteral("numbers.xlsx")));
    qunsetenv("SMS_SHEET_READER_FAULT");
    QVERIFY(!r.ok);
    QCOMPARE(r.error, QStringLiteral("无法导入号码文件 numbers.xlsx: 读取文件的程序意外结束, 文件可能已损坏或过大"));
    // With the fault cleared, the same file imports again, so the crash leaves nothing behind that
    // blocks later reads.
    QVERIFY(ImportNumberFile(file(QStringLiteral("numbers.xlsx"))).ok);
}

QTEST_GUILESS_MAIN(NumberImportTest)
#include "tst_numberimport.moc"
