/*
 * Client side of an RPC/encoded SOAP service. Each public operation lists its parameters, named as
 * on the wire, and hands them to call, either directly or through callInt or callSend. call builds
 * the envelope, posts it through the shared transport with the SOAPAction "namespace#operation",
 * and parses the reply into an RpcValue tree. callInt turns that tree into a whole number, and the
 * Read* functions copy struct members into records, noting absent required members in missing.
 * CreateSmsServerProxy picks the address and transport and points the transport before the proxy
 * is built, so every call goes to that address.
 */
#include "netserver.h"

#include "platform/secrets.h"

namespace {

using P = RpcParam;

// A whole number member; its name goes to missing when absent or not one.
int intMember(const RpcValue &value, const QString &name, QStringList *missing)
{
    // Only direct members are searched, and the first member with this exact name wins.
    const RpcValue *m = value.member(name);
    bool ok = false;
    // The text is trimmed before parsing, so " 12\n" reads as 12. Empty text, "1.5" or "abc" fail,
    // giving 0 and counting the member as missing.
    const int v = m ? m->text.trimmed().toInt(&ok) : 0;
    if (!ok && missing)
        missing->append(name);
    return ok ? v : 0;
}

// An absent member gives an empty string and is not recorded anywhere, so absence and empty text
// look the same to the caller.
QString textMember(const RpcValue &value, const QString &name)
{
    const RpcValue *m = value.member(name);
    return m ? m->text : QString();
}

} // namespace

SmsServer_wsdlPortType::SmsServer_wsdlPortType(std::shared_ptr<SoapTransport> transport)
    : m_transport(std::move(transport))
{}

QByteArray SmsServer_wsdlPortType::request(const QString &operation, const QList<RpcParam> &params)
{
    return BuildRpcEncodedRequest(kSmsServerNamespace, operation, params);
}

// For example, busyTest gets the action "urn:SmsServer_wsdl#busyTest".
QString SmsServer_wsdlPortType::soapAction(const QString &operation)
{
    return kSmsServerNamespace + u'#' + operation;
}

SoapResult<RpcValue> SmsServer_wsdlPortType::call(const QString &operation, const QList<RpcParam> &params)
{
    SoapResult<RpcValue> result;
    // A transport failure returns at once with a default value. Otherwise the body is read even
    // when it carries a SOAP Fault, so the Fault text reaches the caller.
    const SoapResult<QByteArray> posted = m_transport->post(soapAction(operation), request(operation, params));
    if (!posted.ok()) {
        result.error = posted.error;
        return result;
    }
    RpcReply reply = ReadRpcReply(posted.value);
    // The reply's error (Fault, bad XML, unresolvable reference) replaces the transport's success.
    // The value is moved in regardless, so callers must check error before using it.
    result.error = SoapErrorOf(reply.error);
    result.value = std::move(reply.result);
    return result;
}

SoapResult<int> SmsServer_wsdlPortType::callInt(const QString &operation, const QList<RpcParam> &params)
{
    SoapResult<int> result;
    const SoapResult<RpcValue> reply = call(operation, params);
    result.error = reply.error;
    if (!reply.ok())
        return result;
    bool ok = false;
    // The value is set before validation, so on a BadReply it holds toInt's 0.
    result.value = reply.value.text.trimmed().toInt(&ok);
    // A struct reply is refused even if its text parses. On failure the error names the operation
    // and the first 100 characters of the reply text, for example for the text "ok".
    if (!ok || reply.value.isStruct())
        result.error = {SoapError::Kind::BadReply,
                        QStringLiteral("%1的回复不是整数: %2").arg(operation, reply.value.text.left(100))};
    return result;
}

SoapResult<S_SendMessageResponse> SmsServer_wsdlPortType::callSend(const QString &operation,
                                                                   const QList<RpcParam> &params)
{
    SoapResult<S_SendMessageResponse> result;
    const SoapResult<RpcValue> reply = call(operation, params);
    result.error = reply.error;
    // On any error the record stays default: state 0 and missing empty. An empty missing list
    // therefore does not prove a good reply.
    if (reply.ok())
        result.value = ReadSendMessageResponse(reply.value);
    return result;
}

