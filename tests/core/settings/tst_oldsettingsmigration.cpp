/*
 * Exercises OldSettingsMigration, which reads ZAZARAD.Ini into WindowSettings; the file is a
 * [ZOdodIVIZova] section whose Line<n> keys each hold one line of a control listing.
 * FindOldLineKey finds, for a control name, the key of the line after the one naming it, and run
 * reads Text and Checked values from that key. run then copies the file to ZAZARAD_BAK.Ini and
 * creates the empty marker smsnewfirstrun, so later starts skip the work. Message boxes, caught by
 * MessageBoxRecorder, report each item that could not be read and each file that could not be read
 * or made. Cases build old files line by line with oldFile and allBooleans and compare every
 * control against expected settings.
 */
#include "messageboxrecorder.h"
#include "platform/codec.h"
#include "platform/messagebox.h"
#include "settings/oldsettingsmigration.h"
#include "settings/settingsstore.h"
#include "tempfolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>

using Changes = QMap<QString, QVariant>; // control -> expected text (QString) or checked (bool)
// Registers Changes so it can serve as a QTest data column.
Q_DECLARE_METATYPE(Changes)

namespace {

// Box texts that run shows for Boolean items it cannot read; the four radio buttons share
// kMsgChannel.
const QString kMsgPhoneMul = QStringLiteral("「手机发送内容自动分割」，此项目从原配置读取时发生错误，请手动设置");
const QString kMsgStatReturn = QStringLiteral("「回复发送状态」，此项目从原配置读取时发生错误，请手动设置");
const QString kMsgOneSend = QStringLiteral("「逐个发送」，此项目从原配置读取时发生错误，请手动设置");
const QString kMsgChannel = QStringLiteral("「短信发送方式」，此项目从原配置读取时发生错误，请手动设置");

// An old file of the given "Line<n>" values, CR LF, GBK.
QByteArray oldFile(const QStringList &lines)
{
    // Numbering starts at Line0, so element i of lines becomes key Line<i>; a naming line at index
    // 12 makes Line13 the key read for its value.
    QString text = QStringLiteral("[ZOdodIVIZova]\r\n");
    for (qsizetype i = 0; i < lines.size(); ++i)
        text += QStringLiteral("Line%1=%2\r\n").arg(i).arg(lines[i]);
    return Codec("GBK").fromUnicode(text);
}

// Settings whose every Boolean item carries a readable value, so that only
// the items of a case report.
QStringList allBooleans()
{
    // Seven Boolean controls, each a naming line followed by Checked = False, 14 lines in all:
    // index 1 holds cbPhoneMul's value, 3 cbSendStatReturn's, 5 chkOneSend's, 11 rbWeb's and 13
    // rbWeb1's.
    QStringList l;
    for (const char *c : {"cbPhoneMul", "cbSendStatReturn", "chkOneSend", "rbMobile", "rbPhone", "rbWeb", "rbWeb1"})
        l << QStringLiteral("  object %1").arg(QLatin1String(c)) << QStringLiteral("    Checked = False");
    return l;
}

WindowSettings applied(WindowSettings s, const Changes &changes)
{
    // Boolean variants set a checked state and anything else sets a text, so one map can hold both
    // kinds of expectation.
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
        if (it.value().typeId() == QMetaType::Bool)
            s.setChecked(it.key(), it.value().toBool());
        else
            s.setText(it.key(), it.value().toString());
    }
    return s;
}

} // namespace

class TestOldSettingsMigration : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Codec::setLegacy("GBK"); }

    void findOldLineKey_data();
    void findOldLineKey();
    void migratesItems_data();
    void migratesItems();
    void fullOldFile();
    void runsOnce();
    void noOldFileStillMarks();
    void oldValuesWinOverRestored();
    void unreadableOldFile();
    void markerCannotBeCreated();
};

