/*
 * Decides the program folder from a snapshot of process facts. ChooseProgramFolder applies the
 * rule to given facts, and CurrentProgramFolderFacts gathers the real ones from the process.
 * ProgramFolder and ProgramFile recompute the choice on every call. ProgramFolderMistake and
 * PrepareProgramFolder reuse the same choice to report settings errors and, at start, to create
 * the folder, copy earlier files into a new per-user folder and optionally make it the working
 * directory.
 */
#include "programfolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

QString folderText(const QString &path)
{
    // Example: "/opt/sms/../data" becomes "/opt/data/"; a relative path is made absolute against
    // the current directory.
    QString folder = QDir::cleanPath(QDir(path).absolutePath());
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

} // namespace

ProgramFolderChoice ChooseProgramFolder(const ProgramFolderFacts &facts)
{
    if (!facts.smsHome.isEmpty())
        return {folderText(facts.smsHome), ProgramFolderKind::Environment};
    // Windows and an unknown per-user folder always give the executable's folder; elsewhere only
    // the marker file does.
    const bool portable = facts.windows || facts.perUserFolder.isEmpty() ||
                          QFileInfo(QDir(facts.executableFolder).filePath(kPortableMarker)).isFile();
    if (portable)
        return {folderText(facts.executableFolder), ProgramFolderKind::Portable};
    return {folderText(facts.perUserFolder), ProgramFolderKind::PerUser};
}

ProgramFolderFacts CurrentProgramFolderFacts()
{
    ProgramFolderFacts facts;
    facts.smsHome = qEnvironmentVariable("SMS_HOME");
    facts.homeKnown = !qEnvironmentVariable("HOME").isEmpty() || !qEnvironmentVariable("XDG_DATA_HOME").isEmpty();
    // Without an application object the executable's folder comes from the /proc/self/exe link,
    // which Linux provides.
    facts.executableFolder = QCoreApplication::instance() ? QCoreApplication::applicationDirPath()
                                                          : QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
    // Without an application name the location would be the shared data
    // folder itself, not one of our own.
    if (!QCoreApplication::applicationName().isEmpty())
        facts.perUserFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
#ifdef Q_OS_WIN
    facts.windows = true;
#endif
    return facts;
}

QString ProgramFolderMistake(const ProgramFolderFacts &facts)
{
    const ProgramFolderChoice choice = ChooseProgramFolder(facts);
    switch (choice.kind) {
    case ProgramFolderKind::Environment:
        // The cleaned folder from ChooseProgramFolder is checked, not the raw variable, so a
        // relative SMS_HOME is judged against the current directory.
        if (QFileInfo(choice.folder).isDir())
            return {};
        // The second part of the message tells a path that exists but is not a folder apart from
        // one that is missing.
        return QStringLiteral("环境变量 SMS_HOME 指定的程序文件夹 %1 不存在 (%2)")
            .arg(QDir::toNativeSeparators(facts.smsHome), QFileInfo::exists(choice.folder)
                                                              ? QStringLiteral("这不是一个文件夹")
                                                              : QStringLiteral("请先创建它, 或改正 SMS_HOME"));
    case ProgramFolderKind::PerUser:
        // A per-user folder without HOME or XDG_DATA_HOME is a mistake only off Windows; a
        // portable choice never is.
        if (facts.windows || facts.homeKnown)
            return {};
        return QStringLiteral("没有设置环境变量 HOME, 也没有设置 SMS_HOME: 找不到程序文件夹。"
                              "请用 SMS_HOME 指定程序文件夹");
    case ProgramFolderKind::Portable:
        break;
    }
    return {};
}

QString ProgramFolder()
{
    return ChooseProgramFolder(CurrentProgramFolderFacts()).folder;
}

QString ProgramFile(const QString &name)
{
    // The folder always ends in "/", so a plain name is appended directly. Each call gathers the
    // facts again, including environment reads.
    return ProgramFolder() + name;
}

const QStringList &EarlierProgramFiles()
{
    static const QStringList files{
        QStringLiteral("SMS.ini"),
        QStringLiteral("ZAZARAD.Ini"),
        QStringLiteral("ZAZARAD_BAK.Ini"),
        QStringLiteral("smsnewfirstrun"),
        QStringLiteral("SMSSetup.ini"),
        QStringLiteral("TavrelSMS.ini"),
        QStringLiteral("TavrelTemplate.ini"),
        QStringLiteral("sms.txt"),
        QStringLiteral("Log4Qel_Err.log"),
        QStringLiteral("SMSLogs"),
    };
    return files;
}

namespace {

// Copies file or folder from into to (a folder's files one level deep, as
// "SMSLogs" holds them). Returns one line per failure.
QStringList copyOver(const QString &from, const QString &to)
{
    const QFileInfo info(from);
    if (info.isDir()) {
        QStringList problems;
        // Only files directly in the folder, hidden ones included, are copied. Subfolders are
        // skipped, and each failure adds one line while copying goes on.
        if (!QDir().mkpath(to))
            return {QStringLiteral("无法创建文件夹 %1").arg(QDir::toNativeSeparators(to))};
        const QDir dir(from);
        for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden))
            problems += copyOver(dir.filePath(name), QDir(to).filePath(name));
        return problems;
    }
    QFile file(from);
    // QFile::copy does not overwrite an existing target, so a file already there is reported as a
    // failure.
    if (file.copy(to))
        return {};
    return {QStringLiteral("无法复制 %1 到 %2: %3")
                .arg(QDir::toNativeSeparators(from), QDir::toNativeSeparators(to), file.errorString())};
}

} // namespace

QString PrepareProgramFolder(const ProgramFolderFacts &facts)
{
    const ProgramFolderChoice choice = ChooseProgramFolder(facts);
    // Existence is checked before mkpath so that copying happens only on the start that created
    // the folder, never on later starts.
    const bool created = !QFileInfo::exists(choice.folder);
    if (!QDir().mkpath(choice.folder))
        return QStringLiteral("无法创建程序文件夹 %1").arg(QDir::toNativeSeparators(choice.folder));
    QStringList problems;
    if (created && choice.kind == ProgramFolderKind::PerUser) {
        const QDir earlier(facts.executableFolder);
        for (const QString &name : EarlierProgramFiles())
            if (earlier.exists(name))
                problems += copyOver(earlier.filePath(name), choice.folder + name);
    }
    // The working directory changes only when the variable is exactly "1".
    if (qEnvironmentVariable(kStartInProgramFolderVariable) == u"1" && !QDir::setCurrent(choice.folder))
        problems += QStringLiteral("无法进入程序文件夹 %1").arg(QDir::toNativeSeparators(choice.folder));
    // The result is empty when nothing failed.
    return problems.join(u'\n');
}
