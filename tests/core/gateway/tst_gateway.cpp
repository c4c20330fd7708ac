// The gateway channel without a database: the settings file "SMSSetup.ini",
// the schema check and statement builders, the connection parameters of each
// driver, and taking handed-over numbers out of the number box's text.

#include "tempfolder.h"

#include "batch/handedover.h"
#include "cipher/qelsystem.h"
#include "gateway/appinfo.h"
#include "gateway/gatewayconnection.h"
#include "gateway/gatewaystatement.h"
#include "gateway/mobileinfo.h"
#include "platform/profilefile.h"

#include <QSqlDatabase>
#include <QTest>

// Qt Test runs each private slot as a test; a slot ending in _data adds the columns and named rows
// that QFETCH in the slot of the same name reads, so the test runs once per row.
class TestGateway : public QObject
{
    Q_OBJECT
private slots:
    void tableName_data();
    void tableName();
    void settingsFile();
    void unreadableCipherReadsEmpty_data();
    void unreadableCipherReadsEmpty();
    void identifier_data();
    void identifier();
    void statements();
    void connectionParams_data();
    void connectionParams();
    void oracleDescriptor_data();
    void oracleDescriptor();
    void timeLimits_data();
    void timeLimits();
    void defaultDriver();
    void missingDriverIsNamed();
    void removeHandedOver_data();
    void removeHandedOver();
};

// The schema is the text before the first underscore of the user name, and only when that text is
// not empty: "a_b_c" gives "a", while "gateway" and "_gw" give the empty schema.
void TestGateway::tableName_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("schema");
    QTest::newRow("gw_send") << "gw_send"
                             << "gw";
    QTest::newRow("a_b_c") << "a_b_c"
                           << "a";
    QTest::newRow("no underscore") << "gateway"
                                   << "";
    QTest::newRow("leading underscore") << "_gw"
                                        << "";
    QTest::newRow("empty") << ""
                           << "";
}

void TestGateway::tableName()
{
    QFETCH(QString, user);
    QFETCH(QString, schema);
    QCOMPARE(MobileTableName(user), schema);
}

// Round trip of the settings file in a temporary program folder, then a direct read of the saved
// keys to prove which ones are enciphered.
void TestGateway::settingsFile()
{
    TempProgramFolder dir;
    const QString key = QStringLiteral("mirtz");
    // The password holds a non-ASCII character and a single quote, and the send name is non-ASCII,
    // so the round trip also covers characters outside plain ASCII text.
    MobileInfo info{QStringLiteral("gw_send"), QStringLiteral("秘密'1"), QStringLiteral("10.0.0.7"),
                    QStringLiteral("1521"),    QStringLiteral("ORCL"),   QStringLiteral("10086"),
                    QStringLiteral("营业厅")};
    QVERIFY(SaveMobileInfo(info, key));
    QCOMPARE(ReadMobileInfo(key), info);

    // The file is read on its own here, not through ReadMobileInfo, so the comparison sees the
    // stored text and not the deciphered value.
    const ProfileFile file(dir.file(QStringLiteral("SMSSetup.ini")));
    const QString section = QStringLiteral("SMSSETUP");
    // User name and password enciphered with the stored-value key, the rest plain.
    QCOMPARE(file.readString(section, QStringLiteral("MobileUserName")),
             TQelSystem::VaultEncry(info.MobileUserName, key).text);
    QCOMPARE(file.readString(section, QStringLiteral("MobilePassword")),
             TQelSystem::VaultEncry(info.MobilePassword, key).text);
    QCOMPARE(file.readString(section, QStringLiteral("MobileServerIp")), info.MobileServerIp);
    QCOMPARE(file.readString(section, QStringLiteral("SendUserName")), info.SendUserName);

    // An empty password is stored as the empty text and reads as empty.
    info.MobilePassword.clear();
    QVERIFY(SaveMobileInfo(info, key));
    // The key must still be written, and the "x" default passed to readString must not come back:
    // the key is present and holds the empty text.
    QVERIFY(file.keyExists(section, QStringLiteral("MobilePassword")));
    QCOMPARE(file.readString(section, QStringLiteral("MobilePassword"), QStringLiteral("x")), QString());
    QCOMPARE(ReadMobileInfo(key), info);

    QString version;
    // The program version must split into exactly four dot-separated parts.
    QVERIFY(TAppInfo::GetVersion(version));
    QCOMPARE(version.split(u'.').size(), 4);
}