void TestOldSettingsMigration::findOldLineKey_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("notANumber");
    // The key is Line followed by the number after Line plus one: Line5 naming cbCom gives Line6.
    QTest::newRow("next line") << "Line5=  object cbCom\nLine6=    Text = '3'"
                               << "cbCom"
                               << "Line6" << false;
    // The name is trimmed before searching.
    QTest::newRow("name blanks trimmed") << "Line5=  object cbCom"
                                         << "  cbCom "
                                         << "Line6" << false;
    QTest::newRow("no line names it") << "Line5=  object cbCom"
                                      << "cbBaudRate"
                                      << "" << false;
    // The name must follow an '=' on the same line.
    QTest::newRow("name before '=' only") << "Line5 cbCom=x"
                                          << "cbCom"
                                          << "" << false;
    QTest::newRow("first match wins") << "Line2=a cbCom\nLine7=b cbCom"
                                      << "cbCom"
                                      << "Line3" << false;
    // The name is matched as a substring, so rbWeb is found on the rbWeb1 line first and yields
    // Line4.
    QTest::newRow("prefix finds longer name first") << "Line3=c rbWeb1\nLine9=c rbWeb"
                                                    << "rbWeb"
                                                    << "Line4" << false;
    // A match never spans a line break: the name on the next line does not count.
    QTest::newRow("never leaves its line") << "Line4=\n= cbCom"
                                           << "cbCom"
                                           << "" << false;
    // Dots and other pattern characters in the name are taken literally.
    QTest::newRow("name with pattern characters is literal") << "Line3=x aXb"
                                                             << "a.b"
                                                             << "" << false;
    QTest::newRow("literal dot") << "Line3=x a.b"
                                 << "a.b"
                                 << "Line4" << false;
    // When the text between Line and '=' is not a whole number, key is empty and notANumber is
    // set.
    QTest::newRow("not a whole number") << "LineS=  object cbCom"
                                        << "cbCom"
                                        << "" << true;
    // The span runs to the last '=' before the name, here 1=a=b followed by a blank, which is not
    // a number.
    QTest::newRow("last '=' before the name") << "Line1=a=b = cbCom"
                                              << "cbCom"
                                              << "" << true;
    // Adding one does not wrap at 32 bits: 2147483647 gives Line2147483648.
    QTest::newRow("big number") << "Line2147483647=c cbCom"
                                << "cbCom"
                                << "Line2147483648" << false;
    // The first line has the name only before its '=', so the second line matches and gives Line3.
    QTest::newRow("'=' after the name only") << "Line1 cbCom=x\nLine2=cbCom"
                                             << "cbCom"
                                             << "Line3" << false;
    // With the name twice, the span reaches the later '=' and takes 1=cbCom, which is not a
    // number.
    QTest::newRow("'=' between two names") << "Line1=cbCom=cbCom"
                                           << "cbCom"
                                           << "" << true;
    // Line may appear anywhere in a line, not only at its start.
    QTest::newRow("Line inside the line") << "x Line2=a cbCom"
                                          << "cbCom"
                                          << "Line3" << false;
    // The earliest Line is used, so the span is Line3, which is not a number.
    QTest::newRow("first Line of the line") << "LineLine3=cbCom"
                                            << "cbCom"
                                            << "" << true;
    // A Line ending its own line cannot be followed by the '=' on the next line, so nothing
    // matches.
    QTest::newRow("Line at the end of a line") << "a=cbCom Line\n=cbCom"
                                               << "cbCom"
                                               << "" << false;
    QTest::newRow("lines after a line without it") << "Line1=a\nLine5=b\nLine8=cbCom"
                                                   << "cbCom"
                                                   << "Line9" << false;
    // A malformed file that made the lookup take minutes per name (this one
    // about ten: longer than the test may run).
    QString malformed;
    // 20000 characters of Line= with the name on the next line: nothing matches, and the lookup
    // must return within the time limit.
    while (malformed.size() < 20000)
        malformed += QStringLiteral("Line=");
    QTest::newRow("long malformed line") << malformed + "\ncbCom"
                                         << "cbCom"
                                         << "" << false;
}

void TestOldSettingsMigration::findOldLineKey()
{
    QFETCH(QString, text);
    QFETCH(QString, name);
    QFETCH(QString, key);
    QFETCH(bool, notANumber);
    const OldLineKey k = FindOldLineKey(text, name);
    QCOMPARE(k.key, key);
    QCOMPARE(k.notANumber, notANumber);
    // The expression of earlier versions finds the same text on every short
    // case (on long malformed lines it backtracks for minutes).
    if (text.size() < 1000) {
        // Reference expression: after Line, the longest run on one line that is followed by '='
        // and later the trimmed, escaped name. matched must equal its capture, and an empty key
        // without notANumber must mean it found nothing.
        const QRegularExpression earlier(QStringLiteral("(?<=Line).*(?=\\=.*") +
                                             QRegularExpression::escape(name.trimmed()) + u')',
                                         QRegularExpression::MultilineOption);
        const QRegularExpressionMatch m = earlier.match(text);
        QCOMPARE(k.matched, m.captured());
        QCOMPARE(k.key.isEmpty() && !k.notANumber, !m.hasMatch());
    }
}

