/*
 * Tests SettingsStore, which writes the sixteen window settings of a WindowSettings into
 * "ZAZARAD1.Ini" under the section "ZOdodIVIZova" and reads them back, with the password kept as
 * cipher text under the store's key. Each test works in its own TempProgramFolder, where the
 * store's default file lands, and a MessageBoxRecorder catches the boxes the store would show. On
 * restore, a value in the file replaces the current one, and a control the file does not name
 * keeps its value. A value that cannot be read is reported as a problem, in a box. On save, the
 * file is rewritten whole, replaced in one step, and a failure is both returned and shown.
 */
#include "cipher/qelsystem.h"
#include "filesizelimit.h"
#include "messageboxrecorder.h"
#include "platform/codec.h"
#include "platform/options.h"
#include "platform/profilefile.h"
#include "settings/settingsstore.h"
#include "tempfolder.h"

#include <QDir>
#include <QFile>
#include <QTest>

class TestSettingsStore : public QObject
{
    Q_OBJECT

private slots:
    // GBK is the legacy codec for every test here: the "typed GBK password" row and the check for
    // the password's GBK bytes both depend on it.
    void initTestCase() { Codec::setLegacy("GBK"); }

    void defaults();
    void roundTripOfAllSixteen();
    void restoreKeepsWhatIsNotFound_data();
    void restoreKeepsWhatIsNotFound();
    void typedPasswordIsEncipheredByTheNextSave();
    void saveStartsFromScratch();
    void saveReplacesInOneStep();
    void saveFailureIsReported();
    void saveStoppedShortKeepsTheFile();
};

// WindowSettings::defaults(Options()) takes edtAutoUpgrade from SMS.ini, while a
// default-constructed WindowSettings (checked last) carries
// Options::defaultValue(Option::UpdateUrl) even with this SMS.ini in place.
void TestSettingsStore::defaults()
{
    TempProgramFolder home;
    // A non-default UpdateUrl, so the test can tell whether edtAutoUpgrade follows the file or the
    // built-in default.
    home.write("SMS.ini", "[Options]\r\nUpdateUrl=http://upd.example/x.inf\r\n");
    const WindowSettings s = WindowSettings::defaults(Options());
    QCOMPARE(WindowSettings::controlNames().size(), 16);
    QCOMPARE(s.text("cbBaudRate"), QStringLiteral("19200"));
    QCOMPARE(s.text("cbParity"), QStringLiteral("无"));
    QCOMPARE(s.text("edtAutoUpgrade"), QStringLiteral("http://upd.example/x.inf"));
    // The service-2 address is also the default of edtWeb1Http; the next check pins its port and
    // path.
    QCOMPARE(s.text("edtWeb1Http"), WindowSettings::defaultWeb2Address());
    QVERIFY(s.text("edtWeb1Http").endsWith(":9801/CASServer/services/SmsAPI"));
    QVERIFY(s.checked("rbPhone"));
    QVERIFY(!s.checked("rbWeb1"));
    QCOMPARE(WindowSettings().text("edtAutoUpgrade"), Options::defaultValue(Option::UpdateUrl));
}

