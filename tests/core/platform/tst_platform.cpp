/*
 * Tests the platform layer with Qt Test: code-page conversion, reading and rewriting profile files
 * byte for byte, options with defaults, choosing and preparing the program folder, the advanced
 * password, command-line parsing, waits that can be aborted, message boxes raised from other
 * threads, and the batch lock file's rules for holders that have ended, live holders and holders
 * on other machines. Most tests work inside a TempProgramFolder, which programFolderOverride shows
 * makes ProgramFolder() resolve to the temporary directory, so Options and ProfileFile use files
 * there. Each *_data slot adds columns and rows, and the slot of the same name QFETCHes them and
 * runs once per row. Tests that change the environment, the current directory or the abort state
 * of waits set them back before they end.
 */
#include "filesizelimit.h"
#include "messageboxrecorder.h"
#include "strangerprocess.h"
#include "tempfolder.h"

#include "platform/advancedpassword.h"
#include "platform/batchlock.h"
#include "platform/codec.h"
#include "platform/commandline.h"
#include "platform/messagebox.h"
#include "platform/options.h"
#include "platform/profilefile.h"
#include "platform/programfolder.h"
#include "platform/pumpwait.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTest>
#include <QThread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

// QTest runs each private slot as a test case in declaration order; a slot ending in _data
// supplies the rows for the slot with the same name without that suffix.
class TestPlatform : public QObject
{
    Q_OBJECT
private slots:
    void codecRoundTrip();
    void codecReplacesWhatItCannotHold();
    void codecExpands_data();
    void codecExpands();
    void profileRead_data();
    void profileRead();
    void profileWriteKeepsOtherLines();
    void profileWriteKeepsOtherBytes_data();
    void profileWriteKeepsOtherBytes();
    void profileWriteCreatesAndAppends();
    void profileWriteStoppedShortKeepsTheFile();
    void profileUtf8Bom();
    void optionsDefaultsAndValues();
    void programFolderOverride();
    void programFolderRule_data();
    void programFolderRule();
    void prepareProgramFolder();
    void advancedPassword();
    void commandLine_data();
    void commandLine();
    void abortEndsSenderWaits();
    void messageBoxFromAnotherThread();
    void batchLockNamingNoHolder_data();
    void batchLockNamingNoHolder();
    void batchLockOfAnotherMachine_data();
    void batchLockOfAnotherMachine();
    void batchLockNamingALiveProcess_data();
    void batchLockNamingALiveProcess();
};

// Checks the exact GBK bytes as well as the round trip, so a conversion through UTF-8 or any other
// encoding would fail; the ASCII part comes through as single unchanged bytes.
void TestPlatform::codecRoundTrip()
{
    const Codec gbk("GBK");
    const QString text = QStringLiteral("短信群发 SMS 123");
    const QByteArray bytes = gbk.fromUnicode(text);
    QCOMPARE(bytes, QByteArray("\xB6\xCC\xD0\xC5\xC8\xBA\xB7\xA2 SMS 123"));
    QCOMPARE(gbk.toUnicode(bytes), text);
}

void TestPlatform::codecReplacesWhatItCannotHold()
{
    const Codec gbk("GBK");
    // A character outside the basic plane has no GBK form, and its whole surrogate pair becomes
    // one '?', not two, so replacement is per code point.
    QCOMPARE(gbk.fromUnicode(QStringLiteral("a\U0001F600b")), QByteArray("a?b"));
    // The literal is split so the compiler does not read \xFFb as one hex escape; the invalid byte
    // decodes to U+FFFD and decoding resumes at 'b'.
    QCOMPARE(gbk.toUnicode(QByteArray("a\xFF"
                                      "b")),
             QStringLiteral("a\uFFFDb"));
    // An unknown code-page name gives an invalid Codec instead of falling back to another one.
    QVERIFY(!Codec("NO-SUCH-CODE-PAGE").isValid());
}

