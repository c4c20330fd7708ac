// The REST client against a real HTTP server on 127.0.0.1: the send body
// byte for byte, the replies and how each one ends, the account check and
// its box, the "lastSendDate" conversion, and the account file.

#include "messageboxrecorder.h"
#include "scriptedhttpserver.h"
#include "tempfolder.h"

#include "platform/codec.h"
#include "platform/options.h"
#include "rest/qelsms.h"
#include "rest/restaccountfile.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>

namespace {

// Expected JSON written readably: ' is a quote, ` an escaped quote inside a string.
QByteArray q(const char *text)
{
    // For example q("{'a':'{`b`:1}'}") gives {"a":"{\"b\":1}"}, the form sms_param takes inside a
    // send body.
    QByteArray json(text);
    json.replace('`', "\\\"");
    json.replace('\'', '"');
    return json;
}

// Each test builds its own Fixture, with a temporary program folder for the INI files, a scripted
// HTTP server, a recorder of message boxes, and the client aimed at the server's /sms-rest/ path.
struct Fixture
{
    TempProgramFolder dir;
    ScriptedHttpServer server;
    MessageBoxRecorder boxes;
    QStringList errorLog;
    std::unique_ptr<TQelSMS> client;

    // sendReply passes 500 ms so that its 3000 ms slow reply runs past the limit; the other tests
    // keep 30000 ms.
    explicit Fixture(int timeoutMs = 30000)
    {
        Options options;
        (void)options.setValue(Option::RestBaseUrl, server.url(QStringLiteral("/sms-rest/")));
        (void)options.setValue(Option::HttpTimeoutMs, QString::number(timeoutMs));
        // The client reports errors as a format with %s slots plus arguments; each argument fills
        // the next %s in turn, so "a %s b %s" with x and y is logged as "a x b y".
        client = std::make_unique<TQelSMS>(options, [this](const QString &format, const QStringList &args) {
            QString text = format;
            for (const QString &a : args)
                text.replace(text.indexOf(QStringLiteral("%s")), 2, a);
            errorLog << text;
        });
    }
    void writeAccount(const QString &user, const QString &password) const
    {
        // Saving through RestAccountFile itself writes the enciphered password as the program
        // does; a failed QVERIFY here returns only from this helper.
        QVERIFY(RestAccountFile(QStringLiteral("mirtz")).save(user, password));
    }
    void writeTemplates(const QString &text) const
    {
        // The template file is stored as legacy code page bytes, so its Chinese section names go
        // through the same codec as the masking code.
        dir.write(QStringLiteral("TavrelTemplate.ini"), Codec::legacy().fromUnicode(text));
    }
};

// template_type becomes the body's type, SMSTYPE names the template section whose TemplateID
// becomes sms_template_code, and the remaining members become sms_param, as sendBody's rows
// expect.
const char *kMessage = "{\"template_type\":\"通知\",\"SMSTYPE\":\"充值\",\"cardid\":\"[卡号]\",\"date\":\"2024\"}";

} // namespace

// Lets Reply values go through QTest data columns and QFETCH.
Q_DECLARE_METATYPE(ScriptedHttpServer::Reply)

class TestRestClient : public QObject
{
    Q_OBJECT
private slots:
    void sendBody_data();
    void sendBody();
    void sendReply_data();
    void sendReply();
    void connectionRefusedIsNotSent();
    void retryAfter_data();
    void retryAfter();
    void accountCheck_data();
    void accountCheck();
    void lastSendDate_data();
    void lastSendDate();
    void accountFile_data();
    void accountFile();
    void unreadablePasswordEndsTheSend();
    void changedFilesCountAtTheNextRequest();
};

