#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// One member of a JSON object (RFC 8259) as the REST service and the message
// text use them: names and order as written, repeated names kept.
struct RestJsonMember
{
    enum class Kind { String, Number, True, False, Null, Object, Array };

    QString name;
    Kind kind = Kind::String;
    QString text;   // string: its characters; number: its digits as sent; "true", "false", "null"
    QByteArray raw; // the value as compact JSON text (UTF-8)

    // The value read as text: a string, a number, true, false or null;
    // an object or array has no text.
    [[nodiscard]] std::optional<QString> valueText() const;
};

// A JSON text whose root is an object, as its members; nullopt when the text
// does not parse or its root is not an object.
[[nodiscard]] std::optional<QList<RestJsonMember>> ParseRestObject(const QByteArray &utf8);

// The first member of that name, or nullptr.
[[nodiscard]] const RestJsonMember *FindRestMember(const QList<RestJsonMember> &members, const QString &name);

// The members as one compact JSON object in UTF-8, values as they were
// written (nested objects and numbers included), no blanks between tokens.
[[nodiscard]] QByteArray CompactRestObject(const QList<RestJsonMember> &members);