// Each row is a stored password text that the cipher cannot read back; reading it must give an
// empty password and must not stop the other keys from being read.
void TestGateway::unreadableCipherReadsEmpty_data()
{
    QTest::addColumn<QString>("stored");
    QTest::newRow("not hexadecimal") << "hello world!";
    QTest::newRow("odd digits") << "ABC";
    QTest::newRow("trailing zero byte") << "00";
}

void TestGateway::unreadableCipherReadsEmpty()
{
    QFETCH(QString, stored);
    TempProgramFolder dir;
    ProfileFile file(dir.file(QStringLiteral("SMSSetup.ini")));
    QVERIFY(file.writeString(QStringLiteral("SMSSETUP"), QStringLiteral("MobilePassword"), stored));
    // The port is written beside the bad password so the test can show that the fields after it
    // are still read normally.
    QVERIFY(file.writeString(QStringLiteral("SMSSETUP"), QStringLiteral("MobileServerPort"), QStringLiteral("1521")));
    const MobileInfo info = ReadMobileInfo(QStringLiteral("mirtz"));
    QCOMPARE(info.MobilePassword, QString());
    QCOMPARE(info.MobileServerPort, QStringLiteral("1521"));
}

// Accepted names start with an ASCII letter, continue with letters, digits, "_", "$" or "#", and
// are 1 to 128 characters long; the 128 and 129 rows test the exact length limit.
void TestGateway::identifier_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("ok");
    QTest::newRow("plain") << "gw" << true;
    QTest::newRow("all kinds") << "Gw_1$#" << true;
    QTest::newRow("128") << QString(128, u'a') << true;
    QTest::newRow("129") << QString(129, u'a') << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("digit first") << "1gw" << false;
    QTest::newRow("underscore first") << "_gw" << false;
    QTest::newRow("dot") << "gw.sm" << false;
    QTest::newRow("space") << "gw " << false;
    QTest::newRow("quote") << "gw'" << false;
    QTest::newRow("comment") << "gw--" << false;
    QTest::newRow("statement") << "gw;drop" << false;
    QTest::newRow("non-ASCII letter") << "网关" << false;
}

void TestGateway::identifier()
{
    QFETCH(QString, name);
    QFETCH(bool, ok);
    QCOMPARE(IsGatewayIdentifier(name), ok);
}

// Every builder keeps the column order user_name, SRC_TELE_NUM, DEST_TELE_NUM, MSG, and leaves the
// sequence number and send time to the server through SM_SEQ.nextval and sysdate.
void TestGateway::statements()
{
    QCOMPARE(GatewayInsertStatement(QStringLiteral("gw")),
             QStringLiteral("insert into gw.sm(user_name,SRC_TELE_NUM,DEST_TELE_NUM,MSG,sm_seq_id,SET_SEND_TIME) "
                            "values(?,?,?,?,SM_SEQ.nextval,sysdate)"));
    // For ODBC, each placeholder is wrapped so that trailing NUL characters are cut and a NULL
    // becomes the empty text before it is stored.
    QCOMPARE(
        GatewayOdbcInsertStatement(QStringLiteral("gw")),
        QStringLiteral("insert into gw.sm(user_name,SRC_TELE_NUM,DEST_TELE_NUM,MSG,sm_seq_id,SET_SEND_TIME) "
                       "values(coalesce(trim(trailing chr(0) from ?),''),coalesce(trim(trailing chr(0) from ?),''),"
                       "coalesce(trim(trailing chr(0) from ?),''),coalesce(trim(trailing chr(0) from ?),''),"
                       "SM_SEQ.nextval,sysdate)"));
    // With a row count of 3, one statement carries three value tuples of four placeholders each,
    // separated by commas.
    QVERIFY(GatewayMultiRowInsertStatement(QStringLiteral("gw"), 3)
                .endsWith(QStringLiteral("values(?,?,?,?,SM_SEQ.nextval,sysdate),(?,?,?,?,SM_SEQ.nextval,sysdate),"
                                         "(?,?,?,?,SM_SEQ.nextval,sysdate)")));
    // The literal form quotes each value and doubles a single quote, so "it's" becomes 'it''s'; it
    // also ends with a semicolon, which the placeholder forms do not.
    QCOMPARE(GatewayLiteralStatement(QStringLiteral("gw"), QStringLiteral("发信人"), QStringLiteral("10086"),
                                     QStringLiteral("13912345678"), QStringLiteral("it's")),
             QStringLiteral("insert into gw.sm(user_name,SRC_TELE_NUM,DEST_TELE_NUM,MSG,sm_seq_id,SET_SEND_TIME) "
                            "values( '发信人', '10086', '13912345678', 'it''s', SM_SEQ.nextval, sysdate);"));
}

