#pragma once

#include <QByteArray>
#include <QString>

// Conversion between text and the legacy 8-bit code page (GBK unless the
// options file says otherwise). INI files, "sms.txt", the run log, serial
// writes and the cipher all go through here so that files written by the
// Windows version read and write unchanged.
class Codec
{
public:
    explicit Codec(QByteArray name = QByteArrayLiteral("GBK"));

    [[nodiscard]] const QByteArray &name() const { return m_name; }
    [[nodiscard]] bool isValid() const;

    // Characters the code page cannot hold become "?", as the Windows
    // conversion does.
    [[nodiscard]] QByteArray fromUnicode(QStringView text) const;
    // Bytes that are not valid in the code page become U+FFFD.
    [[nodiscard]] QString toUnicode(QByteArrayView bytes) const;
    // The text of a file: UTF-8 when it begins with a UTF-8 byte-order mark
    // (hadUtf8Bom tells), else this code page.
    [[nodiscard]] QString decodeFile(QByteArrayView bytes, bool *hadUtf8Bom = nullptr) const;

    // The process-wide legacy code page, set once at start from the options.
    static Codec legacy();
    static void setLegacy(const QByteArray &name);

private:
    QByteArray m_name;
};
