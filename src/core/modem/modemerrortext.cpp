/*
 * Turns a modem's failure answer into words for the operator. CmsErrorMeaning looks a +CMS ERROR
 * code up in a fixed table. ModemErrorText puts that meaning before the modem's own line, which
 * goes in brackets, and falls back to a wording chosen by the code's range when the table has no
 * entry. Answers that are not +CMS ERROR pass through as the modem's raw line.
 */
#include "modemerrortext.h"

namespace {

struct Meaning
{
    int code;
    const char *text;
};

constexpr Meaning kCmsMeanings[] = {
    // The network's cause (TS 24.011 annex E-2).
    {1, "号码不存在"},
    {8, "运营商禁止发送"},
    {10, "呼叫被限制"},
    {21, "短信被拒收"},
    {27, "对方号码停止服务"},
    {28, "无法识别的用户"},
    {29, "网络拒绝此业务"},
    {30, "未知用户"},
    {38, "网络故障"},
    {41, "网络暂时故障"},
    {42, "网络拥塞"},
    {47, "网络资源不足"},
    {50, "未开通短信业务"},
    {69, "网络不支持此业务"},
    {81, "短信参考号无效"},
    {95, "短信无效"},
    {96, "缺少必需的信息"},
    {97, "消息类型不存在"},
    {98, "消息与协议状态不符"},
    {99, "信息单元不存在"},
    {111, "协议错误"},
    {127, "网络互通错误"},
    // The failure cause of the short message service (TS 23.040 9.2.3.22).
    {128, "不支持远程终端互通"},
    {129, "不支持0类短信"},
    {130, "无法替换短信"},
    {143, "协议标识错误"},
    {144, "不支持此编码方式"},
    {145, "不支持此短信类别"},
    {159, "编码方式错误"},
    {160, "命令无法执行"},
    {161, "不支持此命令"},
    {175, "命令错误"},
    {176, "不支持此短信格式"},
    {192, "短信中心忙"},
    {193, "未向短信中心登记"},
    {194, "短信中心系统故障"},
    {195, "接收号码无效"},
    {196, "接收号码被禁止"},
    {197, "重复短信被拒绝"},
    {198, "不支持此有效期格式"},
    {199, "不支持此有效期"},
    {208, "SIM卡短信存储已满"},
    {209, "SIM卡不能存储短信"},
    {210, "手机模块出错"},
    {211, "存储空间已满"},
    {212, "SIM卡应用工具忙"},
    {213, "SIM卡数据下载出错"},
    {255, "未说明的错误"},
    // The modem's own (TS 27.005 3.2.5).
    {300, "调制解调器故障"},
    {301, "短信业务被占用"},
    {302, "操作不允许"},
    {303, "操作不支持"},
    {304, "PDU模式参数无效"},
    {305, "文本模式参数无效"},
    {310, "未插入SIM卡"},
    {311, "需要SIM卡PIN码"},
    {312, "需要PH-SIM PIN码"},
    {313, "SIM卡故障"},
    {314, "SIM卡忙"},
    {315, "SIM卡错误"},
    {316, "需要SIM卡PUK码"},
    {317, "需要SIM卡PIN2码"},
    {318, "需要SIM卡PUK2码"},
    {320, "存储器故障"},
    {321, "存储位置无效"},
    {322, "存储器已满"},
    {330, "短信中心号码未知"},
    {331, "没有网络服务"},
    {332, "网络超时"},
    {340, "不需要+CNMA确认"},
    {500, "未知错误"},
};

} // namespace

QString CmsErrorMeaning(int code)
{
    // A linear search in which the first match wins. An unlisted code gives an empty string, which
    // ModemErrorText reads as "not named".
    for (const Meaning &m : kCmsMeanings)
        if (m.code == code)
            return QString::fromUtf8(m.text);
    return {};
}

QString ModemErrorText(const ModemAnswer &answer)
{
    // The line is read as Latin-1, so every byte maps to one character.
    const QString line = QString::fromLatin1(answer.line);
    if (answer.kind != ModemAnswerKind::CmsError)
        return line;
    QString meaning = CmsErrorMeaning(answer.value);
    if (meaning.isEmpty()) {
        // Codes the standard leaves unnamed, by their range.
        const int code = answer.value;
        // For example, 250 is not in the table and falls in 128-255, giving the service-centre
        // wording. 400 lies in 256-511 and gets the generic modem wording, and 600 gets the
        // vendor-defined one. Negative codes also reach the last branch.
        meaning = code >= 0 && code < 128    ? QStringLiteral("网络拒绝")
                  : code >= 128 && code < 256 ? QStringLiteral("短信中心拒绝")
                  : code >= 512               ? QStringLiteral("调制解调器厂商定义的错误")
                                              : QStringLiteral("调制解调器报告错误");
    }
    // For example, code 38 with the line "+CMS ERROR: 38" gives the meaning followed by "(+CMS
    // ERROR: 38)".
    return meaning + u'(' + line + u')';
}
