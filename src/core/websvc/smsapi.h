#pragma once

#include "soaptransport.h"

#include <QString>
#include <QStringList>

#include <memory>

// Web service 2 as the client knows it (module SmsAPI): SOAP 1.1,
// document/literal wrapped, every parameter and result a string. The target
// namespace is a setting (option WebService2Namespace).

// SmsAPIPortType: the four operations. Each returns the string of the reply's
// "out" element (a small XML document with the root element "root").
class SmsAPIPortType
{
public:
    SmsAPIPortType(std::shared_ptr<SoapTransport> transport, QString targetNamespace);

    SoapResult<QString> QueryUserInfo(const QString &in0, const QString &in1);
    SoapResult<QString> UpdatePassword(const QString &in0, const QString &in1, const QString &in2);
    SoapResult<QString> ReceiveMessage(const QString &in0, const QString &in1);
    SoapResult<QString> SendMessage(const QString &in0, const QString &in1, const QString &in2, const QString &in3,
                                    const QString &in4);

    [[nodiscard]] SoapTransport &transport() { return *m_transport; }
    [[nodiscard]] const QString &targetNamespace() const { return m_namespace; }

private:
    SoapResult<QString> call(const QString &operation, const QStringList &args);

    std::shared_ptr<SoapTransport> m_transport;
    QString m_namespace;
};

// The endpoint that "默认接口地址" restores: port 9801 of host, path
// "/CASServer/services/SmsAPI".
[[nodiscard]] QString DefaultSmsApiAddress(const QString &host);

// A proxy of SmsAPIPortType. An empty address stays empty (calls then fail in
// the transport, nothing goes out). Without a transport a new one is created
// that lives as long as the proxy; with one, the proxy points it at address.
// With useWsdl the address is the service description's location (service
// "SmsAPI", port "SmsAPIHttpPort"); requests go to it without the "wsdl" query.
[[nodiscard]] std::unique_ptr<SmsAPIPortType> CreateSmsAPIProxy(bool useWsdl, const QString &address,
                                                                std::shared_ptr<SoapTransport> transport,
                                                                const QString &targetNamespace, int timeoutMs);
