#include "httpposter.h"

#include "pumpwait.h"

#include <QEventLoop>
#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

#include <algorithm>

#include <cstring>

namespace {

// A request body that can be read once and never rewound (see HttpPoster).
class OnceReadBody : public QIODevice
{
public:
    explicit OnceReadBody(QByteArray bytes) : m_bytes(std::move(bytes)) { open(QIODevice::ReadOnly); }
    [[nodiscard]] bool isSequential() const override { return true; }
    [[nodiscard]] qint64 bytesAvailable() const override
    {
        return m_bytes.size() - m_pos + QIODevice::bytesAvailable();
    }
    bool reset() override { return false; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 n = std::min<qint64>(maxSize, m_bytes.size() - m_pos);
        if (n > 0)
            std::memcpy(data, m_bytes.constData() + m_pos, size_t(n));
        m_pos += n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_bytes;
    qint64 m_pos = 0;
};

// Errors raised before a byte of the request can have reached the peer.
bool failsBeforeSending(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::SslHandshakeFailedError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolInvalidOperationError:
        return true;
    default:
        return false;
    }
}

// No error, or one that Qt derives from the HTTP status of a whole answer
// (4xx, 5xx): an answer all the same.
bool isHttpStatusError(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::NoError:
    case QNetworkReply::ProtocolInvalidOperationError:    // 400
    case QNetworkReply::ProxyAuthenticationRequiredError: // 407
    case QNetworkReply::ContentAccessDenied:
    case QNetworkReply::ContentOperationNotPermittedError:
    case QNetworkReply::ContentNotFoundError:
    case QNetworkReply::AuthenticationRequiredError:
    case QNetworkReply::ContentConflictError:
    case QNetworkReply::ContentGoneError:
    case QNetworkReply::UnknownContentError:
    case QNetworkReply::InternalServerError:
    case QNetworkReply::OperationNotImplementedError:
    case QNetworkReply::ServiceUnavailableError:
    case QNetworkReply::UnknownServerError:
        return true;
    default:
        return false;
    }
}

// Qt asked to send the body again after a whole answer that redirects or
// challenges: the answer stands, the read-once body refused the resend.
bool isResendAfterAnswer(QNetworkReply::NetworkError error, int status)
{
    return error == QNetworkReply::ContentReSendError && ((status >= 300 && status < 400) || status == 401);
}

} // namespace

QString HttpAnswer::redirectOrLoginText() const
{
    if (outcome != Outcome::Answered)
        return {};
    if (status >= 300 && status < 400)
        return QStringLiteral("服务地址已转移(HTTP %1): %2").arg(status).arg(location);
    if (status == 401)
        return QStringLiteral("需要身份验证(HTTP %1)").arg(status);
    return {};
}

QString HttpAnswer::TooLargeText()
{
    return QStringLiteral("可能已发送(服务器的回复超过1 MB)");
}

// Qt's HTTP/1.1 connections to one host at once (QHttpNetworkConnection).
constexpr int kConnectionsPerHost = 6;

struct HttpPoster::Manager
{
    std::unique_ptr<QNetworkAccessManager> nam;
    int open = 0;
    bool retired = false; // takes no new request; goes when its open ones have ended
};

struct HttpPoster::Open
{
    QNetworkReply *reply = nullptr;
    Manager *manager = nullptr;
    qint64 bodySize = 0;
    qint64 bytesSent = 0;
    qint64 deadline = -1; // on m_clock; -1 none
    QByteArray received;
    bool tooLarge = false;
    bool timedOut = false;
    bool finished = false;
    HttpAnswer ready; // the answer of a request that never got a reply (shutdown)
    Done done;
};

HttpPoster::HttpPoster(int timeoutMs)
    : m_loop(std::make_unique<QEventLoop>()),
      m_limit(std::make_unique<QTimer>()),
      m_wake(std::make_unique<QTimer>()),
      m_context(std::make_unique<QObject>()),
      m_timeoutMs(timeoutMs)
{
    m_clock.start();
    m_limit->setSingleShot(true);
    QObject::connect(m_limit.get(), &QTimer::timeout, m_context.get(), [this] { limitReached(); });
    m_wake->setSingleShot(true);
    QObject::connect(m_wake.get(), &QTimer::timeout, m_loop.get(), &QEventLoop::quit);
    // Shutdown ends the open requests on this thread, at once.
    QObject *context = m_context.get();
    m_abortHook = AddAbortHook([context, this] {
        QMetaObject::invokeMethod(
            context, [this] { abortOpen(); }, Qt::QueuedConnection);
    });
}

