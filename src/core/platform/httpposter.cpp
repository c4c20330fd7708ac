#include "httpposter.h"

#include "pumpwait.h"

#include <QEventLoop>
#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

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

HttpPoster::HttpPoster(int timeoutMs) : m_nam(std::make_unique<QNetworkAccessManager>()), m_timeoutMs(timeoutMs)
{
    // Every answer is read whole before the next request; cookies and
    // redirects play no part in these services.
    m_nam->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

HttpPoster::~HttpPoster() = default;

HttpAnswer HttpPoster::post(const QUrl &url, const Headers &headers, const QByteArray &body)
{
    HttpAnswer answer;
    if (WaitsAborted()) {
        answer.errorText = QStringLiteral("Operation canceled");
        return answer; // shutting down: nothing goes out any more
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
    // A fresh connection for every request. The sender thread does not run
    // its event loop between two sends, so a kept-alive connection that the
    // server closed meanwhile would only be noticed when the next request is
    // written to it, and that request could not be told from one the server
    // took and then dropped. On a fresh connection a failure means exactly
    // what it says.
    request.setRawHeader("Connection", "close");
    request.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
    request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    if (m_timeoutMs > 0)
        request.setTransferTimeout(m_timeoutMs);

    auto *device = new OnceReadBody(body);
    QNetworkReply *reply = m_nam->post(request, device);
    device->setParent(reply);

    qint64 bytesSent = 0;
    QObject::connect(reply, &QNetworkReply::uploadProgress, reply,
                     [&bytesSent](qint64 sent, qint64) { bytesSent = std::max(bytesSent, sent); });
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The transfer time limit only counts silence; this one counts the whole
    // exchange, so a peer that drips bytes cannot hold the batch.
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, reply, &QNetworkReply::abort);
    if (m_timeoutMs > 0)
        limit.start(m_timeoutMs);
    QTimer shutdownCheck;
    QObject::connect(&shutdownCheck, &QTimer::timeout, reply, [reply] {
        if (WaitsAborted())
            reply->abort();
    });
    shutdownCheck.start(50);
    if (!reply->isFinished())
        loop.exec();

    const QNetworkReply::NetworkError error = reply->error();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && (isHttpStatusError(error) || isResendAfterAnswer(error, status.toInt()))) {
        answer.outcome = HttpAnswer::Outcome::Answered;
        answer.status = status.toInt();
        answer.body = reply->readAll();
        answer.location = QString::fromUtf8(reply->rawHeader("Location"));
    } else {
        // A request whose body did not go out whole cannot have been acted on.
        const bool incomplete = bytesSent < body.size();
        answer.outcome =
            failsBeforeSending(error) || incomplete ? HttpAnswer::Outcome::NotSent : HttpAnswer::Outcome::NoAnswer;
        answer.errorText = reply->errorString();
        // Only the time limits abort a reply outside shutdown: say so in
        // words, not as Qt's "Operation canceled".
        if ((error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError) &&
            !WaitsAborted() && m_timeoutMs > 0)
            answer.errorText = QStringLiteral("超时(%1秒没有应答)").arg(QString::number(m_timeoutMs / 1000.0, 'g', 4));
        else if (error == QNetworkReply::RemoteHostClosedError || error == QNetworkReply::ContentReSendError)
            // Closed without an answer; Qt would have sent the request again
            // (the read-once body refused that, Qt's "Unknown error").
            answer.errorText = kPeerClosedText;
        else if (error == QNetworkReply::ConnectionRefusedError)
            answer.errorText = QStringLiteral("连接被拒绝");
    }
    // Qt keeps the connection for the next request unless the answer says
    // "Connection: close"; a server may close it after answering without
    // saying so, and Qt would then write the next request into the closed
    // connection and refuse to send the body again. Such a connection, and
    // one that failed, is dropped with Qt's whole connection cache.
    const bool closedAsAnnounced =
        answer.answered() && reply->rawHeader("Connection").trimmed().compare("close", Qt::CaseInsensitive) == 0;
    // Freed now: the sender thread may not return to its event loop before
    // the batch ends.
    delete reply;
    if (!closedAsAnnounced)
        m_nam->clearConnectionCache();
    return answer;
}
