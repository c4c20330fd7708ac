/*
 * Reads a command-line text file or standard input and decides whether its bytes are text and in
 * which encoding. The decoding order is UTF-16 with a byte-order mark, then UTF-8, then the legacy
 * code page. ReadTextInput reports a read failure in error and bytes that are not text in notText.
 */
#include "textinput.h"

#include "codec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace {

const QByteArray kUtf8Bom = QByteArrayLiteral("\xEF\xBB\xBF");

bool isValidUtf8(QByteArrayView bytes, QString *text)
{
    // Stateless keeps no state between calls, so a sequence cut off at the end counts as an error
    // instead of waiting for more bytes.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = decoder.decode(bytes);
    if (decoder.hasError())
        return false;
    *text = std::move(decoded);
    return true;
}

TextInput failure(const QString &what, const QString &why)
{
    TextInput input;
    input.error = QStringLiteral("无法读取%1: %2").arg(what, why);
    return input;
}

} // namespace

QString DecodeTextBytes(QByteArrayView bytes)
{
    // After a UTF-8 byte-order mark, the bytes are decoded as UTF-8 without any validity check.
    if (bytes.startsWith(kUtf8Bom))
        return QString::fromUtf8(bytes.sliced(kUtf8Bom.size()));
    QString text;
    if (isValidUtf8(bytes, &text))
        return text;
    return Codec::legacy().toUnicode(bytes);
}

std::optional<QString> DecodeTextFile(QByteArrayView bytes)
{
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder utf16(bytes.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE,
                             QStringDecoder::Flag::Stateless);
        QString text = utf16.decode(bytes.sliced(2));
        // A NUL character in the decoded UTF-16 text marks the bytes as binary.
        if (utf16.hasError() || text.contains(QChar(0)))
            return std::nullopt;
        return text;
    }
    // Text in any 8-bit form holds no NUL byte; programs and UTF-16 without
    // a byte-order mark hold many.
    if (bytes.contains('\0'))
        return std::nullopt;
    const QByteArrayView body = bytes.startsWith(kUtf8Bom) ? bytes.sliced(kUtf8Bom.size()) : bytes;
    QString text;
    if (isValidUtf8(body, &text))
        return text;
    // When the body is shorter than the bytes, a byte-order mark was stripped. For example, EF BB
    // BF followed by invalid UTF-8 is rejected, not read in the legacy code page.
    if (body.size() != bytes.size())
        return std::nullopt; // a UTF-8 byte-order mark before bytes that are not UTF-8
    // The code page marks bytes it cannot read with U+FFFD, which no legacy
    // Chinese code page holds itself.
    const Codec legacy = Codec::legacy();
    text = legacy.toUnicode(bytes);
    if (!text.contains(QChar::ReplacementCharacter))
        return text;
    // GB18030 is a superset of GBK, so bytes GBK cannot read get a second try.
    if (legacy.name().compare("GBK", Qt::CaseInsensitive) == 0) {
        text = Codec(QByteArrayLiteral("GB18030")).toUnicode(bytes);
        if (!text.contains(QChar::ReplacementCharacter))
            return text;
    }
    return std::nullopt;
}

TextInput ReadTextInput(const QString &path, QIODevice *stdinDevice)
{
    QByteArray bytes;
    if (path == u"-") {
        QFile standardInput;
        QIODevice *device = stdinDevice;
        if (!device) {
            if (!standardInput.open(stdin, QIODevice::ReadOnly))
                return failure(QStringLiteral("标准输入"), standardInput.errorString());
            device = &standardInput;
        }
        bytes = device->readAll();
        // Only the process's own standard input is checked for a read error. A device passed in is
        // read as it is.
        if (device == &standardInput && standardInput.error() != QFileDevice::NoError)
            return failure(QStringLiteral("标准输入"), standardInput.errorString());
    } else {
        const QString shown = QDir::toNativeSeparators(path);
        const QFileInfo info(path);
        // Checked before opening, so a missing file or a folder gets its own reason.
        if (!info.exists())
            return failure(QStringLiteral("文件 ") + shown, QStringLiteral("文件不存在"));
        if (info.isDir())
            return failure(QStringLiteral("文件 ") + shown, QStringLiteral("这是一个文件夹"));
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return failure(QStringLiteral("文件 ") + shown, file.errorString());
        bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            return failure(QStringLiteral("文件 ") + shown, file.errorString());
    }
    TextInput input;
    std::optional<QString> text = DecodeTextFile(bytes);
    // Bytes that are not text leave ok false and error empty.
    if (!text) {
        input.notText = true;
        return input;
    }
    input.ok = true;
    input.text = std::move(*text);
    return input;
}
