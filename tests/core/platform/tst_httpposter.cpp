/*
 * Drives HttpPoster against a ScriptedHttpServer and sorts every exchange into one of three
 * outcomes. Any whole answer is Answered, whatever its status, and 307, 308 and 401 are neither
 * followed nor retried. A request that left without an answer is NoAnswer, and one that never left
 * is NotSent. The server's request count is checked each time to prove that no request is sent
 * twice. Further tests cover servers that close connections silently, the kMaxReplyBytes reply
 * bound, several requests open at once with callbacks, and AbortWaits ending a blocked post; init
 * resets the waits before each test function.
 */
#include "platform/httpposter.h"
#include "platform/pumpwait.h"
#include "scriptedhttpserver.h"

#include <QtTest>

#include <thread>

using Reply = ScriptedHttpServer::Reply;
using Outcome = HttpAnswer::Outcome;

// Every HTTP channel stands on this: a whole answer whatever its status, a
// request that never left (safe to send again), and a request that left
// without an answer, which must reach the peer exactly once.
class TestHttpPoster : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The shutdown test calls AbortWaits, and after that posts return NotSent. Resetting here
    // keeps that state from leaking into the next test function.
    void init() { ResetWaits(); }

    void outcomes_data()
    {
        // Columns: the scripted reply, whether the server is stopped before the request, the
        // expected outcome and status, and how many times the server sees the request (0 or 1).
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<bool>("stopped");
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("requestsSeen");
        QTest::addColumn<bool>("withLogin");    // user:password in the address
        QTest::addColumn<QString>("text");      // redirectOrLoginText()
        QTest::addColumn<QString>("errorText"); // checked when not empty

        Reply moved307 = Reply::withStatus(307, "moved");
        moved307.headers = {{"Location", "http://127.0.0.1:1/elsewhere"}};
        Reply moved308 = Reply::withStatus(308, "moved");
        moved308.headers = {{"Location", "/v2/svc"}};
        Reply login401 = Reply::withStatus(401, "who");
        login401.headers = {{"WWW-Authenticate", "Basic realm=\"sms\""}};
        // Qt wants to send the body again for these; a whole answer came, and
        // the request reached the peer once.
        QTest::newRow("307 is an answer, not followed")
            << moved307 << false << Outcome::Answered << 307 << 1 << false
            << QStringLiteral("服务地址已转移(HTTP 307): http://127.0.0.1:1/elsewhere") << QString();
        QTest::newRow("308 is an answer, not followed")
            << moved308 << false << Outcome::Answered << 308 << 1 << false
            << QStringLiteral("服务地址已转移(HTTP 308): /v2/svc") << QString();
        // The address carries user:password, so the request goes out with Basic Authorization, yet
        // the 401 is still returned as an answer and the request is not resent (requestsSeen is
        // 1).
        QTest::newRow("401 with user:password in the address")
            << login401 << false << Outcome::Answered << 401 << 1 << true << QStringLiteral("需要身份验证(HTTP 401)")
            << QString();
        QTest::newRow("401 without a login") << login401 << false << Outcome::Answered << 401 << 1 << false
                                             << QStringLiteral("需要身份验证(HTTP 401)") << QString();

        QTest::newRow("200") << Reply::ok("<ok/>") << false << Outcome::Answered << 200 << 1 << false << QString()
                             << QString();
        QTest::newRow("404 is an answer") << Reply::withStatus(404, "nf") << false << Outcome::Answered << 404 << 1
                                          << false << QString() << QString();
        QTest::newRow("400 is an answer") << Reply::withStatus(400, "bad") << false << Outcome::Answered << 400 << 1
                                          << false << QString() << QString();
        QTest::newRow("407 is an answer") << Reply::withStatus(407, "px") << false << Outcome::Answered << 407 << 1
                                          << false << QString() << QString();
        QTest::newRow("500 is an answer") << Reply::withStatus(500, "boom") << false << Outcome::Answered << 500 << 1
                                          << false << QString() << QString();
        // The server reads the request and closes without answering. It counts as sent
        // (requestsSeen 1) and the poster does not try again.
        QTest::newRow("dropped: sent once, never again") << Reply::dropped() << false << Outcome::NoAnswer << 0 << 1
                                                         << false << QString() << QStringLiteral("服务器关闭了连接");
        // The reply is delayed 3000 ms against the poster's 800 ms limit; that limit is the 0.8
        // seconds shown in the error text.
        QTest::newRow("past the time limit") << Reply::slow(3000, "late") << false << Outcome::NoAnswer << 0 << 1
                                             << false << QString() << QStringLiteral("超时(0.8秒没有应答)");
        // The server is stopped after the warm-up, so this empty Reply is never served and the
        // server sees no second request.
        QTest::newRow("refused") << Reply{} << true << Outcome::NotSent << 0 << 0 << false << QString()
                                 << QStringLiteral("连接被拒绝");
    }
    void outcomes()
    {
        QFETCH(Reply, reply);
        QFETCH(bool, stopped);
        QFETCH(Outcome, outcome);
        QFETCH(int, status);
        QFETCH(int, requestsSeen);
        QFETCH(QString, errorText);
        QFETCH(bool, withLogin);
        QFETCH(QString, text);

        ScriptedHttpServer server;
        // One exchange first, as in a batch.
        server.enqueue(Reply::ok("warm"));
        server.enqueue(reply);
        // The 800 ms limit fits a local server's answers and cuts off the 3000 ms slow row.
        HttpPoster poster(800);
        const HttpPoster::Headers headers{{"Content-Type", "text/xml; charset=utf-8"}, {"SOAPAction", "\"\""}};
        // The queued "warm" reply answers this warm-up post, so the scripted row reply answers the
        // request under test.
        QVERIFY(poster.post(QUrl(server.url("/")), headers, "warm-up").answered());
        if (stopped)
            server.stop();
        const QByteArray body = QString::fromUtf8("<中文>\r\n</中文>").toUtf8();
        QUrl url(server.url("/svc"));
        if (withLogin)
            url.setUserInfo(QStringLiteral("user:pa ss"));
        const HttpAnswer answer = poster.post(url, headers, body);

        QCOMPARE(answer.outcome, outcome);
        QCOMPARE(answer.status, status);
        QCOMPARE(answer.redirectOrLoginText(), text);
        if (outcome == Outcome::Answered)
            QCOMPARE(answer.body, reply.body);
        else
            QVERIFY(!answer.errorText.isEmpty());
        if (!errorText.isEmpty())
            QCOMPARE(answer.errorText, errorText);
        const auto requests = server.requests();
        // The count includes the warm-up request, so 1 + requestsSeen is either 1 or 2.
        QCOMPARE(requests.size(), 1 + requestsSeen);
        if (requestsSeen) {
            QCOMPARE(requests.last().body, body);
            QCOMPARE(requests.last().header("SOAPAction"), QByteArray("\"\""));
            QCOMPARE(requests.last().target, QByteArray("/svc"));
            QCOMPARE(requests.last().header("Authorization"),
                     withLogin ? QByteArray("Basic ") + QByteArray("user:pa ss").toBase64() : QByteArray());
        }
    }

    // A plain HTTP/1.1 server that closes the connection after each answer
    // without saying so: every POST reaches it exactly once and is answered.
    void serverThatClosesWithoutSaying()
    {
        ScriptedHttpServer server;
        server.setResponder([](const ScriptedHttpServer::Request &r) { return Reply::closingQuietly(r.body); });
        HttpPoster poster(5000);
        // Every one of the 2000 posts must be answered and echoed back. The server must then hold
        // exactly 2000 requests in order, so a request sent twice after a silent close would break
        // the count.
        const int posts = 2000;
        int answered = 0;
        for (int i = 0; i < posts; ++i) {
            const QByteArray body = "n=" + QByteArray::number(i);
            const HttpAnswer answer = poster.post(QUrl(server.url("/svc")), {{"Content-Type", "text/plain"}}, body);
            QVERIFY2(answer.answered(), qPrintable(QStringLiteral("POST %1: %2").arg(i).arg(answer.errorText)));
            QCOMPARE(answer.body, body);
            ++answered;
        }
        QCOMPARE(answered, posts);
        const auto requests = server.requests();
        QCOMPARE(requests.size(), posts);
        for (int i = 0; i < posts; ++i)
            QCOMPARE(requests.at(i).body, "n=" + QByteArray::number(i));
    }

    // A reply that goes on past the bound is ended there: answered, unreadable,
    // and not kept in memory.
    void replyPastTheBound()
    {
        ScriptedHttpServer server;
        // One reply is 4096 bytes over kMaxReplyBytes and the next is exactly at it, to show where
        // the bound lies.
        server.enqueue(Reply::ok(QByteArray(int(kMaxReplyBytes) + 4096, 'x')));
        server.enqueue(Reply::ok(QByteArray(int(kMaxReplyBytes), 'y')));
        HttpPoster poster(10000);
        const HttpAnswer big = poster.post(QUrl(server.url("/")), {}, "a");
        QCOMPARE(big.outcome, Outcome::Answered);
        // The oversized reply still counts as Answered, but its body is dropped and only the
        // tooLarge flag is set.
        QVERIFY(big.tooLarge);
        QVERIFY(big.body.isEmpty());
        QCOMPARE(HttpAnswer::TooLargeText(), QStringLiteral("可能已发送(服务器的回复超过1 MB)"));
        const HttpAnswer atBound = poster.post(QUrl(server.url("/")), {}, "b");
        QVERIFY(!atBound.tooLarge);
        QCOMPARE(atBound.body.size(), kMaxReplyBytes);
        // Each request reached the server exactly once, including the oversized one.
        QCOMPARE(server.requestCount(), 2);
    }

    // Several requests open at once on one poster, each answered to its own
    // callback, each sent once; Retry-After reaches the answer.
    void severalOpenAtOnce()
    {
        ScriptedHttpServer server;
        server.setResponder([](const ScriptedHttpServer::Request &r) {
            // n0 is delayed 300 ms and the rest 50 ms, so n0 ends last although it starts first.
            // n3 gets status 429 with Retry-After 7.
            Reply reply = Reply::slow(r.body == "n0" ? 300 : 50, r.body);
            if (r.body == "n3") {
                reply.status = 429;
                reply.headers = {{"Retry-After", "7"}};
            }
            return reply;
        });
        HttpPoster poster(10000);
        QMap<QByteArray, HttpAnswer> answers;
        QList<QByteArray> order;
        for (int i = 0; i < 8; ++i) {
            const QByteArray body = "n" + QByteArray::number(i);
            // start() returns without waiting. Each callback captures its own body so its answer
            // can be matched to the request.
            poster.start(QUrl(server.url("/")), {}, body, [&answers, &order, body](const HttpAnswer &a) {
                answers.insert(body, a);
                order << body;
            });
        }
        // All eight requests are open before anything is waited on.
        QCOMPARE(poster.openCount(), 8);
        while (poster.openCount() > 0)
            poster.wait();
        QCOMPARE(answers.size(), 8);
        for (auto it = answers.cbegin(); it != answers.cend(); ++it) {
            QVERIFY(it->answered());
            QCOMPARE(it->body, it.key());
        }
        // The 429 answer carries the Retry-After header value through as text.
        QCOMPARE(answers["n3"].status, 429);
        QCOMPARE(answers["n3"].retryAfter, QStringLiteral("7"));
        QCOMPARE(order.last(), QByteArray("n0")); // answers come as they end
        QCOMPARE(server.requestCount(), 8);
    }

    void shutdownEndsAPendingPost()
    {
        ScriptedHttpServer server;
        server.enqueue(Reply::slow(20000, "late"));
        HttpPoster poster(60000);
        // A plain std::thread calls AbortWaits after 200 ms, while the main thread is blocked in
        // post on a reply due in 20 s under a 60 s limit.
        std::thread stopper([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            AbortWaits();
        });
        QElapsedTimer clock;
        clock.start();
        const HttpAnswer answer = poster.post(QUrl(server.url("/")), {}, "x");
        stopper.join();
        QCOMPARE(answer.outcome, Outcome::NoAnswer);
        // Finishing well under the 20 s reply delay shows it was the abort that ended the wait,
        // not the reply or the limit.
        QVERIFY(clock.elapsed() < 15000);
        // After shutdown nothing goes out any more.
        QCOMPARE(poster.post(QUrl(server.url("/")), {}, "y").outcome, Outcome::NotSent);
        QCOMPARE(server.requestCount(), 1);
    }
};

QTEST_GUILESS_MAIN(TestHttpPoster)
#include "tst_httpposter.moc"
