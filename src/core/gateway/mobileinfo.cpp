/*
 * Moves the seven gateway values between a MobileInfo and the stored values that TAppInfo reaches
 * through storedValueKey, and derives the gateway table's schema from the user name. Reading and
 * saving each build their own TAppInfo for the key, so the two calls share no state.
 */
#include "mobileinfo.h"

#include "appinfo.h"

QString MobileTableName(const QString &mobileUserName)
{
    const qsizetype underscore = mobileUserName.indexOf(u'_');
    // underscore > 0 rules out both a name with no "_" (indexOf gives -1) and a name starting with
    // "_" (0): "gw_send" gives "gw", while "_send" and "gw" give an empty string.
    return underscore > 0 ? mobileUserName.left(underscore) : QString();
}

MobileInfo ReadMobileInfo(const QString &storedValueKey)
{
    const TAppInfo app(storedValueKey);
    MobileInfo info;
    info.MobileUserName = app.MobileUserName();
    info.MobilePassword = app.MobilePassword();
    info.MobileServerIp = app.MobileServerIp();
    info.MobileServerPort = app.MobileServerPort();
    info.MobileServerName = app.MobileServerName();
    info.SendPhone = app.SendPhone();
    info.SendUserName = app.SendUserName();
    return info;
}

bool SaveMobileInfo(const MobileInfo &info, const QString &storedValueKey, QString *error)
{
    TAppInfo app(storedValueKey);
    app.setMobileUserName(info.MobileUserName);
    app.setMobilePassword(info.MobilePassword);
    app.setMobileServerIp(info.MobileServerIp);
    app.setMobileServerPort(info.MobileServerPort);
    app.setMobileServerName(info.MobileServerName);
    app.setSendPhone(info.SendPhone);
    app.setSendUserName(info.SendUserName);
    // lastError is looked at only once, after all seven setters have run, so one key that fails
    // does not stop the later keys from being set.
    if (!app.lastError().isEmpty() && error)
        *error = app.lastError();
    return app.lastError().isEmpty();
}
