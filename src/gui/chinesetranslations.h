#pragma once

// Loads Qt's own Chinese texts (qtbase_zh_CN: the buttons of message boxes,
// input dialogs, the context menus of text boxes), so that what Qt draws
// speaks Chinese like the rest of the window, and makes Chinese the default
// locale (dates, numbers, sizes) whatever LANG says. Call once after the application
// object exists. False, with a warning, when the translation is not installed
// (Debian package qt6-translations-l10n); Qt's English texts stay then.
bool InstallQtChineseTranslations();