// Saves all sixteen controls set away from their defaults, then restores them into a fresh
// WindowSettings and expects every text and check state back, with no box shown.
void TestSettingsStore::roundTripOfAllSixteen()
{
    TempProgramFolder home;
    MessageBoxRecorder boxes;
    // Every value differs from its default.
    WindowSettings s;
    s.setText("cbBaudRate", "115200");
    s.setText("cbByteSize", "7");
    s.setText("cbCom", "5");
    s.setText("cbParity", QStringLiteral("偶校验"));
    s.setChecked("cbPhoneMul", true);
    s.setChecked("cbSendStatReturn", true);
    s.setText("cbStopBits", "1.5");
    s.setChecked("chkOneSend", true);
    s.setText("edtAutoUpgrade", "http://upd.example/sms.inf");
    // Blanks at both ends, quotes, '=' and ';' are characters a profile line could trim or split
    // on; since the password is stored enciphered, they must come back unchanged.
    s.setText("edtPassword", QStringLiteral(" 密码'\"=;x "));
    // A user name that is itself quoted shows that only the quoting the store adds is stripped on
    // reading.
    s.setText("edtUser", QStringLiteral("\"张三\""));
    s.setText("edtWeb1Http", "http://127.0.0.7:9801/CASServer/services/SmsAPI");
    s.setChecked("rbMobile", true);
    s.setChecked("rbPhone", false);
    s.setChecked("rbWeb", true);
    s.setChecked("rbWeb1", true);

    // The same key "mirtz" is given to VaultEncry below, so the expected cipher text can be
    // computed independently of the store.
    const SettingsStore store(QStringLiteral("mirtz"));
    const SettingsSaveResult saved = store.save(s);
    QVERIFY2(saved.ok, qPrintable(saved.error));

    // The password is kept as cipher text under the stored-value key.
    const QString stored = ProfileFile("ZAZARAD1.Ini").readString("ZOdodIVIZova", "edtPassword.Text");
    QCOMPARE(stored, TQelSystem::VaultEncry(s.text("edtPassword"), "mirtz").text);
    // Neither may the password's plain text stand in the file in the legacy encoding.
    QVERIFY(!home.read("ZAZARAD1.Ini").contains(Codec("GBK").fromUnicode(QStringLiteral("密码"))));

    WindowSettings back;
    const SettingsRestoreResult r = store.restore(back);
    // QCOMPARE on lists: found must name every control, in the order of controlNames().
    QCOMPARE(r.found, WindowSettings::controlNames());
    QVERIFY(r.problems.isEmpty());
    for (const QString &c : WindowSettings::controlNames()) {
        QCOMPARE(back.text(c), s.text(c));
        QCOMPARE(back.checked(c), s.checked(c));
    }
    QVERIFY(boxes.texts().isEmpty());

    // Another key reads other bytes, never a crash.
    WindowSettings other;
    (void)SettingsStore(QStringLiteral("other")).restore(other);
    // With another key the stored bytes decipher to something else; only the difference is
    // checked, so any text other than the original passes.
    QVERIFY(other.text("edtPassword") != s.text("edtPassword"));
}