void TestRestClient::sendBody_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<bool>("account");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("boxes");

    // The account name is sent trimmed ("  user " becomes user) but the password keeps its
    // trailing blank; sms_param is a JSON text inside the body, not a nested object.
    const QByteArray full =
        q("{'type':'通知','account_name':'user','account_password':'p@ss ','telphone':'13800000000',"
          "'sms_template_code':'SMS_1','sms_param':'{`cardid`:`[卡号]`,`date`:`2024`}'}");
    QTest::newRow("every member") << QString::fromUtf8(kMessage) << true << full << QStringList();
    // With no account file, account_name and account_password are left out rather than sent empty.
    QTest::newRow("no account file") << QString::fromUtf8(kMessage) << false
                                     << q("{'type':'通知','telphone':'13800000000','sms_template_code':'SMS_1',"
                                          "'sms_param':'{`cardid`:`[卡号]`,`date`:`2024`}'}")
                                     << QStringList();
    // With only the two routing members, sms_param is {}; their order in the message does not
    // change the order of the body.
    QTest::newRow("only type and template")
        << QStringLiteral("{\"SMSTYPE\":\"充值\",\"template_type\":\"通知\"}") << false
        << q("{'type':'通知','telphone':'13800000000','sms_template_code':'SMS_1','sms_param':'{}'}") << QStringList();
    // The CR LF between members is JSON whitespace and vanishes, while the one inside "a\r\nb"
    // becomes a single blank.
    QTest::newRow("CR LF in a value becomes a blank")
        << QStringLiteral("{\"template_type\":\"通知\",\r\n\"SMSTYPE\":\"充值\",\"x\":\"a\r\nb\"}") << false
        << q("{'type':'通知','telphone':'13800000000','sms_template_code':'SMS_1','sms_param':'{`x`:`a b`}'}")
        << QStringList();
    // Other members are copied as written: 1.50 stays 1.50, both "a" members remain, nesting is
    // kept, and a numeric template_type 7 is sent as the string '7'.
    QTest::newRow("numbers, duplicates and nesting kept as written")
        << QStringLiteral(
               "{\"template_type\":7,\"a\":1.50,\"SMSTYPE\":\"充值\",\"a\":\"x\",\"n\":{\"k\":[1e3,true,null]}}")
        << false
        << q("{'type':'7','telphone':'13800000000','sms_template_code':'SMS_1',"
             "'sms_param':'{`a`:1.50,`a`:`x`,`n`:{`k`:[1e3,true,null]}}'}")
        << QStringList();
    // An SMSTYPE with no section in the template file shows one box and drops sms_template_code,
    // yet the request is still made and counts as sent.
    QTest::newRow("unknown template: box, no code")
        << QStringLiteral("{\"template_type\":\"通知\",\"SMSTYPE\":\"生日\"}") << false
        << q("{'type':'通知','telphone':'13800000000','sms_param':'{}'}")
        << QStringList{QStringLiteral("不存在模板:生日,请设置后继续")};
}

void TestRestClient::sendBody()
{
    QFETCH(QString, content);
    QFETCH(bool, account);
    QFETCH(QByteArray, body);
    QFETCH(QStringList, boxes);
    Fixture f;
    if (account)
        f.writeAccount(QStringLiteral("  user "), QStringLiteral("p@ss "));
    f.writeTemplates(QStringLiteral("[充值]\r\nTemplateName=充值\r\nTemplateID=SMS_1\r\n"));
    f.server.enqueue(ScriptedHttpServer::Reply::ok("{\"success\":true}", "application/json"));

    // message starts non-empty so the test can see SendPhoneMsg clear it on success.
    QString message = QStringLiteral("untouched");
    QVERIFY(f.client->SendPhoneMsg(QStringLiteral("13800000000"), content, message));
    QCOMPARE(message, QString());
    QCOMPARE(f.boxes.texts(), boxes);
    const auto requests = f.server.requests();
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests[0].method, QByteArray("POST"));
    QCOMPARE(requests[0].target, QByteArray("/sms-rest/sms/"));
    QCOMPARE(requests[0].header("Content-Type"), QByteArray("application/json"));
    QCOMPARE(requests[0].body, body);
}

