#include "messagetext.h"

QString ToCrLfText(const QString &boxText)
{
    QString s = boxText;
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
    if (remaining.indexOf(u"\r\n", taken) < 0)
        taken = remaining.size();
    return remaining.left(taken);
}

QStringView NextPiece(QStringView remaining, CutRule rule)
{
    return rule == CutRule::Modem ? NextModemPiece(remaining) : NextWebPiece(remaining);
}
