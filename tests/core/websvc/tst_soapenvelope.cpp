// The pure layer of the web channels: requests as the services must read
// them, and every shape of reply the readers have to cope with.

#include "websvc/netserver.h"
#include "websvc/smsapi.h"
#include "websvc/soapenvelope.h"
#include "websvc/webreplies.h"

#include <QtTest>

#include <pugixml.hpp>

namespace {

// Declares SOAP-ENV, xsd, xsi and SOAP-ENC on the envelope, so the inner markup of each reply can
// use xsi:type and SOAP-ENC:root without declaring them.
QByteArray rpcResponse(const QByteArray &inner)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
           "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\""
           " xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
           " xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\">"
           "<SOAP-ENV:Body>" +
           inner + "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

// levels multi-reference elements, each pointing twice at the next: a few
// kilobytes that would name 2^levels values if every reference were copied.
QByteArray fanOutReply(int levels)
{
    // For levels 30 there are 31 elements, m0 to m30; m30 holds the value, and following every
    // reference from m0 would reach it 2^30 times, about 1.07 billion.
    QByteArray refs;
    for (int i = 0; i < levels; ++i)
        refs += "<m id=\"m" + QByteArray::number(i) + "\"><a href=\"#m" + QByteArray::number(i + 1) +
                "\"/><b href=\"#m" + QByteArray::number(i + 1) + "\"/></m>";
    refs += "<m id=\"m" + QByteArray::number(levels) + "\">1</m>";
    return rpcResponse("<r><return href=\"#m0\"/></r>" + refs);
}

// Shared by the rpc and the document tests: both readers must return the faultstring as the error
// text.
const QByteArray kFault = "<SOAP-ENV:Fault><faultcode>SOAP-ENV:Server</faultcode>"
                          "<faultstring>数据库不可用</faultstring></SOAP-ENV:Fault>";

// Children of the operation element of a request: (qualified name, xsi:type, text).
struct Parsed
{
    // The operation's qualified name, prefix included.
    QString operationName;
    // The value of the xmlns declaration for the operation's prefix, read from the operation
    // element itself.
    QString operationNs;
    // children, types and texts run in parallel, one entry per child element of the operation.
    QStringList children;
    QStringList types;
    QStringList texts;
    // The encodingStyle attribute of the envelope element.
    QString encodingStyle;
};

Parsed parseRequest(const QByteArray &xml)
{
    Parsed p;
    pugi::xml_document doc;
    // parse_ws_pcdata_single keeps a child whose only text is blank, so the " " row survives the
    // parse. A request that does not parse yields an empty Parsed, and the comparisons fail.
    if (!doc.load_buffer(xml.constData(), size_t(xml.size()), pugi::parse_default | pugi::parse_ws_pcdata_single))
        return p;
    const pugi::xml_node env = doc.document_element();
    p.encodingStyle = QString::fromUtf8(env.attribute("SOAP-ENV:encodingStyle").value());
    // The operation is the first child of the envelope's first child, the Body, so a request with
    // a Header before the Body would not be read.
    const pugi::xml_node op = env.first_child().first_child();
    p.operationName = QString::fromUtf8(op.name());
    const QString prefix = p.operationName.section(u':', 0, 0);
    p.operationNs = QString::fromUtf8(op.attribute(("xmlns:" + prefix.toStdString()).c_str()).value());
    for (const pugi::xml_node c : op.children()) {
        p.children << QString::fromUtf8(c.name());
        p.types << QString::fromUtf8(c.attribute("xsi:type").value());
        // child_value is the child's first text, or empty for an empty element.
        p.texts << QString::fromUtf8(c.child_value());
    }
    return p;
}

} // namespace

