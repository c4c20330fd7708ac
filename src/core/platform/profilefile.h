#pragma once

#include "codec.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// An INI file read and written by the Windows profile rules: section and key
// names match without regard to case, values are trimmed, a value wholly
// enclosed in matching quotes loses them, the first of duplicate keys wins,
// sections keep file order, a write keeps every other line as it was and
// creates the file when it is missing. Nothing is cached: every call reads
// the file anew. Files are in the legacy code page; one that begins with a
// UTF-8 byte-order mark is read, and written back, as UTF-8.
class ProfileFile
{
public:
    explicit ProfileFile(QString path, Codec codec = Codec::legacy());

    [[nodiscard]] const QString &path() const { return m_path; }

    [[nodiscard]] QString readString(const QString &section, const QString &key,
                                     const QString &defaultValue = {}) const;
    [[nodiscard]] int readInteger(const QString &section, const QString &key, int defaultValue) const;
    [[nodiscard]] bool keyExists(const QString &section, const QString &key) const;
    [[nodiscard]] bool sectionExists(const QString &section) const;
    [[nodiscard]] QStringList sectionNames() const;
    [[nodiscard]] QStringList keyNames(const QString &section) const;
    // Every key of a section with its value, in file order (first of duplicates only).
    [[nodiscard]] QList<QPair<QString, QString>> readSection(const QString &section) const;

    // Whether a text survives a write and a read unchanged in the file's code
    // page (a file with a UTF-8 byte-order mark holds every text).
    [[nodiscard]] bool canHold(const QString &text) const;

    // Writes return false with a reason in lastError() when the file cannot be written.
    [[nodiscard]] bool writeString(const QString &section, const QString &key, const QString &value);
    [[nodiscard]] bool eraseSection(const QString &section);
    [[nodiscard]] bool eraseKey(const QString &section, const QString &key);
    [[nodiscard]] const QString &lastError() const { return m_error; }

private:
    struct Text
    {
        QStringList lines;
        QString eol = QStringLiteral("\r\n");
        bool utf8Bom = false;
        bool endsWithEol = true;
    };
    [[nodiscard]] Text load() const;
    [[nodiscard]] bool store(const Text &text);

    QString m_path;
    Codec m_codec;
    QString m_error;
};
