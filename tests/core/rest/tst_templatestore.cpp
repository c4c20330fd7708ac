/*
 * Exercises TemplateStore, which keeps templates as sections of TavrelTemplate.ini in the program
 * folder. Each slot gets a fresh TempProgramFolder through init and cleanup, so a store
 * constructed without arguments starts with no file. The cases save, overwrite and remove records,
 * then read them back through names, read, templateId and contains, often from a second store, to
 * show that reads follow the file rather than what one store remembers. Others check the exact
 * bytes written, how a file with its own layout is parsed, how values are flattened onto one line,
 * and which names, characters and files make save fail and set lastError.
 */
#include "tempfolder.h"

#include "platform/codec.h"
#include "rest/templatestore.h"

#include <QDir>
#include <QtTest>

namespace {

// Builds a record in the field order name, type, id, content, JSON, with the type fixed and the
// JSON empty, so each case varies only what it checks.
TemplateRecord record(const QString &name, const QString &id, const QString &content = QStringLiteral("您好${name}"))
{
    return {name, QStringLiteral("通知"), id, content, QString()};
}

} // namespace

class TestTemplateStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A new TempProgramFolder per slot; TemplateStore() resolves its path inside it, as
    // inProgramFolder checks, so no case sees another case's file.
    void init() { m_dir = std::make_unique<TempProgramFolder>(); }
    // Destroys this slot's folder before init makes the next one.
    void cleanup() { m_dir.reset(); }

    void inProgramFolder()
    {
        QCOMPARE(QFileInfo(TemplateStore().path()), QFileInfo(m_dir->file(QStringLiteral("TavrelTemplate.ini"))));
    }

    void saveOverwriteDeleteInFileOrder()
    {
        TemplateStore store;
        // With no file yet, names is empty and read of any name gives a default-constructed record
        // rather than failing.
        QVERIFY(store.names().isEmpty());
        QCOMPARE(store.read(QStringLiteral("充值")), TemplateRecord{});

        const TemplateRecord charge{QStringLiteral("充值"), QStringLiteral("通知"), QStringLiteral("SMS_100"),
                                    QStringLiteral("您的卡${card}已充值${money}元"),
                                    QStringLiteral("{\"template_type\":\"通知\",\"SMSTYPE\":\"充值\"}")};
        QVERIFY(store.save(record(QStringLiteral("生日"), QStringLiteral("SMS_1"))));
        QVERIFY(store.save(charge));
        QVERIFY(store.save(record(QStringLiteral("Alpha"), QStringLiteral("SMS_3"))));
        // Names come back in the order the sections were written, not sorted: Alpha, saved last,
        // stays last.
        QCOMPARE(store.names(), (QStringList{QStringLiteral("生日"), QStringLiteral("充值"), QStringLiteral("Alpha")}));

        // A second store (as the REST client opens it) sees every value at once.
        const TemplateStore other;
        // other is constructed after these saves but also sees the overwrites made below, so reads
        // go to the file each time.
        QCOMPARE(other.read(QStringLiteral("充值")), charge);
        QCOMPARE(other.templateId(QStringLiteral("充值")), QStringLiteral("SMS_100"));
        // A name the file lacks gives a null string, not merely an empty one.
        QVERIFY(other.templateId(QStringLiteral("没有")).isNull());

        // Overwrite under an existing name (names match without regard to case): the
        // template keeps its place and the list shows it once.
        QVERIFY(store.save(record(QStringLiteral("ALPHA"), QStringLiteral("SMS_33"))));
        QVERIFY(store.save(record(QStringLiteral("生日"), QStringLiteral("SMS_11"), QStringLiteral("新内容"))));
        // The list keeps Alpha, the spelling first written, while read below returns the record's
        // new name ALPHA.
        QCOMPARE(store.names(), (QStringList{QStringLiteral("生日"), QStringLiteral("充值"), QStringLiteral("Alpha")}));
        QCOMPARE(other.read(QStringLiteral("生日")).id, QStringLiteral("SMS_11"));
        QCOMPARE(other.read(QStringLiteral("生日")).content, QStringLiteral("新内容"));
        // Lookup by read ignores case too: alpha finds the section.
        QCOMPARE(other.read(QStringLiteral("alpha")).name, QStringLiteral("ALPHA"));

        // Delete, and a name the file does not hold leaves the file as it is.
        QVERIFY(store.remove(QStringLiteral("充值")));
        QCOMPARE(store.names(), (QStringList{QStringLiteral("生日"), QStringLiteral("Alpha")}));
        QVERIFY(!other.contains(QStringLiteral("充值")));
        // Snapshot of the file bytes, to prove the next two removals change nothing.
        const QByteArray before = m_dir->read(QStringLiteral("TavrelTemplate.ini"));
        // Removing a name the file lacks, or an empty name, still reports success.
        QVERIFY(store.remove(QStringLiteral("充值")));
        QVERIFY(store.remove(QString()));
        QCOMPARE(m_dir->read(QStringLiteral("TavrelTemplate.ini")), before);
    }

    // The file is in the legacy code page, byte for byte what the Windows version reads.
    void legacyCodePage()
    {
        TemplateStore store;
        QVERIFY(store.save(record(QStringLiteral("生日祝福"), QStringLiteral("SMS_1"), QStringLiteral("生日快乐"))));
        const QByteArray bytes = m_dir->read(QStringLiteral("TavrelTemplate.ini"));
        const Codec gbk;
        // A save writes the section header and then the five keys in a fixed order, each line
        // ending in CR LF, with the empty JSON key still written, all encoded by the default
        // Codec.
        QCOMPARE(bytes, gbk.fromUnicode(QStringLiteral("[生日祝福]\r\nTemplateName=生日祝福\r\nTemplateType=通知\r\n"
                                                       "TemplateID=SMS_1\r\nTemplateContent=生日快乐\r\nJSON=\r\n")));

        // A file written elsewhere, with its own order and spelling of keys.
        m_dir->write(QStringLiteral("TavrelTemplate.ini"),
                     gbk.fromUnicode(QStringLiteral("[会员]\r\njson={\"a\":\"b\"}\r\ntemplateid = SMS_9 \r\n"
                                                    "TemplateName=会员\r\n\r\n[充值]\r\nTemplateID=SMS_8\r\n"
                                                    "[]\r\n[ ]\r\n[a[b]\r\n[会员]\r\nTemplateID=SMS_0\r\n")));
        // Key spelling and order do not matter, blanks around '=' and the value are trimmed,
        // headers that are empty, blank or hold a bracket are skipped, and the repeated [会员] is
        // listed once.
        QCOMPARE(store.names(), (QStringList{QStringLiteral("会员"), QStringLiteral("充值")}));
        // Only keys present are filled and the rest stay empty; TemplateID reads SMS_9 from the
        // first [会员], not SMS_0 from the repeat.
        QCOMPARE(
            store.read(QStringLiteral("会员")),
            (TemplateRecord{QStringLiteral("会员"), {}, QStringLiteral("SMS_9"), {}, QStringLiteral("{\"a\":\"b\"}")}));
    }

    // Values go in on one line and come back as the file holds them.
    void valuesOnOneLine_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("readBack");

        // CR LF, LF, CR and U+2029 each become one blank: 第一行 CR LF 第二行 reads back as 第一行 第二行, and
        // [x] cannot start a section of its own.
        QTest::newRow("line breaks become blanks") << QStringLiteral("第一行\r\n第二行\n第三行\r[x]\u2029y=1")
                                                   << QStringLiteral("第一行 第二行 第三行 [x] y=1");
        // Quotes are part of the content: they are neither stripped on read nor added on write.
        QTest::newRow("quotes kept") << QStringLiteral("\"您好${name}\"") << QStringLiteral("\"您好${name}\"");
        QTest::newRow("single quotes kept") << QStringLiteral("'a'") << QStringLiteral("'a'");
        QTest::newRow("a quote at one end only") << QStringLiteral("\"a") << QStringLiteral("\"a");
        // Blanks at either end are dropped; inner blanks are kept.
        QTest::newRow("outer blanks trimmed") << QStringLiteral("  a b  ") << QStringLiteral("a b");
    }
    void valuesOnOneLine()
    {
        QFETCH(QString, content);
        QFETCH(QString, readBack);
        TemplateStore store;
        QVERIFY(store.save(record(QStringLiteral("t"), QStringLiteral("SMS_1"), content)));
        // A second template after t shows that t's value did not spill into later lines or
        // sections.
        QVERIFY(store.save(record(QStringLiteral("u"), QStringLiteral("SMS_2"))));
        QCOMPARE(store.read(QStringLiteral("t")).content, readBack);
        QCOMPARE(store.names(), (QStringList{QStringLiteral("t"), QStringLiteral("u")}));
        QCOMPARE(store.read(QStringLiteral("t")).id, QStringLiteral("SMS_1"));
        const QString text = Codec().toUnicode(m_dir->read(QStringLiteral("TavrelTemplate.ini")));
        // Two templates of six lines each plus one more give 13 line feeds; a line break left in
        // t's content would raise the count.
        QCOMPARE(text.count(u'\n'), 13);
    }

    void badNamesRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("empty") << QString();
        QTest::newRow("blanks") << QStringLiteral("  \t");
        QTest::newRow("opening bracket") << QStringLiteral("a[b");
        QTest::newRow("closing bracket") << QStringLiteral("a]b");
        QTest::newRow("line break") << QStringLiteral("a\nb");
    }
    void badNamesRefused()
    {
        QFETCH(QString, name);
        TemplateStore store;
        // nameProblem is static and returns the reason text; save must fail with exactly that text
        // in lastError.
        QVERIFY(!TemplateStore::nameProblem(name).isEmpty());
        QVERIFY(!store.save(record(name, QStringLiteral("SMS_1"))));
        QCOMPARE(store.lastError(), TemplateStore::nameProblem(name));
        // A refused save creates no file.
        QVERIFY(!QFile::exists(store.path()));
        QCOMPARE(store.read(name), TemplateRecord{});
    }

    // A character the legacy code page cannot hold is refused, not written as "?".
    void codePage_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("label");
        QTest::newRow("name") << 0 << QStringLiteral("模板名称");
        QTest::newRow("content") << 3 << QStringLiteral("模板内容");
        QTest::newRow("JSON") << 4 << QStringLiteral("模板JSON");
    }
    void codePage()
    {
        QFETCH(int, field);
        QFETCH(QString, label);
        const QString smile = QStringLiteral("生日快乐\U0001F600");
        TemplateRecord t = record(QStringLiteral("生日"), QStringLiteral("SMS_1"));
        // Pointers into the record in field order, so the row's index picks which field receives
        // the emoji.
        QString *values[] = {&t.name, &t.type, &t.id, &t.content, &t.json};
        *values[field] = smile;
        TemplateStore store;
        QVERIFY(!store.save(t));
        // The reason begins with the field's label, so the message tells which field holds the
        // character.
        QVERIFY2(store.lastError().startsWith(label), qPrintable(store.lastError()));
        // The refusal comes before any write: no file appears.
        QVERIFY(!QFile::exists(store.path()));

        // A file that begins with a UTF-8 byte-order mark holds every character.
        m_dir->write(QStringLiteral("TavrelTemplate.ini"), QByteArray("\xEF\xBB\xBF[a]\r\nTemplateID=1\r\n"));
        // The same record now saves and reads back field for field, emoji included.
        QVERIFY2(store.save(t), qPrintable(store.lastError()));
        QCOMPARE(store.read(t.name), t);
    }

    void unwritableFile()
    {
        // A folder where the file should be: neither save nor delete can write.
        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("TavrelTemplate.ini")));
        TemplateStore store;
        // The folder in the file's place makes save fail with a non-empty lastError, and names
        // finds nothing to list.
        QVERIFY(!store.save(record(QStringLiteral("t"), QStringLiteral("SMS_1"))));
        QVERIFY(!store.lastError().isEmpty());
        QVERIFY(store.names().isEmpty());
    }

private:
    std::unique_ptr<TempProgramFolder> m_dir;
};

QTEST_GUILESS_MAIN(TestTemplateStore)
#include "tst_templatestore.moc"
