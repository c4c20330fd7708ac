#pragma once

#include <QString>
#include <QStringList>

// "sms.txt" in the program folder: recipients one a line, then a marker line
// "发送内容", then the message text. Read only, never written.
inline const QString kSmsFileName = QStringLiteral("sms.txt");
inline const QString kSmsFileMarker = QStringLiteral("发送内容");

struct SmsFileContent
{
    bool ok = true;     // false: the file exists but could not be read (see error)
    bool found = false; // the file exists
    // The recipient lines joined by "\n" (none of them is empty): one text,
    // as the number box holds it, instead of a string for each line.
    QString recipientText;
    // The recipient lines one by one.
    [[nodiscard]] QStringList recipients() const;
    QString messageText; // CR LF line breaks, no final line break
    QString error;       // why the file could not be read
};

// Reads "sms.txt" from programFolder in the legacy code page (a file that
// begins with a UTF-8 byte-order mark is read as UTF-8). Before each line
// every character up to U+0020 is skipped, so empty lines vanish and lines
// lose their leading blanks (trailing blanks stay). Lines up to the marker
// (compared without surrounding blanks) are recipients; the lines after it
// form the message text. A missing file is no error: found stays false.
[[nodiscard]] SmsFileContent LoadSmsFile(const QString &programFolder);

// The same rule on the decoded text of the file (for tests and callers that
// hold the text already).
[[nodiscard]] SmsFileContent ParseSmsFileText(QStringView text);