HttpPoster::~HttpPoster()
{
    RemoveAbortHook(m_abortHook);
    // No signal of a manager or a reply reaches this object while it goes.
    for (const auto &manager : m_managers)
        QObject::disconnect(manager->nam.get(), nullptr, m_context.get(), nullptr);
    for (auto *list : {&m_open, &m_ended})
        for (auto &open : *list) {
            if (!open->reply)
                continue;
            open->reply->disconnect(m_context.get());
            open->reply->abort();
            delete open->reply;
        }
}

HttpAnswer HttpPoster::post(const QUrl &url, const Headers &headers, const QByteArray &body)
{
    HttpAnswer answer;
    bool done = false;
    start(url, headers, body, [&answer, &done](const HttpAnswer &a) {
        answer = a;
        done = true;
    });
    while (!done)
        wait();
    return answer;
}

HttpPoster::Manager &HttpPoster::manager()
{
    for (const auto &m : m_managers)
        if (!m->retired && m->open < kConnectionsPerHost)
            return *m;
    auto m = std::make_unique<Manager>();
    m->nam = std::make_unique<QNetworkAccessManager>();
    // Cookies and redirects play no part in these services.
    m->nam->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    // One connection for every reply of the manager, instead of a few per request.
    QObject::connect(m->nam.get(), &QNetworkAccessManager::finished, m_context.get(),
                     [this](QNetworkReply *reply) { replyFinished(reply); });
    m->retired = m_managerPerRequest;
    m_managers.push_back(std::move(m));
    return *m_managers.back();
}

void HttpPoster::release(Open &open)
{
    Manager *m = open.manager;
    if (!m)
        return;
    // A connection Qt may take for reusable: its manager takes no more.
    const bool announcedClose =
        open.reply->rawHeader("Connection").trimmed().compare("close", Qt::CaseInsensitive) == 0;
    const bool answered = !open.timedOut && open.reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    if (!announcedClose) {
        m->retired = true;
        if (answered)
            m_managerPerRequest = true;
    }
    delete open.reply;
    open.reply = nullptr;
    if (--m->open > 0 || !m->retired)
        return;
    QObject::disconnect(m->nam.get(), nullptr, m_context.get(), nullptr);
    m_managers.erase(std::find_if(m_managers.begin(), m_managers.end(), [m](const auto &p) { return p.get() == m; }));
}

void HttpPoster::start(const QUrl &url, const Headers &headers, const QByteArray &body, Done done)
{
    auto open = std::make_unique<Open>();
    open->done = std::move(done);
    open->bodySize = body.size();
    if (WaitsAborted()) {
        // Shutting down: nothing goes out any more.
        open->finished = true;
        open->ready.errorText = QStringLiteral("Operation canceled");
        m_ended.push_back(std::move(open));
        return;
    }
    // Credentials in the address go with the first request, so that a 401
    // is an answer and not a reason for Qt to send the body again.
    QUrl target = url;
    QNetworkRequest request;
    if (!target.userInfo().isEmpty()) {
        const QByteArray pair =
            target.userName(QUrl::FullyDecoded).toUtf8() + ':' + target.password(QUrl::FullyDecoded).toUtf8();
        target.setUserInfo({});
        request.setRawHeader("Authorization", "Basic " + pair.toBase64());
    }
    request.setUrl(target);
    for (const auto &h : headers)
        request.setRawHeader(h.first, h.second);
    // A fresh connection for every request (see the class).
    request.setRawHeader("Connection", "close");
    request.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
    request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);

    auto *device = new OnceReadBody(body);
    Manager &m = manager();
    QNetworkReply *reply = m.nam->post(request, device);
    device->setParent(reply);
    open->reply = reply;
    open->manager = &m;
    ++m.open;
    Open *o = open.get();
    // What is read of the answer is bounded: it is taken as it arrives and
    // the reply ends past kMaxReplyBytes. (A read buffer size on the reply
    // would make Qt read the answer's head from the socket a byte a call.)
    QObject::connect(reply, &QNetworkReply::uploadProgress, m_context.get(),
                     [o](qint64 sent, qint64) { o->bytesSent = std::max(o->bytesSent, sent); });
    QObject::connect(reply, &QIODevice::readyRead, m_context.get(), [o] {
        if (o->tooLarge)
            return;
        o->received += o->reply->readAll();
        if (o->received.size() > kMaxReplyBytes) {
            o->tooLarge = true;
            o->received.clear();
            o->reply->abort();
        }
    });
    if (m_timeoutMs > 0)
        o->deadline = m_clock.elapsed() + m_timeoutMs;
    m_open.push_back(std::move(open));
    armLimit();
}

