#pragma once

#include "soaptransport.h"

#include <QString>
#include <QStringList>

#include <memory>

// Web service 1 as the client knows it (module net_server): SOAP 1.1,
// RPC/encoded, namespace "urn:SmsServer_wsdl", endpoint "/net_server.php".

inline const QString kSmsServerNamespace = QStringLiteral("urn:SmsServer_wsdl");

// The records the service returns. missing names the members that were not
// in the reply (or not a whole number where one is expected).
struct S_SendMessageResponse
{
    int state = 0;
    QString WrongNumbers;
    int smsGroupID = 0;
    QStringList missing;
};

struct MessageState
{
    QString DestNumber;
    int state = 0;
    QString SendTime;
};

// A record with one member, not a list.
struct ArrayOfMessageState
{
    ::MessageState MessageState;
};

struct S_QueryMessageStateResponse
{
    int state = 0;
    int subuserid = 0;
    int totalCount = 0;
    QString content;
    ArrayOfMessageState MsgState;
    QStringList missing;
};

struct checkUpdateResponse
{
    QString Ver;
    QString Date;
    QString Need;
    QString Info;
};

// SmsServer_wsdlPortType: the eleven operations, parameters named as on the
// wire. Each call blocks (on the sender thread) until the reply is read.
class SmsServer_wsdlPortType
{
public:
    explicit SmsServer_wsdlPortType(std::shared_ptr<SoapTransport> transport);

    SoapResult<int> UserLoginIn(const QString &Username, const QString &Password, int orgId, const QString &NetIp);
    SoapResult<int> UserLoginOut(int UserId, const QString &NetIp);
    SoapResult<int> UserLoginCheck(int UserId, const QString &NetIp);
    SoapResult<int> UserMsgNum(int UserId, const QString &Action);
    SoapResult<S_SendMessageResponse> UserSendMessage(int UserId, const QString &NetIp, const QString &Msg,
                                                      const QString &Destnumbers, int sendTime);
    SoapResult<S_SendMessageResponse> UserSendMessageMul(int UserId, const QString &NetIp, const QString &Msg,
                                                         const QString &Destnumbers, int sendTime,
                                                         const QString &uniqueName, int isXLT);
    SoapResult<S_SendMessageResponse> UserBookMessage(int UserId, const QString &NetIp, const QString &Msg,
                                                      const QString &Destnumbers, int sendTime, const QString &bookTime,
                                                      const QString &uniqueName, int isXLT);
    SoapResult<S_QueryMessageStateResponse> UserMsgState(int userId, const QString &netIp, int smsGroupId);
    SoapResult<int> chunnelMaxLen(int userID, const QString &phoneType);
    SoapResult<checkUpdateResponse> checkUpdate();
    SoapResult<int> busyTest();

    [[nodiscard]] SoapTransport &transport() { return *m_transport; }

    // The request of an operation as it goes on the wire (for the contract
    // checks): the envelope and the SOAPAction without quotes.
    [[nodiscard]] static QByteArray request(const QString &operation, const QList<RpcParam> &params);
    [[nodiscard]] static QString soapAction(const QString &operation);

private:
    SoapResult<RpcValue> call(const QString &operation, const QList<RpcParam> &params);
    SoapResult<int> callInt(const QString &operation, const QList<RpcParam> &params);
    SoapResult<S_SendMessageResponse> callSend(const QString &operation, const QList<RpcParam> &params);

    std::shared_ptr<SoapTransport> m_transport;
};

// The endpoint of service 1: "http://" + host + "/net_server.php" (+ "?wsdl").
[[nodiscard]] QString SmsServerAddress(const QString &host, bool useWsdl);

// A proxy of SmsServer_wsdlPortType. An empty address becomes the endpoint on
// host. Without a transport a new one (with the time limit timeoutMs) is
// created, which lives as long as the proxy. With useWsdl the address is the
// service description's location (service "SmsServer_wsdl", port
// "SmsServer_wsdlPort"); the service answers at the same address without the
// "wsdl" query, which is where requests go.
[[nodiscard]] std::unique_ptr<SmsServer_wsdlPortType> CreateSmsServerProxy(bool useWsdl, QString address,
                                                                           std::shared_ptr<SoapTransport> transport,
                                                                           const QString &host, int timeoutMs);

// Reading records from an RPC value (pure; tested with tables).
[[nodiscard]] S_SendMessageResponse ReadSendMessageResponse(const RpcValue &value);
[[nodiscard]] S_QueryMessageStateResponse ReadQueryMessageStateResponse(const RpcValue &value);
[[nodiscard]] checkUpdateResponse ReadCheckUpdateResponse(const RpcValue &value);
