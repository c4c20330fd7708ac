#pragma once

#include "codec.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

// An INI file read and written by the Windows profile rules: section and key
// names match without regard to case, values are trimmed, a value wholly
// enclosed in matching quotes loses them, the first of duplicate keys wins,
// sections keep file order, a write changes only the line it writes (every
// other byte of the file stays as it was, even bytes the code page cannot
// decode) and creates the file when it is missing. Nothing is cached: every
// call reads the file anew. Files are in the legacy code page; one that begins
// with a UTF-8 byte-order mark is read, and written, as UTF-8.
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
    // The file as its lines: the bytes of each with its own line end, and
    // each decoded for reading. Changes re-encode only the lines they touch.
    struct Text
    {
        QList<QByteArray> raw;
        QStringList lines;
        QByteArray eol = QByteArrayLiteral("\r\n"); // for new lines: the file's own
        QByteArray bom;                             // a UTF-8 byte-order mark, kept

        void replace(qsizetype i, const QString &line, const Codec &codec);
        void insert(qsizetype i, const QString &line, const Codec &codec);
        void remove(qsizetype i, qsizetype count);
        [[nodiscard]] QByteArray encode(const QString &line, const Codec &codec) const;
    };
    [[nodiscard]] Text load() const;
    [[nodiscard]] std::optional<QString> find(const QString &section, const QString &key) const;
    [[nodiscard]] bool store(const Text &text);

    QString m_path;
    Codec m_codec;
    QString m_error;
};
