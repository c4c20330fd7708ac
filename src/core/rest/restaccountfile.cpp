/*
 * Keeps the REST service's account in a profile file. save enciphers the password with the
 * stored-value key and writes it with the trimmed user name under the one section; read gets both
 * back and deciphers the password. read can also create a missing file empty.
 */
#include "restaccountfile.h"

#include "cipher/qelsystem.h"
#include "platform/profilefile.h"
#include "platform/programfolder.h"

#include <QFile>

namespace {

const QString kUserName = QStringLiteral("UserName");
const QString kPassword = QStringLiteral("Password");

} // namespace

RestAccountFile::RestAccountFile(QString storedValueKey, QString path)
    : m_key(std::move(storedValueKey)), m_path(std::move(path))
{}

QString RestAccountFile::defaultPath()
{
    return ProgramFile(kRestAccountFileName);
}

bool RestAccountFile::exists() const
{
    return QFile::exists(m_path);
}

bool RestAccountFile::save(const QString &userName, const QString &password, QString *error) const
{
    // Enciphering comes first, so a failure leaves the file untouched.
    const CipherTextResult cipher = TQelSystem::VaultEncry(password, m_key);
    if (!cipher.ok) {
        if (error)
            *error = cipher.error;
        return false;
    }
    ProfileFile file(m_path);
    if (!file.writeString(kRestAccountSection, kUserName, userName.trimmed()) ||
        !file.writeString(kRestAccountSection, kPassword, cipher.text)) {
        if (error)
            *error = file.lastError();
        return false;
    }
    return true;
}

RestAccountFile::Contents RestAccountFile::read(bool createWhenMissing) const
{
    Contents contents;
    if (!exists()) {
        if (createWhenMissing) {
            QFile file(m_path);
            // NewOnly fails on a file that already exists, so one that appeared after the check is
            // not reported as an error.
            if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) && !exists())
                contents.error = file.errorString();
        }
        return contents;
    }
    contents.existed = true;
    const ProfileFile file(m_path);
    contents.userName = file.readString(kRestAccountSection, kUserName);
    const QString stored = file.readString(kRestAccountSection, kPassword);
    // An empty or absent password is not deciphered: passwordOk stays true and password stays
    // empty.
    if (stored.isEmpty())
        return contents;
    const CipherTextResult plain = TQelSystem::VaultDecry(stored, m_key);
    contents.passwordOk = plain.ok;
    contents.password = plain.text;
    contents.error = plain.error;
    return contents;
}