void TestRestClient::sendReply_data()
{
    using Reply = ScriptedHttpServer::Reply;
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("logged");

    auto json = [](const char *body) { return Reply::ok(body, "application/json"); };
    // RestOutcome values are compared as int so that they fit a plain data column.
    const int sent = int(RestOutcome::Sent), failed = int(RestOutcome::Failed), maybe = int(RestOutcome::MaybeSent);
    QTest::newRow("true") << json("{\"success\":true}") << sent << QString() << false;
    // The string "true" counts as success just like the boolean, wherever success stands among the
    // members.
    QTest::newRow("\"true\"") << json("{\"msg\":\"ok\",\"success\":\"true\"}") << sent << QString() << false;
    // Only lower-case "true" is success; "True" fails with a message naming the value.
    QTest::newRow("\"True\" is no success")
        << json("{\"success\":\"True\"}") << failed << QStringLiteral("应答的“success”值无法识别: True") << false;
    QTest::newRow("refusal") << json("{\"success\":\"false\",\"msg\":\"号码 无效 \"}") << failed
                             << QStringLiteral("号码 无效 ") << false;
    // A 400 status with a readable refusal is reported as the refusal with its msg, not as an HTTP
    // error.
    QTest::newRow("refusal as false, status 400")
        << Reply::ok("{\"success\":false,\"msg\":\"x\"}", "application/json").withCode(400) << failed
        << QStringLiteral("x") << false;
    QTest::newRow("no success") << json("{\"msg\":\"x\"}") << failed << QStringLiteral("应答中没有“success”") << false;
    // Bodies that are not a JSON object fail with the parse text, a CR and the raw body; only
    // these three rows write an entry to the error log.
    QTest::newRow("not JSON") << json("<html>busy</html>") << failed
                              << QStringLiteral("解析返回的JSON失败\r<html>busy</html>") << true;
    QTest::newRow("array") << json("[{\"success\":true}]") << failed
                           << QStringLiteral("解析返回的JSON失败\r[{\"success\":true}]") << true;
    QTest::newRow("empty") << json("") << failed << QStringLiteral("解析返回的JSON失败\r") << true;
    // A 500 status gives MaybeSent and its own message; the body's "false" is not taken as a
    // refusal.
    QTest::newRow("HTTP 500 may have sent") << Reply::withStatus(500, "{\"success\":\"false\"}") << maybe
                                            << QStringLiteral("短信服务出错(HTTP 500)") << false;
    // The 3000 ms reply outlasts the fixture's 500 ms; the message ends in ": " so that only its
    // start is compared.
    QTest::newRow("past the time limit") << Reply::slow(3000, "{\"success\":true}") << maybe
                                         << QStringLiteral("短信服务没有应答: ") << false;
    QTest::newRow("dropped connection") << Reply::dropped() << maybe << QStringLiteral("短信服务关闭了连接") << false;
    // A redirect or a login challenge is an answer: nothing was acted on, the
    // batch pauses at the number, and the POST is not sent again.
    Reply moved = Reply::withStatus(307, "");
    moved.headers = {{"Location", "https://sms.example/v2/"}};
    // NotSent with the Location shown; requestCount staying 1 proves the redirect is not followed.
    QTest::newRow("307 not followed") << moved << int(RestOutcome::NotSent)
                                      << QStringLiteral("服务地址已转移(HTTP 307): https://sms.example/v2/") << false;
    QTest::newRow("401") << Reply::withStatus(401, "") << int(RestOutcome::NotSent)
                         << QStringLiteral("需要身份验证(HTTP 401)") << false;
    // A reply past the bound: answered, but unreadable; not kept.
    QTest::newRow("reply past 1 MB") << json(QByteArray(2 * 1024 * 1024, ' ').constData()) << failed
                                     << QStringLiteral("可能已发送(服务器的回复超过1 MB)") << false;
    // The service did not take it: to be sent again, never failed.
    Reply busy = Reply::withStatus(429, "Too Many Requests");
    busy.headers = {{"Retry-After", "3"}};
    // Retry-After may be a number of seconds or an HTTP date; either way the outcome is Busy.
    QTest::newRow("429 with Retry-After")
        << busy << int(RestOutcome::Busy) << QStringLiteral("短信服务繁忙(HTTP 429)") << false;
    Reply unavailable = Reply::withStatus(503, "");
    unavailable.headers = {{"Retry-After", "Wed, 21 Oct 2015 07:28:00 GMT"}};
    QTest::newRow("503 with Retry-After")
        << unavailable << int(RestOutcome::Busy) << QStringLiteral("短信服务繁忙(HTTP 503)") << false;
}

