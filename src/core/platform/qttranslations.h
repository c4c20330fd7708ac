#pragma once

class QCoreApplication;

// Loads Qt's own texts (the buttons of the message boxes, the context menus
// of the input fields) in the system's language, when the translations are
// installed. Without them Qt's English texts stay.
void InstallQtTranslations(QCoreApplication &app);