void TestPlatform::codecExpands_data()
{
    QTest::addColumn<QByteArray>("codePage");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    const QString shri = QStringLiteral("\u0BB8\u0BCD\u0BB0\u0BC0"); // one TSCII byte, four characters
    // Eight repeats give 8 bytes against 32 UTF-16 units, so the decoded text is four times the
    // length of the bytes.
    QTest::newRow("TSCII") << QByteArray("TSCII") << shri.repeated(8) << QByteArray(8, '\x82');
    // ISO-2022-JP switches character sets with escape sequences and must end
    // in its ASCII state.
    QTest::newRow("ISO-2022-JP") << QByteArray("ISO-2022-JP") << QStringLiteral("日本語")
                                 << QByteArray("\x1B$BF|K\\8l\x1B(B");
    // Each pair costs an escape into the double-byte set (3 bytes), one character (2), an escape
    // back to ASCII (3) and 'a' (1): 9 bytes for 2 characters, 900 bytes in all, more than four
    // bytes per character.
    QTest::newRow("ISO-2022-JP, a switch at every character")
        << QByteArray("ISO-2022-JP") << QStringLiteral("日a").repeated(100)
        << QByteArray("\x1B$BF|\x1B(Ba").repeated(100);
}

// Code pages whose text is longer than the bytes, or the bytes longer than
// four per character, convert whole in both directions.
void TestPlatform::codecExpands()
{
    QFETCH(QByteArray, codePage);
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    const Codec codec(codePage);
    QVERIFY(codec.isValid());
    // Decoding and encoding are each checked against the other column of the same row, so one row
    // tests both directions.
    QCOMPARE(codec.toUnicode(bytes), text);
    QCOMPARE(codec.fromUnicode(text), bytes);
    // What the code page cannot hold becomes "?" in the code page's own terms.
    if (codePage == "ISO-2022-JP")
        QCOMPARE(codec.fromUnicode(QStringLiteral("日\U0001F600本")), QByteArray("\x1B$BF|\x1B(B?\x1B$BK\\\x1B(B"));
}

void TestPlatform::profileRead_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    // One CRLF file holds every read case: a comment, padded spaces, a duplicate key differing
    // only in case, double and single quotes, an unclosed quote, an empty value, a second section
    // and a later section whose name matches [Main] when case is ignored.
    const QByteArray file = "; comment\r\n[Main]\r\nName = Alpha \r\nname=Beta\r\nQuoted=\" x \"\r\nSingle='y'\r\n"
                            "Half=\"z\r\nEmpty=\r\n[Other]\r\nName=Gamma\r\n[main]\r\nLate=1\r\n";
    QTest::newRow("trimmed") << file << "Main"
                             << "Name"
                             << "Alpha";
    // Section and key names match without regard to case, and of the two Name/name lines the first
    // one wins.
    QTest::newRow("case and first duplicate") << file << "MAIN"
                                              << "NAME"
                                              << "Alpha";
    // Quotes are removed only when they wrap the value, and the spaces inside them stay, unlike
    // the trimmed unquoted value.
    QTest::newRow("quotes removed") << file << "Main"
                                    << "Quoted"
                                    << " x ";
    QTest::newRow("single quotes removed") << file << "Main"
                                           << "Single"
                                           << "y";
    QTest::newRow("unmatched quote kept") << file << "Main"
                                          << "Half"
                                          << "\"z";
    QTest::newRow("empty value") << file << "Main"
                                 << "Empty"
                                 << "";
    QTest::newRow("other section") << file << "other"
                                   << "name"
                                   << "Gamma";
    // Late exists only under the later [main]; a lookup stops at the first section that matches,
    // so it reads as missing.
    QTest::newRow("first section wins") << file << "Main"
                                        << "Late"
                                        << "<none>";
    QTest::newRow("missing key") << file << "Main"
                                 << "Nope"
                                 << "<none>";
    // Bare \n line ends, with the value decoded through the GBK codec handed to ProfileFile.
    QTest::newRow("GBK value") << QByteArray("[S]\nK=\xB6\xCC\xD0\xC5\n") << "S"
                               << "K" << QStringLiteral("短信");
    // A section header cut off at the end of the file does not spoil the keys read before it.
    QTest::newRow("truncated file") << QByteArray("[S]\nK=1\n[T") << "S"
                                    << "K"
                                    << "1";
    // Nul bytes and a malformed header still parse, and the lookup returns the default.
    QTest::newRow("garbage") << QByteArray("\x00\x01\xFF=\n[[]]") << "S"
                             << "K"
                             << "<none>";
    // Trimming keeps control characters; only the surrounding spaces go.
    QTest::newRow("control character value") << QByteArray("[S]\nK=\x01\n") << "S"
                                             << "K"
                                             << "\x01";
}

