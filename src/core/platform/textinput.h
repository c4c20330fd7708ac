#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

class QIODevice;

// A text file named on a command line, or standard input for "-". Used by the
// sender without a window for its numbers and its message text.

struct TextInput
{
    bool ok = false;
    bool notText = false; // read, but the bytes are no text (see DecodeTextFile)
    QString text;         // decoded; line breaks as in the file
    QString error;        // why the file could not be read, for the operator
};

// The text of a file's bytes: UTF-8 when they begin with a UTF-8 byte-order
// mark (which is dropped) or when they are valid UTF-8 throughout, else the
// legacy code page. A file in the legacy code page that happens to be valid
// UTF-8 is rare for Chinese text (GBK's two-byte sequences seldom form
// UTF-8 sequences) and impossible for plain ASCII, where both agree.
[[nodiscard]] QString DecodeTextBytes(QByteArrayView bytes);

// The text of a file that must be text (a list of numbers, a message): UTF-8
// (with or without its byte-order mark), UTF-16LE or UTF-16BE with a
// byte-order mark, else the legacy code page (GB18030 when that is GBK).
// Nothing when the bytes are no text: a NUL byte outside UTF-16, or bytes
// valid in none of these.
[[nodiscard]] std::optional<QString> DecodeTextFile(QByteArrayView bytes);

// Reads and decodes path (by DecodeTextFile: notText is set and ok left
// false when the bytes are no text), or stdinDevice when path is "-"
// (standard input of the process when stdinDevice is nullptr).
[[nodiscard]] TextInput ReadTextInput(const QString &path, QIODevice *stdinDevice = nullptr);