SoapResult<int> SmsServer_wsdlPortType::UserLoginIn(const QString &Username, const QString &Password, int orgId,
                                                    const QString &NetIp)
{
    // The password goes to RememberSecret before the request carrying it is built.
    RememberSecret(Password);
    // The order of this list is the order of the parameter elements in the envelope.
    return callInt(QStringLiteral("UserLoginIn"),
                   {P::string(QStringLiteral("Username"), Username), P::string(QStringLiteral("Password"), Password),
                    P::integer(QStringLiteral("orgId"), orgId), P::string(QStringLiteral("NetIp"), NetIp)});
}

SoapResult<int> SmsServer_wsdlPortType::UserLoginOut(int UserId, const QString &NetIp)
{
    return callInt(QStringLiteral("UserLoginOut"),
                   {P::integer(QStringLiteral("UserId"), UserId), P::string(QStringLiteral("NetIp"), NetIp)});
}

SoapResult<int> SmsServer_wsdlPortType::UserLoginCheck(int UserId, const QString &NetIp)
{
    return callInt(QStringLiteral("UserLoginCheck"),
                   {P::integer(QStringLiteral("UserId"), UserId), P::string(QStringLiteral("NetIp"), NetIp)});
}

SoapResult<int> SmsServer_wsdlPortType::UserMsgNum(int UserId, const QString &Action)
{
    return callInt(QStringLiteral("UserMsgNum"),
                   {P::integer(QStringLiteral("UserId"), UserId), P::string(QStringLiteral("Action"), Action)});
}

SoapResult<S_SendMessageResponse> SmsServer_wsdlPortType::UserSendMessage(int UserId, const QString &NetIp,
                                                                          const QString &Msg,
                                                                          const QString &Destnumbers, int sendTime)
{
    return callSend(QStringLiteral("UserSendMessage"),
                    {P::integer(QStringLiteral("UserId"), UserId), P::string(QStringLiteral("NetIp"), NetIp),
                     P::string(QStringLiteral("Msg"), Msg), P::string(QStringLiteral("Destnumbers"), Destnumbers),
                     P::integer(QStringLiteral("sendTime"), sendTime)});
}

SoapResult<S_SendMessageResponse> SmsServer_wsdlPortType::UserSendMessageMul(int UserId, const QString &NetIp,
                                                                             const QString &Msg,
                                                                             const QString &Destnumbers, int sendTime,
                                                                             const QString &uniqueName, int isXLT)
{
    return callSend(QStringLiteral("UserSendMessageMul"),
                    {P::integer(QStringLiteral("UserId"), UserId), P::string(QStringLiteral("NetIp"), NetIp),
                     P::string(QStringLiteral("Msg"), Msg), P::string(QStringLiteral("Destnumbers"), Destnumbers),
                     P::integer(QStringLiteral("sendTime"), sendTime),
                     P::string(QStringLiteral("uniqueName"), uniqueName), P::integer(QStringLiteral("isXLT"), isXLT)});
}

SoapResult<S_SendMessageResponse> SmsServer_wsdlPortType::UserBookMessage(int UserId, const QString &NetIp,
                                                                          const QString &Msg,
                                                                          const QString &Destnumbers, int sendTime,
                                                                          const QString &bookTime,
                                                                          const QString &uniqueName, int isXLT)
{
    return callSend(QStringLiteral("UserBookMessage"),
                    {P::integer(QStringLiteral("UserId"), UserId), P::string(QStringLiteral("NetIp"), NetIp),
                     P::string(QStringLiteral("Msg"), Msg), P::string(QStringLiteral("Destnumbers"), Destnumbers),
                     P::integer(QStringLiteral("sendTime"), sendTime), P::string(QStringLiteral("bookTime"), bookTime),
                     P::string(QStringLiteral("uniqueName"), uniqueName), P::integer(QStringLiteral("isXLT"), isXLT)});
}

SoapResult<S_QueryMessageStateResponse> SmsServer_wsdlPortType::UserMsgState(int userId, const QString &netIp,
                                                                             int smsGroupId)
{
    SoapResult<S_QueryMessageStateResponse> result;
    // This reply has nested members, so it is read by ReadQueryMessageStateResponse rather than by
    // callSend.
    const SoapResult<RpcValue> reply =
        call(QStringLiteral("UserMsgState"),
             {P::integer(QStringLiteral("userId"), userId), P::string(QStringLiteral("netIp"), netIp),
              P::integer(QStringLiteral("smsGroupId"), smsGroupId)});
    result.error = reply.error;
    if (reply.ok())
        result.value = ReadQueryMessageStateResponse(reply.value);
    return result;
}

