/*
 * Turns a SOAP envelope into one HTTP POST and sorts the outcome into a SoapError kind that the
 * batch can act on. pointAt or setUrl sets the endpoint first. post checks that endpoint, sends
 * the envelope and hands back the raw body of a 2xx answer for the envelope readers; any other
 * outcome becomes an error whose text names the endpoint and the action. toSendResult and
 * SoapErrorOf carry these errors over to the batch's results and from the readers' errors.
 */
#include "soaptransport.h"

#include <QUrlQuery>

void SoapTransport::pointAt(const QString &address, bool useWsdl, const QString &service, const QString &port)
{
    QUrl url(address.trimmed());
    if (useWsdl) {
        setWsdl(address, service, port);
        QUrlQuery query(url);
        query.removeAllQueryItems(QStringLiteral("wsdl"));
        url.setQuery(query.isEmpty() ? QString() : query.query());
    }
    m_url = url;
}

SendResult SoapError::toSendResult() const
{
    switch (kind) {
    case Kind::None:
        return SendResult::sent();
    case Kind::NotSent:
    case Kind::HttpRefused:
        return SendResult::fault(text);
    case Kind::NoAnswer:
    case Kind::ServerError:
    case Kind::Unresolvable:
        return SendResult::maybeSent(text);
    case Kind::Fault:
        // The service answered, so the group is not in doubt the way a lost
        // answer is; but a fault speaks of the service, not of the numbers:
        // fail the group with the fault's text and let the operator look.
        return {SendOutcome::MaybeSent, text};
    case Kind::BadReply:
        return SendResult::failed(text);
    }
    return SendResult::failed(text);
}

QString SoapTransport::transportErrorText(const QString &systemText, const QUrl &url, const QString &action)
{
    QString text = systemText;
    while (text.endsWith(u'\n') || text.endsWith(u'\r'))
        text.chop(1);
    return QStringLiteral("%1 - URL:%2 - SOAPAction:%3")
        .arg(text, url.toString(QUrl::RemovePassword | QUrl::RemoveUserInfo), action);
}

SoapResult<QByteArray> SoapTransport::post(const QString &action, const QByteArray &envelope)
{
    SoapResult<QByteArray> result;
    // This is checked before the poster is called, so nothing goes out, and NotSent lets the group
    // be sent again.
    if (!m_url.isValid() || m_url.isEmpty() || m_url.isRelative()) {
        result.error = {SoapError::Kind::NotSent, transportErrorText(QStringLiteral("接口地址无效"), m_url, action)};
        return result;
    }
    const HttpPoster::Headers headers{{"Content-Type", "text/xml; charset=utf-8"},
                                      {"SOAPAction", '"' + action.toUtf8() + '"'}};
    const HttpAnswer answer = m_poster.post(m_url, headers, envelope);
    switch (answer.outcome) {
    case HttpAnswer::Outcome::NotSent:
        result.error = {SoapError::Kind::NotSent, transportErrorText(answer.errorText, m_url, action)};
        return result;
    case HttpAnswer::Outcome::NoAnswer:
        result.error = {SoapError::Kind::NoAnswer, transportErrorText(answer.errorText, m_url, action)};
        return result;
    case HttpAnswer::Outcome::Answered:
        break;
    }
    // This is checked before the status, so even a 2xx answer that was too large is refused.
    if (answer.tooLarge) {
        // Answered, but nothing of it can be read.
        result.error = {SoapError::Kind::BadReply, HttpAnswer::TooLargeText()};
        return result;
    }
    if (answer.status >= 200 && answer.status < 300) {
        result.value = answer.body;
        return result;
    }
    // SOAP 1.1 (6.2) sends a Fault with status 500; some services use others.
    const DocReply fault = ReadDocLiteralReply(answer.body);
    if (fault.error.kind == SoapReplyError::Kind::Fault) {
        result.error = {SoapError::Kind::Fault, fault.error.text};
        return result;
    }
    const QString redirect = answer.redirectOrLoginText();
    const QString statusText = redirect.isEmpty() ? QStringLiteral("HTTP %1").arg(answer.status) : redirect;
    // A non-2xx answer below 500, such as 404, becomes HttpRefused with "HTTP 404 - URL:... -
    // SOAPAction:...". If the poster gives redirect or login text, that text replaces the status.
    result.error = {answer.status >= 500 ? SoapError::Kind::ServerError : SoapError::Kind::HttpRefused,
                    transportErrorText(statusText, m_url, action)};
    return result;
}

SoapError SoapErrorOf(const SoapReplyError &error)
{
    switch (error.kind) {
    case SoapReplyError::Kind::None:
        return {};
    case SoapReplyError::Kind::Fault:
        return {SoapError::Kind::Fault, error.text};
    case SoapReplyError::Kind::BadReply:
        return {SoapError::Kind::BadReply, error.text};
    case SoapReplyError::Kind::Unresolvable:
        return {SoapError::Kind::Unresolvable, error.text};
    }
    return {};
}
