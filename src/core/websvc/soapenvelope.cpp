#include "soapenvelope.h"

#include "xmlnodes.h"

#include <algorithm>

#include <pugixml.hpp>

namespace {

using xmlnodes::findChild;
using xmlnodes::firstElement;
using xmlnodes::localName;
using xmlnodes::textOf;

QString envelopeHead(const QString &extraNamespaces)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                          "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"") +
           kSoapEnvelopeNs + u'"' + extraNamespaces + QStringLiteral("><SOAP-ENV:Body>");
}

const QString kEnvelopeTail = QStringLiteral("</SOAP-ENV:Body></SOAP-ENV:Envelope>");

// The Body's first element, or why there is none.
pugi::xml_node bodyElement(const pugi::xml_document &doc, SoapReplyError *error)
{
    const pugi::xml_node envelope = doc.document_element();
    if (std::strcmp(localName(envelope), "Envelope") != 0) {
        *error = {SoapReplyError::Kind::BadReply, QStringLiteral("服务器的回复不是SOAP信封")};
        return {};
    }
    const pugi::xml_node body = findChild(envelope, "Body");
    const pugi::xml_node first = firstElement(body);
    if (!first) {
        *error = {SoapReplyError::Kind::BadReply, QStringLiteral("服务器的回复没有SOAP Body")};
        return {};
    }
    if (std::strcmp(localName(first), "Fault") == 0) {
        const QString text = textOf(findChild(first, "faultstring"));
        *error = {SoapReplyError::Kind::Fault,
                  text.isEmpty() ? QStringLiteral("SOAP Fault ") + textOf(findChild(first, "faultcode")) : text};
        return {};
    }
    return first;
}

bool loadEnvelope(pugi::xml_document &doc, const QByteArray &body, SoapReplyError *error)
{
    // No DTD processing: pugixml knows only the predefined entities and
    // character references, so nothing outside the reply is ever read.
    const pugi::xml_parse_result parsed =
        doc.load_buffer(body.constData(), size_t(body.size()), pugi::parse_default | pugi::parse_ws_pcdata_single);
    if (!parsed) {
        *error = {SoapReplyError::Kind::BadReply,
                  body.trimmed().isEmpty()
                      ? QStringLiteral("服务器的回复为空")
                      : QStringLiteral("服务器的回复不是XML: ") + QString::fromUtf8(parsed.description())};
        return false;
    }
    return true;
}

// The first element of the reply's Body (the response element), or none
// with the reason: not XML, not an envelope, no Body, a Fault.
pugi::xml_node responseElement(pugi::xml_document &doc, const QByteArray &body, SoapReplyError *error)
{
    return loadEnvelope(doc, body, error) ? bodyElement(doc, error) : pugi::xml_node();
}

// The element an href="#id" points to (SOAP 1.1 section 5.4.1), or the
// element itself.
pugi::xml_node dereference(const pugi::xml_document &doc, pugi::xml_node node, int depth)
{
    const char *href = node.attribute("href").value();
    if (depth > 32 || href[0] != '#')
        return node;
    const pugi::xml_node target = doc.find_node([id = href + 1](pugi::xml_node n) {
        return n.type() == pugi::node_element && std::strcmp(n.attribute("id").value(), id) == 0;
    });
    return target ? dereference(doc, target, depth + 1) : node;
}

bool isNil(pugi::xml_node node)
{
    for (const pugi::xml_attribute a : node.attributes()) {
        const char *name = a.name();
        const char *colon = std::strchr(name, ':');
        if (std::strcmp(colon ? colon + 1 : name, "nil") == 0)
            return std::strcmp(a.value(), "true") == 0 || std::strcmp(a.value(), "1") == 0;
    }
    return false;
}

RpcValue readValue(const pugi::xml_document &doc, pugi::xml_node accessor, int depth)
{
    RpcValue value;
    value.name = QString::fromUtf8(localName(accessor));
    const pugi::xml_node node = dereference(doc, accessor, 0);
    value.nil = isNil(node);
    if (depth < 32) {
        for (pugi::xml_node child = firstElement(node); child; child = child.next_sibling()) {
            if (child.type() == pugi::node_element)
                value.members.push_back(readValue(doc, child, depth + 1));
        }
    }
    if (value.members.empty())
        value.text = textOf(node);
    return value;
}

} // namespace

