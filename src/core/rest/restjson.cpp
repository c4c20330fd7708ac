/*
 * Turns a JSON text whose root is an object into its top-level members, and writes such members
 * back as one compact object. rapidjson's SAX reader drives TopLevelHandler, which tracks nesting
 * depth, opens a member at each depth-one key and writes that member's value again into a private
 * buffer that becomes the member's raw text. CompactRestObject later splices those raw texts back
 * unchanged, so a round trip keeps number digits, nested values, member order and repeated names.
 */
#include "restjson.h"

#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace {

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

// Reads the members of the root object one by one. Each member value is
// written again, compactly, into its own buffer, so numbers keep their digits
// (kParseNumbersAsStringsFlag hands them over as sent) and nested values
// survive whole. A root that is not an object stops the parse.
class TopLevelHandler : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, TopLevelHandler>
{
public:
    // Filled in key order; a repeated name adds a second member rather than replacing the first.
    QList<RestJsonMember> members;

    bool Null()
    {
        return scalar(RestJsonMember::Kind::Null, QStringLiteral("null"), [](Writer &w) { return w.Null(); });
    }
    bool Bool(bool b)
    {
        return scalar(b ? RestJsonMember::Kind::True : RestJsonMember::Kind::False,
                      b ? QStringLiteral("true") : QStringLiteral("false"), [b](Writer &w) { return w.Bool(b); });
    }
    bool RawNumber(const char *str, rapidjson::SizeType length, bool)
    {
        return scalar(RestJsonMember::Kind::Number, QString::fromUtf8(str, length),
                      [str, length](Writer &w) { return w.RawValue(str, length, rapidjson::kNumberType); });
    }
    bool String(const char *str, rapidjson::SizeType length, bool)
    {
        return scalar(RestJsonMember::Kind::String, QString::fromUtf8(str, length),
                      [str, length](Writer &w) { return w.String(str, length); });
    }
    bool Key(const char *str, rapidjson::SizeType length, bool)
    {
        // Depth 1 means a key of the root object: it opens a new member, and the writer is reset
        // because a rapidjson writer that has completed one value takes no further root. Deeper
        // keys belong to the member's value and go to the writer.
        if (m_depth == 1) {
            members.append(RestJsonMember{});
            members.last().name = QString::fromUtf8(str, length);
            m_buffer.Clear();
            m_writer.Reset(m_buffer);
            return true;
        }
        return m_writer.Key(str, length);
    }
    bool StartObject()
    {
        return start(RestJsonMember::Kind::Object, [](Writer &w) { return w.StartObject(); });
    }
    bool EndObject(rapidjson::SizeType)
    {
        return end([](Writer &w) { return w.EndObject(); });
    }
    bool StartArray()
    {
        return start(RestJsonMember::Kind::Array, [](Writer &w) { return w.StartArray(); });
    }
    bool EndArray(rapidjson::SizeType)
    {
        return end([](Writer &w) { return w.EndArray(); });
    }

private:
    // At depth 0 a scalar would be the root itself. At depth 1 it is the whole member value, so
    // kind, text and raw are set at once; deeper, it is only written into the enclosing value.
    template<typename Write> bool scalar(RestJsonMember::Kind kind, const QString &text, Write write)
    {
        if (m_depth == 0)
            return false; // the root is not an object
        if (!write(m_writer))
            return false;
        if (m_depth == 1) {
            members.last().kind = kind;
            members.last().text = text;
            finishMember();
        }
        return true;
    }
    template<typename Write> bool start(RestJsonMember::Kind kind, Write write)
    {
        // The root's own brace produces no writer output: depth becomes 1, and each member value
        // is written separately.
        if (m_depth == 0) {
            if (kind != RestJsonMember::Kind::Object)
                return false;
            m_depth = 1;
            return true;
        }
        if (m_depth == 1)
            members.last().kind = kind;
        ++m_depth;
        return write(m_writer);
    }
    template<typename Write> bool end(Write write)
    {
        // Trace of {"a":1,"b":{"c":[2]}}: the inner array closes 3 to 2, the inner object 2 to 1
        // and gives b the raw {"c":[2]}, and the root closes 1 to 0.
        --m_depth;
        if (m_depth == 0)
            return true; // the root object is complete
        if (!write(m_writer))
            return false;
        if (m_depth == 1)
            finishMember();
        return true;
    }
    void finishMember() { members.last().raw = QByteArray(m_buffer.GetString(), qsizetype(m_buffer.GetSize())); }

    // 0 before the root object opens, 1 inside it, one more for each nested object or array.
    int m_depth = 0;
    rapidjson::StringBuffer m_buffer;
    Writer m_writer{m_buffer};
};

} // namespace

std::optional<QString> RestJsonMember::valueText() const
{
    if (kind == Kind::Object || kind == Kind::Array)
        return std::nullopt;
    return text;
}

std::optional<QList<RestJsonMember>> ParseRestObject(const QByteArray &utf8)
{
    // The reader stops at a NUL byte; RFC 8259 allows none outside escapes.
    if (utf8.contains('\0'))
        return std::nullopt;
    TopLevelHandler handler;
    rapidjson::Reader reader;
    rapidjson::StringStream stream(utf8.constData());
    // Iterative: deep nesting in a reply or a pasted text must not exhaust the stack.
    constexpr unsigned kFlags = rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag;
    // Any parse error, trailing text after the root included, or a false from the handler gives
    // nullopt; an empty object gives an empty list.
    if (reader.Parse<kFlags>(stream, handler).IsError())
        return std::nullopt;
    return std::move(handler.members);
}

const RestJsonMember *FindRestMember(const QList<RestJsonMember> &members, const QString &name)
{
    for (const RestJsonMember &m : members)
        if (m.name == name)
            return &m;
    return nullptr;
}

QByteArray CompactRestObject(const QList<RestJsonMember> &members)
{
    rapidjson::StringBuffer buffer;
    Writer writer(buffer);
    writer.StartObject();
    for (const RestJsonMember &m : members) {
        const QByteArray name = m.name.toUtf8();
        writer.Key(name.constData(), rapidjson::SizeType(name.size()), true);
        const auto type = m.kind == RestJsonMember::Kind::Object  ? rapidjson::kObjectType
                          : m.kind == RestJsonMember::Kind::Array ? rapidjson::kArrayType
                                                                  : rapidjson::kStringType;
        // raw already holds each value's own JSON text, so RawValue copies it verbatim; the type
        // only feeds the writer's bookkeeping, so scalars, numbers included, need no kind of their
        // own.
        writer.RawValue(m.raw.constData(), size_t(m.raw.size()), type);
    }
    writer.EndObject();
    return {buffer.GetString(), qsizetype(buffer.GetSize())};
}
