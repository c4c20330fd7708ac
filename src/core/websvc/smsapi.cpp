/*
 * Client side of a document/literal SOAP service. Each operation passes its string arguments in
 * order to call. call wraps them in an operation element in the stored namespace as in0, in1 and
 * so on, posts that with an empty SOAPAction through the shared transport, and returns the text of
 * the reply's "out" element. Arguments holding passwords are handed to RememberSecret before
 * sending. CreateSmsAPIProxy points the transport at the given address before the proxy is built.
 */
#include "smsapi.h"

#include "platform/secrets.h"

SmsAPIPortType::SmsAPIPortType(std::shared_ptr<SoapTransport> transport, QString targetNamespace)
    : m_transport(std::move(transport)), m_namespace(std::move(targetNamespace))
{}

SoapResult<QString> SmsAPIPortType::call(const QString &operation, const QStringList &args)
{
    SoapResult<QString> result;
    // Document/literal: the action is present and empty.
    const SoapResult<QByteArray> posted =
        m_transport->post(QString(), BuildDocLiteralRequest(m_namespace, operation, args));
    // A transport failure is returned unchanged, with an empty value.
    if (!posted.ok()) {
        result.error = posted.error;
        return result;
    }
    const DocReply reply = ReadDocLiteralReply(posted.value);
    // A Fault, bad XML or a missing "out" sets the error, but out is copied anyway, and it is
    // empty in those cases.
    result.error = SoapErrorOf(reply.error);
    result.value = reply.out;
    return result;
}

SoapResult<QString> SmsAPIPortType::QueryUserInfo(const QString &in0, const QString &in1)
{
    RememberSecret(in1); // the password
    return call(QStringLiteral("QueryUserInfo"), {in0, in1});
}

SoapResult<QString> SmsAPIPortType::UpdatePassword(const QString &in0, const QString &in1, const QString &in2)
{
    RememberSecret(in1); // the old password and the new one
    RememberSecret(in2);
    return call(QStringLiteral("UpdatePassword"), {in0, in1, in2});
}

SoapResult<QString> SmsAPIPortType::ReceiveMessage(const QString &in0, const QString &in1)
{
    return call(QStringLiteral("ReceiveMessage"), {in0, in1});
}

SoapResult<QString> SmsAPIPortType::SendMessage(const QString &in0, const QString &in1, const QString &in2,
                                                const QString &in3, const QString &in4)
{
    RememberSecret(in1); // the password
    return call(QStringLiteral("SendMessage"), {in0, in1, in2, in3, in4});
}

QString DefaultSmsApiAddress(const QString &host)
{
    return QStringLiteral("http://%1:9801/CASServer/services/SmsAPI").arg(host);
}

std::unique_ptr<SmsAPIPortType> CreateSmsAPIProxy(bool useWsdl, const QString &address,
                                                  std::shared_ptr<SoapTransport> transport,
                                                  const QString &targetNamespace, int timeoutMs)
{
    // Unlike CreateSmsServerProxy, there is no fallback address here. An empty address is passed
    // to pointAt as it is.
    if (!transport)
        transport = std::make_shared<SoapTransport>(timeoutMs);
    transport->pointAt(address, useWsdl, QStringLiteral("SmsAPI"), QStringLiteral("SmsAPIHttpPort"));
    return std::make_unique<SmsAPIPortType>(std::move(transport), targetNamespace);
}