void TestPlatform::profileRead()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    TempProgramFolder dir;
    dir.write("t.ini", file);
    const ProfileFile ini(dir.file("t.ini"), Codec("GBK"));
    QCOMPARE(ini.readString(section, key, "<none>"), value);
    QCOMPARE(ini.keyExists(section, key), value != "<none>");
}

void TestPlatform::profileWriteKeepsOtherBytes_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value"); // "<erase>" erases the key
    QTest::addColumn<QByteArray>("expected");
    const QByteArray utf8 = "\xE7\x9F\xAD"; // "短" in UTF-8: not valid GBK
    // The section and key are given in other cases; the rewritten line keeps the file's own
    // spelling, and the UTF-8 bytes on the untouched line are kept raw instead of passing through
    // a GBK round trip.
    QTest::newRow("UTF-8 without byte-order mark") << "[Main]\r\nName=" + utf8 + "\r\nPassword=old\r\n"
                                                   << "main"
                                                   << "password"
                                                   << "new"
                                                   << "[Main]\r\nName=" + utf8 + "\r\nPassword=new\r\n";
    QTest::newRow("bytes the code page cannot decode") << QByteArray("[S]\r\nA=\xFF\xFE\x80\r\nB=1\r\n") << "S"
                                                       << "B"
                                                       << "2" << QByteArray("[S]\r\nA=\xFF\xFE\x80\r\nB=2\r\n");
    // Each line keeps its own ending, so the rewritten A line still ends in \r\n between two \n
    // lines.
    QTest::newRow("mixed line ends") << QByteArray("[S]\nA=1\r\nB=2\n") << "S"
                                     << "A"
                                     << "3" << QByteArray("[S]\nA=3\r\nB=2\n");
    // The last line gains a line end before the new key is appended, and both use \n, the ending
    // the file already has.
    QTest::newRow("no line end at the end") << QByteArray("[S]\nA=\xFF") << "S"
                                            << "B"
                                            << "2" << QByteArray("[S]\nA=\xFF\nB=2\n");
    // A new section goes at the end after one blank line, using the file's CRLF endings.
    QTest::newRow("new section") << QByteArray("[S]\r\nA=\x81\r\n") << "T"
                                 << "K"
                                 << "v" << QByteArray("[S]\r\nA=\x81\r\n\r\n[T]\r\nK=v\r\n");
    // Erasing removes the whole B line, matched without regard to case, while the neighbouring
    // lines with undecodable bytes stay as they were.
    QTest::newRow("erase") << "[S]\r\nA=" + utf8 + "\r\nB=1\r\nC=\xFF\r\n"
                           << "S"
                           << "b"
                           << "<erase>"
                           << "[S]\r\nA=" + utf8 + "\r\nC=\xFF\r\n";
}

// A write changes the one line it writes; every other byte stays, even bytes
// the code page cannot decode.
void TestPlatform::profileWriteKeepsOtherBytes()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    TempProgramFolder dir;
    dir.write("t.ini", file);
    ProfileFile ini(dir.file("t.ini"), Codec("GBK"));
    // "<erase>" selects eraseKey; every other row writes the value, and both calls must report
    // success.
    QVERIFY(value == "<erase>" ? ini.eraseKey(section, key) : ini.writeString(section, key, value));
    // QTEST compares against the row's "expected" column by name, byte for byte.
    QTEST(dir.read("t.ini"), "expected");
}

void TestPlatform::profileWriteKeepsOtherLines()
{
    TempProgramFolder dir;
    dir.write("t.ini", "; keep me\r\n[A]\r\nx = 1\r\n\r\n[B]\r\ny=2\r\n");
    ProfileFile ini(dir.file("t.ini"), Codec("GBK"));
    // The existing line "x = 1" becomes "x=9": the spaces around '=' go, but the key keeps its own
    // case.
    QVERIFY(ini.writeString("a", "X", "9"));
    // A new key goes at the end of its section, before the blank line that separates it from [B].
    QVERIFY(ini.writeString("A", "z", QStringLiteral("短")));
    QCOMPARE(dir.read("t.ini"), QByteArray("; keep me\r\n[A]\r\nx=9\r\nz=\xB6\xCC\r\n\r\n[B]\r\ny=2\r\n"));
    // Erasing a section removes its header, its keys and the blank line after it, but keeps the
    // comment above it.
    QVERIFY(ini.eraseSection("a"));
    QCOMPARE(dir.read("t.ini"), QByteArray("; keep me\r\n[B]\r\ny=2\r\n"));
    QCOMPARE(ini.sectionNames(), QStringList{"B"});
}

