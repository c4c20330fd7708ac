#include "webreplies.h"

#include <pugixml.hpp>

namespace {

std::optional<QString> select(const pugi::xml_document &doc, const char *xpath)
{
    if (!doc.select_node(xpath))
        return std::nullopt;
    // The string value of the node: an attribute's value, an element's text.
    return QString::fromUtf8(pugi::xpath_query(xpath).evaluate_string(doc).c_str());
}

} // namespace

SmsApiReplyDocument ReadSmsApiReplyDocument(const QString &text)
{
    SmsApiReplyDocument reply;
    pugi::xml_document doc;
    const QByteArray bytes = text.toUtf8();
    if (!doc.load_buffer(bytes.constData(), size_t(bytes.size()), pugi::parse_default | pugi::parse_ws_pcdata_single,
                         pugi::encoding_utf8))
        return reply;
    reply.wellFormed = true;
    reply.returnCode = select(doc, "/root/@return");
    reply.info = select(doc, "/root/@info");
    reply.totalIn = select(doc, "/root/TOTALIN");
    reply.totalSend = select(doc, "/root/TOTALSEND");
    reply.riches = select(doc, "/root/RICHES");
    return reply;
}

std::optional<QString> LoginRefusalText(int result)
{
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
    return numbers.startsWith(u'1') ? 0 : 1;
}

int DayNumber(const QDate &date)
{
    return int(QDate(1899, 12, 30).daysTo(date));
}
