#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <vector>

class QEventLoop;
class QNetworkAccessManager;
class QNetworkReply;
class QObject;
class QTimer;

// The most of any reply that is read (the services' answers are a few hundred
// bytes): a reply that goes on past it is ended and counts as answered but
// unreadable, so a peer that streams without end cannot fill the memory.
inline constexpr qint64 kMaxReplyBytes = 1024 * 1024;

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
    int status = 0;        // the HTTP status when Answered
    QByteArray body;       // the answer's body when Answered (empty when tooLarge)
    QString errorText;     // why no answer came: Chinese for the common cases
                           // (kPeerClosedText, "连接被拒绝", a time limit), else the system's text
    QString location;      // the Location header of a redirect answer, else empty
    QString retryAfter;    // the Retry-After header, else empty
    bool tooLarge = false; // Answered, but the reply went on past kMaxReplyBytes: unreadable

    [[nodiscard]] bool answered() const { return outcome == Outcome::Answered; }
    // The operator's text for an answer that neither takes nor refuses the
    // request but sends it elsewhere (3xx: "服务地址已转移(HTTP 307): <Location>")
    // or asks for a login (401: "需要身份验证(HTTP 401)"); empty for any other.
    [[nodiscard]] QString redirectOrLoginText() const;
    // The reason of a reply past kMaxReplyBytes.
    [[nodiscard]] static QString TooLargeText();
};

// One HTTP client for one channel object, created on and used from the thread
// that sends (the sender thread): one network manager for the object's life,
// so its HTTP thread and set-up serve every request. Requests are started
// with start() and their answers handed to a callback from wait() on the same
// thread; post() is the two for one request. While it waits it runs a local
// event loop, so other queued work of this thread may run, as during the
// window's message dispatching. The time limit covers the whole exchange;
// AbortWaits() (shut down) and abortOpen() end the open requests at once as
// NoAnswer.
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
// Every request goes out on a connection of its own. A kept-alive connection
// that the server closed while it lay idle would only be noticed when the next
// request is written to it, and that request could not be told from one the
// server took and then dropped; on a fresh connection a failure means exactly
// what it says. So every request says "Connection: close", and Qt closes the
// connection when the answer repeats it, as a server that honours the request
// does. A server that answers without saying so and closes quietly would
// leave Qt a connection it takes for reusable: the network manager that saw
// such an answer, or a failed request, takes no further request and goes
// once its open ones have ended, and after a quiet close every request gets a
// manager of its own (as Qt keeps connections per manager). A manager takes at
// most as many requests at once as Qt opens connections to one host, so none
// waits in Qt's queue for a connection that another request leaves behind.
class HttpPoster
{
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;
    using Done = std::function<void(const HttpAnswer &answer)>;

    explicit HttpPoster(int timeoutMs);
    // Open requests are aborted; their callbacks are not called.
    ~HttpPoster();
    HttpPoster(const HttpPoster &) = delete;
    HttpPoster &operator=(const HttpPoster &) = delete;

    void setTimeoutMs(int timeoutMs) { m_timeoutMs = timeoutMs; }
    [[nodiscard]] int timeoutMs() const { return m_timeoutMs; }

    // POSTs body to url with the given headers (Content-Type among them) and
    // returns its answer.
    [[nodiscard]] HttpAnswer post(const QUrl &url, const Headers &headers, const QByteArray &body);

    // Starts a POST; done gets its answer later, from wait(), never from
    // start() itself. After shutdown (AbortWaits) nothing goes out: done gets
    // NotSent at the next wait().
    void start(const QUrl &url, const Headers &headers, const QByteArray &body, Done done);
    // Requests started whose answer was not handed over yet.
    [[nodiscard]] int openCount() const { return int(m_open.size()); }
    // Waits until at least one request has ended and hands every ended one to
    // its callback, in the order they ended; or returns when maxMs passed
    // (-1: no limit besides the requests' own) or waits were aborted. Without
    // an open request it waits maxMs (interruptibly) and returns.
    void wait(int maxMs = -1);
    // Ends every open request now (their answers: NoAnswer, "Operation
    // canceled", or NotSent for one that did not get out); they are handed
    // over at the next wait(). On the poster's thread.
    void abortOpen();

private:
    struct Open;
    struct Manager;
    [[nodiscard]] Manager &manager();
    // Frees the reply of an ended request, and its manager when that has to go.
    void release(Open &open);
    void replyFinished(QNetworkReply *reply);
    void armLimit();
    void limitReached();
    // Aborts an open request; it counts as ended.
    void end(Open &open);
    [[nodiscard]] HttpAnswer answerOf(Open &open) const;

    std::vector<std::unique_ptr<Manager>> m_managers;
    bool m_managerPerRequest = false; // a server closed a connection without saying so
    std::unique_ptr<QEventLoop> m_loop;
    std::unique_ptr<QTimer> m_limit; // the nearest time limit of the open requests
    std::unique_ptr<QTimer> m_wake;  // the caller's limit of a wait()
    std::unique_ptr<QObject> m_context;
    QElapsedTimer m_clock;
    std::vector<std::unique_ptr<Open>> m_open;  // in the order they were started
    std::vector<std::unique_ptr<Open>> m_ended; // ended, not handed over yet
    int m_abortHook = 0;
    int m_timeoutMs;
};
