#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

// Pure SOAP 1.1 builders and readers for the two web services. No I/O: the
// transport hands the reply bytes in, the readers say what they hold.

inline const QString kSoapEnvelopeNs = QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/");
inline const QString kSoapEncodingNs = QStringLiteral("http://schemas.xmlsoap.org/soap/encoding/");

// Character data for element content or an attribute value: &, <, >, " are
// escaped, and CR is written as "&#13;" so that the receiving parser keeps it
// (XML 1.0, 2.11: a raw CR LF reaches the application as LF).
[[nodiscard]] QString XmlEscape(const QString &text);

// One parameter of an RPC/encoded call (SOAP 1.1 section 5).
struct RpcParam
{
    enum class Type { Int, String };
    QString name;
    Type type = Type::String;
    QString value;

    static RpcParam integer(const QString &name, int value) { return {name, Type::Int, QString::number(value)}; }
    static RpcParam string(const QString &name, const QString &value) { return {name, Type::String, value}; }
};

// RPC/encoded request: the operation element in namespace, one unqualified
// child per parameter typed with xsi:type, encodingStyle the SOAP encoding.
[[nodiscard]] QByteArray BuildRpcEncodedRequest(const QString &ns, const QString &operation,
                                                const QList<RpcParam> &params);

// Document/literal wrapped request: the operation element in namespace, the
// children in0, in1, ... qualified in that namespace, each holding its text.
[[nodiscard]] QByteArray BuildDocLiteralRequest(const QString &ns, const QString &operation, const QStringList &args);

// What a reply envelope holds.
struct SoapReplyError
{
    enum class Kind {
        None,
        Fault,        // a SOAP Fault: text is its faultstring
        BadReply,     // not a SOAP envelope, or the result is missing: text says what
        Unresolvable, // the result's references loop, nest too deep or expand past
                      // what the reply's size can hold: refused unread
    };
    Kind kind = Kind::None;
    QString text;
};

// A value of the SOAP encoding: a simple value (text) or a structure (members
// by name, in order). href references are resolved.
struct RpcValue
{
    QString name; // the accessor's local name
    QString text; // simple value; empty for a structure
    bool nil = false;
    std::vector<RpcValue> members;

    [[nodiscard]] bool isStruct() const { return !members.empty(); }
    // The first member of that name, or nullptr.
    [[nodiscard]] const RpcValue *member(const QString &memberName) const;
};

struct RpcReply
{
    SoapReplyError error;
    RpcValue result; // the first accessor of the response element
};

// Reads an RPC/encoded reply: the first element of the Body is the response
// element (or a Fault); its first child element is the result, whatever its
// name. xsi:type is not needed; multi-reference values are followed, each
// reference checked for cycles, with a bounded depth and a number of values
// in proportion to the reply's size.
[[nodiscard]] RpcReply ReadRpcReply(const QByteArray &body);

struct DocReply
{
    SoapReplyError error;
    QString out; // the text of the response element's child "out"
};

// Reads a document/literal wrapped reply: the child "out" of the first
// element of the Body, by local name whatever its prefix.
[[nodiscard]] DocReply ReadDocLiteralReply(const QByteArray &body);