void TestPlatform::profileWriteCreatesAndAppends()
{
    TempProgramFolder dir;
    // No codec is given and the file does not exist yet; the first write creates it with CRLF
    // endings.
    ProfileFile ini(dir.file("new.ini"));
    QVERIFY(ini.writeString("S1", "k", "v"));
    QVERIFY(ini.writeString("S2", "k", "w"));
    QCOMPARE(dir.read("new.ini"), QByteArray("[S1]\r\nk=v\r\n\r\n[S2]\r\nk=w\r\n"));
    // keyNames and sectionExists also match section names without regard to case.
    QCOMPARE(ini.keyNames("s2"), QStringList{"k"});
    QVERIFY(ini.sectionExists("s1"));
    QVERIFY(!ini.sectionExists("s3"));

    // A write into a folder that does not exist fails and leaves an error text.
    ProfileFile bad(dir.file("no-such-folder/x.ini"));
    QVERIFY(!bad.writeString("S", "k", "v"));
    QVERIFY(!bad.lastError().isEmpty());
}

void TestPlatform::profileWriteStoppedShortKeepsTheFile()
{
    // A full disk stops the write short: the write fails and the file stays
    // whole, never cut to what fitted.
    TempProgramFolder dir;
    const QByteArray before("[A]\r\nx=1\r\n");
    dir.write("t.ini", before);
    ProfileFile ini(dir.file("t.ini"), Codec("GBK"));
    {
        // The inner block ends the limit's lifetime before the checks, so only the write runs
        // under it; the 200-character value cannot fit in 64 bytes.
        const FileSizeLimit limit(64);
        QVERIFY(!ini.writeString("A", "y", QString(200, u'y')));
    }
    QVERIFY(!ini.lastError().isEmpty());
    // The file is compared byte for byte with what it held before, so even a partial write fails
    // this test.
    QCOMPARE(dir.read("t.ini"), before);
}

void TestPlatform::profileUtf8Bom()
{
    TempProgramFolder dir;
    // The byte-order mark makes the file read as UTF-8 even though a GBK codec is given.
    dir.write("u.ini", "\xEF\xBB\xBF[S]\nK=\xE7\x9F\xAD\xE4\xBF\xA1\n");
    ProfileFile ini(dir.file("u.ini"), Codec("GBK"));
    QCOMPARE(ini.readString("S", "K"), QStringLiteral("短信"));
    QVERIFY(ini.writeString("S", "J", QStringLiteral("群")));
    // The mark is kept, and the appended value is written as UTF-8 with the file's \n ending.
    QCOMPARE(dir.read("u.ini"), QByteArray("\xEF\xBB\xBF[S]\nK=\xE7\x9F\xAD\xE4\xBF\xA1\nJ=\xE7\xBE\xA4\n"));
}

void TestPlatform::optionsDefaultsAndValues()
{
    TempProgramFolder dir;
    Options options;
    QCOMPARE(options.path(), ProgramFile("SMS.ini"));
    // Defaults apply before any options file exists.
    QCOMPARE(options.value(Option::StoredValueKey), QStringLiteral("mirtz"));
    QCOMPARE(options.intValue(Option::TickMs), 55);
    // The file is written after Options is built and the next reads see it, so values come from
    // disk at each call.
    dir.write("SMS.ini", "[Options]\nTickMs=abc\nCodePage=GB18030\n[SerialPorts]\n3=/dev/ttyS9\n");
    // A TickMs that is not a number falls back to the default of 55.
    QCOMPARE(options.intValue(Option::TickMs), 55);
    QCOMPARE(options.value(Option::CodePage), QStringLiteral("GB18030"));
    // Serial devices come from [SerialPorts] keyed by port number; a port with no entry gives a
    // null string.
    QCOMPARE(options.serialDevice(3), QStringLiteral("/dev/ttyS9"));
    QCOMPARE(options.serialDevice(4), QString());
    // Zero is a valid stored value, not a missing one.
    QVERIFY(options.setValue(Option::TickMs, "0"));
    QCOMPARE(options.intValue(Option::TickMs), 0);
}