SoapResult<int> SmsServer_wsdlPortType::chunnelMaxLen(int userID, const QString &phoneType)
{
    return callInt(QStringLiteral("chunnelMaxLen"),
                   {P::integer(QStringLiteral("userID"), userID), P::string(QStringLiteral("phoneType"), phoneType)});
}

SoapResult<checkUpdateResponse> SmsServer_wsdlPortType::checkUpdate()
{
    SoapResult<checkUpdateResponse> result;
    // No parameters: the operation element is sent with no children.
    const SoapResult<RpcValue> reply = call(QStringLiteral("checkUpdate"), {});
    result.error = reply.error;
    if (reply.ok())
        result.value = ReadCheckUpdateResponse(reply.value);
    return result;
}

SoapResult<int> SmsServer_wsdlPortType::busyTest()
{
    // The reply must be a bare whole number, or the call fails with BadReply.
    return callInt(QStringLiteral("busyTest"), {});
}

S_SendMessageResponse ReadSendMessageResponse(const RpcValue &value)
{
    S_SendMessageResponse r;
    // Only state is required. A missing or non-numeric WrongNumbers or smsGroupID silently
    // defaults to empty or 0.
    r.state = intMember(value, QStringLiteral("state"), &r.missing);
    r.WrongNumbers = textMember(value, QStringLiteral("WrongNumbers"));
    r.smsGroupID = intMember(value, QStringLiteral("smsGroupID"), nullptr);
    return r;
}

S_QueryMessageStateResponse ReadQueryMessageStateResponse(const RpcValue &value)
{
    S_QueryMessageStateResponse r;
    r.state = intMember(value, QStringLiteral("state"), &r.missing);
    r.subuserid = intMember(value, QStringLiteral("subuserid"), nullptr);
    r.totalCount = intMember(value, QStringLiteral("totalCount"), nullptr);
    r.content = textMember(value, QStringLiteral("content"));
    // Only the first MessageState inside MsgState is read. Without MsgState, or without an item,
    // the nested record keeps its defaults.
    if (const RpcValue *array = value.member(QStringLiteral("MsgState"))) {
        if (const RpcValue *item = array->member(QStringLiteral("MessageState"))) {
            r.MsgState.MessageState.DestNumber = textMember(*item, QStringLiteral("DestNumber"));
            r.MsgState.MessageState.state = intMember(*item, QStringLiteral("state"), nullptr);
            r.MsgState.MessageState.SendTime = textMember(*item, QStringLiteral("SendTime"));
        }
    }
    return r;
}

checkUpdateResponse ReadCheckUpdateResponse(const RpcValue &value)
{
    // Brace initialization follows the field order Ver, Date, Need, Info. Absent members become
    // empty strings, and none is reported missing.
    return {textMember(value, QStringLiteral("Ver")), textMember(value, QStringLiteral("Date")),
            textMember(value, QStringLiteral("Need")), textMember(value, QStringLiteral("Info"))};
}

QString SmsServerAddress(const QString &host, bool useWsdl)
{
    return QStringLiteral("http://") + host + QStringLiteral("/net_server.php") +
           (useWsdl ? QStringLiteral("?wsdl") : QString());
}

std::unique_ptr<SmsServer_wsdlPortType> CreateSmsServerProxy(bool useWsdl, QString address,
                                                             std::shared_ptr<SoapTransport> transport,
                                                             const QString &host, int timeoutMs)
{
    // A non-empty address overrides host. address is taken by value so that it can be replaced
    // here.
    if (address.isEmpty())
        address = SmsServerAddress(host, useWsdl);
    // A caller's transport is shared, not copied, and the pointAt below reconfigures it for
    // everyone holding it.
    if (!transport)
        transport = std::make_shared<SoapTransport>(timeoutMs);
    // The transport is pointed before the proxy exists, so no call can go out with the old
    // address.
    transport->pointAt(address, useWsdl, QStringLiteral("SmsServer_wsdl"), QStringLiteral("SmsServer_wsdlPort"));
    return std::make_unique<SmsServer_wsdlPortType>(std::move(transport));
}
