#pragma once

#include <QString>

// The gateway settings file "SMSSetup.ini" (section "SMSSETUP") in the
// program folder, and the program's version text. Every property read opens
// the file, reads one key and closes it; every write writes one key. Nothing
// is cached. User name and password are stored enciphered with the
// stored-value key; the empty value is stored as the empty text.
class TAppInfo
{
public:
    // storedValueKey: the key text the user name and password are enciphered with.
    explicit TAppInfo(QString storedValueKey);

    [[nodiscard]] const QString &AppPath() const { return FAppPath; }
    [[nodiscard]] const QString &AppName() const { return FAppName; }
    [[nodiscard]] QString iniPath() const;

    [[nodiscard]] QString MobileUserName() const;
    void setMobileUserName(const QString &value);
    [[nodiscard]] QString MobilePassword() const;
    void setMobilePassword(const QString &value);
    [[nodiscard]] QString MobileServerIp() const;
    void setMobileServerIp(const QString &value);
    [[nodiscard]] QString MobileServerPort() const;
    void setMobileServerPort(const QString &value);
    [[nodiscard]] QString MobileServerName() const;
    void setMobileServerName(const QString &value);
    [[nodiscard]] QString SendUserName() const;
    void setSendUserName(const QString &value);
    [[nodiscard]] QString SendPhone() const;
    void setSendPhone(const QString &value);

    // The program's version "major.minor.release.build", as in the caption.
    // False (and the empty text) when the program carries no version.
    static bool GetVersion(QString &oVersion);

    // The first write that failed since this object was created (the file
    // cannot be written), empty when every write went through.
    [[nodiscard]] const QString &lastError() const { return m_error; }

private:
    [[nodiscard]] QString readPlain(const QString &key) const;
    void writePlain(const QString &key, const QString &value);
    [[nodiscard]] QString readEnciphered(const QString &key) const;
    void writeEnciphered(const QString &key, const QString &value);

    QString FAppPath;
    QString FAppName;
    QString m_key;
    QString m_error;
};