void TestPlatform::programFolderOverride()
{
    {
        TempProgramFolder dir;
        // ProgramFolder() returns the canonical path of the temporary folder with a trailing
        // slash.
        QCOMPARE(ProgramFolder(), QDir(dir.path()).canonicalPath() + u'/');
    }
    // The test program's folder holds no "portable" marker.
    const QByteArray home = qgetenv("SMS_HOME");
    // The variable is put back before the comparison, so a failing QCOMPARE, which returns at
    // once, still leaves the environment as it was.
    qunsetenv("SMS_HOME");
    const QString folder = ProgramFolder();
    if (!home.isEmpty())
        qputenv("SMS_HOME", home);
    // With the variable unset and no marker beside the test executable, the per-user
    // AppDataLocation is chosen.
    QCOMPARE(folder, QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + u'/');
}

void TestPlatform::programFolderRule_data()
{
    QTest::addColumn<bool>("smsHome");
    QTest::addColumn<bool>("windows");
    QTest::addColumn<QString>("marker"); // "file", "folder" or empty
    QTest::addColumn<bool>("perUserKnown");
    QTest::addColumn<int>("kind");
    using K = ProgramFolderKind;
    // Rows follow the order of precedence: the environment variable first, then Windows or a
    // regular file named portable beside the executable, then the per-user folder, and the
    // executable's folder when no per-user folder is known.
    QTest::newRow("SMS_HOME before the marker") << true << false << "file" << true << int(K::Environment);
    QTest::newRow("SMS_HOME on Windows") << true << true << "" << true << int(K::Environment);
    QTest::newRow("Windows: beside the executable") << false << true << "" << true << int(K::Portable);
    QTest::newRow("Linux with the marker") << false << false << "file" << true << int(K::Portable);
    QTest::newRow("Linux without the marker") << false << false << "" << true << int(K::PerUser);
    QTest::newRow("a folder named portable is no marker") << false << false << "folder" << true << int(K::PerUser);
    QTest::newRow("no application name yet") << false << false << "" << false << int(K::Portable);
}

void TestPlatform::programFolderRule()
{
    QFETCH(bool, smsHome);
    QFETCH(bool, windows);
    QFETCH(QString, marker);
    QFETCH(bool, perUserKnown);
    QFETCH(int, kind);
    QTemporaryDir root;
    const QDir dir(root.path());
    QVERIFY(dir.mkpath("bin"));
    if (marker == "file")
        QVERIFY(QFile(dir.filePath("bin/portable")).open(QIODevice::WriteOnly));
    else if (marker == "folder")
        QVERIFY(dir.mkpath("bin/portable"));

    ProgramFolderFacts facts;
    // "home/./x/.." reduces to "home/", so the chosen folder is cleaned up and ends with a slash.
    facts.smsHome = smsHome ? dir.filePath("home/./x/..") : QString();
    facts.executableFolder = dir.filePath("bin");
    facts.perUserFolder = perUserKnown ? dir.filePath("user") : QString();
    facts.windows = windows;
    const ProgramFolderChoice choice = ChooseProgramFolder(facts);
    QCOMPARE(int(choice.kind), kind);
    const QString expected = kind == int(ProgramFolderKind::Environment) ? "home/"
                             : kind == int(ProgramFolderKind::Portable)  ? "bin/"
                                                                         : "user/";
    QCOMPARE(choice.folder, dir.path() + u'/' + expected);
}

