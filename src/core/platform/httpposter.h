#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <memory>

class QNetworkAccessManager;

// What became of one POST, in the terms of the batch's breakdown rule.
// A connection the server accepted and then closed without an answer.
inline const QString kPeerClosedText = QStringLiteral("服务器关闭了连接");

struct HttpAnswer
{
    enum class Outcome {
        Answered, // a whole HTTP answer came back, whatever its status
        NotSent,  // nothing of the request went out (refused, no such host, TLS
                  // failure before the request): safe to send again
        NoAnswer, // the request went out, or may have, and no whole answer came
                  // (time limit, dropped connection): it must not be sent again
    };
    Outcome outcome = Outcome::NotSent;
    int status = 0;    // the HTTP status when Answered
    QByteArray body;   // the answer's body when Answered
    QString errorText; // why no answer came: Chinese for the common cases
                       // (kPeerClosedText, "连接被拒绝", a time limit), else the system's text
    QString location;  // the Location header of a redirect answer, else empty

    [[nodiscard]] bool answered() const { return outcome == Outcome::Answered; }
    // The operator's text for an answer that neither takes nor refuses the
    // request but sends it elsewhere (3xx: "服务地址已转移(HTTP 307): <Location>")
    // or asks for a login (401: "需要身份验证(HTTP 401)"); empty for any other.
    [[nodiscard]] QString redirectOrLoginText() const;
};

// One HTTP client for one channel object, created on and used from the thread
// that sends (the sender thread). post() returns when the answer is complete
// or the request has failed; meanwhile it runs a local event loop, so other
// queued work of this thread may run, as during the window's message
// dispatching. The time limit covers the whole exchange; AbortWaits() (shut
// down) ends a pending post at once as NoAnswer.
//
// Qt's HTTP client sends a request again by itself when the connection closes
// before any answer arrived, also for POST. For an SMS that would mean a
// second message, so the body is handed over as a device that can be read
// only once: a resend then fails (ContentReSendError) and is reported as
// NoAnswer instead. Qt also wants to send the body again after a redirect
// (307, 308) or a login challenge (401); there a whole answer has come, so
// it is reported as that answer, and neither the redirect is followed nor the
// login retried. Credentials in the address are sent with the first request
// (Basic) instead.
//
// Every request goes out on a connection of its own, which is closed and
// forgotten once the answer is read, together with the reply: a batch is one
// long call on the sender thread, so nothing a request leaves may wait for
// the thread's event loop to be freed.
class HttpPoster
{
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    explicit HttpPoster(int timeoutMs);
    ~HttpPoster();
    HttpPoster(const HttpPoster &) = delete;
    HttpPoster &operator=(const HttpPoster &) = delete;

    void setTimeoutMs(int timeoutMs) { m_timeoutMs = timeoutMs; }
    [[nodiscard]] int timeoutMs() const { return m_timeoutMs; }

    // POSTs body to url with the given headers (Content-Type among them).
    [[nodiscard]] HttpAnswer post(const QUrl &url, const Headers &headers, const QByteArray &body);

private:
    std::unique_ptr<QNetworkAccessManager> m_nam;
    int m_timeoutMs;
};
