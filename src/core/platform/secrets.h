#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <mutex>

// The passwords the channels have learnt (the REST account, the web
// services, the gateway database), so that none of them reaches a record in
// clear: every text bound for the on-screen log, the run log, the journal,
// the report or standard error passes Mask(), which puts "***" in place of
// each occurrence.
//
// A service may echo a request in an error reply, so a secret is looked for
// as typed and as the request carried it: JSON-escaped, XML-escaped and
// percent-encoded. Safe to use from any thread.
class Secrets
{
public:
    // A secret of the program: remembered until the process ends (a changed
    // password may still sit in a reply to an earlier request). Empty texts
    // are ignored.
    void remember(const QString &secret);
    // text with every known secret replaced by "***".
    [[nodiscard]] QString mask(const QString &text) const;
    // The same for bytes in the legacy code page (the run log's files).
    [[nodiscard]] QByteArray maskLegacy(const QByteArray &bytes) const;
    void forgetAll();

    // The instance of the process (the channels remember into it, the
    // records mask with it).
    [[nodiscard]] static Secrets &process();

    static inline const QString kMask = QStringLiteral("***");

private:
    mutable std::mutex m_mutex;
    QStringList m_forms; // every form of every secret, longest first
};

// Secrets::process().remember(secret).
void RememberSecret(const QString &secret);
// Secrets::process().mask(text).
[[nodiscard]] QString MaskSecrets(const QString &text);
