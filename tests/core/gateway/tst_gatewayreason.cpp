// The database's reason in words, for the texts of the drivers the gateway
// uses (MariaDB/MySQL, Oracle through OCI or ODBC).

#include "gateway/gatewayreason.h"

#include <QTest>

class TestGatewayReason : public QObject
{
    Q_OBJECT
private slots:
    // Each row pairs a driver's error text with the reason in words that GatewayReasonInWords must
    // give; a text that matches no known reason must give an empty QString.
    void words_data()
    {
        QTest::addColumn<QString>("driverText");
        QTest::addColumn<QString>("words");
        // One reason covers MariaDB's 1045 text, the plain ORA-01017 text and the ODBC form that
        // wraps ORA-01017 in bracketed prefixes, so the match must find the code inside a longer
        // text.
        const QString login = QStringLiteral("用户名或密码错误");
        const QString database = QStringLiteral("没有这个数据库,或用户无权使用它(请检查数据库名)");
        const QString host = QStringLiteral("连接不到数据库服务器(请检查地址、端口和网络,以及服务器是否在运行)");
        QTest::newRow("mariadb 1045") << "Access denied for user 'gw'@'localhost' (using password: YES) QMYSQL: "
                                         "Unable to connect"
                                      << login;
        QTest::newRow("oracle bad login") << "ORA-01017: invalid username/password; logon denied" << login;
        QTest::newRow("odbc bad login") << "[Oracle][ODBC][Ora]ORA-01017: invalid username/password 28000" << login;
        QTest::newRow("mariadb unknown database") << "Unknown database 'gw2' QMYSQL: Unable to connect" << database;
        // This text also starts with "Access denied for user", like the 1045 row, but must give
        // the database reason, so the rest of the text decides.
        QTest::newRow("mariadb no rights") << "Access denied for user 'gw'@'%' to database 'x'" << database;
        // An unknown Oracle service counts as a wrong database, not as an unreachable server.
        QTest::newRow("oracle unknown service")
            << "ORA-12514: TNS:listener does not currently know of service requested" << database;
        QTest::newRow("mariadb no server") << "Can't connect to MySQL server on '127.0.0.1' (111)" << host;
        QTest::newRow("mariadb unknown host") << "Unknown MySQL server host 'gw.example' (-2)" << host;
        // Oracle's missing listener and its connect time-out give the same reason as MariaDB's
        // refused or unresolved host.
        QTest::newRow("oracle no listener") << "ORA-12541: TNS:no listener" << host;
        QTest::newRow("oracle time-out") << "ORA-12170: TNS:Connect timeout occurred" << host;
        // An Oracle code outside the known set gives the same empty result as an empty text.
        QTest::newRow("unknown") << "ORA-00942: table or view does not exist" << QString();
        QTest::newRow("empty") << QString() << QString();
    }
    void words()
    {
        QFETCH(QString, driverText);
        // QTEST compares the call's result with the "words" column of the current row.
        QTEST(GatewayReasonInWords(driverText), "words");
    }

    // What reaches the log and the pause reason: Chinese first, the
    // driver's text after it.
    void forOperator_data()
    {
        QTest::addColumn<QString>("driverText");
        QTest::addColumn<QString>("text");
        // An unrecognised text keeps the driver's words whole after a general Chinese prefix and
        // ": ".
        QTest::newRow("unknown") << "Table 'gw.sms_out' doesn't exist QMYSQL: Unable to execute statement"
                                 << "数据库服务器返回错误: Table 'gw.sms_out' doesn't exist QMYSQL: Unable to "
                                    "execute statement";
        // The leading space and the trailing newline are gone from the result, so the driver text
        // is trimmed before the known reason and ": " are put in front of it.
        QTest::newRow("known") << " ORA-01017: invalid username/password; logon denied\n"
                               << "用户名或密码错误: ORA-01017: invalid username/password; logon denied";
        // A text that is already Chinese comes back unchanged, with no prefix.
        QTest::newRow("already chinese") << "数据库连接已断开"
                                         << "数据库连接已断开";
        // Whitespace alone gives only the fixed unknown-error text, with no colon, so emptiness is
        // judged after trimming.
        QTest::newRow("empty") << "  "
                               << "未知的数据库错误";
    }
    void forOperator()
    {
        QFETCH(QString, driverText);
        QTEST(GatewayErrorForOperator(driverText), "text");
    }
};

// Builds a main with a QCoreApplication, which is enough because no widgets are used.
QTEST_GUILESS_MAIN(TestGatewayReason)
#include "tst_gatewayreason.moc"