// For QOCI, all connection details go into the connect descriptor passed as the database name, and
// the host stays empty. QODBC fills the template's %SERVER%, %PORT% and %DATABASE%. The MySQL
// drivers take the trimmed port, a plain host and database name, and one statement to run per
// session.
void TestGateway::connectionParams_data()
{
    QTest::addColumn<QString>("driver");
    QTest::addColumn<QString>("port");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("database");
    QTest::addColumn<int>("sessionStatements");
    const QString odbc = QStringLiteral("DRIVER={Oracle ODBC Driver};DBQ=10.0.0.7:1521/ORCL");
    QTest::newRow("oracle") << "QOCI"
                            << "1521" << true << ""
                            << "(DESCRIPTION=(CONNECT_TIMEOUT=10)(TRANSPORT_CONNECT_TIMEOUT=10)"
                               "(ADDRESS=(PROTOCOL=TCP)(HOST=10.0.0.7)(PORT=1521))(CONNECT_DATA=(SID=ORCL)))"
                            << 0;
    QTest::newRow("odbc") << "QODBC"
                          << "1521" << true << "" << odbc << 0;
    QTest::newRow("mysql") << "QMYSQL"
                           << " 3306 " << true << "10.0.0.7"
                           << "ORCL" << 1;
    QTest::newRow("mariadb") << "QMARIADB"
                             << "3306" << true << "10.0.0.7"
                             << "ORCL" << 1;
    // Each failing row gives ok false: a port that is not a number, an empty port, a port above
    // 65535 ("65536"), or a driver other than the four supported ones.
    QTest::newRow("port not a number") << "QOCI"
                                       << "15a1" << false << ""
                                       << "" << 0;
    QTest::newRow("empty port") << "QMYSQL"
                                << "" << false << ""
                                << "" << 0;
    QTest::newRow("port too big") << "QOCI"
                                  << "65536" << false << ""
                                  << "" << 0;
    QTest::newRow("other driver") << "QSQLITE"
                                  << "1521" << false << ""
                                  << "" << 0;
}

void TestGateway::connectionParams()
{
    QFETCH(QString, driver);
    QFETCH(QString, port);
    QFETCH(bool, ok);
    // The template is the same for every row; only QODBC turns it into the database name, as the
    // odbc row expects.
    const GatewayConnectionParams params = BuildGatewayConnection(
        driver, QStringLiteral("10.0.0.7"), port, QStringLiteral("ORCL"), QStringLiteral("OPT=1"),
        QStringLiteral("DRIVER={Oracle ODBC Driver};DBQ=%SERVER%:%PORT%/%DATABASE%"));
    QCOMPARE(params.ok, ok);
    // On a failure only a non-empty error is required; the remaining columns of that row are never
    // fetched.
    if (!ok) {
        QVERIFY(!params.error.isEmpty());
        return;
    }
    QFETCH(QString, host);
    QFETCH(QString, database);
    QFETCH(int, sessionStatements);
    QCOMPARE(params.hostName, host);
    QCOMPARE(params.databaseName, database);
    // The caller's options must come first; time limits that the builder adds follow them, as
    // timeLimits shows.
    QVERIFY2(params.connectOptions.startsWith(QStringLiteral("OPT=1")), qPrintable(params.connectOptions));
    QCOMPARE(params.sessionStatements.size(), sessionStatements);
}

// The dialog's address and database name in Oracle's connect descriptor:
// an IPv6 address as the descriptor writes it, nothing that could open or
// close a part of it, and an empty field named as such.
void TestGateway::oracleDescriptor_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("database");
    // One column holds either the expected host fragment or the expected error text;
    // oracleDescriptor tells them apart by the "(HOST=" prefix.
    QTest::addColumn<QString>("result"); // the descriptor's HOST, or the error
    QTest::newRow("IPv4") << "10.0.0.7" << "ORCL" << "(HOST=10.0.0.7)";
    QTest::newRow("IPv6") << "2001:db8::7" << "ORCL" << "(HOST=2001:db8::7)";
    // Spaces around the address and the square brackets of an IPv6 address are removed before the
    // address goes into HOST.
    QTest::newRow("IPv6 in brackets") << " [2001:db8::7] " << "ORCL" << "(HOST=2001:db8::7)";
    // The error quotes the address and the database name joined by a slash, so one message covers
    // a bad character in either field.
    QTest::newRow("descriptor text in the address") << "10.0.0.7)(HOST=10.6.6.6" << "ORCL"
                                                    << "服务器地址或数据库名“10.0.0.7)(HOST=10.6.6.6/ORCL”含有不允许的字符";
    QTest::newRow("colon in the database name") << "10.0.0.7" << "OR:CL"
                                                << "服务器地址或数据库名“10.0.0.7/OR:CL”含有不允许的字符";
    QTest::newRow("empty address") << "" << "ORCL" << "服务器地址不能为空";
    QTest::newRow("empty database name") << "10.0.0.7" << "" << "数据库名不能为空";
}