// Columns: the raw bytes of "ZAZARAD1.Ini" (empty means no file at all), the controls restore must
// report as found, and the expected cbCom, rbPhone and password, plus the expected number of
// problems.
void TestSettingsStore::restoreKeepsWhatIsNotFound_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("found");
    QTest::addColumn<QString>("com");
    QTest::addColumn<bool>("phone");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("problems");

    // Cipher text made with the store's own key, so the rows that carry it expect "pw1" back.
    const QByteArray cipher = TQelSystem::VaultEncry("pw1", "mirtz").text.toLatin1();
    // Current values before the restore: cbCom "2", rbPhone true, password "current".
    QTest::newRow("no file") << QByteArray() << QStringList{} << "2" << true << "current" << 0;
    // Section and key names are matched without regard to case; the quotes around "4" are
    // stripped, and "false" reads as unchecked.
    QTest::newRow("two keys, any case") << QByteArray("[zododivizova]\r\nCBCOM.text=\"4\"\r\nrbPhone.Checked=false\r\n")
                                        << QStringList{"cbCom", "rbPhone"} << "4" << false << "current" << 0;
    // LF-only line ends, an unquoted value trimmed of its blanks (" 3 " gives "3"), and "0" read
    // as unchecked.
    QTest::newRow("unquoted value, whole number") << QByteArray("[ZOdodIVIZova]\ncbCom.Text= 3 \nrbPhone.Checked=0\n")
                                                  << QStringList{"cbCom", "rbPhone"} << "3" << false << "current" << 0;
    QTest::newRow("password deciphered") << "[ZOdodIVIZova]\r\nedtPassword.Text=" + cipher + "\r\n"
                                         << QStringList{"edtPassword"} << "2" << true << "pw1" << 0;
    // The cipher text still deciphers when written in lower case, so its letters are compared
    // without regard to case.
    QTest::newRow("password in lower-case cipher text")
        << "[ZOdodIVIZova]\r\nedtPassword.Text=" + cipher.toLower() + "\r\n"
        << QStringList{"edtPassword"} << "2" << true << "pw1" << 0;
    // A value that does not decipher is taken as a typed password, with its quotes stripped.
    QTest::newRow("typed password, not hex") << QByteArray("[ZOdodIVIZova]\r\nedtPassword.Text=\"secret pw\"\r\n")
                                             << QStringList{"edtPassword"} << "2" << true << "secret pw" << 0;
    // Even a value of digits only is kept as typed, not deciphered.
    QTest::newRow("typed password of digits") << QByteArray("[ZOdodIVIZova]\r\nedtPassword.Text=123456\r\n")
                                              << QStringList{"edtPassword"} << "2" << true << "123456" << 0;
    // Bytes without a byte order mark are decoded with the legacy GBK codec set in initTestCase.
    QTest::newRow("typed GBK password") << QByteArray("[ZOdodIVIZova]\r\nedtPassword.Text=\xC3\xDC\xC2\xEB\r\n")
                                        << QStringList{"edtPassword"} << "2" << true << QStringLiteral("密码") << 0;
    // A UTF-8 byte order mark makes the whole file read as UTF-8, and the section is still found
    // right after the mark.
    QTest::newRow("utf-8 with bom")
        << QByteArray("\xEF\xBB\xBF[ZOdodIVIZova]\r\ncbCom.Text=\"\xE4\xB8\x80\"\r\nedtPassword.Text=" + cipher +
                      "\r\n")
        << QStringList{"cbCom", "edtPassword"} << QStringLiteral("一") << true << "pw1" << 0;
    // An unreadable Boolean is one problem: rbPhone is not found and keeps true, and the line
    // after it is still read.
    QTest::newRow("garbled Boolean") << QByteArray("[ZOdodIVIZova]\r\nrbPhone.Checked=maybe\r\ncbCom.Text=\"5\"\r\n")
                                     << QStringList{"cbCom"} << "5" << true << "current" << 1;
    // A file cut off inside a key: the complete lines before it count, and the broken tail is
    // neither found nor a problem.
    QTest::newRow("truncated") << QByteArray("[ZOdodIVIZova]\r\ncbCom.Text=\"5\"\r\nrbPho") << QStringList{"cbCom"}
                               << "5" << true << "current" << 0;
    // The length is given because the literal begins with a NUL byte. Nothing in such bytes counts
    // as found, and nothing is reported.
    QTest::newRow("garbage") << QByteArray("\x00\xFF\xFE[\r\n=\r\n\x81\r\n[ZOdodIVIZova\r\n==x", 24) << QStringList{}
                             << "2" << true << "current" << 0;
    // Keys under any other section are ignored.
    QTest::newRow("other section only") << QByteArray("[Other]\r\ncbCom.Text=9\r\n") << QStringList{} << "2" << true
                                        << "current" << 0;
}

// Each row starts from cbCom "2", password "current", and rbPhone at its default, which the rows
// expect to be checked.
void TestSettingsStore::restoreKeepsWhatIsNotFound()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, found);
    QFETCH(QString, com);
    QFETCH(bool, phone);
    QFETCH(QString, password);
    QFETCH(int, problems);
    TempProgramFolder home;
    if (!file.isEmpty())
        home.write("ZAZARAD1.Ini", file);
    MessageBoxRecorder boxes;

    WindowSettings s;
    s.setText("cbCom", "2");
    s.setText("edtPassword", "current");
    // A copy from before the restore, so every control not in found can be checked as left
    // untouched.
    const WindowSettings before = s;
    const SettingsRestoreResult r = SettingsStore(QStringLiteral("mirtz")).restore(s);
    QCOMPARE(r.found, found);
    QCOMPARE(s.text("cbCom"), com);
    QCOMPARE(s.checked("rbPhone"), phone);
    QCOMPARE(s.text("edtPassword"), password);
    for (const QString &c : WindowSettings::controlNames())
        if (!found.contains(c))
            QVERIFY2(s.text(c) == before.text(c) && s.checked(c) == before.checked(c), qPrintable(c));
    QCOMPARE(r.problems.size(), problems);
    // A restore with a problem shows exactly one box, and a clean one shows none.
    QCOMPARE(boxes.texts().size(), problems ? 1 : 0);
    // The only problem row garbles rbPhone, and the box must name its group by this label.
    if (problems)
        QVERIFY2(boxes.texts().first().contains(QStringLiteral("「短信发送方式」")), qPrintable(boxes.texts().first()));
}