void HttpPoster::replyFinished(QNetworkReply *reply)
{
    for (auto &open : m_open) {
        if (open->reply != reply || open->finished)
            continue;
        open->finished = true;
        if (!reply->isOpen())
            break; // aborted: nothing to read
        if (!open->tooLarge && open->received.size() + reply->bytesAvailable() > kMaxReplyBytes)
            open->tooLarge = true;
        else if (!open->tooLarge)
            open->received += reply->readAll();
        break;
    }
    if (m_loop->isRunning())
        m_loop->quit();
}

void HttpPoster::armLimit()
{
    qint64 nearest = -1;
    for (const auto &open : m_open)
        if (!open->finished && open->deadline >= 0 && (nearest < 0 || open->deadline < nearest))
            nearest = open->deadline;
    if (nearest < 0) {
        m_limit->stop();
        return;
    }
    m_limit->start(int(std::clamp<qint64>(nearest - m_clock.elapsed(), 0, std::numeric_limits<int>::max())));
}

void HttpPoster::limitReached()
{
    // The transfer time limit of Qt only counts silence; this one counts the
    // whole exchange, so a peer that drips bytes cannot hold the batch.
    const qint64 now = m_clock.elapsed();
    for (auto &open : m_open) {
        if (open->finished || open->deadline < 0 || open->deadline > now)
            continue;
        open->timedOut = true;
        end(*open);
    }
    armLimit();
}

void HttpPoster::abortOpen()
{
    for (auto &open : m_open)
        if (!open->finished)
            end(*open);
}

void HttpPoster::end(Open &open)
{
    open.reply->abort();
    if (open.reply->isFinished())
        open.finished = true;
    if (m_loop->isRunning())
        m_loop->quit();
}

void HttpPoster::wait(int maxMs)
{
    auto anyEnded = [this] {
        return !m_ended.empty() ||
               std::any_of(m_open.begin(), m_open.end(), [](const auto &open) { return open->finished; });
    };
    if (!anyEnded()) {
        if (m_open.empty()) {
            if (maxMs > 0)
                (void)WaitMs(maxMs);
            return;
        }
        if (maxMs >= 0)
            m_wake->start(maxMs);
        if (WaitsAborted())
            abortOpen(); // shutting down: the open requests end now
        if (!anyEnded())
            m_loop->exec();
        m_wake->stop();
    }
    // Handed over in the order they ended; each reply is freed now, as the
    // sender thread may not return to its event loop before the batch ends.
    std::vector<std::unique_ptr<Open>> ended = std::move(m_ended);
    m_ended.clear();
    for (auto it = m_open.begin(); it != m_open.end();) {
        if ((*it)->finished) {
            ended.push_back(std::move(*it));
            it = m_open.erase(it);
        } else {
            ++it;
        }
    }
    armLimit();
    for (auto &open : ended) {
        HttpAnswer answer = open->reply ? answerOf(*open) : open->ready;
        if (open->reply)
            release(*open);
        if (open->done)
            open->done(answer);
    }
}

HttpAnswer HttpPoster::answerOf(Open &open) const
{
    HttpAnswer answer;
    QNetworkReply *reply = open.reply;
    const QNetworkReply::NetworkError error = reply->error();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && (open.tooLarge || isHttpStatusError(error) || isResendAfterAnswer(error, status.toInt()))) {
        answer.outcome = HttpAnswer::Outcome::Answered;
        answer.status = status.toInt();
        answer.tooLarge = open.tooLarge;
        if (!open.tooLarge)
            answer.body = std::move(open.received);
        answer.location = QString::fromUtf8(reply->rawHeader("Location"));
        answer.retryAfter = QString::fromLatin1(reply->rawHeader("Retry-After")).trimmed();
        return answer;
    }
    // A request whose body did not go out whole cannot have been acted on.
    const bool incomplete = open.bytesSent < open.bodySize;
    answer.outcome =
        failsBeforeSending(error) || incomplete ? HttpAnswer::Outcome::NotSent : HttpAnswer::Outcome::NoAnswer;
    answer.errorText = reply->errorString();
    // Only the time limit aborts a reply outside shutdown: say so in words,
    // not as Qt's "Operation canceled".
    if (open.timedOut)
        answer.errorText = QStringLiteral("超时(%1秒没有应答)").arg(QString::number(m_timeoutMs / 1000.0, 'g', 4));
    else if (error == QNetworkReply::RemoteHostClosedError || error == QNetworkReply::ContentReSendError)
        // Closed without an answer; Qt would have sent the request again
        // (the read-once body refused that, Qt's "Unknown error").
        answer.errorText = kPeerClosedText;
    else if (error == QNetworkReply::ConnectionRefusedError)
        answer.errorText = QStringLiteral("连接被拒绝");
    return answer;
}
