#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// One member of a JSON object whose value is a string (RFC 8259 section 4):
// every value the REST client and the template editor write is a string.
struct JsonPair
{
    QString key;
    QString value;

    bool operator==(const JsonPair &) const = default;
};

using JsonPairs = QList<JsonPair>;

// A member named aKey with the JSON string aValue.
[[nodiscard]] JsonPair CreatePair(const QString &aKey, const QString &aValue);

// The members as one compact JSON object in UTF-8, in the order given and
// with repeated names kept (RFC 8259 allows them; the service reads them in
// order). No blanks between tokens; non-ASCII text is written as UTF-8, not
// escaped.
[[nodiscard]] QByteArray CompactJsonObject(const JsonPairs &members);
