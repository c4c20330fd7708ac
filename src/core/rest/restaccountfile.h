#pragma once

#include <QString>

inline const QString kRestAccountFileName = QStringLiteral("TavrelSMS.ini");
inline const QString kRestAccountSection = QStringLiteral("QelTavrelSMS");

// The account of the REST SMS service: "TavrelSMS.ini" in the program folder,
// section "QelTavrelSMS", keys "UserName" (trimmed) and "Password" (enciphered
// with the stored-value key). Read through the profile-file module in the
// legacy code page, so a file of the Windows version reads unchanged.
struct RestAccountFileContents
{
    bool existed = false;
    QString userName;
    bool passwordOk = true; // false: "Password" cannot be deciphered (error says why)
    QString password;
    QString error;
};

class RestAccountFile
{
public:
    using Contents = RestAccountFileContents;

    // storedValueKey: the key text of the enciphered password.
    explicit RestAccountFile(QString storedValueKey, QString path = defaultPath());

    [[nodiscard]] static QString defaultPath();
    [[nodiscard]] const QString &path() const { return m_path; }
    [[nodiscard]] bool exists() const;

    // Writes the user name trimmed and the password as typed, enciphered.
    // False with error when the file cannot be written.
    [[nodiscard]] bool save(const QString &userName, const QString &password, QString *error = nullptr) const;
    // The stored account. A missing key reads as empty. createWhenMissing:
    // a missing file is created empty (and read as empty).
    [[nodiscard]] Contents read(bool createWhenMissing = false) const;

private:
    QString m_key;
    QString m_path;
};
