#!/usr/bin/python3
"""Writes the spreadsheet files of the number import tests and benchmark.

    numberfiles.py <folder>              the test files
    numberfiles.py <folder> --big N      big.xlsx with N rows (name, number)

.xlsx files come from XlsxWriter (Debian python3-xlsxwriter), which writes
them as Excel does (shared strings, relative part names); others come from
openpyxl (python3-openpyxl), which writes absolute part names and inline
strings, as pandas' to_excel does. .ods files are written as OpenDocument
packages with Python's zipfile module.
"""
import datetime
import os
import sys
import zipfile

import openpyxl
import xlsxwriter


def xlsx(path, rows):
    wb = xlsxwriter.Workbook(path)
    ws = wb.add_worksheet("号码")
    date = wb.add_format({"num_format": "yyyy-mm-dd"})
    for r, row in enumerate(rows):
        for c, value in enumerate(row):
            if isinstance(value, datetime.date):
                ws.write_datetime(r, c, datetime.datetime.combine(value, datetime.time()), date)
            elif isinstance(value, str):
                ws.write_string(r, c, value)
            elif value is not None:
                ws.write(r, c, value)
    # A second sheet that must not be read.
    wb.add_worksheet("其他").write(0, 0, "13000000000")
    wb.close()


def openpyxl_xlsx(path, rows):
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "号码"
    for row in rows:
        ws.append(list(row))
    # A second sheet that must not be read.
    wb.create_sheet("其他").append(["13000000000"])
    wb.save(path)


ODS_MANIFEST = """<?xml version="1.0" encoding="UTF-8"?>
<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" manifest:version="1.2">
 <manifest:file-entry manifest:full-path="/" manifest:media-type="application/vnd.oasis.opendocument.spreadsheet"/>
 <manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"%s</manifest:file-entry>
</manifest:manifest>
"""

ODS_ENCRYPTION = """ manifest:size="2048">
  <manifest:encryption-data manifest:checksum-type="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0#sha256-1k" manifest:checksum="AAAA">
   <manifest:algorithm manifest:algorithm-name="http://www.w3.org/2001/04/xmlenc#aes256-cbc" manifest:initialisation-vector="AAAA"/>
   <manifest:key-derivation manifest:key-derivation-name="PBKDF2" manifest:key-size="32" manifest:iteration-count="100000" manifest:salt="AAAA"/>
  </manifest:encryption-data>
 """


def ods_cell(value):
    if value is None:
        return "<table:table-cell/>"
    if isinstance(value, datetime.date):
        return ('<table:table-cell office:value-type="date" office:date-value="%s"><text:p>%s</text:p>'
                "</table:table-cell>" % (value.isoformat(), value.isoformat()))
    if isinstance(value, (int, float)):
        return ('<table:table-cell office:value-type="float" office:value="%r"><text:p>%s</text:p>'
                "</table:table-cell>" % (value, value))
    return '<table:table-cell office:value-type="string"><text:p>%s</text:p></table:table-cell>' % value


def ods(path, rows, repeated=None, encrypted=False):
    body = []
    for row in rows:
        body.append("<table:table-row>%s</table:table-row>" % "".join(ods_cell(v) for v in row))
    if repeated:
        count, row = repeated
        body.append('<table:table-row table:number-rows-repeated="%d">%s</table:table-row>'
                    % (count, "".join(ods_cell(v) for v in row)))
    content = ('<?xml version="1.0" encoding="UTF-8"?>\n'
               '<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
               'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
               'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.2">'
               '<office:body><office:spreadsheet><table:table table:name="号码">%s</table:table>'
               '<table:table table:name="其他"><table:table-row>%s</table:table-row></table:table>'
               "</office:spreadsheet></office:body></office:document-content>"
               % ("".join(body), ods_cell("13000000000")))
    with zipfile.ZipFile(path, "w") as z:
        z.writestr(zipfile.ZipInfo("mimetype"), "application/vnd.oasis.opendocument.spreadsheet",
                   compress_type=zipfile.ZIP_STORED)
        z.writestr("META-INF/manifest.xml", ODS_MANIFEST % (ODS_ENCRYPTION if encrypted else ">"))
        if encrypted:
            z.writestr("content.xml", os.urandom(2048), compress_type=zipfile.ZIP_STORED)
        else:
            z.writestr("content.xml", content, compress_type=zipfile.ZIP_DEFLATED)


def rewrite_zip(path, change):
    """Rewrites the package at path with change(name, bytes) applied to every entry."""
    with zipfile.ZipFile(path) as z:
        entries = [(i, change(i.filename, z.read(i))) for i in z.infolist()]
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for info, data in entries:
            z.writestr(info, data)