void TestOldSettingsMigration::migratesItems_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<Changes>("changes");
    QTest::addColumn<QStringList>("messages");

    QStringList l = allBooleans();
    // Five filler lines put cbCom's naming line at Line19, so its text is read from Line20, and
    // the quotes around 3 are dropped.
    QTest::newRow("cbCom from the next line")
        << oldFile(l + QStringList{"x", "x", "x", "x", "x", "  object cbCom", "    Text = '3'"})
        << Changes{{"cbCom", "3"}, {"rbPhone", false}} << QStringList{};

    l = allBooleans();
    // Replaces cbPhoneMul's value line.
    l[1] = QStringLiteral("    Checked = True");
    QTest::newRow("ticked") << oldFile(l) << Changes{{"cbPhoneMul", true}, {"rbPhone", false}} << QStringList{};

    l = allBooleans();
    l[1] = QStringLiteral("    Checked = Yes");
    // Yes is not read as a Boolean: the item keeps its value and a box reports it.
    QTest::newRow("Yes is no Boolean") << oldFile(l) << Changes{{"rbPhone", false}} << QStringList{kMsgPhoneMul};

    l = allBooleans();
    // Case does not matter for True, and whole numbers count: -1 reads as checked and 0 as
    // unchecked.
    l[1] = QStringLiteral("    Checked = tRUE");
    l[3] = QStringLiteral("    Checked = -1");
    l[5] = QStringLiteral("    Checked = 0");
    QTest::newRow("any case and whole numbers")
        << oldFile(l) << Changes{{"cbPhoneMul", true}, {"cbSendStatReturn", true}, {"rbPhone", false}} << QStringList{};

    l = allBooleans();
    // '' gives an empty text; blanks inside the quotes are kept, so ' 李四 ' is not trimmed.
    l << QStringLiteral("  object cbBaudRate") << QStringLiteral("    Text = ''") << QStringLiteral("  object edtUser")
      << QStringLiteral("    Text = ' 李四 '");
    QTest::newRow("empty and blank-edged texts")
        << oldFile(l) << Changes{{"cbBaudRate", ""}, {"edtUser", " 李四 "}, {"rbPhone", false}} << QStringList{};

    // Keeping 13 of the 14 lines drops rbWeb1's value line: its naming line is found but the key
    // after it is missing, so one channel box appears.
    QTest::newRow("truncated after a naming line")
        << oldFile(allBooleans().mid(0, 13)) << Changes{{"rbPhone", false}} << QStringList{kMsgChannel};

    l = allBooleans();
    l << QStringLiteral("  object cbParity") << QStringLiteral("    Text = '奇校验'");
    // Whatever the old file holds, cbParity ends as 无.
    QTest::newRow("parity is always 无") << oldFile(l) << Changes{{"rbPhone", false}, {"cbParity", "无"}}
                                         << QStringList{};

    l = allBooleans();
    l << QStringLiteral("LineX=  object cbCom") /* a garbled naming line */ << QStringLiteral("    Text = '4'");
    // The garbled line sits at Line14, so the span after the first Line is 14=LineX; the box
    // quotes it, and cbCom keeps the 1 it came in with instead of being emptied.
    QTest::newRow("line number not a whole number")
        << oldFile(l) << Changes{{"rbPhone", false}, {"cbCom", "1"}} // cbCom keeps its value
        << QStringList{
               QStringLiteral("「端口」，此项目在原配置中的行号“14=LineX”不是整数，读取时发生错误，请手动设置")};

    l = allBooleans();
    // After the swap Line10 names rbWeb1 and Line12 names rbWeb; rbWeb matches Line10 first, so
    // both radio buttons read Line11.
    l.swapItemsAt(10, 12); // rbWeb1's naming line comes before rbWeb's
    l[11] = QStringLiteral("    Checked = True");
    QTest::newRow("rbWeb finds rbWeb1's line first")
        << oldFile(l) << Changes{{"rbPhone", false}, {"rbWeb", true}, {"rbWeb1", true}} << QStringList{};

    // With no lines, every Boolean item reports in allBooleans order, texts are emptied and
    // Boolean states keep their defaults.
    QTest::newRow("empty file") << QByteArray() << Changes{}
                                << QStringList{kMsgPhoneMul, kMsgStatReturn, kMsgOneSend, kMsgChannel,
                                               kMsgChannel,  kMsgChannel,    kMsgChannel};

    // The explicit length of 20 keeps the embedded NUL bytes.
    QTest::newRow("garbage bytes") << QByteArray("\xFF\xFE\x00\x01Line\r\n=\r\n[ZOdod", 20) << Changes{}
                                   << QStringList{kMsgPhoneMul, kMsgStatReturn, kMsgOneSend, kMsgChannel,
                                                  kMsgChannel,  kMsgChannel,    kMsgChannel};
}

