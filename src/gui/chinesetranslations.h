#pragma once

#include <QByteArray>

// Loads Qt's own Chinese texts (qtbase_zh_CN: the buttons of message boxes,
// input dialogs, the context menus of text boxes), so that what Qt draws
// speaks Chinese like the rest of the window, and makes Chinese the default
// locale (dates, numbers, sizes) whatever LANG says. Call once after the application
// object exists. False, with a warning, when the translation is not installed
// (Debian package qt6-translations-l10n); Qt's English texts stay then.
bool InstallQtChineseTranslations();

// Qt's own dialogs (the file dialog's sizes "字节", names of days) take the
// system locale, which Qt reads from the environment once, the first time it
// is asked. Made before the application object, this makes that locale
// Chinese whatever LANG says; when it goes, the environment is the
// operator's again, so that programs the console starts keep their settings.
class ChineseSystemLocale
{
public:
    ChineseSystemLocale();
    ~ChineseSystemLocale();
    ChineseSystemLocale(const ChineseSystemLocale &) = delete;
    ChineseSystemLocale &operator=(const ChineseSystemLocale &) = delete;

private:
    bool m_hadValue = false;
    QByteArray m_value;
};