class TestSoapEnvelope : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Text reaches the service as typed: CR survives an XML parser, markup
    // characters are data, Chinese is UTF-8.
    void textSurvivesTheWire_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("CR LF") << QStringLiteral("第一行\r\n第二行\r\n");
        QTest::newRow("lone CR") << QStringLiteral("a\rb");
        QTest::newRow("markup") << QStringLiteral("<b>&amp; \"x\" 'y' ]]>");
        // A single blank is kept only because of parse_ws_pcdata_single in parseRequest.
        QTest::newRow("blank") << QStringLiteral(" ");
        // An empty text must still produce its element, with no content.
        QTest::newRow("empty") << QString();
    }
    void textSurvivesTheWire()
    {
        QFETCH(QString, text);
        // A negative integer and the text side by side, so the integer's text "-7" is checked too.
        const QByteArray rpc = BuildRpcEncodedRequest(kSmsServerNamespace, "UserSendMessageMul",
                                                      {RpcParam::integer("UserId", -7), RpcParam::string("Msg", text)});
        const Parsed r = parseRequest(rpc);
        QCOMPARE(r.texts, (QStringList{"-7", text}));
        // A parser turns a raw CR into LF, so the request must carry CR only as a character
        // reference: no raw CR byte, yet the text parses back with its CR.
        QVERIFY(!rpc.contains('\r'));

        // The document-literal request takes positional strings, here the text between "u" and an
        // empty third value.
        const QByteArray doc = BuildDocLiteralRequest("http://sms.example", "SendMessage", {"u", text, ""});
        const Parsed d = parseRequest(doc);
        QCOMPARE(d.texts, (QStringList{"u", text, ""}));
    }

    void rpcRequestShape()
    {
        const Parsed r = parseRequest(SmsServer_wsdlPortType::request(
            "UserLoginIn", {RpcParam::string("Username", "张三"), RpcParam::string("Password", "p"),
                            RpcParam::integer("orgId", 9050), RpcParam::string("NetIp", "mirtz")}));
        // Only the local part is compared; the prefix is free, and its namespace is checked on the
        // next line.
        QCOMPARE(r.operationName.section(u':', 1), QStringLiteral("UserLoginIn"));
        QCOMPARE(r.operationNs, QStringLiteral("urn:SmsServer_wsdl"));
        QCOMPARE(r.encodingStyle, kSoapEncodingNs);
        // Unqualified children, named and typed as the contract says.
        QCOMPARE(r.children, (QStringList{"Username", "Password", "orgId", "NetIp"}));
        QCOMPARE(r.types, (QStringList{"xsd:string", "xsd:string", "xsd:int", "xsd:string"}));
        // The SOAPAction is the namespace, then "#", then the operation name.
        QCOMPARE(SmsServer_wsdlPortType::soapAction("UserLoginIn"), QStringLiteral("urn:SmsServer_wsdl#UserLoginIn"));
        // No parameters: an empty operation element.
        QVERIFY(parseRequest(SmsServer_wsdlPortType::request("busyTest", {})).children.isEmpty());
    }

    void docRequestShape()
    {
        // Five positional values become in0 to in4, qualified with ns1 and declared on the
        // operation.
        const Parsed d = parseRequest(BuildDocLiteralRequest("http://sms.example", "SendMessage",
                                                             {"user", "pw", "13900000001;13900000002", "hi", ""}));
        QCOMPARE(d.operationName, QStringLiteral("ns1:SendMessage"));
        QCOMPARE(d.operationNs, QStringLiteral("http://sms.example"));
        // Qualified in the target namespace, in order, in4 present and empty.
        QCOMPARE(d.children, (QStringList{"ns1:in0", "ns1:in1", "ns1:in2", "ns1:in3", "ns1:in4"}));
        // The empty last value still has its element, with empty text.
        QCOMPARE(d.texts.last(), QString());
    }

    void rpcReplies_data()
    {
        // errorKind holds SoapReplyError::Kind as int, so rows and results compare as plain
        // numbers.
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("errorKind");
        QTest::addColumn<QString>("text");   // scalar result or error text
        QTest::addColumn<QString>("member"); // "name=value" of a struct member, or empty

        using K = SoapReplyError::Kind;
        QTest::newRow("scalar with xsi:type")
            << rpcResponse("<ns1:UserLoginInResponse xmlns:ns1=\"urn:SmsServer_wsdl\">"
                           "<return xsi:type=\"xsd:int\">57</return></ns1:UserLoginInResponse>")
            << int(K::None) << "57"
            << "";
        // The reader depends on neither the envelope's prefix, the name of the result element, nor
        // an xsi:type.
        QTest::newRow("scalar, any name, no type, other prefixes")
            << QByteArray("<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>"
                          "<m:busyTestResponse xmlns:m=\"urn:SmsServer_wsdl\"><result>1</result>"
                          "</m:busyTestResponse></s:Body></s:Envelope>")
            << int(K::None) << "1"
            << "";
        // A struct result is read as members; only state is checked here, and the empty
        // WrongNumbers must not disturb it.
        QTest::newRow("struct")
            << rpcResponse("<ns1:UserSendMessageMulResponse xmlns:ns1=\"urn:SmsServer_wsdl\">"
                           "<return xsi:type=\"tns:S_SendMessageResponse\"><state xsi:type=\"xsd:int\">-2</state>"
                           "<WrongNumbers xsi:type=\"xsd:string\"></WrongNumbers><smsGroupID>0</smsGroupID></return>"
                           "</ns1:UserSendMessageMulResponse>")
            << int(K::None) << ""
            << "state=-2";
        // return refers to id1, whose state refers to id2; both references must be followed for
        // state to read 0.
        QTest::newRow("multi-reference") << rpcResponse(
                                                "<ns1:UserSendMessageMulResponse xmlns:ns1=\"urn:SmsServer_wsdl\">"
                                                "<return href=\"#id1\"/></ns1:UserSendMessageMulResponse>"
                                                "<multiRef id=\"id1\" SOAP-ENC:root=\"0\"><state href=\"#id2\"/>"
                                                "<smsGroupID>9</smsGroupID></multiRef>"
                                                "<multiRef id=\"id2\" xsi:type=\"xsd:int\">0</multiRef>")
                                         << int(K::None) << ""
                                         << "state=0";
        // A reply is outside input: references that loop or fan out are
        // refused at once instead of being expanded without end.
        QTest::newRow("multi-ref that holds itself twice")
            << QByteArray("<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body><r>"
                          "<return href=\"#a\"/></r><m id=\"a\"><x href=\"#a\"/><y href=\"#a\"/></m>"
                          "</s:Body></s:Envelope>")
            << int(K::Unresolvable) << QStringLiteral("服务器的回复含有循环引用(#a)") << "";
        // A two-step loop, a to b and back to a; the error names the reference it started from.
        QTest::newRow("reference chain back to its start")
            << rpcResponse("<r><return href=\"#a\"/></r><m id=\"a\" href=\"#b\"/><m id=\"b\" href=\"#a\"/>")
            << int(K::Unresolvable) << QStringLiteral("服务器的回复含有循环引用(#a)") << "";
        // 30 levels stay a few kilobytes of markup, but would expand to 2^30 values, so the reader
        // must refuse the reply rather than count it out.
        QTest::newRow("fan-out without a cycle")
            << fanOutReply(30) << int(K::Unresolvable) << QStringLiteral("服务器的回复引用过多,无法读取") << "";
        // Forty nested elements inside return exceed the depth the reader accepts.
        QTest::newRow("nested too deep") << rpcResponse("<r><return>" + QByteArray("<a>").repeated(40) + "1" +
                                                        QByteArray("</a>").repeated(40) + "</return></r>")
                                         << int(K::Unresolvable) << QStringLiteral("服务器的回复嵌套过深") << "";
        // Two members pointing at one value form no loop; both resolve, and smsGroupID reads 0.
        QTest::newRow("one value shared by two members")
            << rpcResponse("<r><return><state href=\"#v\"/><smsGroupID href=\"#v\"/></return></r>"
                           "<multiRef id=\"v\">0</multiRef>")
            << int(K::None) << ""
            << "smsGroupID=0";
        QTest::newRow("fault") << rpcResponse(kFault) << int(K::Fault) << QStringLiteral("数据库不可用") << "";
        // A response element with no child is a bad reply, named by the response's local name
        // without its prefix.
        QTest::newRow("no result") << rpcResponse("<ns1:busyTestResponse xmlns:ns1=\"urn:x\"/>") << int(K::BadReply)
                                   << QStringLiteral("服务器的回复缺少结果(busyTestResponse)") << "";
        QTest::newRow("empty body") << QByteArray() << int(K::BadReply) << QStringLiteral("服务器的回复为空") << "";
        // An empty text here means the parser's message is not pinned; rpcReplies then checks only
        // the kind and that some text is given.
        QTest::newRow("not XML") << QByteArray("<html><body>502") << int(K::BadReply) << ""
                                 << "";
        // Well-formed XML whose root is not an envelope is a bad reply too.
        QTest::newRow("XML, not SOAP") << QByteArray("<root return=\"0\"/>") << int(K::BadReply)
                                       << QStringLiteral("服务器的回复不是SOAP信封") << "";
    }
    void rpcReplies()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, errorKind);
        QFETCH(QString, text);
        QFETCH(QString, member);
        const RpcReply reply = ReadRpcReply(body);
        QCOMPARE(int(reply.error.kind), errorKind);
        // For error rows, the text is compared only when the row gives one; it must never be
        // empty.
        if (errorKind != int(SoapReplyError::Kind::None)) {
            if (!text.isEmpty())
                QCOMPARE(reply.error.text, text);
            QVERIFY(!reply.error.text.isEmpty());
            return;
        }
        if (member.isEmpty()) {
            QCOMPARE(reply.result.text, text);
            return;
        }
        // "state=-2" splits at its first '=' into the member name "state" and the expected text
        // "-2".
        const RpcValue *m = reply.result.member(member.section(u'=', 0, 0));
        QVERIFY(m);
        QCOMPARE(m->text, member.section(u'=', 1));
    }

    void sendResponseMembers()
    {
        RpcReply reply = ReadRpcReply(rpcResponse("<r><return><WrongNumbers>1</WrongNumbers></return></r>"));
        // state is reported as missing both when it is absent and when its text (" x" below) is
        // not a whole number.
        QCOMPARE(ReadSendMessageResponse(reply.result).missing, QStringList{"state"});
        reply = ReadRpcReply(rpcResponse("<r><return><state> x</state></return></r>"));
        QCOMPARE(ReadSendMessageResponse(reply.result).missing, QStringList{"state"});
        reply = ReadRpcReply(
            rpcResponse("<r><return><state>0</state><subuserid>3</subuserid><MsgState><MessageState>"
                        "<DestNumber>139</DestNumber><state>2</state></MessageState></MsgState></return></r>"));
        // Nested MsgState/MessageState elements fill the nested structure, with numbers converted:
        // subuserid 3, state 2.
        const S_QueryMessageStateResponse q = ReadQueryMessageStateResponse(reply.result);
        QCOMPARE(q.subuserid, 3);
        QCOMPARE(q.MsgState.MessageState.DestNumber, QStringLiteral("139"));
        QCOMPARE(q.MsgState.MessageState.state, 2);
    }

    void docReplies_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("errorKind");
        QTest::addColumn<QString>("text");
        using K = SoapReplyError::Kind;
        // The out element is prefixed, and its escaped markup comes back as plain text, with the
        // entities replaced.
        QTest::newRow("out, prefixed, escaped document")
            << QByteArray("<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
                          "<ns1:SendMessageResponse xmlns:ns1=\"http://sms.example\"><ns1:out>"
                          "&lt;root return=\"0\" info=\"成功\"/&gt;</ns1:out></ns1:SendMessageResponse>"
                          "</soap:Body></soap:Envelope>")
            << int(K::None) << QStringLiteral("<root return=\"0\" info=\"成功\"/>");
        // CDATA content is returned as written, here with no prefixes at all.
        QTest::newRow("out as CDATA") << rpcResponse(
                                             "<QueryUserInfoResponse><out><![CDATA[<root return=\"1\"/>]]></out>"
                                             "</QueryUserInfoResponse>")
                                      << int(K::None) << QStringLiteral("<root return=\"1\"/>");
        QTest::newRow("fault") << rpcResponse(kFault) << int(K::Fault) << QStringLiteral("数据库不可用");
        // A response without an out element is a bad reply, even when it carries another child.
        QTest::newRow("no out") << rpcResponse("<SendMessageResponse><return>x</return></SendMessageResponse>")
                                << int(K::BadReply) << QStringLiteral("服务器的回复缺少“out”");
    }
    void docReplies()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, errorKind);
        QFETCH(QString, text);
        const DocReply reply = ReadDocLiteralReply(body);
        QCOMPARE(int(reply.error.kind), errorKind);
        // Rows with kind 0 compare out; the others compare the error text. The check treats kind 0
        // as None, the kind the success rows use.
        QCOMPARE(errorKind == 0 ? reply.out : reply.error.text, text);
    }

    void replyDocuments_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("wellFormed");
        QTest::addColumn<QString>("returnCode"); // "<none>" when absent
        QTest::addColumn<QString>("info");
        QTest::addColumn<QString>("riches");
        const QString none = "<none>";
        QTest::newRow("success") << "<root return=\"0\" info=\"发送成功\"/>" << true << "0"
                                 << "发送成功" << none;
        // Attribute values are not trimmed: " 0" stays " 0".
        QTest::newRow("blank before 0") << "<root return=\" 0\" info=\"x\"/>" << true << " 0"
                                        << "x" << none;
        // An attribute present but empty reads as "", not as absent.
        QTest::newRow("empty return") << "<root return=\"\" info=\"\"/>" << true << ""
                                      << "" << none;
        QTest::newRow("no attributes") << "<root/>" << true << none << none << none;
        // Only a root named "root" yields fields; another root is well formed but gives none.
        QTest::newRow("other root") << "<reply return=\"0\"/>" << true << none << none << none;
        // The text of the RICHES child is read; TOTALIN and TOTALSEND are not checked.
        QTest::newRow("balance") << "<root return=\"0\" info=\"ok\"><TOTALIN>1000</TOTALIN><TOTALSEND>12</TOTALSEND>"
                                    "<RICHES>不限</RICHES></root>"
                                 << true << "0"
                                 << "ok"
                                 << "不限";
        // Text that does not parse as XML gives wellFormed false and no field.
        QTest::newRow("not XML") << "发送成功" << false << none << none << none;
        QTest::newRow("empty") << "" << false << none << none << none;
        QTest::newRow("unclosed") << "<root return=\"0\">" << false << none << none << none;
    }
    void replyDocuments()
    {
        QFETCH(QString, text);
        QFETCH(bool, wellFormed);
        QFETCH(QString, returnCode);
        QFETCH(QString, info);
        QFETCH(QString, riches);
        const SmsApiReplyDocument doc = ReadSmsApiReplyDocument(text);
        const auto shown = [](const std::optional<QString> &v) { return v ? *v : QStringLiteral("<none>"); };
        QCOMPARE(doc.wellFormed, wellFormed);
        QCOMPARE(shown(doc.returnCode), returnCode);
        QCOMPARE(shown(doc.info), info);
        QCOMPARE(shown(doc.riches), riches);
    }

    // Where the proxies send: the service-1 endpoint on the host, the
    // service-2 address as given (empty stays empty), and a description's
    // location without its "wsdl" query.
    void proxyAddresses()
    {
        auto s1 = CreateSmsServerProxy(false, {}, nullptr, "10.0.0.5:8080", 1000);
        QCOMPARE(s1->transport().url().toString(), QStringLiteral("http://10.0.0.5:8080/net_server.php"));
        s1 = CreateSmsServerProxy(true, {}, nullptr, "h", 1000);
        // With a description, its location is the endpoint plus "?wsdl", and the url drops the
        // query.
        QCOMPARE(s1->transport().wsdlLocation(), QStringLiteral("http://h/net_server.php?wsdl"));
        QCOMPARE(s1->transport().url().toString(), QStringLiteral("http://h/net_server.php"));
        auto transport = std::make_shared<SoapTransport>(1000);
        auto s2 = CreateSmsAPIProxy(false, {}, transport, "http://ns", 1000);
        // Service 2 with no description and no address leaves the shared transport's url empty.
        QVERIFY(transport->url().isEmpty());
        s2 = CreateSmsAPIProxy(true, "https://h:9801/CASServer/services/SmsAPI?wsdl", transport, "http://ns", 1000);
        QCOMPARE(transport->url().toString(), QStringLiteral("https://h:9801/CASServer/services/SmsAPI"));
        // The proxy works through the transport it was given, the very same object rather than a
        // copy.
        QCOMPARE(&s2->transport(), transport.get());
        QCOMPARE(DefaultSmsApiAddress("10.1.1.1"), QStringLiteral("http://10.1.1.1:9801/CASServer/services/SmsAPI"));
    }

    void codeTables()
    {
        // A refusal code maps to its text; code 0 still counts as a refusal, with the text for an
        // unknown error.
        QCOMPARE(LoginRefusalText(-3), std::optional<QString>(QStringLiteral("密码错误")));
        QCOMPARE(LoginRefusalText(0), std::optional<QString>(QStringLiteral("未知错误")));
        // Everything outside the table logs in, also -7, -8 and below -9.
        for (int r : {57, 1, -7, -8, -10})
            QVERIFY(!LoginRefusalText(r));
        QCOMPARE(SendStateText(-2), QStringLiteral("剩余条数不够"));
        QCOMPARE(SendStateText(13), QStringLiteral("错误的号码格式"));
        // A state outside the table gives an empty text.
        QCOMPARE(SendStateText(7), QString());
        // The same two numbers in either order give different flags, so the order of the list
        // matters; an empty list gives 1.
        QCOMPARE(XltFlag("13900000000;0571888"), 0);
        QCOMPARE(XltFlag("0571888;13900000000"), 1);
        QCOMPARE(XltFlag(""), 1);
        // DayNumber counts one per day, with the first date here as day 1; the second check pins a
        // day far from it.
        QCOMPARE(DayNumber(QDate(1899, 12, 31)), 1);
        QCOMPARE(DayNumber(QDate(2026, 12, 14)), 46370);
    }
};

QTEST_GUILESS_MAIN(TestSoapEnvelope)
#include "tst_soapenvelope.moc"
