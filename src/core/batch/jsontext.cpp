#include "jsontext.h"

#include <rapidjson/document.h>

bool IsJsonObjectText(const QString &text)
{
    QString flat = text;
    flat.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    // RFC 8259 allows no raw U+0000 anywhere (inside strings it must be
    // escaped), and the parser would take it for the end of the input.
    if (flat.contains(QChar(0)))
        return false;
    const QByteArray utf8 = flat.toUtf8();
    // Iterative: deep nesting from a pasted text must not exhaust the stack.
    // Without kParseStopWhenDoneFlag anything but whitespace after the value
    // is an error (kParseErrorDocumentRootNotSingular). Numbers beyond the
    // range of a double are refused, a limit RFC 8259 section 9 allows; the
    // REST client could not build a body from them either.
    constexpr unsigned kFlags = rapidjson::kParseIterativeFlag;
    rapidjson::Document document;
    document.Parse<kFlags>(utf8.constData(), size_t(utf8.size()));
    return !document.HasParseError() && document.IsObject();
}
