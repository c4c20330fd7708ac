/*
 * Reads service-2 reply documents with XPath, maps both services' numeric codes to the operator's
 * texts, and derives two fields of a channel-1 send.
 */
#include "webreplies.h"

#include <pugixml.hpp>

namespace {

std::optional<QString> select(const pugi::xml_document &doc, const pugi::xpath_query &query)
{
    // Only the first hit in document order is used.
    const pugi::xpath_node_set hits = query.evaluate_node_set(doc);
    if (hits.empty())
        return std::nullopt;
    // The string value of the node (XPath 1.0, 5): an attribute's value, the
    // text of all of an element's descendants.
    const pugi::xpath_node hit = hits.first();
    if (hit.attribute())
        return QString::fromUtf8(hit.attribute().value());
    QByteArray text;
    // An iterative preorder walk below the hit: go down to a first child, or else climb until a
    // node has a next sibling, and stop on returning to the hit. "<TOTALIN>1<b>2</b>3</TOTALIN>"
    // gives "123"; comments and processing instructions add nothing.
    for (pugi::xml_node n = hit.node().first_child(); n && n != hit.node();) {
        if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata)
            text += n.value();
        if (n.first_child()) {
            n = n.first_child();
            continue;
        }
        while (n && n != hit.node() && !n.next_sibling())
            n = n.parent();
        if (n && n != hit.node())
            n = n.next_sibling();
    }
    return QString::fromUtf8(text);
}

} // namespace

SmsApiReplyDocument ReadSmsApiReplyDocument(const QString &text)
{
    SmsApiReplyDocument reply;
    pugi::xml_document doc;
    const QByteArray bytes = text.toUtf8();
    // parse_ws_pcdata_single keeps a whitespace-only text that is an element's only child, so
    // "<RICHES> </RICHES>" reads as " " rather than empty. On a parse failure, wellFormed stays
    // false and every field is empty.
    if (!doc.load_buffer(bytes.constData(), size_t(bytes.size()), pugi::parse_default | pugi::parse_ws_pcdata_single,
                         pugi::encoding_utf8))
        return reply;
    reply.wellFormed = true;
    // Compiled once; evaluating a compiled query does not change it.
    static const pugi::xpath_query returnCode("/root/@return");
    static const pugi::xpath_query info("/root/@info");
    static const pugi::xpath_query totalIn("/root/TOTALIN");
    static const pugi::xpath_query totalSend("/root/TOTALSEND");
    static const pugi::xpath_query riches("/root/RICHES");
    reply.returnCode = select(doc, returnCode);
    reply.info = select(doc, info);
    reply.totalIn = select(doc, totalIn);
    reply.totalSend = select(doc, totalSend);
    reply.riches = select(doc, riches);
    return reply;
}

std::optional<QString> LoginRefusalText(int result)
{
    // Any value outside this table, including every positive login id, counts as logged in.
    switch (result) {
    case 0:
        return QStringLiteral("未知错误");
    case -1:
        return QStringLiteral("机构码错");
    case -2:
        return QStringLiteral("用户名错");
    case -3:
        return QStringLiteral("密码错误");
    case -4:
        return QStringLiteral("尚未注销，需要同一台机器登陆");
    case -5:
        return QStringLiteral("已在IE登陆");
    case -6:
        return QStringLiteral("操作失败");
    case -9:
        return QStringLiteral("登陆超时");
    default:
        return std::nullopt;
    }
}

QString SendStateText(int state)
{
    switch (state) {
    case 0:
        return QStringLiteral("成功发送");
    case -1:
        return QStringLiteral("参数不全或未登陆");
    case -2:
        return QStringLiteral("剩余条数不够");
    case -3:
        return QStringLiteral("发送失败");
    case -4:
        return QStringLiteral("用户尚未注销");
    case -5:
        return QStringLiteral("已在IE登陆");
    case -6:
        return QStringLiteral("连接通道服务失败");
    case -7:
        return QStringLiteral("号码量过大");
    case -9:
        return QStringLiteral("登陆超时");
    case 2:
        return QStringLiteral("查询失败");
    case 4:
        return QStringLiteral("内容不合法");
    case 5:
        return QStringLiteral("身份验证错误");
    case 6:
        return QStringLiteral("服务器错误");
    case 8:
        return QStringLiteral("短信数超过可用数");
    case 12:
        return QStringLiteral("该用户不允许使用子用户ID");
    case 13:
        return QStringLiteral("错误的号码格式");
    default:
        return {};
    }
}

int XltFlag(const QString &numbers)
{
    // "13800000000" gives 0; "0571..." and an empty group give 1.
    return numbers.startsWith(u'1') ? 0 : 1;
}

int DayNumber(const QDate &date)
{
    // 31 December 1899 gives 1 and 1 January 1900 gives 2; earlier dates give negative numbers.
    return int(QDate(1899, 12, 30).daysTo(date));
}