void TestPlatform::prepareProgramFolder()
{
    QTemporaryDir root;
    const QDir dir(root.path());
    QVERIFY(dir.mkpath("bin/SMSLogs"));
    auto write = [&dir](const QString &name, const QByteArray &bytes) {
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    auto read = [&dir](const QString &name) {
        QFile f(dir.filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
    };
    // What an earlier start from the build folder left there, beside the program itself.
    write("bin/SMS.ini", "[Options]\nTickMs=0\n");
    write("bin/sms.txt", "13800000000\n");
    write("bin/SMSLogs/2026-01-02.log", "entry\n");
    write("bin/SMS", "program");

    ProgramFolderFacts facts;
    facts.executableFolder = dir.filePath("bin");
    facts.perUserFolder = dir.filePath("data/SMS");
    const QString cwd = QDir::currentPath();
    // The variable makes PrepareProgramFolder change the current directory to the folder it
    // prepares; an empty result means success.
    qputenv(kStartInProgramFolderVariable, "1");
    QCOMPARE(PrepareProgramFolder(facts), QString());
    // The working directory is read and then restored at once, before any comparison can return
    // early.
    const QString current = QDir::currentPath();
    QDir::setCurrent(cwd);
    qunsetenv(kStartInProgramFolderVariable);
    QCOMPARE(current, dir.filePath("data/SMS"));
    QCOMPARE(read("data/SMS/SMS.ini"), QByteArray("[Options]\nTickMs=0\n"));
    QCOMPARE(read("data/SMS/sms.txt"), QByteArray("13800000000\n"));
    QCOMPARE(read("data/SMS/SMSLogs/2026-01-02.log"), QByteArray("entry\n"));
    // The data files are copied but the executable is not, and the originals stay in bin.
    QVERIFY(!dir.exists("data/SMS/SMS"));
    QVERIFY(dir.exists("bin/SMS.ini"));

    // Only the start that creates the folder copies; later starts keep the
    // operator's own files.
    write("data/SMS/SMS.ini", "[Options]\n");
    QVERIFY(QFile::remove(dir.filePath("data/SMS/sms.txt")));
    // The per-user folder exists now, so nothing is copied again: the edited SMS.ini and the
    // removed sms.txt stay as they are, and without the variable the directory does not change.
    QCOMPARE(PrepareProgramFolder(facts), QString());
    QCOMPARE(read("data/SMS/SMS.ini"), QByteArray("[Options]\n"));
    QVERIFY(!dir.exists("data/SMS/sms.txt"));
    QCOMPARE(QDir::currentPath(), cwd);

    // A folder that cannot be made is reported.
    write("blocked", "");
    facts.perUserFolder = dir.filePath("blocked/SMS");
    QVERIFY(PrepareProgramFolder(facts).contains(dir.filePath("blocked/SMS")));
}

void TestPlatform::advancedPassword()
{
    TempProgramFolder dir;
    Options options;
    // The default password is accepted; the check is case-sensitive and rejects an empty password.
    QVERIFY(CheckAdvancedPassword(options, "tarquil"));
    QVERIFY(!CheckAdvancedPassword(options, "Tarquil"));
    QVERIFY(!CheckAdvancedPassword(options, ""));

    // Setting a password stores a form containing ':' instead of the password itself, and the old
    // default then stops working.
    QVERIFY(SetAdvancedPassword(options, QStringLiteral("新密码1")));
    QVERIFY(CheckAdvancedPassword(options, QStringLiteral("新密码1")));
    QVERIFY(!CheckAdvancedPassword(options, "tarquil"));
    const QString stored = options.value(Option::AdvancedPassword);
    QVERIFY(stored.contains(u':'));
    QVERIFY(!dir.read("SMS.ini").contains(Codec::legacy().fromUnicode(QStringLiteral("新密码1"))));

    // The same password gets a new salt every time it is set.
    QVERIFY(SetAdvancedPassword(options, QStringLiteral("新密码1")));
    QVERIFY(options.value(Option::AdvancedPassword) != stored);

    // A stored value in no known form rejects every password, the default included, so a damaged
    // entry does not reopen the default.
    dir.write("SMS.ini", "[Options]\nAdvancedPassword=garbled\n");
    QVERIFY(!CheckAdvancedPassword(options, "garbled"));
    QVERIFY(!CheckAdvancedPassword(options, "tarquil"));
}

void TestPlatform::commandLine_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("editor");
    QTest::addColumn<bool>("autoMode");
    // Only the first argument counts: "-g" must match exactly with its case, while "auto" matches
    // in any case but nothing longer.
    QTest::newRow("none") << QStringList{} << false << false;
    QTest::newRow("-g") << QStringList{"-g"} << true << false;
    QTest::newRow("-G") << QStringList{"-G"} << false << false;
    QTest::newRow("-g with more") << QStringList{"-gx"} << false << false;
    QTest::newRow("auto") << QStringList{"auto"} << false << true;
    QTest::newRow("AUTO") << QStringList{"AUTO"} << false << true;
    QTest::newRow("Auto") << QStringList{"Auto"} << false << true;
    QTest::newRow("auto second") << QStringList{"x", "auto"} << false << false;
    QTest::newRow("autox") << QStringList{"autox"} << false << false;
}

void TestPlatform::commandLine()
{
    QFETCH(QStringList, args);
    QFETCH(bool, editor);
    QFETCH(bool, autoMode);
    QCOMPARE(ChooseStartFace(args) == StartFace::TemplateEditor, editor);
    QCOMPARE(IsAutoArgument(args), autoMode);
}

void TestPlatform::abortEndsSenderWaits()
{
    // Zero and negative waits must return at once on the main thread instead of hanging the test.
    SetTickMs(55);
    PumpWait(0);
    PumpWait(-5);
    bool completed = true;
    // The wait is ten minutes and completed starts true, so only a false return from an
    // interrupted wait passes.
    QThread *sender = QThread::create([&] { completed = WaitMs(600000); });
    sender->start();
    // The short pause lets the thread enter its wait before the abort.
    QTest::qWait(50);
    AbortWaits();
    // Twenty seconds bound the thread, far under the ten-minute wait.
    QVERIFY(sender->wait(20000));
    QVERIFY(!completed);
    delete sender;
    // Clears the abort so later tests can wait again.
    ResetWaits();
}

void TestPlatform::messageBoxFromAnotherThread()
{
    MessageBoxRecorder recorder;
    recorder.setAnswer(mb::IdYes);
    int answer = 0;
    QThread *sender = QThread::create([&] { answer = ShowMessageBox("q?", kNoticeCaption, mb::YesNo); });
    sender->start();
    // QTRY_VERIFY keeps the main thread's event loop running while it polls, until the thread has
    // its answer or the default timeout ends.
    QTRY_VERIFY(sender->isFinished());
    QCOMPARE(answer, mb::IdYes);
    QCOMPARE(recorder.texts(), QStringList{"q?"});
    delete sender;

    // Shutdown answers a pending question.
    SetMessageBoxHandler([](const QString &, const QString &, int) { return mb::IdOk; });
    AbortWaits();
    sender = QThread::create([&] { answer = ShowMessageBox("late"); });
    sender->start();
    QVERIFY(sender->wait(20000));
    QCOMPARE(answer, mb::IdCancel);
    delete sender;
    ResetWaits();
}

void TestPlatform::batchLockNamingNoHolder_data()
{
    QTest::addColumn<bool>("named");       // the file names a holder that has ended
    QTest::addColumn<bool>("holderAlive"); // a live process has the file locked (flock)
    QTest::addColumn<bool>("helperLock");  // QLockFile's ".rmlock", left empty by a take-over killed midway
    QTest::addColumn<bool>("taken");
    QTest::newRow("killed before it wrote its process id") << false << false << false << true;
    QTest::newRow("still writing its process id") << false << true << false << false;
    QTest::newRow("ended, a take-over killed midway") << true << false << true << true;
}

// A lock whose holder is gone never blocks the program folder for good.
void TestPlatform::batchLockNamingNoHolder()
{
    QFETCH(bool, named);
    QFETCH(bool, holderAlive);
    QFETCH(bool, helperLock);
    QFETCH(bool, taken);
    TempProgramFolder folder;
    QByteArray content;
    // The lock text is the process id, the program name and the host name, each on its own line.
    if (named) {
        // The process id of a program that has ended.
        QProcess ended;
        // "true" exits at once, so its process id names a process that has ended.
        ended.start(QStringLiteral("true"));
        QVERIFY(ended.waitForStarted(10000));
        const qint64 pid = ended.processId();
        QVERIFY(ended.waitForFinished(10000));
        content = QByteArray::number(pid) + "\nSMS\n" + QSysInfo::machineHostName().toUtf8() + "\n";
    }
    folder.write(BatchLock::kFileName, content);
    if (helperLock)
        folder.write(BatchLock::kFileName + QStringLiteral(".rmlock"), {});
    int fd = -1;
    if (holderAlive) {
        // An exclusive, non-blocking flock stands in for a live holder that is still writing the
        // file.
        fd = ::open(QFile::encodeName(folder.file(BatchLock::kFileName)).constData(), O_RDWR);
        QVERIFY(fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0);
    }
    BatchLock lock(folder.path());
    QString reason;
    QCOMPARE(lock.tryLock(&reason), taken);
    // The descriptor stays open until tryLock has run, so the flock is in force during the
    // attempt.
    if (fd >= 0)
        ::close(fd);
    // A reason is given exactly when the lock is not taken.
    QCOMPARE(reason.isEmpty(), taken);
}

void TestPlatform::batchLockOfAnotherMachine_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("held");
    QTest::newRow("this machine") << QSysInfo::machineHostName() << false;
    QTest::newRow("another machine") << QStringLiteral("another-machine-on-the-share") << true;
}

