// The settings reference (docs/settings.md) against the tables the program
// reads its keys from: every option of "SMS.ini" and every stored control of
// "ZAZARAD1.Ini" has a row in its file's table, with the default the code uses.

#include "platform/options.h"
#include "settings/windowsettings.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QTest>

namespace {

const QString kReference = QStringLiteral(SMS_TEST_DATA "/../../docs/settings.md");

// The first cell (a key in backquotes) and the second (its default) of every
// table row, by the heading the table stands under.
using Rows = QHash<QString, QString>;

QHash<QString, Rows> tablesByHeading(const QString &text)
{
    static const QRegularExpression row(QStringLiteral("^\\|\\s*`([^`|]+)`\\s*\\|([^|]*)\\|"));
    QHash<QString, Rows> tables;
    QString heading;
    for (const QString &line : text.split(u'\n')) {
        if (line.startsWith(u'#')) {
            heading = line;
            continue;
        }
        const QRegularExpressionMatch m = row.match(line);
        if (m.hasMatch())
            tables[heading].insert(m.captured(1), m.captured(2).trimmed());
    }
    return tables;
}

// The default cell names a non-empty default in backquotes; an empty one is
// written as a remark in brackets, "(empty)", "(not set)".
bool cellShowsDefault(const QString &cell, const QString &defaultValue)
{
    if (defaultValue.isEmpty())
        return cell.startsWith(u'(');
    return cell.contains(u'`' + defaultValue + u'`');
}

} // namespace

class tst_SettingsDocs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void keyDocumentedWithDefault_data();
    void keyDocumentedWithDefault();

private:
    QHash<QString, Rows> m_tables;
};

void tst_SettingsDocs::initTestCase()
{
    QFile f(kReference);
    QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(kReference));
    m_tables = tablesByHeading(QString::fromUtf8(f.readAll()));
}

void tst_SettingsDocs::keyDocumentedWithDefault_data()
{
    QTest::addColumn<QString>("heading");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("defaultValue");

    for (const OptionInfo &o : Options::all())
        QTest::addRow("SMS.ini %s", o.key) << QStringLiteral("### Section `[Options]`") << QString::fromLatin1(o.key)
                                           << QString::fromUtf8(o.defaultValue);

    const WindowSettings defaults;
    for (const WindowSetting &s : defaults.items()) {
        const bool text = s.kind == WindowSetting::Kind::Text;
        const QString key = s.control + (text ? QLatin1String(".Text") : QLatin1String(".Checked"));
        QTest::addRow("ZAZARAD1.Ini %s", qPrintable(key))
            << QStringLiteral("## \"ZAZARAD1.Ini\": the window's settings") << key
            << (text        ? s.text
                : s.checked ? QStringLiteral("True")
                            : QStringLiteral("False"));
    }
}

void tst_SettingsDocs::keyDocumentedWithDefault()
{
    QFETCH(QString, heading);
    QFETCH(QString, key);
    QFETCH(QString, defaultValue);

    QVERIFY2(m_tables.contains(heading), qPrintable(QStringLiteral("no table under \"%1\"").arg(heading)));
    const Rows &rows = m_tables.value(heading);
    QVERIFY2(rows.contains(key), qPrintable(QStringLiteral("%1 has no row under \"%2\"").arg(key, heading)));
    const QString cell = rows.value(key);
    QVERIFY2(
        cellShowsDefault(cell, defaultValue),
        qPrintable(QStringLiteral("%1: documented default \"%2\", the code's \"%3\"").arg(key, cell, defaultValue)));
}

QTEST_GUILESS_MAIN(tst_SettingsDocs)
#include "tst_settingsdocs.moc"
