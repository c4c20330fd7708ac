/*
 * Prepares message text for the channels: line breaks become CR LF, the next piece is cut for a
 * modem (a fixed number of UTF-16 units) or a web channel (three lines, or the whole rest), and
 * the first character a web channel refuses is named.
 */
#include "messagetext.h"

QString ToCrLfText(const QString &boxText)
{
    QString s = boxText;
    // Folding CR LF to LF first keeps existing pairs from turning into CR CR LF.
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(u'\n', QStringLiteral("\r\n"));
    return s;
}

QStringView NextModemPiece(QStringView remaining)
{
    return remaining.left(kModemPieceUnits);
}

QStringView NextWebPiece(QStringView remaining)
{
    qsizetype taken = 0;
    for (int lines = 0; lines < 3; ++lines) {
        const qsizetype crlf = remaining.indexOf(u"\r\n", taken);
        if (crlf < 0)
            break;
        taken = crlf + 2;
    }
    // With no break after the third one the rest is one piece, so "a\r\nb\r\nc\r\nd" stays whole.
    if (remaining.indexOf(u"\r\n", taken) < 0)
        taken = remaining.size();
    return remaining.left(taken);
}

QStringView NextPiece(QStringView remaining, CutRule rule)
{
    return rule == CutRule::Modem ? NextModemPiece(remaining) : NextWebPiece(remaining);
}

QString WebForbiddenCharacterNotice(QStringView text)
{
    qsizetype place = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        // A surrogate pair is one character.
        if (QChar::isHighSurrogate(u) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode()))
            ++i;
        ++place;
        const bool forbidden = (u < 0x20 && u != 0x09 && u != 0x0A && u != 0x0D) || u == 0xFFFE || u == 0xFFFF;
        if (forbidden)
            return QStringLiteral("短信内容第%1个字是控制字符(U+%2),无法通过上网通道发送,请删除后再发送")
                .arg(place)
                .arg(QString::number(u, 16).toUpper().rightJustified(4, u'0'));
    }
    return {};
}
