/*
 * Keeps the gateway settings in SMSSetup.ini, in the program folder. Each getter and setter goes
 * through readPlain or writePlain, which open a ProfileFile on iniPath for that one key. User name
 * and password also pass through readEnciphered and writeEnciphered, which call TQelSystem with
 * the key given to the constructor. Only the first failed write is recorded, in m_error.
 */
#include "appinfo.h"

#include "cipher/qelsystem.h"
#include "platform/profilefile.h"
#include "platform/programfolder.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {

const QString kFile = QStringLiteral("SMSSetup.ini");
const QString kSection = QStringLiteral("SMSSETUP");

} // namespace

TAppInfo::TAppInfo(QString storedValueKey) : FAppPath(ProgramFolder()), m_key(std::move(storedValueKey))
{
    // The program name is taken only when a QCoreApplication exists; otherwise FAppName stays
    // empty.
    if (QCoreApplication::instance())
        FAppName = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

QString TAppInfo::iniPath() const
{
    // The path is built by plain concatenation, so it depends on FAppPath ending in a separator.
    return FAppPath + kFile;
}

QString TAppInfo::readPlain(const QString &key) const
{
    return ProfileFile(iniPath()).readString(kSection, key);
}

void TAppInfo::writePlain(const QString &key, const QString &value)
{
    ProfileFile file(iniPath());
    // Only the first failure is kept; later failures leave m_error unchanged.
    if (!file.writeString(kSection, key, value) && m_error.isEmpty())
        m_error = file.lastError();
}

QString TAppInfo::readEnciphered(const QString &key) const
{
    const QString stored = readPlain(key);
    // An empty stored value is returned as empty, without any attempt to decipher it.
    if (stored.isEmpty())
        return {};
    // A value that does not decipher (edited by hand, another key) reads as
    // empty, without a word.
    const CipherTextResult plain = TQelSystem::VaultDecry(stored, m_key);
    return plain.ok ? plain.text : QString();
}

void TAppInfo::writeEnciphered(const QString &key, const QString &value)
{
    if (value.isEmpty()) {
        // The empty value is written as empty text, not enciphered, and readEnciphered returns it
        // as empty.
        writePlain(key, QString());
        return;
    }
    const CipherTextResult cipher = TQelSystem::VaultEncry(value, m_key);
    if (!cipher.ok) {
        // Never store the plain value in its place.
        if (m_error.isEmpty())
            m_error = cipher.error;
        return;
    }
    writePlain(key, cipher.text);
}

QString TAppInfo::MobileUserName() const
{
    return readEnciphered(QStringLiteral("MobileUserName"));
}
void TAppInfo::setMobileUserName(const QString &value)
{
    writeEnciphered(QStringLiteral("MobileUserName"), value);
}
QString TAppInfo::MobilePassword() const
{
    return readEnciphered(QStringLiteral("MobilePassword"));
}
void TAppInfo::setMobilePassword(const QString &value)
{
    writeEnciphered(QStringLiteral("MobilePassword"), value);
}
QString TAppInfo::MobileServerIp() const
{
    return readPlain(QStringLiteral("MobileServerIp"));
}
void TAppInfo::setMobileServerIp(const QString &value)
{
    writePlain(QStringLiteral("MobileServerIp"), value);
}
QString TAppInfo::MobileServerPort() const
{
    return readPlain(QStringLiteral("MobileServerPort"));
}
void TAppInfo::setMobileServerPort(const QString &value)
{
    writePlain(QStringLiteral("MobileServerPort"), value);
}
QString TAppInfo::MobileServerName() const
{
    return readPlain(QStringLiteral("MobileServerName"));
}
void TAppInfo::setMobileServerName(const QString &value)
{
    writePlain(QStringLiteral("MobileServerName"), value);
}
QString TAppInfo::SendUserName() const
{
    return readPlain(QStringLiteral("SendUserName"));
}
void TAppInfo::setSendUserName(const QString &value)
{
    writePlain(QStringLiteral("SendUserName"), value);
}
QString TAppInfo::SendPhone() const
{
    return readPlain(QStringLiteral("SendPhone"));
}
void TAppInfo::setSendPhone(const QString &value)
{
    writePlain(QStringLiteral("SendPhone"), value);
}

bool TAppInfo::GetVersion(QString &oVersion)
{
    // The version the build stamps into the program (project version and
    // build number), the counterpart of the executable's version resource.
    oVersion = QStringLiteral(SMS_VERSION_TEXT);
    // False only when the stamped text is empty.
    return !oVersion.isEmpty();
}
