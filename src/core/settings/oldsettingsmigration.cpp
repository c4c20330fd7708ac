#include "oldsettingsmigration.h"

#include "platform/codec.h"
#include "platform/messagebox.h"
#include "platform/profilefile.h"

#include <QDir>
#include <QFile>
#include <QStringTokenizer>

#include <limits>
#include <optional>

namespace {

const QString kOldSection = QStringLiteral("ZOdodIVIZova");

// The items in the order they are migrated. Booleans that cannot be read
// report their message; texts never do; cbParity is looked up and then
// always set to "无".
struct Item
{
    const char *control;
    const char *failure; // Boolean items only
};

constexpr Item kItems[] = {
    {"cbPhoneMul", "「手机发送内容自动分割」，此项目从原配置读取时发生错误，请手动设置"},
    {"cbSendStatReturn", "「回复发送状态」，此项目从原配置读取时发生错误，请手动设置"},
    {"chkOneSend", "「逐个发送」，此项目从原配置读取时发生错误，请手动设置"},
    {"cbBaudRate", nullptr},
    {"cbByteSize", nullptr},
    {"cbCom", nullptr},
    {"cbParity", nullptr},
    {"cbStopBits", nullptr},
    {"edtAutoUpgrade", nullptr},
    {"edtPassword", nullptr},
    {"edtUser", nullptr},
    {"edtWeb1Http", nullptr},
    {"rbMobile", "「短信发送方式」，此项目从原配置读取时发生错误，请手动设置"},
    {"rbPhone", "「短信发送方式」，此项目从原配置读取时发生错误，请手动设置"},
    {"rbWeb", "「短信发送方式」，此项目从原配置读取时发生错误，请手动设置"},
    {"rbWeb1", "「短信发送方式」，此项目从原配置读取时发生错误，请手动设置"},
};

void notify(const QString &text)
{
    ShowMessageBox(text, kNoticeCaption, mb::IconInformation);
}

// The old file's text with its lines joined by "\n", whatever line ends it
// uses.
bool readOldText(const QString &path, QString *text, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = f.errorString();
        return false;
    }
    QString s = Codec::legacy().decodeFile(f.readAll());
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    *text = s;
    return true;
}

} // namespace

OldLineKey FindOldLineKey(const QString &oldText, const QString &controlName)
{
    // On the first line where it can: the text after the line's first
    // "Line" up to the last "=" that the name follows somewhere on that line.
    // One pass over each line, so that a long malformed file costs no more
    // than reading it.
    const QString name = controlName.trimmed();
    std::optional<QStringView> found;
    for (const QStringView line : QStringTokenizer(oldText, u'\n')) {
        const qsizetype at = line.indexOf(u"Line");
        if (at < 0)
            continue;
        const qsizetype from = at + 4;
        const qsizetype nameAt = line.lastIndexOf(name);
        if (nameAt <= from)
            continue;
        const qsizetype eq = line.lastIndexOf(u'=', nameAt - 1);
        if (eq >= from) {
            found = line.sliced(from, eq - from);
            break;
        }
    }
    OldLineKey result;
    if (!found)
        return result;
    result.matched = found->toString();
    bool ok = false;
    const qlonglong k = result.matched.trimmed().toLongLong(&ok);
    if (!ok || k == std::numeric_limits<qlonglong>::max()) {
        result.notANumber = true;
        return result;
    }
    result.key = QStringLiteral("Line") + QString::number(k + 1);
    return result;
}

WindowSettings OldSettingsMigration::run(WindowSettings settings, const QString &programFolder)
{
    const QDir folder(programFolder);
    const QString marker = folder.filePath(kMarkerFile);
    if (QFile::exists(marker))
        return settings;

    const QString oldPath = folder.filePath(kOldFile);
    if (QFile::exists(oldPath)) {
        // A backup that cannot be made is not reported; the migration goes on.
        const QString backup = folder.filePath(kBackupFile);
        QFile::remove(backup);
        QFile::copy(oldPath, backup);

        QString oldText, error;
        if (!readOldText(oldPath, &oldText, &error)) {
            notify(QStringLiteral("无法读取原配置文件“%1”：%2，原设置未能迁移，请手动设置").arg(kOldFile, error));
        } else {
            const ProfileFile old(oldPath);
            for (const Item &item : kItems) {
                const QString name = QString::fromLatin1(item.control);
                const OldLineKey key = FindOldLineKey(oldText, name);
                if (name == QLatin1String("cbParity")) {
                    // Looked up like the others, but the text is always "无".
                    settings.setText(name, QStringLiteral("无"));
                    continue;
                }
                if (key.notANumber) {
                    notify(QStringLiteral("「%1」，此项目在原配置中的行号“%2”不是整数，读取时发生错误，请手动设置")
                               .arg(WindowSettings::label(name), key.matched));
                    continue;
                }
                const QString v = key.key.isEmpty() ? QString() : old.readString(kOldSection, key.key);
                const qsizetype p = v.indexOf(u'=') + 1; // 1-based position, 0 when there is none
                if (item.failure) {
                    // Everything after "=" and the one character after it.
                    const std::optional<bool> b = ParseSettingBoolean(v.mid(p + 1));
                    if (b)
                        settings.setChecked(name, *b);
                    else
                        notify(QString::fromUtf8(item.failure));
                } else {
                    // Everything after "=" and the two characters after it,
                    // without the closing quote.
                    const qsizetype count = v.size() - p - 3;
                    settings.setText(name, count > 0 ? v.mid(p + 2, count) : QString());
                }
            }
        }
    }

    QFile created(marker);
    if (!created.open(QIODevice::WriteOnly))
        notify(QStringLiteral("无法创建文件“%1”：%2，下次启动时将再次从原配置迁移设置")
                   .arg(kMarkerFile, created.errorString()));
    return settings;
}