void TestGateway::oracleDescriptor()
{
    QFETCH(QString, address);
    QFETCH(QString, database);
    QFETCH(QString, result);
    const GatewayConnectionParams params =
        BuildGatewayConnection(QStringLiteral("QOCI"), address, QStringLiteral("1521"), database, QString(), QString());
    if (result.startsWith(QStringLiteral("(HOST="))) {
        QVERIFY2(params.ok, qPrintable(params.error));
        // HOST must be followed directly by the PORT part, which proves that nothing was placed
        // between the two.
        QVERIFY2(params.databaseName.contains(result + QStringLiteral("(PORT=1521)")), qPrintable(params.databaseName));
    } else {
        QVERIFY(!params.ok);
        QCOMPARE(params.error, result);
    }
}

// Every driver gets a connection time limit and a limit on each read and
// write, unless the administrator's options set that one themselves.
void TestGateway::timeLimits_data()
{
    QTest::addColumn<QString>("driver");
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("options");
    // The connection limit is a fixed 10, and the read and write limits take the value passed as
    // the last argument (7 in timeLimits).
    QTest::newRow("mysql") << "QMYSQL"
                           << ""
                           << "MYSQL_OPT_CONNECT_TIMEOUT=10;MYSQL_OPT_READ_TIMEOUT=7;MYSQL_OPT_WRITE_TIMEOUT=7";
    // A limit the caller already set keeps its place and value; only the limits that are missing
    // are added after it.
    QTest::newRow("mysql, read limit given")
        << "QMARIADB"
        << "MYSQL_OPT_READ_TIMEOUT=99"
        << "MYSQL_OPT_READ_TIMEOUT=99;MYSQL_OPT_CONNECT_TIMEOUT=10;MYSQL_OPT_WRITE_TIMEOUT=7";
    QTest::newRow("odbc") << "QODBC"
                          << ""
                          << "SQL_ATTR_LOGIN_TIMEOUT=10;SQL_ATTR_CONNECTION_TIMEOUT=7";
    // A trailing semicolon in the given options is not doubled when the limits are added.
    QTest::newRow("odbc, other options kept") << "QODBC"
                                              << "SQL_ATTR_TRACE=0;"
                                              << "SQL_ATTR_TRACE=0;SQL_ATTR_LOGIN_TIMEOUT=10;"
                                                 "SQL_ATTR_CONNECTION_TIMEOUT=7";
    QTest::newRow("oracle: in the descriptor") << "QOCI"
                                               << ""
                                               << "";
}

void TestGateway::timeLimits()
{
    QFETCH(QString, driver);
    QFETCH(QString, given);
    QFETCH(QString, options);
    const GatewayConnectionParams params =
        BuildGatewayConnection(driver, QStringLiteral("10.0.0.7"), QStringLiteral("1521"), QStringLiteral("ORCL"),
                               given, QStringLiteral("DSN=x"), 7);
    QVERIFY(params.ok);
    QCOMPARE(params.connectOptions, options);
    if (driver == QLatin1String("QOCI")) {
        QVERIFY(params.databaseName.contains(QLatin1String("(CONNECT_TIMEOUT=10)")));
        // The dialog's values cannot reach into the descriptor.
        const GatewayConnectionParams bad =
            BuildGatewayConnection(driver, QStringLiteral("10.0.0.7"), QStringLiteral("1521"),
                                   QStringLiteral("ORCL)(HOST=evil"), QString(), QString());
        QVERIFY(!bad.ok);
    }
}