void TestRestClient::sendReply()
{
    using Reply = ScriptedHttpServer::Reply;
    QFETCH(Reply, reply);
    QFETCH(int, outcome);
    QFETCH(QString, message);
    QFETCH(bool, logged);
    Fixture f(500);
    // A password that the error log must never show.
    f.writeAccount(QStringLiteral("user"), QStringLiteral("secret-pw"));
    f.server.enqueue(reply);

    // The new-style call returns outcome and message together instead of a bool with an out
    // argument.
    const RestSendResult result = f.client->sendPhoneMsg(QStringLiteral("13800000000"), QString::fromUtf8(kMessage));
    QCOMPARE(int(result.outcome), outcome);
    if (message.endsWith(QStringLiteral(": "))) // the system's own error text follows
        QVERIFY2(result.message.startsWith(message), qPrintable(result.message));
    else
        QCOMPARE(result.message, message);
    QCOMPARE(f.server.requestCount(), 1); // never sent twice
    QCOMPARE(f.errorLog.size(), logged ? 1 : 0);
    if (logged) {
        const QString entry = f.errorLog.first();
        QVERIFY2(entry.startsWith(QStringLiteral("Body:\r{\"type\":\"通知\",\"account_name\":\"user\"")),
                 qPrintable(entry));
        // message.section('\r', 1) is the raw body after the CR, so the log entry must end with
        // the same body the result reports; in the empty row that is nothing.
        QVERIFY(entry.endsWith(QStringLiteral("Response:\r") + message.section(u'\r', 1)));
        // The log entry carries the request body, yet the account password in it must be masked.
        QVERIFY2(!entry.contains(QStringLiteral("secret-pw")), qPrintable(entry));
    }
}

void TestRestClient::retryAfter_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<qint64>("ms"); // -1: unreadable
    QTest::newRow("seconds") << "120" << qint64(120000);
    QTest::newRow("zero") << "0" << qint64(0);
    // now is 08:49:37 UTC, so a date 10 s later gives 10000 ms and one 10 s earlier gives 0, never
    // a negative wait.
    QTest::newRow("date ahead") << "Sun, 06 Nov 1994 08:49:47 GMT" << qint64(10000);
    QTest::newRow("date gone by") << "Sun, 06 Nov 1994 08:49:27 GMT" << qint64(0);
    // A negative number is unreadable, not zero.
    QTest::newRow("negative") << "-5" << qint64(-1);
    QTest::newRow("words") << "soon" << qint64(-1);
}

void TestRestClient::retryAfter()
{
    QFETCH(QString, value);
    QFETCH(qint64, ms);
    const QDateTime now(QDate(1994, 11, 6), QTime(8, 49, 37), Qt::UTC);
    // value_or(-1) turns an unreadable value into -1, so one column covers both cases.
    QCOMPARE(RetryAfterMs(value, now).value_or(-1), ms);
}

void TestRestClient::connectionRefusedIsNotSent()
{
    Fixture f;
    // With the server stopped the connection is refused before any byte is sent, so the outcome is
    // NotSent, not MaybeSent.
    f.server.stop();
    const RestSendResult result = f.client->sendPhoneMsg(QStringLiteral("1"), QString::fromUtf8(kMessage));
    QCOMPARE(int(result.outcome), int(RestOutcome::NotSent));
    QVERIFY2(result.message.startsWith(QStringLiteral("无法连接短信服务: ")), qPrintable(result.message));

    // A message object that no body can be built from goes nowhere.
    const RestSendResult bad = f.client->sendPhoneMsg(QStringLiteral("1"), QStringLiteral("{\"SMSTYPE\":\"充值\"}"));
    QCOMPARE(int(bad.outcome), int(RestOutcome::BadMessage));
    QCOMPARE(bad.message, QStringLiteral("短信内容缺少“template_type”"));
    QString reason;
    // The old-style SendPhoneMsg returns false and puts the reason in its out argument; an array
    // SMSTYPE is refused as not text.
    QVERIFY(!f.client->SendPhoneMsg(QStringLiteral("1"), QStringLiteral("{\"template_type\":\"a\",\"SMSTYPE\":[1]}"),
                                    reason));
    QCOMPARE(reason, QStringLiteral("短信内容的“SMSTYPE”不是文本"));
}

