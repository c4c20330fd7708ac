#pragma once

#include <QByteArray>
#include <QString>

class QIODevice;

// A text file named on a command line, or standard input for "-". Used by the
// sender without a window for its numbers and its message text.

struct TextInput
{
    bool ok = false;
    QString text;  // decoded; line breaks as in the file
    QString error; // why the file could not be read, for the operator
};

// The text of a file's bytes: UTF-8 when they begin with a UTF-8 byte-order
// mark (which is dropped) or when they are valid UTF-8 throughout, else the
// legacy code page. A file in the legacy code page that happens to be valid
// UTF-8 is rare for Chinese text (GBK's two-byte sequences seldom form
// UTF-8 sequences) and impossible for plain ASCII, where both agree.
[[nodiscard]] QString DecodeTextBytes(QByteArrayView bytes);

// Reads and decodes path, or stdinDevice when path is "-" (standard input of
// the process when stdinDevice is nullptr).
[[nodiscard]] TextInput ReadTextInput(const QString &path, QIODevice *stdinDevice = nullptr);
