/*
 * Decodes a status report from its hex text, and turns TP-ST into a kind and into words. The
 * decoder reads the octets in order with a PduReader. Each failure sets reason and returns with ok
 * false, keeping any fields already read, such as reference.
 */
#include "statusreport.h"

#include "pdufields.h"

StatusReport DecodeStatusReport(QByteArrayView hexPdu)
{
    StatusReport r;
    QByteArray fromHex;
    if (!PduOctets(hexPdu, &fromHex)) {
        r.reason = QStringLiteral("状态报告不是十六进制文本");
        return r;
    }
    PduReader in(fromHex);
    const QString shortPdu = QStringLiteral("状态报告太短");
    // The three octets are the first octet, TP-MR and the address length.
    if (!SkipServiceCentre(in) || !in.has(3))
        return r.reason = shortPdu, r;
    const int first = in.octet();
    // TP-MTI is the low two bits; 2 means a status report, so 0x06 passes.
    if ((first & 0x03) != 0x02) {
        r.reason = QStringLiteral("不是状态报告(TP-MTI %1)").arg(first & 0x03);
        return r;
    }
    r.reference = in.octet();
    const int digits = in.octet();
    // The type octet, plus the digits rounded up to whole octets.
    if (!in.has(1 + (digits + 1) / 2))
        return r.reason = shortPdu, r;
    const int type = in.octet();
    const QByteArray address = in.take((digits + 1) / 2);
    if ((type & 0x70) == 0x50) {
        // An alphanumeric address: kept as its octets, it matches no number.
        r.recipient = QString::fromLatin1(address.toHex().toUpper());
    } else {
        // 11 digits take 6 octets, and the "F" filler is cut off.
        r.recipient = SemiOctetDigits(address, digits);
        if ((type & 0x70) == 0x10)
            r.recipient.prepend(u'+');
    }
    // Two time stamps and TP-ST; octets after TP-ST are not read.
    if (!in.has(7 + 7 + 1))
        return r.reason = shortPdu, r;
    r.scTime = PduTimeStamp(in.take(7));
    r.dischargeTime = PduTimeStamp(in.take(7));
    r.status = in.octet();
    r.ok = true;
    return r;
}

DeliveryStatusKind ClassifyDeliveryStatus(int status)
{
    // Negative values, such as the -1 of an unread status, and values above 0x3F fall to Failed.
    if (status >= 0x00 && status <= 0x1F)
        return DeliveryStatusKind::Delivered;
    if (status >= 0x20 && status <= 0x3F)
        return DeliveryStatusKind::Pending;
    return DeliveryStatusKind::Failed;
}

QString DeliveryStatusText(int status)
{
    // 0x20-0x25 and 0x60-0x65 share their texts, and 0x44 shares the text of 0x24.
    switch (status) {
    case 0x00:
        return QStringLiteral("已送达");
    case 0x01:
        return QStringLiteral("已转交,无法确认送达");
    case 0x02:
        return QStringLiteral("已被短信中心替换");
    case 0x20:
    case 0x60:
        return QStringLiteral("网络拥塞");
    case 0x21:
    case 0x61:
        return QStringLiteral("对方忙");
    case 0x22:
    case 0x62:
        return QStringLiteral("对方无应答");
    case 0x23:
    case 0x63:
        return QStringLiteral("服务被拒绝");
    case 0x24:
    case 0x44:
    case 0x64:
        return QStringLiteral("服务质量不可用");
    case 0x25:
    case 0x65:
        return QStringLiteral("对方出错");
    case 0x40:
        return QStringLiteral("远程过程错误");
    case 0x41:
        return QStringLiteral("目的地不兼容");
    case 0x42:
        return QStringLiteral("对方拒绝连接");
    case 0x43:
        return QStringLiteral("号码无法接通");
    case 0x45:
        return QStringLiteral("无法互通");
    case 0x46:
        return QStringLiteral("短信有效期已过");
    case 0x47:
        return QStringLiteral("短信被发送方删除");
    case 0x48:
        return QStringLiteral("短信被短信中心删除");
    case 0x49:
        return QStringLiteral("短信不存在");
    default:
        break;
    }
    // Other values are shown as at least two upper-case hex digits: 5 gives 0x05.
    return QStringLiteral("状态码 0x") + QString::number(status, 16).toUpper().rightJustified(2, u'0');
}
