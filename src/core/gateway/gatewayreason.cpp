#include "gatewayreason.h"

#include <QRegularExpression>

namespace {

struct Known
{
    const char *pattern; // case-insensitive, against the driver's text
    const char *words;   // UTF-8
};

// MariaDB/MySQL: 1045 access denied, 1044 no rights on the database, 1049
// unknown database, 2002/2003 no server at the address, 2005 unknown host,
// 2013 lost during the handshake. Oracle: ORA-01017 bad login, ORA-28000
// locked account, ORA-12154/12514/12505 unknown service, ORA-12541 no
// listener, ORA-12170 connect time-out, ORA-12543 host unreachable.
// ODBC: 28000 bad login, 08001 no connection.
constexpr Known kKnown[] = {
    // First: MariaDB refuses a database the user may not use with "Access
    // denied ... to database", which is not a wrong password.
    {R"(\b1049\b|unknown database|\b1044\b|to database|ORA-12154|ORA-12514|ORA-12505)",
     "没有这个数据库,或用户无权使用它(请检查数据库名)"},
    {R"(\b1045\b|access denied|ORA-01017|ORA-28000|\b28000\b|invalid username|login failed)", "用户名或密码错误"},
    {R"(\b200[235]\b|can't connect|unknown (mysql |mariadb )?server host|ORA-1254[13]|ORA-12170|\b08001\b|)"
     R"(connection refused|no route to host|host .* not found|name or service not known)",
     "连接不到数据库服务器(请检查地址、端口和网络,以及服务器是否在运行)"},
    {R"(\b2013\b|lost connection|server has gone away|ORA-03113|ORA-03114)", "与数据库服务器的连接中断"},
};

} // namespace

QString GatewayReasonInWords(const QString &driverText)
{
    for (const Known &k : kKnown) {
        const QRegularExpression re(QString::fromLatin1(k.pattern), QRegularExpression::CaseInsensitiveOption);
        if (re.match(driverText).hasMatch())
            return QString::fromUtf8(k.words);
    }
    return {};
}

QString GatewayErrorForOperator(const QString &driverText)
{
    const QString text = driverText.trimmed();
    if (text.isEmpty())
        return QStringLiteral("未知的数据库错误");
    static const QRegularExpression chinese(QStringLiteral("^\\p{Han}"));
    if (chinese.match(text).hasMatch())
        return text;
    const QString words = GatewayReasonInWords(text);
    return (words.isEmpty() ? QStringLiteral("数据库服务器返回错误") : words) + QStringLiteral(": ") + text;
}