QString XmlEscape(const QString &text)
{
    const auto special = [](QChar c) {
        const char16_t u = c.unicode();
        return u == u'&' || u == u'<' || u == u'>' || u == u'"' || u == u'\r';
    };
    if (std::none_of(text.cbegin(), text.cend(), special))
        return text; // the usual case for numbers
    QString out;
    out.reserve(text.size() + text.size() / 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&':
            out += QLatin1StringView("&amp;");
            break;
        case u'<':
            out += QLatin1StringView("&lt;");
            break;
        case u'>':
            out += QLatin1StringView("&gt;");
            break;
        case u'"':
            out += QLatin1StringView("&quot;");
            break;
        case u'\r':
            out += QLatin1StringView("&#13;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

QByteArray BuildRpcEncodedRequest(const QString &ns, const QString &operation, const QList<RpcParam> &params)
{
    QString xml = envelopeHead(QStringLiteral(" xmlns:SOAP-ENC=\"") + kSoapEncodingNs +
                               QStringLiteral("\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\""
                                              " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
                                              " SOAP-ENV:encodingStyle=\"") +
                               kSoapEncodingNs + u'"');
    xml +=
        QStringLiteral("<ns1:") + operation + QStringLiteral(" xmlns:ns1=\"") + XmlEscape(ns) + QStringLiteral("\">");
    for (const RpcParam &p : params) {
        xml += u'<' + p.name + QStringLiteral(" xsi:type=\"") +
               (p.type == RpcParam::Type::Int ? QStringLiteral("xsd:int") : QStringLiteral("xsd:string")) +
               QStringLiteral("\">") + XmlEscape(p.value) + QStringLiteral("</") + p.name + u'>';
    }
    xml += QStringLiteral("</ns1:") + operation + u'>' + kEnvelopeTail;
    return xml.toUtf8();
}

QByteArray BuildDocLiteralRequest(const QString &ns, const QString &operation, const QStringList &args)
{
    QString xml = envelopeHead({});
    xml +=
        QStringLiteral("<ns1:") + operation + QStringLiteral(" xmlns:ns1=\"") + XmlEscape(ns) + QStringLiteral("\">");
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString name = QStringLiteral("ns1:in") + QString::number(i);
        xml += u'<' + name + u'>' + XmlEscape(args.at(i)) + QStringLiteral("</") + name + u'>';
    }
    xml += QStringLiteral("</ns1:") + operation + u'>' + kEnvelopeTail;
    return xml.toUtf8();
}

const RpcValue *RpcValue::member(const QString &memberName) const
{
    for (const RpcValue &m : members)
        if (m.name == memberName)
            return &m;
    return nullptr;
}

RpcReply ReadRpcReply(const QByteArray &body)
{
    RpcReply reply;
    pugi::xml_document doc;
    const pugi::xml_node response = responseElement(doc, body, &reply.error);
    if (!response)
        return reply;
    const pugi::xml_node accessor = firstElement(response);
    if (!accessor) {
        reply.error = {SoapReplyError::Kind::BadReply,
                       QStringLiteral("服务器的回复缺少结果(") + QString::fromUtf8(localName(response)) + u')'};
        return reply;
    }
    reply.result = readValue(doc, accessor, 0);
    return reply;
}

DocReply ReadDocLiteralReply(const QByteArray &body)
{
    DocReply reply;
    pugi::xml_document doc;
    const pugi::xml_node response = responseElement(doc, body, &reply.error);
    if (!response)
        return reply;
    const pugi::xml_node out = findChild(response, "out");
    if (!out) {
        reply.error = {SoapReplyError::Kind::BadReply, QStringLiteral("服务器的回复缺少“out”")};
        return reply;
    }
    reply.out = textOf(out);
    return reply;
}
