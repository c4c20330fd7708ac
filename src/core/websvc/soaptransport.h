#pragma once

#include "soapenvelope.h"

#include "batch/sendchannel.h"
#include "platform/httpposter.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

// Why a SOAP call gave no result, in the terms of the batch's breakdown rule.
struct SoapError
{
    enum class Kind {
        None,
        NotSent,      // nothing of the request went out: safe to send again
        HttpRefused,  // a whole HTTP answer below 500 that is not a SOAP reply: not acted on
        NoAnswer,     // the request went out and no whole answer came
        ServerError,  // HTTP 500 or above without a SOAP Fault
        Fault,        // a SOAP Fault: text is its faultstring
        BadReply,     // a reply that is not a readable SOAP envelope or lacks the result
        Unresolvable, // a reply whose references the reader refused (cycles, too many):
                      // nothing can be told of the request, as with NoAnswer
    };
    Kind kind = Kind::None;
    QString text; // what the operator is shown

    [[nodiscard]] bool ok() const { return kind == Kind::None; }
    // What it means for a send of a batch: NotSent and HttpRefused pause at
    // the group (Continue retries it); NoAnswer, ServerError and a Fault fail
    // the group and pause after it (it may have gone out, a fault speaks of
    // the service); a bad reply fails the group and the batch goes on; a reply
    // that cannot be resolved fails the group as may-have-been-sent and
    // pauses after it.
    [[nodiscard]] SendResult toSendResult() const;
};

template<typename T> struct SoapResult
{
    T value{};
    SoapError error;
    [[nodiscard]] bool ok() const { return error.ok(); }
};

// The HTTP SOAP transport: one per proxy or shared by proxies, created and
// used on the sender thread. Posts a SOAP 1.1 envelope with the content type
// "text/xml; charset=utf-8" and the SOAPAction header.
class SoapTransport
{
public:
    explicit SoapTransport(int timeoutMs) : m_poster(timeoutMs) {}

    void setUrl(const QUrl &url) { m_url = url; }
    // Points the transport at address. With useWsdl the address is the
    // service description's location (kept with the service and port names);
    // the description is not fetched: the service answers at the same
    // address without the "wsdl" query, and that is where requests go.
    void pointAt(const QString &address, bool useWsdl, const QString &service, const QString &port);
    [[nodiscard]] const QUrl &url() const { return m_url; }
    // The WSDL location and names of a proxy formed from a service description.
    void setWsdl(const QString &location, const QString &service, const QString &port)
    {
        m_wsdlLocation = location;
        m_service = service;
        m_port = port;
    }
    [[nodiscard]] const QString &wsdlLocation() const { return m_wsdlLocation; }

    // Posts envelope with SOAPAction "action" (quoted on the wire). On success
    // body holds the reply; a SOAP Fault is recognised whatever the status.
    [[nodiscard]] SoapResult<QByteArray> post(const QString &action, const QByteArray &envelope);

    // "%s - URL:%s - SOAPAction:%s": the system's error text, the endpoint
    // (without a password) and the action.
    [[nodiscard]] static QString transportErrorText(const QString &systemText, const QUrl &url, const QString &action);

private:
    HttpPoster m_poster;
    QUrl m_url;
    QString m_wsdlLocation;
    QString m_service;
    QString m_port;
};

// The error of a reply that the reader could not use.
[[nodiscard]] SoapError SoapErrorOf(const SoapReplyError &error);