void TestRestClient::accountCheck_data()
{
    using Reply = ScriptedHttpServer::Reply;
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("box");

    auto json = [](const char *body) { return Reply::ok(body, "application/json"); };
    // The expected date is the 22:13:20 wall clock that 1700000000123 ms maps to in
    // lastSendDate_data, its 123 ms dropped, written by the same ShortDateLongTime the box uses.
    const QString date = ShortDateLongTime(QDateTime(QDate(2023, 11, 14), QTime(22, 13, 20)));
    // Box lines in order: remaining count, last send time, sent count, total bought, result.
    auto lines = [](const QString &a, const QString &d, const QString &s, const QString &t, const QString &r) {
        return QStringLiteral(
                   "剩余短信条数: %1 条\n最后一次发送时间: %2\n已发短信条数: %3 条\n总充值短信数: %4 条\n查询结果: %5")
            .arg(a, d, s, t, r);
    };
    // A refusal shows only itself, without counters it does not have.
    auto refusal = [](const QString &r) { return QStringLiteral("查询结果: ") + r; };
    // Counters appear as the reply wrote them: 2.0E2 stays 2.0E2 and the string "80" shows as 80.
    QTest::newRow("success, numbers as sent")
        << json("{\"success\":true,\"amount\":120,\"lastSendDate\":1700000000123,\"sendAmount\":\"80\","
                "\"totalAmount\":2.0E2}")
        << true << lines("120", date, "80", "2.0E2", QStringLiteral("成功"));
    // A null lastSendDate is shown as the word null.
    QTest::newRow("never sent: null") << json("{\"success\":\"true\",\"amount\":\"5\",\"lastSendDate\":null,"
                                              "\"sendAmount\":\"0\",\"totalAmount\":\"5\"}")
                                      << true << lines("5", "null", "0", "5", QStringLiteral("成功"));
    QTest::newRow("refusal") << json("{\"success\":\"false\",\"msg\":\"密码错误\"}") << false
                             << refusal(QStringLiteral("密码错误"));
    QTest::newRow("not JSON") << json("oops") << false << refusal(QStringLiteral("解析JSON失败"));
    // One missing counter fails the check even though success is true.
    QTest::newRow("amount missing")
        << json("{\"success\":true,\"lastSendDate\":null,\"sendAmount\":\"0\",\"totalAmount\":\"5\"}") << false
        << refusal(QStringLiteral("应答中没有“amount”"));
    QTest::newRow("date not a number")
        << json("{\"success\":true,\"amount\":1,\"lastSendDate\":\"昨天\",\"sendAmount\":1,\"totalAmount\":1}") << false
        << refusal(QStringLiteral("应答中的“lastSendDate”不是数字: 昨天"));
    QTest::newRow("HTTP 503 without JSON")
        << Reply::withStatus(503, "down") << false << refusal(QStringLiteral("短信服务出错(HTTP 503)"));
}

void TestRestClient::accountCheck()
{
    using Reply = ScriptedHttpServer::Reply;
    QFETCH(Reply, reply);
    QFETCH(bool, ok);
    QFETCH(QString, box);
    Fixture f;
    f.server.enqueue(reply);

    // Name and password are sent trimmed here, as the body check below shows, unlike the send
    // body, which keeps the password's blanks.
    QCOMPARE(f.client->SendAccountCheck(QStringLiteral(" 商户 "), QStringLiteral(" pw ")), ok);
    // Every row, success or not, shows exactly one box, always with the same caption.
    QCOMPARE(f.boxes.texts(), QStringList{box});
    QCOMPARE(f.boxes.boxes().first().caption, QStringLiteral("温馨提示"));
    const auto requests = f.server.requests();
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests[0].target, QByteArray("/sms-rest/api/account/sms/"));
    QCOMPARE(requests[0].body, q("{'username':'商户','password':'pw'}"));
}

