#pragma once

#include "windowsettings.h"

#include <QString>
#include <QStringList>

// Outcome of restoring the stored settings.
struct SettingsRestoreResult
{
    QStringList found;    // controls whose value was read from the file
    QStringList problems; // values that could not be read, one text each (already shown)
};

struct SettingsSaveResult
{
    bool ok = false;
    QString error; // reason, already shown to the operator
};

// The main window's stored settings: "ZAZARAD1.Ini" in the working directory.
// Layout: section "ZOdodIVIZova", one key per setting named control + "." +
// property ("cbCom.Text", "rbPhone.Checked"); texts in double quotes so
// blanks at either end survive, Booleans as True or False. The password is
// kept enciphered with TQelSystem and the stored-value key.
class SettingsStore
{
public:
    // The file name carries no folder: the file lies in the working directory.
    static inline const QString kFileName = QStringLiteral("ZAZARAD1.Ini");

    // key: the stored-value key (StoredValueKey(options)).
    explicit SettingsStore(QString key, QString path = kFileName);

    // Sets every value found in the file; the others keep the value they have.
    // A missing file changes nothing. A stored password that is not cipher
    // text (as older files hold it) is taken as typed. Values that cannot be
    // read are shown to the operator in one message box and listed.
    [[nodiscard]] SettingsRestoreResult restore(WindowSettings &settings) const;
    // Rewrites the file from scratch with all sixteen values. The old file is
    // replaced only once the new one is complete. A failure is shown to the
    // operator and returned.
    [[nodiscard]] SettingsSaveResult save(const WindowSettings &settings) const;

    [[nodiscard]] const QString &path() const { return m_path; }

private:
    QString m_key;
    QString m_path;
};
