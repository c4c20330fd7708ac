#include "soapenvelope.h"

#include "xmlnodes.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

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

// Reads the value tree of an RPC/encoded result, following href="#id"
// (SOAP 1.1 section 5.4.1). A reply is outside input: its references may
// point at themselves or fan out, so that a few hundred bytes would expand to
// billions of values. The ids are looked up in one table built once; a
// reference met again on its own path is a cycle and refused; the nesting is
// bounded; and the whole tree may hold no more values than a small multiple
// of the elements the reply has, so a reply of n bytes yields O(n) values.
class RpcTreeReader
{
public:
    explicit RpcTreeReader(const pugi::xml_document &doc)
    {
        std::size_t elements = 0;
        collect(doc, &elements);
        m_budget = kValuesPerElement * elements + kValuesSlack;
    }

    // The value of accessor, or nullopt with error set.
    std::optional<RpcValue> read(pugi::xml_node accessor, SoapReplyError *error)
    {
        m_error = error;
        RpcValue value;
        if (!readInto(accessor, 0, &value))
            return std::nullopt;
        return value;
    }

private:
    static constexpr int kMaxDepth = 32;
    static constexpr std::size_t kValuesPerElement = 4;
    static constexpr std::size_t kValuesSlack = 64;

    void collect(pugi::xml_node parent, std::size_t *elements)
    {
        // Iterative: a deeply nested reply must not exhaust the stack here.
        std::vector<pugi::xml_node> pending{parent};
        while (!pending.empty()) {
            const pugi::xml_node node = pending.back();
            pending.pop_back();
            if (node.type() == pugi::node_element) {
                ++*elements;
                const char *id = node.attribute("id").value();
                if (id[0] != '\0')
                    m_ids.try_emplace(std::string_view(id), node); // the first in document order wins
            }
            // Children pushed in reverse so that document order is kept.
            std::vector<pugi::xml_node> children;
            for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
                if (c.type() == pugi::node_element || c.type() == pugi::node_document)
                    children.push_back(c);
            pending.insert(pending.end(), children.rbegin(), children.rend());
        }
    }

    bool fail(const QString &text)
    {
        *m_error = {SoapReplyError::Kind::Unresolvable, text};
        return false;
    }

    // The element an href="#id" chain ends at, or the node itself. Every id
    // followed is put on the path; a cycle or an over-long chain is refused.
    bool dereference(pugi::xml_node node, pugi::xml_node *target, std::size_t *pushed)
    {
        for (;;) {
            const char *href = node.attribute("href").value();
            if (href[0] != '#') {
                *target = node;
                return true;
            }
            const auto found = m_ids.find(std::string_view(href + 1));
            if (found == m_ids.end()) {
                *target = node; // a dangling reference reads as an empty value
                return true;
            }
            const pugi::xml_node next = found->second;
            if (std::find(m_path.cbegin(), m_path.cend(), next) != m_path.cend())
                return fail(QStringLiteral("服务器的回复含有循环引用(%1)").arg(QString::fromUtf8(href)));
            if (m_path.size() >= std::size_t(kMaxDepth))
                return fail(QStringLiteral("服务器的回复嵌套过深"));
            m_path.push_back(next);
            ++*pushed;
            node = next;
        }
    }

    bool readInto(pugi::xml_node accessor, int depth, RpcValue *value)
    {
        if (depth > kMaxDepth)
            return fail(QStringLiteral("服务器的回复嵌套过深"));
        if (m_made >= m_budget)
            return fail(QStringLiteral("服务器的回复引用过多,无法读取"));
        ++m_made;
        value->name = QString::fromUtf8(localName(accessor));
        pugi::xml_node node;
        std::size_t pushed = 0;
        bool ok = dereference(accessor, &node, &pushed);
        if (ok) {
            value->nil = isNil(node);
            for (pugi::xml_node child = firstElement(node); ok && child; child = child.next_sibling()) {
                if (child.type() != pugi::node_element)
                    continue;
                value->members.emplace_back();
                ok = readInto(child, depth + 1, &value->members.back());
            }
            if (ok && value->members.empty())
                value->text = textOf(node);
        }
        m_path.resize(m_path.size() - pushed);
        return ok;
    }

    std::unordered_map<std::string_view, pugi::xml_node> m_ids;
    std::vector<pugi::xml_node> m_path; // the multi-reference elements being read, outermost first
    std::size_t m_budget = 0;
    std::size_t m_made = 0;
    SoapReplyError *m_error = nullptr;
};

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
    RpcTreeReader reader(doc);
    if (std::optional<RpcValue> value = reader.read(accessor, &reply.error))
        reply.result = std::move(*value);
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
