#pragma once

#include <QString>

// The seven gateway values of "SMSSetup.ini", as the window holds them.
struct MobileInfo
{
    QString MobileUserName;
    QString MobilePassword;
    QString MobileServerIp;
    QString MobileServerPort;
    QString MobileServerName;
    QString SendPhone;
    QString SendUserName;

    bool operator==(const MobileInfo &) const = default;
};

// The schema of the gateway table: the user name's part before its first "_";
// empty when the name holds no "_" or begins with it ("gw_send" -> "gw").
[[nodiscard]] QString MobileTableName(const QString &mobileUserName);

// Reads the seven values in the file's order (user name, password, address,
// port, database name, sending number, sender name).
[[nodiscard]] MobileInfo ReadMobileInfo(const QString &storedValueKey);
// Writes the seven keys in the same order. False with a reason when the file
// cannot be written.
[[nodiscard]] bool SaveMobileInfo(const MobileInfo &info, const QString &storedValueKey, QString *error = nullptr);
