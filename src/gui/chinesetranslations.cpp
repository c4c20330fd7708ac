#include "chinesetranslations.h"

#include <QCoreApplication>
#include <QDebug>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace {

// Qt 6 names the kinds of files ("Folder", "File") under the context of its
// icon provider; the translations of Qt 6.4 still hold them under the file
// dialog's. Asked for one, this looks there too.
class QtChineseTranslator : public QTranslator
{
public:
    using QTranslator::QTranslator;
    QString translate(const char *context, const char *sourceText, const char *disambiguation, int n) const override
    {
        QString text = QTranslator::translate(context, sourceText, disambiguation, n);
        if (text.isEmpty() && qstrcmp(context, "QAbstractFileIconProvider") == 0) {
            text = QTranslator::translate("QFileDialog", sourceText, disambiguation, n);
            if (text.isEmpty())
                text = QTranslator::translate("QFileDialog", sourceText, nullptr, n);
        }
        return text;
    }
};

} // namespace

bool InstallQtChineseTranslations()
{
    auto *app = QCoreApplication::instance();
    if (!app)
        return false;
    // The console speaks Chinese whatever the system locale says (a server
    // or a minimal desktop runs under "C"): dates, numbers and sizes the
    // Chinese way, in Qt's dialogs too.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    auto *translator = new QtChineseTranslator(app);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!translator->load(QStringLiteral("qtbase_zh_CN"), folder)) {
        qWarning().noquote() << "qtbase_zh_CN not found in" << folder << "- Qt's own texts stay English";
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    return true;
}

namespace {
constexpr char kLocaleVariable[] = "LC_ALL"; // beats LC_MESSAGES, LC_NUMERIC and LANG
}

ChineseSystemLocale::ChineseSystemLocale()
    : m_hadValue(qEnvironmentVariableIsSet(kLocaleVariable)), m_value(qgetenv(kLocaleVariable))
{
    qputenv(kLocaleVariable, "zh_CN.UTF-8");
}

ChineseSystemLocale::~ChineseSystemLocale()
{
    (void)QLocale::system().name(); // Qt keeps what it read now
    if (m_hadValue)
        qputenv(kLocaleVariable, m_value);
    else
        qunsetenv(kLocaleVariable);
}
