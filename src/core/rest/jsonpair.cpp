/*
 * Builds string members and writes a list of them with rapidjson as one compact object, one key
 * and string value per pair, in list order.
 */
#include "jsonpair.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

JsonPair CreatePair(const QString &aKey, const QString &aValue)
{
    return {aKey, aValue};
}

QByteArray CompactJsonObject(const JsonPairs &members)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    for (const JsonPair &m : members) {
        const QByteArray key = m.key.toUtf8();
        const QByteArray value = m.value.toUtf8();
        // Lengths are passed, so a U+0000 inside a text is escaped, not an end.
        writer.Key(key.constData(), rapidjson::SizeType(key.size()), true);
        writer.String(value.constData(), rapidjson::SizeType(value.size()), true);
    }
    writer.EndObject();
    // The buffer's size is passed, so every written byte is kept, with no reliance on a
    // terminator.
    return {buffer.GetString(), qsizetype(buffer.GetSize())};
}
