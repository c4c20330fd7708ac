#include "numberlibraries.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>

#include <dlfcn.h>

namespace {

constexpr char kModuleName[] = "libsms-numbers.so";

QString programFolder()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).absolutePath();
}

struct Loaded
{
    const NumberLibraries *calls = nullptr;
    QString error;
};

} // namespace

QStringList NumberLibrariesFiles()
{
    // The installed layout (SMS_NUMBERS_MODULE_DIR is the module's folder
    // relative to the programs' folder), a portable folder, the library path.
    const QDir folder(programFolder());
    return {folder.filePath(QStringLiteral(SMS_NUMBERS_MODULE_DIR "/") + QLatin1StringView(kModuleName)),
            folder.filePath(QLatin1StringView(kModuleName)), QLatin1StringView(kModuleName)};
}

const NumberLibraries *LoadNumberLibrariesFrom(const QStringList &files, QString *error)
{
    QString reasons;
    for (const QString &file : files) {
        const bool byName = !file.contains(u'/');
        if (!byName && !QFile::exists(file))
            continue;
        // Called from the program itself, dlopen looks a bare name up in the
        // program's own library path too. RTLD_LOCAL: the libraries' symbols
        // stay out of the program's global scope.
        void *handle = ::dlopen(QFile::encodeName(file).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            reasons += (reasons.isEmpty() ? QString() : QStringLiteral("; ")) + QString::fromLocal8Bit(::dlerror());
            continue;
        }
        using Entry = const NumberLibraries *(*)();
        const auto entry = reinterpret_cast<Entry>(::dlsym(handle, "SmsNumberLibraries"));
        const NumberLibraries *calls = entry ? entry() : nullptr;
        if (calls && std::strcmp(calls->layout, kNumberLibrariesLayout) == 0)
            return calls; // kept loaded for the rest of the process
        reasons +=
            (reasons.isEmpty() ? QString() : QStringLiteral("; ")) + file +
            (entry ? QStringLiteral(": 版本不符(是别的版本的程序的文件)") : QStringLiteral(": 不是号码工具模块"));
        ::dlclose(handle);
    }
    if (error) {
        *error = QStringLiteral("无法加载号码工具模块%1, 请重新安装程序").arg(QLatin1StringView(kModuleName));
        if (!reasons.isEmpty())
            *error += QStringLiteral(" (") + reasons + u')';
    }
    return nullptr;
}

const NumberLibraries *LoadNumberLibraries(QString *error)
{
    // Once for the process, on whichever thread asks first.
    static const Loaded loaded = [] {
        Loaded l;
        l.calls = LoadNumberLibrariesFrom(NumberLibrariesFiles(), &l.error);
        return l;
    }();
    if (!loaded.calls && error)
        *error = loaded.error;
    return loaded.calls;
}

QString NumberLibrariesFolder(QString *error)
{
    const NumberLibraries *calls = LoadNumberLibraries(error);
    if (!calls)
        return {};
    Dl_info info{};
    if (::dladdr(reinterpret_cast<const void *>(calls->readSpreadsheet), &info) == 0 || !info.dli_fname) {
        if (error)
            *error = QStringLiteral("找不到号码工具模块%1所在的文件夹").arg(QLatin1StringView(kModuleName));
        return {};
    }
    return QFileInfo(QFile::decodeName(info.dli_fname)).absolutePath();
}
