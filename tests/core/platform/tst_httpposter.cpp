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
    void init() { ResetWaits(); }

    void outcomes_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<bool>("stopped");
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("requestsSeen");
        QTest::addColumn<QString>("errorText"); // checked when not empty

        QTest::newRow("200") << Reply::ok("<ok/>") << false << Outcome::Answered << 200 << 1 << QString();
        QTest::newRow("404 is an answer")
            << Reply::withStatus(404, "nf") << false << Outcome::Answered << 404 << 1 << QString();
        QTest::newRow("400 is an answer")
            << Reply::withStatus(400, "bad") << false << Outcome::Answered << 400 << 1 << QString();
        QTest::newRow("407 is an answer")
            << Reply::withStatus(407, "px") << false << Outcome::Answered << 407 << 1 << QString();
        QTest::newRow("500 is an answer")
            << Reply::withStatus(500, "boom") << false << Outcome::Answered << 500 << 1 << QString();
        QTest::newRow("dropped: sent once, never again")
            << Reply::dropped() << false << Outcome::NoAnswer << 0 << 1 << QString();
        QTest::newRow("past the time limit") << Reply::slow(3000, "late") << false << Outcome::NoAnswer << 0 << 1
                                             << QStringLiteral("超时(0.8秒没有应答)");
        QTest::newRow("refused") << Reply{} << true << Outcome::NotSent << 0 << 0 << QString();
    }
    void outcomes()
    {
        QFETCH(Reply, reply);
        QFETCH(bool, stopped);
        QFETCH(Outcome, outcome);
        QFETCH(int, status);
        QFETCH(int, requestsSeen);
        QFETCH(QString, errorText);

        ScriptedHttpServer server;
        // One exchange first, as in a batch.
        server.enqueue(Reply::ok("warm"));
        server.enqueue(reply);
        HttpPoster poster(800);
        const HttpPoster::Headers headers{{"Content-Type", "text/xml; charset=utf-8"}, {"SOAPAction", "\"\""}};
        QVERIFY(poster.post(QUrl(server.url("/")), headers, "warm-up").answered());
        if (stopped)
            server.stop();
        const QByteArray body = QString::fromUtf8("<中文>\r\n</中文>").toUtf8();
        const HttpAnswer answer = poster.post(QUrl(server.url("/svc")), headers, body);

        QCOMPARE(answer.outcome, outcome);
        QCOMPARE(answer.status, status);
        if (outcome == Outcome::Answered)
            QCOMPARE(answer.body, reply.body);
        else
            QVERIFY(!answer.errorText.isEmpty());
        if (!errorText.isEmpty())
            QCOMPARE(answer.errorText, errorText);
        const auto requests = server.requests();
        QCOMPARE(requests.size(), 1 + requestsSeen);
        if (requestsSeen) {
            QCOMPARE(requests.last().body, body);
            QCOMPARE(requests.last().header("SOAPAction"), QByteArray("\"\""));
            QCOMPARE(requests.last().target, QByteArray("/svc"));
        }
    }

    void shutdownEndsAPendingPost()
    {
        ScriptedHttpServer server;
        server.enqueue(Reply::slow(20000, "late"));
        HttpPoster poster(60000);
        std::thread stopper([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            AbortWaits();
        });
        QElapsedTimer clock;
        clock.start();
        const HttpAnswer answer = poster.post(QUrl(server.url("/")), {}, "x");
        stopper.join();
        QCOMPARE(answer.outcome, Outcome::NoAnswer);
        QVERIFY(clock.elapsed() < 15000);
        // After shutdown nothing goes out any more.
        QCOMPARE(poster.post(QUrl(server.url("/")), {}, "y").outcome, Outcome::NotSent);
        QCOMPARE(server.requestCount(), 1);
    }
};

QTEST_GUILESS_MAIN(TestHttpPoster)
#include "tst_httpposter.moc"