void TestOldSettingsMigration::migratesItems()
{
    QFETCH(QByteArray, file);
    QFETCH(Changes, changes);
    QFETCH(QStringList, messages);
    TempProgramFolder home;
    home.write(QStringLiteral("ZAZARAD.Ini"), file);
    MessageBoxRecorder boxes;

    // Texts the old file does not hold become empty, so start from the
    // defaults with every text item emptied except where a case expects one.
    WindowSettings expected = applied(WindowSettings(), changes);
    // cbParity is skipped because run always sets it to 无.
    for (const QString &c : WindowSettings::controlNames())
        if (WindowSettings::kindOf(c) == WindowSetting::Kind::Text && !changes.contains(c) && c != "cbParity")
            expected.setText(c, QString());

    // Starting from defaults means every difference in got comes from the old file.
    const WindowSettings got = OldSettingsMigration::run(WindowSettings(), home.path());
    for (const QString &c : WindowSettings::controlNames()) {
        QCOMPARE(got.text(c), expected.text(c));
        QVERIFY2(got.checked(c) == expected.checked(c), qPrintable(c));
    }
    // Boxes must appear in exactly this order and count, each with the caption 温馨提示 and flags 64.
    QCOMPARE(boxes.texts(), messages);
    for (const auto &box : boxes.boxes()) {
        QCOMPARE(box.caption, QStringLiteral("温馨提示"));
        QCOMPARE(box.flags, 64);
    }
}

void TestOldSettingsMigration::fullOldFile()
{
    TempProgramFolder home;
    // Copies the complete old file from the test data folder.
    QFile::copy(QStringLiteral(SMS_TEST_DATA "/settings/zazarad-full.ini"), home.file("ZAZARAD.Ini"));
    MessageBoxRecorder boxes;
    const WindowSettings got = OldSettingsMigration::run(WindowSettings(), home.path());
    // A complete, well-formed file raises no boxes.
    QVERIFY(boxes.texts().isEmpty());

    WindowSettings expected;
    expected.setChecked("cbPhoneMul", true);
    expected.setChecked("chkOneSend", true);
    expected.setText("cbBaudRate", "9600");
    expected.setText("cbByteSize", "7");
    expected.setText("cbCom", "3");
    expected.setText("cbStopBits", "2");
    expected.setText("edtAutoUpgrade", "http://update.example/sms.inf");
    expected.setText("edtPassword", QStringLiteral("旧密码 123"));
    expected.setText("edtUser", QStringLiteral("张三"));
    expected.setText("edtWeb1Http", "http://127.0.0.3:9801/CASServer/services/SmsAPI");
    expected.setChecked("rbPhone", false);
    expected.setChecked("rbWeb1", true);
    // Every control must match, Booleans and texts alike.
    QVERIFY(got == expected);
    QCOMPARE(got.text("cbParity"), QStringLiteral("无"));

    // A byte copy is kept and the marker is made.
    QCOMPARE(home.read("ZAZARAD_BAK.Ini"), home.read("ZAZARAD.Ini"));
    QVERIFY(QFile::exists(home.file("smsnewfirstrun")));
    QCOMPARE(QFileInfo(home.file("smsnewfirstrun")).size(), 0);
}