// A password found in plain text is used as typed; the next save writes it as cipher text, and a
// second restore deciphers it back to "plain".
void TestSettingsStore::typedPasswordIsEncipheredByTheNextSave()
{
    TempProgramFolder home;
    home.write("ZAZARAD1.Ini", "[ZOdodIVIZova]\r\nedtPassword.Text=plain\r\n");
    const SettingsStore store(QStringLiteral("mirtz"));
    WindowSettings s;
    (void)store.restore(s);
    QCOMPARE(s.text("edtPassword"), QStringLiteral("plain"));
    QVERIFY(store.save(s).ok);
    QVERIFY(!home.read("ZAZARAD1.Ini").contains("plain"));
    WindowSettings back;
    (void)store.restore(back);
    QCOMPARE(back.text("edtPassword"), QStringLiteral("plain"));
}

// Save writes only its own sixteen keys: the stale section and the unknown key are gone afterward,
// and no ".new" side file is left.
void TestSettingsStore::saveStartsFromScratch()
{
    TempProgramFolder home;
    home.write("ZAZARAD1.Ini", "[Stale]\r\nx=1\r\n[ZOdodIVIZova]\r\nunknown.Text=1\r\n");
    QVERIFY(SettingsStore(QStringLiteral("mirtz")).save(WindowSettings()).ok);
    const ProfileFile f("ZAZARAD1.Ini");
    QCOMPARE(f.sectionNames(), QStringList{"ZOdodIVIZova"});
    QCOMPARE(f.keyNames("ZOdodIVIZova").size(), 16);
    QVERIFY(!QFile::exists(home.file("ZAZARAD1.Ini.new")));
}

// The file is replaced in one step, whatever stands beside it (a stale side
// file of an interrupted save, here even a folder of that name).
void TestSettingsStore::saveReplacesInOneStep()
{
    TempProgramFolder home;
    home.write("ZAZARAD1.Ini", "[ZOdodIVIZova]\r\nedtUser.Text=\"old\"\r\n");
    // A folder under the side file's name, so nothing can be written at that path; the saves must
    // still succeed.
    QVERIFY(QDir(home.path()).mkdir("ZAZARAD1.Ini.new"));
    WindowSettings s;
    s.setText("edtUser", QStringLiteral("新"));
    // Two saves, so the second also starts from whatever the first left beside the file.
    for (int i = 0; i < 2; ++i)
        QVERIFY(SettingsStore(QStringLiteral("mirtz")).save(s).ok);
    QCOMPARE(ProfileFile("ZAZARAD1.Ini").readString("ZOdodIVIZova", "edtUser.Text"), QStringLiteral("新"));
    // Only the profile remains among the files; the folder is not listed, because entryList is
    // asked for files only.
    QCOMPARE(QDir(home.path()).entryList(QDir::Files), QStringList{"ZAZARAD1.Ini"});
}

void TestSettingsStore::saveFailureIsReported()
{
    TempProgramFolder home;
    MessageBoxRecorder boxes;
    // The path lies in a folder that does not exist, so the file cannot be written; save({}) saves
    // a default WindowSettings.
    const SettingsSaveResult r = SettingsStore(QStringLiteral("mirtz"), home.file("missing/ZAZARAD1.Ini")).save({});
    QVERIFY(!r.ok);
    QVERIFY2(r.error.contains("ZAZARAD1.Ini"), qPrintable(r.error));
    // The failure is shown as the single box, with the same text the result carries.
    QCOMPARE(boxes.texts(), QStringList{r.error});
}

void TestSettingsStore::saveStoppedShortKeepsTheFile()
{
    TempProgramFolder home;
    const QByteArray before("[ZOdodIVIZova]\r\nedtUser.Text=\"old\"\r\n");
    home.write("ZAZARAD1.Ini", before);
    MessageBoxRecorder boxes;
    WindowSettings s;
    // 300 characters make the file far longer than the 128 bytes allowed below.
    s.setText("edtUser", QString(300, u'x'));
    SettingsSaveResult r;
    {
        // The limit lives only in this block, so it covers the save and not the checks after it.
        const FileSizeLimit limit(128);
        r = SettingsStore(QStringLiteral("mirtz")).save(s);
    }
    QVERIFY(!r.ok);
    // A save stopped short leaves the old file byte for byte.
    QCOMPARE(home.read("ZAZARAD1.Ini"), before);
}

QTEST_GUILESS_MAIN(TestSettingsStore)
#include "tst_settingsstore.moc"