void TestGateway::defaultDriver()
{
    // The flag chooses QOCI when true and QODBC when false.
    QCOMPARE(DefaultGatewayDriver(true), QStringLiteral("QOCI"));
    QCOMPARE(DefaultGatewayDriver(false), QStringLiteral("QODBC"));
    // Unset, on a machine without the OCI plugin: QODBC with the Oracle ODBC
    // template, and the choice is told.
    GatewayConfig config;
    QVERIFY(config.driver.isEmpty());
    QVERIFY(config.odbcTemplate.startsWith(QLatin1String("DRIVER={Oracle ODBC Driver}")));
    // Once QOCI is installed, an unset driver could resolve to it, and the checks below would no
    // longer hold.
    if (QSqlDatabase::isDriverAvailable(QStringLiteral("QOCI")))
        QSKIP("the OCI driver is installed here");
    GatewayConnection connection(config);
    QString reason;
    // Port 1 on loopback is used so that the connect fails; the test only needs the driver choice
    // and the failure reason that come with it.
    QVERIFY(!connection.connect({QStringLiteral("gw_send"), QStringLiteral("x"), QStringLiteral("127.0.0.1"),
                                 QStringLiteral("1"), QStringLiteral("ORCL")},
                                &reason));
    QVERIFY2(connection.driverNote().contains(QLatin1String("QODBC")), qPrintable(connection.driverNote()));
    // The failure must be about connecting through QODBC, not a complaint that the QOCI driver is
    // missing.
    QVERIFY2(!reason.contains(QLatin1String("QOCI")), qPrintable(reason)); // not "QOCI not installed"
}

void TestGateway::missingDriverIsNamed()
{
    GatewayConfig config;
    config.driver = QStringLiteral("QOCI");
    if (QSqlDatabase::isDriverAvailable(config.driver))
        QSKIP("the OCI driver is installed here");
    GatewayConnection connection(config);
    QString reason;
    QVERIFY(!connection.connect({QStringLiteral("gw_send"), QStringLiteral("x"), QStringLiteral("127.0.0.1"),
                                 QStringLiteral("1521"), QStringLiteral("ORCL")},
                                &reason));
    QVERIFY2(reason.contains(QLatin1String("QOCI")), qPrintable(reason));
    // This check assumes the machine running the test has the QMYSQL plugin installed, because the
    // message lists the drivers that are available.
    QVERIFY2(reason.contains(QLatin1String("QMYSQL")), qPrintable(reason));          // among the installed ones
    QVERIFY2(reason.contains(QLatin1String("docs/gateway.md")), qPrintable(reason)); // what to install
    QVERIFY(!connection.isOpen());
}

// Each handed-over number removes the first remaining line equal to it, ignoring case but not
// leading zeros, and keeps the order of the other lines. The text is split on line feeds and
// joined again, so "5\n6\n5\n5\n" minus two "5" leaves "6", "5" and the final empty part, which
// gives "6\n5\n".
void TestGateway::removeHandedOver_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("numbers");
    QTest::addColumn<QString>("expected");
    QTest::newRow("all") << "1\n2\n3\n" << QStringList{"3", "2", "1"} << "";
    QTest::newRow("some, order kept") << "1\n2\n3\n4" << QStringList{"3", "1"} << "2\n4";
    QTest::newRow("blank lines stay") << "1\n\n2\n\n" << QStringList{"1", "2"} << "\n\n";
    QTest::newRow("first equal line only") << "5\n6\n5\n5" << QStringList{"5"} << "6\n5\n5";
    QTest::newRow("twice takes two") << "5\n6\n5\n5\n" << QStringList{"5", "5"} << "6\n5\n";
    QTest::newRow("without regard to case") << "ab\nAB\ncd" << QStringList{"Ab", "CD"} << "AB";
    QTest::newRow("absent number") << "1\n2" << QStringList{"9"} << "1\n2";
    // A carriage return is ignored when lines are compared and is dropped from the result, so
    // "1\r\n2\r\n3\r\n" minus "2" gives "1\n3\n".
    QTest::newRow("CR LF") << "1\r\n2\r\n3\r\n" << QStringList{"2"} << "1\n3\n";
    QTest::newRow("leading zeros count") << "0139\n139\n00139" << QStringList{"139", "00139"} << "0139";
    QTest::newRow("long and mixed") << "123456789012345678901\n+8613900000000\n12345678901234567890"
                                    << QStringList{"12345678901234567890", "+8613900000000"} << "123456789012345678901";
    QTest::newRow("few out of many") << QStringLiteral("5\n").repeated(100) + "6\n7" << QStringList{"7"}
                                     << QStringLiteral("5\n").repeated(100) + "6";
    // With nothing to remove, the text comes back unchanged, carriage returns included.
    QTest::newRow("nothing handed over") << "1\r\n2" << QStringList{} << "1\r\n2";
}

void TestGateway::removeHandedOver()
{
    QFETCH(QString, text);
    QFETCH(QStringList, numbers);
    QFETCH(QString, expected);
    QCOMPARE(RemoveHandedOver(text, numbers), expected);
}

// The test runs without a graphical user interface.
QTEST_GUILESS_MAIN(TestGateway)
#include "tst_gateway.moc"