// A program folder on a share: a process id written by another machine says
// nothing about the processes here. Its batch counts as running (its journal
// is neither resumed nor ended here, and no batch starts beside it).
void TestPlatform::batchLockOfAnotherMachine()
{
    QFETCH(QString, host);
    QFETCH(bool, held);
    QProcess ended;
    ended.start(QStringLiteral("true"));
    QVERIFY(ended.waitForStarted(10000));
    const qint64 pid = ended.processId();
    QVERIFY(ended.waitForFinished(10000));
    TempProgramFolder folder;
    // The holder has ended, but only a lock naming this host can be judged stale; on another host
    // it counts as held.
    folder.write(BatchLock::kFileName, QByteArray::number(pid) + "\nSMS\n" + host.toUtf8() + "\n");
    QCOMPARE(BatchLock::heldByAnotherProcess(folder.path()), held);
    BatchLock lock(folder.path());
    QString reason;
    QCOMPARE(lock.tryLock(&reason), !held);
}

void TestPlatform::batchLockNamingALiveProcess_data()
{
    QTest::addColumn<QByteArray>("app");  // the executable the lock names
    QTest::addColumn<QByteArray>("boot"); // the boot id it names; "now": this boot's
    QTest::addColumn<int>("writtenAgo");  // seconds between the lock's time and the process's start
    QTest::addColumn<bool>("held");
    QTest::newRow("another program under the id") << QByteArray("SMS") << QByteArray("now") << -5 << false;
    QTest::newRow("written before the machine started")
        << QByteArray("sleep") << QByteArray("00000000-0000-0000-0000-000000000000") << -5 << false;
    QTest::newRow("written before the process started") << QByteArray("sleep") << QByteArray("now") << 3600 << false;
    QTest::newRow("its holder, running") << QByteArray("sleep") << QByteArray("now") << -5 << true;
    QTest::newRow("its holder, of an older version") << QByteArray("sleep") << QByteArray() << -5 << true;
}

