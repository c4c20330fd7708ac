/*
 * Splits the decoded text of sms.txt into recipient lines and a message text, and loads that file
 * from the program folder. LoadSmsFile checks for the file, reads all of its bytes and decodes
 * them with the legacy codec. It then hands the text to ParseSmsFileText, which walks it once,
 * line by line, with a flag that tells whether the marker line has been passed.
 */
#include "smsfile.h"

#include "platform/codec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

bool isBlank(QChar c)
{
    // Every code unit up to U+0020 counts as blank: space, tab, CR, LF and the other control
    // characters.
    return c.unicode() <= 0x20;
}

QStringView trimBlanks(QStringView s)
{
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && isBlank(s[begin]))
        ++begin;
    while (end > begin && isBlank(s[end - 1]))
        --end;
    return s.mid(begin, end - begin);
}

} // namespace

SmsFileContent ParseSmsFileText(QStringView text)
{
    SmsFileContent content;
    content.found = true;
    QStringList messageLines;
    bool markerSeen = false;
    qsizetype pos = 0;
    const qsizetype size = text.size();
    for (;;) {
        // Skip blanks, tabs, line breaks and other control characters; the
        // file ends when nothing else is left.
        while (pos < size && isBlank(text[pos]))
            ++pos;
        if (pos >= size)
            break;
        // A line runs up to the next CR or LF. pos then stands on that break, which the skip at
        // the top of the loop swallows, so CR LF, LF and CR each end a line.
        qsizetype end = pos;
        while (end < size && text[end] != u'\r' && text[end] != u'\n')
            ++end;
        const QStringView line = text.mid(pos, end - pos);
        pos = end;
        if (markerSeen) {
            messageLines.append(line.toString());
        } else if (trimBlanks(line) == kSmsFileMarker) {
            markerSeen = true;
        } else {
            if (content.recipientText.isEmpty())
                content.recipientText.reserve(size); // no line is longer in the text than in the file
            else
                content.recipientText += u'\n';
            content.recipientText += line;
        }
    }
    content.recipientText.squeeze();
    // Example: the lines "a" and "b" after the marker give "a\r\nb", with no final line break.
    content.messageText = messageLines.join(QStringLiteral("\r\n"));
    return content;
}

QStringList SmsFileContent::recipients() const
{
    return recipientText.isEmpty() ? QStringList() : recipientText.split(u'\n');
}

SmsFileContent LoadSmsFile(const QString &programFolder)
{
    const QString path = QDir(programFolder).filePath(kSmsFileName);
    const QFileInfo info(path);
    // A missing file gives the default content: ok true, found false and no error.
    if (!info.exists())
        return {};
    QFile file(path);
    if (info.isDir() || !file.open(QIODevice::ReadOnly)) {
        SmsFileContent failed;
        failed.ok = false;
        failed.found = true;
        failed.error = QStringLiteral("无法读取文件 %1: %2")
                           .arg(QDir::toNativeSeparators(path),
                                info.isDir() ? QStringLiteral("这是一个文件夹") : file.errorString());
        return failed;
    }
    const QByteArray bytes = file.readAll();
    // readAll can fail part way through, so the device error is checked after it and not only at
    // open.
    if (file.error() != QFileDevice::NoError) {
        SmsFileContent failed;
        failed.ok = false;
        failed.found = true;
        failed.error = QStringLiteral("无法读取文件 %1: %2").arg(QDir::toNativeSeparators(path), file.errorString());
        return failed;
    }
    return ParseSmsFileText(Codec::legacy().decodeFile(bytes));
}