void TestRestClient::lastSendDate_data()
{
    QTest::addColumn<QString>("millis");
    QTest::addColumn<QDateTime>("expected"); // invalid: not a number

    auto at = [](int y, int mo, int d, int h, int mi, int s) {
        return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
    };
    QTest::newRow("0") << "0" << at(1970, 1, 1, 0, 0, 0);
    // Milliseconds are cut to whole seconds, so 999 is still the epoch.
    QTest::newRow("under a second") << "999" << at(1970, 1, 1, 0, 0, 0);
    QTest::newRow("2023") << "1700000000123" << at(2023, 11, 14, 22, 13, 20);
    QTest::newRow("past 2038") << "2200000000000" << at(2039, 9, 18, 23, 6, 40);
    QTest::newRow("last of 32 bits") << "4294967295999" << at(2106, 2, 7, 6, 28, 15);
    // The seconds count wraps modulo 2^32: 4294967297 s becomes 1 s, and -1 s becomes 4294967295
    // s, 2106-02-07 06:28:15.
    QTest::newRow("wraps at 32 bits") << "4294967297000" << at(1970, 1, 1, 0, 0, 1);
    QTest::newRow("negative wraps") << "-1000" << at(2106, 2, 7, 6, 28, 15);
    // Only plain digits with an optional minus are read; a fraction, an exponent, empty text or a
    // line break at either end gives no date.
    QTest::newRow("fraction") << "1700000000.5" << QDateTime();
    QTest::newRow("exponent") << "1.7e12" << QDateTime();
    QTest::newRow("empty") << "" << QDateTime();
    QTest::newRow("final LF") << "1700000000123\n" << QDateTime();
    QTest::newRow("leading LF") << "\n1700000000123" << QDateTime();
}

void TestRestClient::lastSendDate()
{
    QFETCH(QString, millis);
    QFETCH(QDateTime, expected);
    const auto got = LastSendDateTime(millis);
    // The value is compared only when one is returned.
    QCOMPARE(got.has_value(), expected.isValid());
    if (got)
        QCOMPARE(*got, expected);
}

void TestRestClient::accountFile_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("readUser");

    QTest::newRow("name trimmed, password not") << " 商户 "
                                                << " pass "
                                                << "商户";
    QTest::newRow("empty password") << "a"
                                    << ""
                                    << "a";
    QTest::newRow("long password") << "a"
                                   << "0123456789abcdefX"
                                   << "a";
}

void TestRestClient::accountFile()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, readUser);
    TempProgramFolder dir;
    // Only the name mirtz is passed, yet the file lands as TavrelSMS.ini in the temporary program
    // folder.
    const RestAccountFile file(QStringLiteral("mirtz"));

    // No file: Read creates it empty and reads nothing.
    RestAccountFile::Contents none = file.read(/*createWhenMissing=*/true);
    QVERIFY(!none.existed);
    QVERIFY(file.exists());
    // The created file has zero bytes, and the next read reports it existed with an empty name and
    // password.
    QCOMPARE(dir.read(QStringLiteral("TavrelSMS.ini")), QByteArray());
    none = file.read();
    QVERIFY(none.existed);
    QCOMPARE(none.userName, QString());
    QCOMPARE(none.password, QString());

    QVERIFY(file.save(user, password));
    const RestAccountFile::Contents back = file.read();
    // The user name comes back trimmed, the password with its blanks.
    QCOMPARE(back.userName, readUser);
    QVERIFY(back.passwordOk);
    QCOMPARE(back.password, password);
    // The password is kept enciphered: upper-case hexadecimal, 16 digits for each started 8 bytes.
    const QByteArray text = dir.read(QStringLiteral("TavrelSMS.ini"));
    QVERIFY(text.startsWith("[QelTavrelSMS]\r\n"));
    const QByteArray stored = text.mid(text.indexOf("Password=") + 9).trimmed();
    // For example " pass " (6 characters) takes one block, 16 digits, "0123456789abcdefX" (17)
    // takes three, 48 digits, and an empty password takes none.
    QCOMPARE(stored.size(), (password.size() + 7) / 8 * 16);
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9A-F]*$")).match(QString::fromLatin1(stored)).hasMatch());
    // An empty password would be found in any text, so the check is skipped for it.
    if (!password.isEmpty())
        QVERIFY(!text.contains(password.trimmed().toUtf8()));
}