// After a power cut the process id of a lock is often another process's: only
// this program, started before it wrote the lock and since the machine last
// started, holds it. The start's look for an unfinished batch and the Send's
// take-over read it alike.
void TestPlatform::batchLockNamingALiveProcess()
{
    QFETCH(QByteArray, app);
    QFETCH(QByteArray, boot);
    QFETCH(int, writtenAgo);
    QFETCH(bool, held);
    StrangerProcess stranger;
    QVERIFY(stranger.isRunning());
    TempProgramFolder folder;
    // "now" becomes this boot's id; any other boot id marks a lock written before the machine last
    // started.
    folder.write(BatchLock::kFileName, stranger.lockNaming(app, boot == "now" ? QSysInfo::bootUniqueId() : boot));
    QFile lockFile(folder.file(BatchLock::kFileName));
    QVERIFY(lockFile.open(QIODevice::ReadWrite));
    // The time is now minus writtenAgo: -5 puts it five seconds after the stranger started, 3600
    // an hour before it started.
    QVERIFY(lockFile.setFileTime(QDateTime::currentDateTime().addSecs(-writtenAgo), QFileDevice::FileModificationTime));
    lockFile.close();
    // A live holder keeps the file locked, as QLockFile does.
    const int fd = held ? ::open(QFile::encodeName(lockFile.fileName()).constData(), O_RDWR) : -1;
    QVERIFY(!held || (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0));
    // The guard closes the descriptor even when a QCOMPARE returns early.
    auto unlock = qScopeGuard([fd] {
        if (fd >= 0)
            ::close(fd);
    });
    QCOMPARE(BatchLock::heldByAnotherProcess(folder.path()), held);
    BatchLock lock(folder.path());
    QString reason;
    QCOMPARE(lock.tryLock(&reason), !held);
}

// Runs the tests under a QCoreApplication with no GUI; the moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestPlatform)
#include "tst_platform.moc"