def hostile(folder):
    """Small workbooks that claim a huge extent."""
    # One cell at A100000000.
    far = os.path.join(folder, "far.xlsx")
    xlsx(far, [[13912345678]])
    rewrite_zip(far, lambda name, data: data.replace(b'r="A1"', b'r="A100000000"')
                .replace(b'<row r="1"', b'<row r="100000000"') if name == "xl/worksheets/sheet1.xml" else data)
    # A worksheet entry whose sizes claim 4.2 GB unpacked.
    huge = os.path.join(folder, "huge.xlsx")
    xlsx(huge, [[13912345678]])
    with zipfile.ZipFile(huge) as z:
        local = z.getinfo("xl/worksheets/sheet1.xml").header_offset
    data = bytearray(open(huge, "rb").read())
    claim = (4200000000).to_bytes(4, "little")
    data[local + 22:local + 26] = claim
    at = data.find(b"PK\x01\x02")
    while at >= 0:
        name_length = int.from_bytes(data[at + 28:at + 30], "little")
        if data[at + 46:at + 46 + name_length] == b"xl/worksheets/sheet1.xml":
            data[at + 24:at + 28] = claim
        at = data.find(b"PK\x01\x02", at + 4)
    open(huge, "wb").write(bytes(data))
    # A package whose end record counts one entry less than its directory
    # holds: the last record, uncounted, claims 2.4 GB for content.xml.
    hidden = os.path.join(folder, "hidden.ods")
    ods(hidden, [["13912345678"]])
    data = bytearray(open(hidden, "rb").read())
    end = data.rfind(b"PK\x05\x06")
    last = data.rfind(b"PK\x01\x02")
    data[last + 24:last + 28] = (2400000000).to_bytes(4, "little")
    for at in (end + 8, end + 10):
        data[at:at + 2] = (int.from_bytes(data[at:at + 2], "little") - 1).to_bytes(2, "little")
    open(hidden, "wb").write(bytes(data))


def main():
    folder = sys.argv[1]
    if len(sys.argv) > 3 and sys.argv[2] == "--big":
        n = int(sys.argv[3])
        wb = xlsxwriter.Workbook(os.path.join(folder, "big.xlsx"), {"constant_memory": True})
        ws = wb.add_worksheet("号码")
        ws.write_row(0, 0, ["姓名", "手机"])
        for i in range(n):
            ws.write_row(i + 1, 0, ["客户%d" % i, 13000000000 + i * 7919 % 999999999])
        wb.close()
        return
    # A name column, then the numbers: spreadsheet numbers (shown in
    # exponent form by a spreadsheet), text with dashes, a blank row, a note.
    table = [
        ["姓名", "手机"],
        ["张三", 13912345678],
        ["李四", "139-1234-5679"],
        [None, None],
        ["王五", 13800000000],
        ["赵六", "无"],
        ["钱七", 1.3712345678e10],
    ]
    xlsx(os.path.join(folder, "numbers.xlsx"), table)
    ods(os.path.join(folder, "numbers.ods"), table)
    xlsx(os.path.join(folder, "twocolumns.xlsx"),
         [["手机", "备用电话"], [13912345678, "13800000001"], [13912345679, "13800000002"]])
    xlsx(os.path.join(folder, "noheader.xlsx"), [[13912345678], [13912345679]])
    # Columns for personalised texts: whole and other numbers, an empty cell.
    xlsx(os.path.join(folder, "personal.xlsx"),
         [["手机", "姓名", "金额"], [13900000001, "张三", 12], [13900000002, "李四", 7.5],
          [13900000003, None, 100.0]])
    xlsx(os.path.join(folder, "empty.xlsx"), [])
    openpyxl_xlsx(os.path.join(folder, "openpyxl.xlsx"), table)
    # Numbers as a number, as text in exponent form and as plain text, and
    # a date, which is no number.
    kinds = [
        ["手机"],
        ["1.39123456780E10"],
        [datetime.date(2023, 3, 15)],
        [13912345679],
        ["13912345680"],
    ]
    xlsx(os.path.join(folder, "kinds.xlsx"), kinds)
    openpyxl_xlsx(os.path.join(folder, "kinds-openpyxl.xlsx"), kinds)
    ods(os.path.join(folder, "kinds.ods"), kinds)
    ods(os.path.join(folder, "encrypted.ods"), table, encrypted=True)
    hostile(folder)
    with open(os.path.join(folder, "numbers.xlsx"), "rb") as f:
        whole = f.read()
    with open(os.path.join(folder, "damaged.xlsx"), "wb") as f:
        f.write(whole[: len(whole) // 2])


if __name__ == "__main__":
    main()
