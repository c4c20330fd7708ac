#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// A real HTTP/1.1 server on 127.0.0.1 with an ephemeral port, on a thread of
// its own, for the SOAP and REST channels: it records every request byte for
// byte and answers from a script. Keep-alive and several connections at once
// are served, as QNetworkAccessManager uses them.
//
//   ScriptedHttpServer server;
//   server.enqueue(ScriptedHttpServer::Reply::ok("<xml/>"));           // the next request
//   server.setResponder([](const auto &request) { return ...; });     // every later one
//   ... POST to server.url("/net_server.php") ...
//   server.requests().first().body
class ScriptedHttpServer
{
public:
    struct Request
    {
        QByteArray method;
        QByteArray target; // the request target as sent, e.g. "/sms-rest/sms/"
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        QByteArray raw; // head and body as received

        // The first header of that name (without regard to case), or a null array.
        [[nodiscard]] QByteArray header(const QByteArray &name) const;
    };

    struct Reply
    {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "text/xml; charset=utf-8";
        int delayMs = 0;             // answer this much later (past a time limit, say)
        bool dropConnection = false; // close the connection instead of answering
        QByteArray rawResponse;      // when set, sent as it is instead of a built answer
        // Answer without any "Connection" header and then close the
        // connection, as a plain HTTP/1.1 server does when the request said
        // "Connection: close" but its answer does not repeat it.
        bool closeUnannounced = false;
        QList<QPair<QByteArray, QByteArray>> headers; // further header lines (Location, ...)
        bool stopAfter = false;                       // stop listening once this answer is out (a service going down)

        [[nodiscard]] static Reply ok(const QByteArray &body, const QByteArray &contentType = "text/xml; charset=utf-8")
        {
            Reply r;
            r.body = body;
            r.contentType = contentType;
            return r;
        }
        [[nodiscard]] static Reply withStatus(int code, const QByteArray &body = {})
        {
            Reply r;
            r.status = code;
            r.body = body;
            return r;
        }
        [[nodiscard]] static Reply slow(int delayMs, const QByteArray &body = {})
        {
            Reply r;
            r.delayMs = delayMs;
            r.body = body;
            return r;
        }
        [[nodiscard]] Reply withCode(int code) const
        {
            Reply r = *this;
            r.status = code;
            return r;
        }
        [[nodiscard]] static Reply closingQuietly(const QByteArray &body = {})
        {
            Reply r;
            r.body = body;
            r.closeUnannounced = true;
            return r;
        }
        [[nodiscard]] static Reply dropped()
        {
            Reply r;
            r.dropConnection = true;
            return r;
        }
    };
    using Responder = std::function<Reply(const Request &)>;

    ScriptedHttpServer();
    ~ScriptedHttpServer();
    ScriptedHttpServer(const ScriptedHttpServer &) = delete;
    ScriptedHttpServer &operator=(const ScriptedHttpServer &) = delete;

    [[nodiscard]] quint16 port() const { return m_port; }
    // "http://127.0.0.1:<port>" + path
    [[nodiscard]] QString url(const QString &path = {}) const;

    // Queued replies answer the next requests in order; after them the
    // responder answers (by default 200 with an empty body).
    void enqueue(const Reply &reply);
    void setResponder(Responder responder);

    [[nodiscard]] QList<Request> requests() const;
    [[nodiscard]] int requestCount() const;
    void clearRequests();
    // With recording off only the count of requests is kept (benchmarks of
    // many requests whose memory is measured).
    void setRecording(bool on);
    // Stops listening: later connections are refused. Open ones are closed.
    void stop();

private:
    struct Connection;
    void serve();
    bool handle(Connection &connection);
    Reply replyFor(const Request &request);

    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    quint16 m_port = 0;
    std::atomic<bool> m_quit{false};
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::deque<Reply> m_queue;
    Responder m_responder;
    QList<Request> m_requests;
    int m_count = 0;
    bool m_recording = true;
};
