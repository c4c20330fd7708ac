#include "chinesetranslations.h"

#include <QCoreApplication>
#include <QDebug>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

bool InstallQtChineseTranslations()
{
    auto *app = QCoreApplication::instance();
    if (!app)
        return false;
    // The console speaks Chinese whatever the system locale says (a server
    // or a minimal desktop runs under "C"): dates, numbers and sizes the
    // Chinese way, in Qt's dialogs too.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    auto *translator = new QTranslator(app);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!translator->load(QStringLiteral("qtbase_zh_CN"), folder)) {
        qWarning().noquote() << "qtbase_zh_CN not found in" << folder << "- Qt's own texts stay English";
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    return true;
}
