// Every request kind of both services, as it reaches a real HTTP peer, checked
// against the WSDL files in docs/ by SOAP stacks this program does not use
// (suds for the RPC/encoded service, zeep for the document/literal one; both
// Debian packages installed by scripts/install-deps.sh --test).

#include "scriptedhttpserver.h"

#include "platform/pumpwait.h"
#include "websvc/netserver.h"
#include "websvc/smsapi.h"

#include <QtTest>

using Reply = ScriptedHttpServer::Reply;

class TestWsdlContract : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // One responder answers every request with return 1, so each proxy call gets a well-formed
    // envelope; the results are discarded because only the requests are checked.
    void requestsAgreeWithTheWsdl()
    {
        ResetWaits();
        ScriptedHttpServer server;
        server.setResponder([](const ScriptedHttpServer::Request &) {
            return Reply::ok("<e:Envelope xmlns:e=\"http://schemas.xmlsoap.org/soap/envelope/\"><e:Body><r>"
                             "<return>1</return></r></e:Body></e:Envelope>");
        });
        // Texts that an XML writer can get wrong: CR LF, markup, Chinese, blanks.
        const QString text = QStringLiteral("会议改期\r\n<b>&\"明天\" ");
        const QString numbers = QStringLiteral("13900000001;13900000002");

        // Both proxies share one transport with a 5000 ms timeout.
        auto transport = std::make_shared<SoapTransport>(5000);
        auto s1 = CreateSmsServerProxy(false, server.url("/net_server.php"), transport, {}, 5000);
        (void)s1->UserLoginIn(QStringLiteral("张三"), "p&ss\r", 9050, "mirtz");
        (void)s1->UserLoginOut(57, "mirtz");
        (void)s1->UserLoginCheck(57, "mirtz");
        (void)s1->UserMsgNum(-7, "rest");
        (void)s1->UserSendMessage(57, "mirtz", text, numbers, 46370);
        (void)s1->UserSendMessageMul(57, "mirtz", text, numbers, 46370, QString(), 0);
        (void)s1->UserBookMessage(57, "mirtz", text, numbers, 46370, "2026-12-15 08:00:00", "n", 1);
        (void)s1->UserMsgState(57, "mirtz", 12);
        (void)s1->chunnelMaxLen(57, "1");
        (void)s1->checkUpdate();
        (void)s1->busyTest();
        auto s2 = CreateSmsAPIProxy(false, server.url("/CASServer/services/SmsAPI"), transport,
                                    QStringLiteral("http://sms.tavrel.cn"), 5000);
        (void)s2->QueryUserInfo(QStringLiteral("用户"), "pw");
        (void)s2->UpdatePassword("u", "old", "new<&>");
        (void)s2->ReceiveMessage("u", "pw");
        (void)s2->SendMessage("u", "pw", numbers, text, QString());

        const auto requests = server.requests();
        // 15 is the 11 service 1 calls plus the 4 service 2 calls; any call that sent nothing
        // lowers the count.
        QCOMPARE(requests.size(), 15);
        QTemporaryDir dir;
        // Each request becomes a pair of files with a two-digit stem, e.g. request 3 gives 03.xml
        // with its body and 03.action with its SOAPAction, so the checker can pair them in order.
        for (qsizetype i = 0; i < requests.size(); ++i) {
            const QString stem = dir.filePath(QStringLiteral("%1").arg(i, 2, 10, QChar(u'0')));
            QFile body(stem + ".xml");
            QFile action(stem + ".action");
            QVERIFY(body.open(QIODevice::WriteOnly) && action.open(QIODevice::WriteOnly));
            body.write(requests.at(i).body);
            action.write(requests.at(i).header("SOAPAction"));
        }

        // The WSDL files and the checker script are found relative to SMS_TEST_DATA.
        const QString docs = QStringLiteral(SMS_TEST_DATA "/../../docs/");
        QProcess check;
        check.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(SMS_TEST_DATA "/../tools/soapcheck.py"),
                                                         docs + "net_server.wsdl", docs + "SmsAPI.wsdl", dir.path()});
        // The checker gets up to 120 s; on timeout the message says how to install its
        // dependencies.
        QVERIFY2(check.waitForFinished(120000), "python3 with suds and zeep: scripts/install-deps.sh --test");
        const QString output = QString::fromUtf8(check.readAllStandardOutput() + check.readAllStandardError());
        // It passes only on a normal exit with code 0; both output streams are shown on failure.
        QVERIFY2(check.exitStatus() == QProcess::NormalExit && check.exitCode() == 0, qPrintable(output));
    }
};

QTEST_GUILESS_MAIN(TestWsdlContract)
#include "tst_wsdlcontract.moc"