void TestRestClient::unreadablePasswordEndsTheSend()
{
    Fixture f;
    // XYZ is not hexadecimal, so the password cannot be deciphered, though the user name is still
    // read.
    f.dir.write(QStringLiteral("TavrelSMS.ini"), "[QelTavrelSMS]\r\nUserName=u\r\nPassword=XYZ\r\n");
    const RestAccountFile::Contents stored = RestAccountFile(QStringLiteral("mirtz")).read();
    QCOMPARE(stored.userName, QStringLiteral("u"));
    QVERIFY(!stored.passwordOk);
    QCOMPARE(stored.error, QStringLiteral("错误：不是十六进制的字符串！"));

    // The read error ends the send as BadMessage before any request, with the error text as the
    // message.
    const RestSendResult result = f.client->sendPhoneMsg(QStringLiteral("1"), QString::fromUtf8(kMessage));
    QCOMPARE(int(result.outcome), int(RestOutcome::BadMessage));
    QCOMPARE(result.message, QStringLiteral("错误：不是十六进制的字符串！"));
    QCOMPARE(f.server.requestCount(), 0);
}

void TestRestClient::changedFilesCountAtTheNextRequest()
{
    Fixture f;
    // A responder answers every request, unlike enqueue, which queues replies one by one.
    f.server.setResponder([](const ScriptedHttpServer::Request &) {
        return ScriptedHttpServer::Reply::ok("{\"success\":true}", "application/json");
    });
    f.writeAccount(QStringLiteral("one"), QStringLiteral("pw"));
    f.writeTemplates(QStringLiteral("[充值]\r\nTemplateID=SMS_1\r\n"));
    QCOMPARE(int(f.client->sendPhoneMsg(QStringLiteral("1"), QString::fromUtf8(kMessage)).outcome),
             int(RestOutcome::Sent));

    // Same sizes, written at once: the next request still sees the new values.
    f.writeAccount(QStringLiteral("two"), QStringLiteral("pw"));
    f.writeTemplates(QStringLiteral("[充值]\r\nTemplateID=SMS_2\r\n"));
    (void)f.client->sendPhoneMsg(QStringLiteral("2"), QString::fromUtf8(kMessage));
    // With both files removed, the third request goes out without account members or a template
    // code.
    QVERIFY(QFile::remove(f.dir.file(QStringLiteral("TavrelSMS.ini"))));
    QVERIFY(QFile::remove(f.dir.file(QStringLiteral("TavrelTemplate.ini"))));
    (void)f.client->sendPhoneMsg(QStringLiteral("3"), QString::fromUtf8(kMessage));

    const auto requests = f.server.requests();
    QCOMPARE(requests.size(), 3);
    QVERIFY(requests[0].body.contains("\"account_name\":\"one\"") && requests[0].body.contains("SMS_1"));
    QVERIFY(requests[1].body.contains("\"account_name\":\"two\"") && requests[1].body.contains("SMS_2"));
    QVERIFY(!requests[2].body.contains("account_name") && !requests[2].body.contains("sms_template_code"));
    // Only the third send shows a box, since the first two found their template section.
    QCOMPARE(f.boxes.texts(), QStringList{QStringLiteral("不存在模板:充值,请设置后继续")});
}

QTEST_GUILESS_MAIN(TestRestClient)
#include "tst_restclient.moc"
