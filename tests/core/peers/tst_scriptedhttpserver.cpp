/*
 * Checks ScriptedHttpServer through a real QNetworkAccessManager. Queued replies are served in the
 * order they were enqueued, and after that the responder answers. Each request is recorded with
 * its method, target, headers, body and raw bytes, so other tests can check exactly what a client
 * put on the wire. A slow reply outlasts the client's transfer limit, and after stop() the port
 * refuses connections. Every request blocks in its own local event loop until the reply finishes.
 */
#include "scriptedhttpserver.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QtTest>

// The HTTP peer the SOAP and REST tests stand on: it must see the bytes a
// real client sends and answer as scripted, including the broken answers.
class TestScriptedHttpServer : public QObject
{
    Q_OBJECT

    QNetworkAccessManager m_nam;

    // Blocks until the reply has finished, so the caller can read its status and body at once. The
    // reply is only queued for deferred deletion, and each test reads it right after this returns,
    // before sending the next request.
    QNetworkReply *post(const QString &url, const QByteArray &body)
    {
        QNetworkRequest request{QUrl(url)};
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
        // This two-second limit is what cuts off the five-second slow reply in the second test
        // with OperationCanceledError.
        request.setTransferTimeout(2000);
        QNetworkReply *reply = m_nam.post(request, body);
        QEventLoop loop;
        connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        reply->deleteLater();
        return reply;
    }

private Q_SLOTS:
    void answersAsScripted()
    {
        ScriptedHttpServer server;
        // The two queued replies answer the first two requests in order. Only the third request,
        // with the queue empty, reaches the echoing responder.
        server.enqueue(ScriptedHttpServer::Reply::ok("first"));
        server.enqueue(ScriptedHttpServer::Reply::withStatus(500, "boom"));
        server.setResponder([](const ScriptedHttpServer::Request &r) { return ScriptedHttpServer::Reply::ok(r.body); });

        QNetworkReply *a = post(server.url("/sms-rest/sms/"), "{\"a\":\"中\"}");
        QCOMPARE(a->error(), QNetworkReply::NoError);
        QCOMPARE(a->readAll(), QByteArray("first"));
        QNetworkReply *b = post(server.url("/x"), "b");
        QCOMPARE(b->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 500);
        QCOMPARE(b->readAll(), QByteArray("boom"));
        QNetworkReply *d = post(server.url("/x"), "echo");
        QCOMPARE(d->readAll(), QByteArray("echo"));

        const auto requests = server.requests();
        QCOMPARE(requests.size(), 3);
        QCOMPARE(requests.first().method, QByteArray("POST"));
        QCOMPARE(requests.first().target, QByteArray("/sms-rest/sms/"));
        QCOMPARE(requests.first().header("content-type"), QByteArray("application/json"));
        // The recorded body must equal the UTF-8 bytes sent, with the Chinese character intact,
        // and the raw capture must end with that same body.
        QCOMPARE(requests.first().body, QString::fromUtf8("{\"a\":\"中\"}").toUtf8());
        QVERIFY(requests.first().raw.endsWith(requests.first().body));
    }

    void slowAnswerPastTheLimitAndRefusedAfterStop()
    {
        ScriptedHttpServer server;
        server.enqueue(ScriptedHttpServer::Reply::slow(5000, "late"));
        QNetworkReply *slow = post(server.url("/"), "x");
        QCOMPARE(slow->error(), QNetworkReply::OperationCanceledError); // the transfer time limit
        // After stop() nothing listens on the port, so the next connection is refused instead of
        // timing out.
        server.stop();
        QNetworkReply *refused = post(server.url("/"), "x");
        QCOMPARE(refused->error(), QNetworkReply::ConnectionRefusedError);
    }
};

QTEST_GUILESS_MAIN(TestScriptedHttpServer)
#include "tst_scriptedhttpserver.moc"
