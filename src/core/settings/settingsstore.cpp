#include "settingsstore.h"

#include "cipher/qelsystem.h"
#include "platform/messagebox.h"
#include "platform/profilefile.h"

#include "platform/codec.h"

#include <QFileInfo>
#include <QHash>
#include <QSaveFile>

#include <algorithm>

namespace {

const QString kSection = QStringLiteral("ZOdodIVIZova");
const QString kPassword = QStringLiteral("edtPassword");

QString keyOf(const WindowSetting &s)
{
    return s.control + (s.kind == WindowSetting::Kind::Text ? QLatin1String(".Text") : QLatin1String(".Checked"));
}

// Text the store itself writes for the password: whole cipher blocks of
// hexadecimal digits. Anything else was typed into the file (or comes from an
// older version) and is taken as it stands; deciphering it would turn a
// password of digits such as "123456" into unreadable bytes.
bool looksEnciphered(const QString &value)
{
    if (value.size() % 16 != 0)
        return false;
    return std::all_of(value.begin(), value.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'F') || (u >= 'a' && u <= 'f');
    });
}

} // namespace

SettingsStore::SettingsStore(QString key, QString path) : m_key(std::move(key)), m_path(std::move(path)) {}

SettingsRestoreResult SettingsStore::restore(WindowSettings &settings) const
{
    SettingsRestoreResult result;
    if (!QFileInfo::exists(m_path))
        return result;
    const auto entries = ProfileFile(m_path).readSection(kSection);
    auto lookup = [&entries](const QString &key) -> const QString * {
        for (const auto &e : entries)
            if (e.first.compare(key, Qt::CaseInsensitive) == 0)
                return &e.second;
        return nullptr;
    };

    for (const WindowSetting &item : settings.items()) {
        const QString *value = lookup(keyOf(item));
        if (!value)
            continue;
        if (item.kind == WindowSetting::Kind::Checked) {
            const std::optional<bool> b = ParseSettingBoolean(*value);
            if (!b) {
                result.problems << QStringLiteral("「%1」的保存值“%2”无法识别，已保留当前设置")
                                       .arg(WindowSettings::label(item.control), *value);
                continue;
            }
            settings.setChecked(item.control, *b);
        } else if (item.control == kPassword && looksEnciphered(*value)) {
            const CipherTextResult plain = TQelSystem::VaultDecry(*value, m_key);
            settings.setText(item.control, plain.ok ? plain.text : *value);
        } else {
            settings.setText(item.control, *value);
        }
        result.found << item.control;
    }
    if (!result.problems.isEmpty())
        ShowMessageBox(result.problems.join(u'\n'));
    return result;
}

SettingsSaveResult SettingsStore::save(const WindowSettings &settings) const
{
    // The whole file is built here and replaces the old one in one step
    // (QSaveFile: a temporary file beside it, then a rename that also works
    // onto an existing file on Windows).
    QStringList lines{u'[' + kSection + u']'};
    QHash<QString, qsizetype> lineOfKey;
    QString error;
    for (const WindowSetting &item : settings.items()) {
        QString value;
        if (item.kind == WindowSetting::Kind::Checked) {
            value = item.checked ? QStringLiteral("True") : QStringLiteral("False");
        } else {
            QString text = item.text;
            if (item.control == kPassword) {
                const CipherTextResult cipher = TQelSystem::VaultEncry(text, m_key);
                if (!cipher.ok) {
                    // Not kept; the restore then leaves the password as it is.
                    error = QStringLiteral("「%1」无法保存：%2").arg(WindowSettings::label(item.control), cipher.error);
                    continue;
                }
                text = cipher.text;
            }
            // One line per value; edits never hold a line break, but a text
            // that did must not break the file.
            text.replace(u'\r', u' ').replace(u'\n', u' ');
            value = u'"' + text + u'"';
        }
        const QString key = keyOf(item);
        const QString line = key + u'=' + value;
        if (const auto it = lineOfKey.constFind(key.toLower()); it != lineOfKey.cend()) {
            lines[*it] = line;
        } else {
            lineOfKey.insert(key.toLower(), lines.size());
            lines << line;
        }
    }
    const QByteArray bytes = Codec::legacy().fromUnicode(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    QSaveFile file(m_path);
    // Unbuffered, so that a write stopped short by a full disk fails here
    // instead of in commit's flush, which would put the cut file in place.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || file.write(bytes) != bytes.size() ||
        !file.commit()) {
        error = QStringLiteral("无法保存设置文件“%1”：%2").arg(kFileName, file.errorString());
        ShowMessageBox(error);
        return {false, error};
    }
    if (!error.isEmpty()) {
        ShowMessageBox(error);
        return {false, error};
    }
    return {true, {}};
}
