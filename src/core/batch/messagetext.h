#pragma once

#include <QString>

// Message text: UTF-16, lines separated by CR LF. A unit is one UTF-16 code
// unit, so a line break counts 2 and a character outside the BMP counts 2.

[[nodiscard]] inline qsizetype MessageUnitCount(QStringView text)
{
    return text.size();
}

// The refusal of a Send without a text, in the window and in sms-send.
inline const QString kEmptyTextMessage = QStringLiteral("不能发送空内容,请输入内容后再发送!");

// A text of nothing but blanks and line breaks is no text: refused as an
// empty one is.
[[nodiscard]] inline bool IsBlankMessageText(QStringView text)
{
    return text.trimmed().isEmpty();
}

// The message box's text ("\n" line breaks) in its CR LF form.
[[nodiscard]] QString ToCrLfText(const QString &boxText);

// Modem rule: the first 70 units of the remaining text, or all of it when
// shorter. Cutting ignores words, line breaks and surrogate pairs: one PDU of
// UCS2 user data holds 140 octets (3GPP TS 23.040), nothing more is promised.
inline constexpr qsizetype kModemPieceUnits = 70;
[[nodiscard]] QStringView NextModemPiece(QStringView remaining);

// Web rule: up to three lines with their CR LF, plus the last line of the
// text when nothing but that line would remain.
[[nodiscard]] QStringView NextWebPiece(QStringView remaining);

enum class CutRule { Modem, Web };
[[nodiscard]] QStringView NextPiece(QStringView remaining, CutRule rule);

// XML 1.0 (2.2) cannot carry U+0000-U+0008, U+000B, U+000C, U+000E-U+001F,
// U+FFFE and U+FFFF, not even as character references, so a text holding one
// cannot go through the web channels' SOAP requests. Returns the operator's
// notice naming the first such character and its place (1-based, in
// characters), or an empty text when there is none.
[[nodiscard]] QString WebForbiddenCharacterNotice(QStringView text);