void TestOldSettingsMigration::runsOnce()
{
    TempProgramFolder home;
    home.write("ZAZARAD.Ini", oldFile({"  object cbCom", "    Text = '3'"}));
    // An existing backup is replaced by a fresh copy on the first run.
    home.write("ZAZARAD_BAK.Ini", "an older copy");
    MessageBoxRecorder boxes;
    QCOMPARE(OldSettingsMigration::run(WindowSettings(), home.path()).text("cbCom"), QStringLiteral("3"));
    QCOMPARE(home.read("ZAZARAD_BAK.Ini"), home.read("ZAZARAD.Ini"));

    // A changed old file has no effect once the marker exists.
    home.write("ZAZARAD.Ini", oldFile({"  object cbCom", "    Text = '5'"}));
    boxes.clear();
    WindowSettings restored;
    restored.setText("cbCom", "2");
    // With the marker present, run returns its input unchanged, shows nothing and leaves the
    // backup holding the old '3'.
    QVERIFY(OldSettingsMigration::run(restored, home.path()) == restored);
    QVERIFY(boxes.texts().isEmpty());
    QVERIFY(home.read("ZAZARAD_BAK.Ini").contains("'3'"));
}

void TestOldSettingsMigration::noOldFileStillMarks()
{
    TempProgramFolder home;
    MessageBoxRecorder boxes;
    WindowSettings s;
    s.setText("edtUser", "u");
    // No old file: settings pass through unchanged with no box and no backup, but the marker is
    // still made.
    QVERIFY(OldSettingsMigration::run(s, home.path()) == s);
    QVERIFY(boxes.texts().isEmpty());
    QVERIFY(QFile::exists(home.file("smsnewfirstrun")));
    QVERIFY(!QFile::exists(home.file("ZAZARAD_BAK.Ini")));
}

// First start with both files: restore, then migrate; the old values win.
void TestOldSettingsMigration::oldValuesWinOverRestored()
{
    TempProgramFolder home;
    WindowSettings saved;
    saved.setText("cbCom", "4");
    saved.setText("edtUser", "new");
    saved.setChecked("cbSendStatReturn", true);
    MessageBoxRecorder boxes;
    SettingsStore store(QStringLiteral("mirtz"));
    QVERIFY(store.save(saved).ok);
    QFile::copy(QStringLiteral(SMS_TEST_DATA "/settings/zazarad-full.ini"), home.file("ZAZARAD.Ini"));

    WindowSettings s;
    // restore reports 16 items found and loads cbCom 4 from the saved settings.
    QCOMPARE(store.restore(s).found.size(), 16);
    QCOMPARE(s.text("cbCom"), QStringLiteral("4"));
    // Migration after restore overrides it: cbCom, edtUser and even the restored tick of
    // cbSendStatReturn take the old file's values.
    s = OldSettingsMigration::run(s, home.path());
    QCOMPARE(s.text("cbCom"), QStringLiteral("3"));
    QCOMPARE(s.text("edtUser"), QStringLiteral("张三"));
    QCOMPARE(s.checked("cbSendStatReturn"), false);
}

void TestOldSettingsMigration::unreadableOldFile()
{
    TempProgramFolder home;
    // A directory named ZAZARAD.Ini cannot be read as a file.
    QVERIFY(QDir(home.path()).mkdir("ZAZARAD.Ini"));
    MessageBoxRecorder boxes;
    // Settings are unchanged, exactly one box names the file, and the marker is still created.
    QVERIFY(OldSettingsMigration::run(WindowSettings(), home.path()) == WindowSettings());
    QCOMPARE(boxes.texts().size(), 1);
    QVERIFY2(boxes.texts().first().contains("ZAZARAD.Ini"), qPrintable(boxes.texts().first()));
    QVERIFY(QFile::exists(home.file("smsnewfirstrun")));
}

// Without the marker the old values would come back at every start; the
// operator is told.
void TestOldSettingsMigration::markerCannotBeCreated()
{
    TempProgramFolder home;
    MessageBoxRecorder boxes;
    // A program folder that does not exist: there is no old file, and the marker cannot be
    // written.
    const WindowSettings s = OldSettingsMigration::run(WindowSettings(), home.file("no/such/folder"));
    QVERIFY(s == WindowSettings());
    // The only box names smsnewfirstrun, and the settings come back as given.
    QCOMPARE(boxes.texts().size(), 1);
    QVERIFY2(boxes.texts().first().contains("smsnewfirstrun"), qPrintable(boxes.texts().first()));
}

QTEST_GUILESS_MAIN(TestOldSettingsMigration)
#include "tst_oldsettingsmigration.moc"
