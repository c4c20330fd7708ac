/*
 * Stores and checks the advanced password as a random salt and a SHA-256 digest of salt plus
 * password.
 */
#include "advancedpassword.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

namespace {

// Compares without an early exit, so the time taken tells nothing about the text.
bool sameText(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

} // namespace

QString HashAdvancedPassword(const QString &saltHex, const QString &password)
{
    // The salt's bytes, decoded from hex, come before the UTF-8 password.
    const QByteArray digest = QCryptographicHash::hash(QByteArray::fromHex(saltHex.toLatin1()) + password.toUtf8(),
                                                       QCryptographicHash::Sha256);
    return saltHex + u':' + QString::fromLatin1(digest.toHex());
}

bool CheckAdvancedPassword(const Options &options, const QString &typed)
{
    const QString stored = options.value(Option::AdvancedPassword).trimmed();
    // Without a stored value, only the built-in default is accepted.
    if (stored.isEmpty())
        return typed == kDefaultAdvancedPassword;
    const qsizetype colon = stored.indexOf(u':');
    // No colon, or nothing before it, means no salt to rehash with.
    if (colon <= 0)
        return false; // an unreadable entry opens nothing
    // The whole stored text, salt included, is compared against the recomputed form.
    return sameText(HashAdvancedPassword(stored.left(colon), typed).toLatin1(), stored.toLatin1());
}

bool SetAdvancedPassword(Options &options, const QString &password, QString *error)
{
    // Sixteen random bytes give a 32-character hex salt.
    QByteArray salt(16, Qt::Uninitialized);
    QRandomGenerator::system()->generate(salt.begin(), salt.end());
    return options.setValue(Option::AdvancedPassword, HashAdvancedPassword(QString::fromLatin1(salt.toHex()), password),
                            error);
}
