/*
 * Talks to the REST SMS service. A message text is a JSON object naming its template type and SMS
 * type. It becomes a body with the stored account, the phone number, the template code and the
 * remaining members as sms_param, posted as JSON. The reply is sorted into an outcome. Account
 * checks post a user name and password and read counts from the reply. A per-instance cache
 * rereads the options, the stored account and the template codes only when the file's stamp, its
 * path or the key changes.
 */
#include "qelsms.h"

#include "cipher/storedvaluekey.h"
#include "platform/messagebox.h"
#include "platform/profilefile.h"
#include "platform/secrets.h"
#include "restaccountfile.h"
#include "restjson.h"
#include "runlog/log4qelunt.h"
#include "templatestore.h"

#include <QFile>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QUrl>

#include <sys/stat.h>

namespace {

const QString kTemplateType = QStringLiteral("template_type");
const QString kSmsType = QStringLiteral("SMSTYPE");
const QString kAccountPassword = QStringLiteral("account_password");
// The value of "success" is compared as text with these two. Any other value is unknown.
const QString kTrue = QStringLiteral("true");
const QString kFalse = QStringLiteral("false");

QString missingMember(const QString &name)
{
    return QStringLiteral("应答中没有“%1”").arg(name);
}

QString unknownSuccess(const QString &value)
{
    return QStringLiteral("应答的“success”值无法识别: %1").arg(value);
}

// Why a request failed, or an empty text when a reply came that is to be
// examined (any status below 500).
QString requestError(const HttpAnswer &answer)
{
    // NotSent means the request never left, and NoAnswer means it left but no reply came. The two
    // get different prefixes before the transport's text.
    switch (answer.outcome) {
    case HttpAnswer::Outcome::NotSent:
    case HttpAnswer::Outcome::NoAnswer:
        // A connection it accepted and closed is not one that failed.
        if (answer.errorText == kPeerClosedText)
            return QStringLiteral("短信服务关闭了连接");
        return (answer.outcome == HttpAnswer::Outcome::NotSent ? QStringLiteral("无法连接短信服务: ")
                                                               : QStringLiteral("短信服务没有应答: ")) +
               answer.errorText;
    case HttpAnswer::Outcome::Answered:
        break;
    }
    // A server error is a failure even with a body. Below 500, a redirect or login challenge is an
    // error too. Otherwise the text is empty and the body is to be read.
    if (answer.status >= 500)
        return QStringLiteral("短信服务出错(HTTP %1)").arg(answer.status);
    return answer.redirectOrLoginText();
}

// A redirect or a login challenge: the service did not act on the request.
bool isRedirectOrLogin(const HttpAnswer &answer)
{
    return !answer.redirectOrLoginText().isEmpty();
}

// A member read as text, or nullopt when it is missing or not a scalar.
std::optional<QString> memberText(const QList<RestJsonMember> &members, const QString &name)
{
    const RestJsonMember *m = FindRestMember(members, name);
    return m ? m->valueText() : std::nullopt;
}

// What identifies the state of a file on disk: a write changes the size or
// the modification time (nanoseconds), a replacement the inode.
struct FileStamp
{
    bool exists = false;
    qint64 size = 0;
    qint64 mtimeNs = 0;
    quint64 inode = 0;

    bool operator==(const FileStamp &) const = default;

    // A stat failure returns the default stamp, so two looks at a missing file compare equal and a
    // cache keeps its contents while the file stays absent.
    static FileStamp of(const QString &path)
    {
        struct stat st
        {
        };
        if (::stat(QFile::encodeName(path).constData(), &st) != 0)
            return {};
        // Whole seconds and nanoseconds go into one count. For example, tv_sec 2 and tv_nsec 5
        // give 2000000005.
        return {true, qint64(st.st_size), qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                quint64(st.st_ino)};
    }
};

} // namespace

struct TQelSMS::Cache
{
    QString optionsPath;
    FileStamp optionsStamp;
    // Needed because the default stamp equals that of a missing options file. Without it, the
    // first call would skip reading the options.
    bool optionsRead = false;
    QString baseUrl;
    int timeoutMs = 0;
    // The key that decrypts the stored account, read with the options.
    QString storedValueKey;

    QString accountPath;
    FileStamp accountStamp;
    // The key the account was read with. A changed key forces a reread.
    QString accountKey;
    bool accountRead = false;
    std::optional<RestAccountFileContents> account;

    QString templatePath;
    FileStamp templateStamp;
    // Misses are kept as nullopt too, so an unknown template is looked up once until the file
    // changes.
    QHash<QString, std::optional<QString>> templateCodes;
};

QString AccountCheckResult::boxText() const
{
    // A refusal carries no counts: only what the service said.
    if (!ok)
        return QStringLiteral("查询结果: ") + message;
    // One line each: the platform's box breaks lines at LF.
    return QStringList{
        QStringLiteral("剩余短信条数: ") + amount + QStringLiteral(" 条"),
        QStringLiteral("最后一次发送时间: ") + lastSendDate,
        QStringLiteral("已发短信条数: ") + sendAmount + QStringLiteral(" 条"),
        QStringLiteral("总充值短信数: ") + totalAmount + QStringLiteral(" 条"),
        QStringLiteral("查询结果: ") + (ok ? QStringLiteral("成功") : message),
    }
        .join(u'\n');
}

std::optional<RestMessage> ParseRestMessage(const QString &aContent, QString *error)
{
    // CR and LF inside a JSON string are control characters JSON forbids. As a blank, a message
    // typed over several lines parses, and between tokens a blank changes nothing.
    QString flat = aContent;
    flat.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    const auto members = ParseRestObject(flat.toUtf8());
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (!members)
        return fail(QStringLiteral("短信内容不是JSON对象"));
    RestMessage message;
    // Both members must exist and read as text. Each found value is written through the pointer
    // paired with its name.
    for (const auto &[name, field] : {std::pair{kTemplateType, &message.templateType}, {kSmsType, &message.smsType}}) {
        const RestJsonMember *m = FindRestMember(*members, name);
        if (!m)
            return fail(QStringLiteral("短信内容缺少“%1”").arg(name));
        const auto text = m->valueText();
        if (!text)
            return fail(QStringLiteral("短信内容的“%1”不是文本").arg(name));
        *field = *text;
    }
    // The remaining members keep their order. For {"template_type":"1","SMSTYPE":"A","code":"9"},
    // smsParam holds only the code member.
    QList<RestJsonMember> rest;
    for (const RestJsonMember &m : *members)
        if (m.name != kTemplateType && m.name != kSmsType)
            rest.append(m);
    message.smsParam = CompactRestObject(rest);
    return message;
}

JsonPairs SendBodyMembers(const RestMessage &message, const QString &aPhoneNum,
                          const std::optional<RestAccount> &account, const std::optional<QString> &templateCode)
{
    // The order is type, account name and password when an account is stored, telphone,
    // sms_template_code when known, then sms_param. sms_param's object goes in as a JSON string
    // value, not as a nested object.
    JsonPairs members;
    members.append(TQelSMS::CreatePair(QStringLiteral("type"), message.templateType));
    if (account) {
        members.append(TQelSMS::CreatePair(QStringLiteral("account_name"), account->userName));
        members.append(TQelSMS::CreatePair(kAccountPassword, account->password));
    }
    members.append(TQelSMS::CreatePair(QStringLiteral("telphone"), aPhoneNum));
    if (templateCode)
        members.append(TQelSMS::CreatePair(QStringLiteral("sms_template_code"), *templateCode));
    members.append(TQelSMS::CreatePair(QStringLiteral("sms_param"), QString::fromUtf8(message.smsParam)));
    return members;
}

QByteArray AccountCheckBody(const QString &aUser, const QString &aPass)
{
    // Both texts are trimmed, so blanks typed around the name or the password are not sent.
    return CompactJsonObject({TQelSMS::CreatePair(QStringLiteral("username"), aUser.trimmed()),
                              TQelSMS::CreatePair(QStringLiteral("password"), aPass.trimmed())});
}

AccountCheckResult ReadAccountCheckReply(const HttpAnswer &answer)
{
    AccountCheckResult result;
    // An oversized reply is reported before anything else, without parsing the body.
    if (answer.answered() && answer.tooLarge) {
        result.message = HttpAnswer::TooLargeText();
        return result;
    }
    const QString error = requestError(answer);
    // A body is parsed only when an answer came. A request that failed keeps its own reason.
    const auto members = answer.answered() ? ParseRestObject(answer.body) : std::nullopt;
    if (!members) {
        // A failed request says why it failed; a reply that came but is no
        // JSON object is unreadable.
        result.message = error.isEmpty() ? QStringLiteral("解析JSON失败") : error;
        return result;
    }
    // A redirect or login reply that still parses keeps its error. It is cleared only on success,
    // and it wins over an unknown "success" value.
    result.message = error;
    const auto success = memberText(*members, QStringLiteral("success"));
    if (!success) {
        result.message = missingMember(QStringLiteral("success"));
    } else if (*success == kTrue) {
        const auto amount = memberText(*members, QStringLiteral("amount"));
        const auto date = memberText(*members, QStringLiteral("lastSendDate"));
        const auto sendAmount = memberText(*members, QStringLiteral("sendAmount"));
        const auto totalAmount = memberText(*members, QStringLiteral("totalAmount"));
        // The first absent member in this order is named. With amount and date both missing, only
        // "amount" is reported.
        const char *missing = !amount        ? "amount"
                              : !date        ? "lastSendDate"
                              : !sendAmount  ? "sendAmount"
                              : !totalAmount ? "totalAmount"
                                             : nullptr;
        if (missing) {
            result.message = missingMember(QString::fromLatin1(missing));
            return result;
        }
        // Never null here: memberText already found this member. A JSON null shows as the text
        // "null" rather than as a date.
        const RestJsonMember *dateMember = FindRestMember(*members, QStringLiteral("lastSendDate"));
        QString dateText = QStringLiteral("null");
        if (dateMember->kind != RestJsonMember::Kind::Null) {
            const auto dateTime = LastSendDateTime(*date);
            if (!dateTime) {
                result.message = QStringLiteral("应答中的“lastSendDate”不是数字: %1").arg(*date);
                return result;
            }
            dateText = ShortDateLongTime(*dateTime);
        }
        result.ok = true;
        result.message.clear();
        result.amount = *amount;
        result.lastSendDate = dateText;
        result.sendAmount = *sendAmount;
        result.totalAmount = *totalAmount;
    } else if (*success == kFalse) {
        const auto msg = memberText(*members, QStringLiteral("msg"));
        result.message = msg ? *msg : QStringLiteral("查询失败,应答没有说明原因");
    } else if (result.message.isEmpty()) {
        result.message = unknownSuccess(*success);
    }
    return result;
}

std::optional<qint64> RetryAfterMs(const QString &value, const QDateTime &now)
{
    const QString v = value.trimmed();
    // One to nine digits are seconds. For example, "120" gives 120000 ms, and nine digits times
    // 1000 still fits in 64 bits.
    static const QRegularExpression kSeconds(QStringLiteral("\\A[0-9]{1,9}\\z"));
    if (kSeconds.match(v).hasMatch())
        return v.toLongLong() * 1000;
    // IMF-fixdate, the form a sender must use: "Sun, 06 Nov 1994 08:49:37 GMT".
    const QDateTime read = QLocale::c().toDateTime(v, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
    if (!read.isValid())
        return std::nullopt;
    // The text names GMT, so the parsed date and time are taken as UTC.
    const QDateTime at(read.date(), read.time(), Qt::UTC);
    // A date already past gives 0, so the caller may retry at once.
    return std::max<qint64>(0, now.msecsTo(at));
}

RestSendResult ReadSendReply(const HttpAnswer &answer, bool *unreadable)
{
    if (unreadable)
        *unreadable = false;
    // 429 is always busy. 503 counts as busy only with a Retry-After header. A Retry-After that is
    // absent or unreadable gives -1.
    if (answer.answered() && (answer.status == 429 || (answer.status == 503 && !answer.retryAfter.isEmpty())))
        return {RestOutcome::Busy, QStringLiteral("短信服务繁忙(HTTP %1)").arg(answer.status),
                RetryAfterMs(answer.retryAfter, QDateTime::currentDateTimeUtc()).value_or(-1)};
    if (answer.answered() && answer.tooLarge)
        return {RestOutcome::Failed, HttpAnswer::TooLargeText()};
    const QString error = requestError(answer);
    // The request never left, or the service answered with a redirect or login without acting on
    // it. Either way nothing was sent.
    if (answer.outcome == HttpAnswer::Outcome::NotSent || isRedirectOrLogin(answer))
        return {RestOutcome::NotSent, error};
    // The request may have reached the service: no answer came, or it answered with a server
    // error.
    if (!error.isEmpty())
        return {RestOutcome::MaybeSent, error};
    const auto members = ParseRestObject(answer.body);
    if (!members) {
        // The flag lets sendReply log the request and the body that could not be read.
        if (unreadable)
            *unreadable = true;
        return {RestOutcome::Failed, QStringLiteral("解析返回的JSON失败\r") + QString::fromUtf8(answer.body)};
    }
    const auto success = memberText(*members, QStringLiteral("success"));
    if (!success)
        return {RestOutcome::Failed, missingMember(QStringLiteral("success"))};
    if (*success == kTrue)
        return {RestOutcome::Sent, {}};
    if (*success == kFalse) {
        const auto msg = memberText(*members, QStringLiteral("msg"));
        return {RestOutcome::Failed, msg ? *msg : QStringLiteral("发送失败,应答没有说明原因")};
    }
    return {RestOutcome::Failed, unknownSuccess(*success)};
}

// Accepts an integer count of milliseconds, possibly negative, and returns it as a UTC date,
// keeping only the lower 32 bits of the whole seconds.
std::optional<QDateTime> LastSendDateTime(const QString &millis)
{
    // Digits only: "$" would also match before a final line feed.
    static const QRegularExpression kInteger(QStringLiteral("\\A-?[0-9]+\\z"));
    if (!kInteger.match(millis).hasMatch())
        return std::nullopt;
    // Milliseconds to seconds by dropping the last three characters; what
    // is left of a shorter text is no seconds at all.
    const QString secondsText = millis.left(std::max<qsizetype>(0, millis.size() - 3));
    qint64 seconds = 0;
    if (!secondsText.isEmpty() && secondsText != QStringLiteral("-")) {
        bool ok = false;
        seconds = secondsText.toLongLong(&ok);
        // Fails only when the seconds overflow 64 bits.
        if (!ok)
            return std::nullopt;
    }
    // The lower 32 bits, unsigned: a stamp past 2106 wraps to 1970 again.
    const quint32 lower = quint32(quint64(seconds) & 0xFFFFFFFFu);
    const QDateTime epoch(QDate(1970, 1, 1), QTime(0, 0), Qt::UTC);
    return epoch.addSecs(qint64(lower));
}

QString ShortDateLongTime(const QDateTime &dateTime)
{
    const QLocale locale = QLocale::system();
    // Qt's long time format names the time zone ("t"); these times are shown
    // as they come, in no zone.
    static const QRegularExpression kZone(QStringLiteral("\\s*\\bt+\\b"));
    QString timeFormat = locale.timeFormat(QLocale::LongFormat);
    // For example, a format "HH:mm:ss t" becomes "HH:mm:ss". The date and time are formatted as
    // stored, without conversion to the system zone.
    timeFormat.remove(kZone);
    return locale.toString(dateTime.date(), locale.dateFormat(QLocale::ShortFormat)) + u' ' +
           locale.toString(dateTime.time(), timeFormat.trimmed());
}

std::optional<QString> RestTemplateCode(const QString &path, const QString &templateName)
{
    const QString id = TemplateStore(path).templateId(templateName);
    // Only a null id means no template. An empty but non-null id is returned as the code.
    if (id.isNull())
        return std::nullopt;
    return id;
}

TQelSMS::TQelSMS(Options options, ErrorLogFmt errorLog)
    : m_options(std::move(options)),
      m_errorLog(errorLog ? std::move(errorLog) : ErrorLogFmt(WriteErrorLogFmt)),
      m_cache(std::make_unique<Cache>())
{}

TQelSMS::~TQelSMS() = default;

JsonPair TQelSMS::CreatePair(const QString &aKey, const QString &aValue)
{
    return ::CreatePair(aKey, aValue);
}

QString TQelSMS::baseUrl() const
{
    QString base = m_options.value(Option::RestBaseUrl).trimmed();
    if (!base.endsWith(u'/'))
        base += u'/';
    return base;
}

void TQelSMS::refreshOptions()
{
    Cache &c = *m_cache;
    const FileStamp stamp = FileStamp::of(m_options.path());
    // Called before each use of the options, so an edited options file takes effect on the next
    // request.
    if (c.optionsRead && stamp == c.optionsStamp)
        return;
    c.optionsStamp = stamp;
    c.optionsRead = true;
    c.baseUrl = baseUrl();
    c.timeoutMs = m_options.intValue(Option::HttpTimeoutMs);
    c.storedValueKey = StoredValueKey(m_options);
}

std::optional<RestAccountFileContents> TQelSMS::storedAccount()
{
    Cache &c = *m_cache;
    const QString path = RestAccountFile::defaultPath();
    const FileStamp stamp = FileStamp::of(path);
    // A changed file, path or key rereads the account. A missing file means no account. A read
    // password is remembered, so records mask it.
    if (!c.accountRead || stamp != c.accountStamp || path != c.accountPath || c.storedValueKey != c.accountKey) {
        c.accountRead = true;
        c.accountStamp = stamp;
        c.accountPath = path;
        c.accountKey = c.storedValueKey;
        const RestAccountFile file(c.storedValueKey, path);
        c.account = stamp.exists ? std::optional(file.read()) : std::nullopt;
        if (c.account)
            RememberSecret(c.account->password);
    }
    return c.account;
}

std::optional<QString> TQelSMS::templateCode(const QString &templateName)
{
    Cache &c = *m_cache;
    const QString path = TemplateStore::defaultPath();
    const FileStamp stamp = FileStamp::of(path);
    // A new stamp or path discards every cached code, hits and misses alike.
    if (stamp != c.templateStamp || path != c.templatePath) {
        c.templateStamp = stamp;
        c.templatePath = path;
        c.templateCodes.clear();
    }
    const auto known = c.templateCodes.constFind(templateName);
    if (known != c.templateCodes.constEnd())
        return *known;
    const std::optional<QString> code = RestTemplateCode(path, templateName);
    c.templateCodes.insert(templateName, code);
    return code;
}

HttpPoster &TQelSMS::poster()
{
    refreshOptions();
    const int timeout = m_cache->timeoutMs;
    // Created on the thread that sends, with the first request.
    if (!m_poster)
        m_poster = std::make_unique<HttpPoster>(timeout);
    m_poster->setTimeoutMs(timeout);
    return *m_poster;
}

const HttpPoster::Headers &TQelSMS::JsonHeaders()
{
    static const HttpPoster::Headers headers{{"Content-Type", "application/json"}};
    return headers;
}

QUrl TQelSMS::resourceUrl(const QString &resource, QString *error)
{
    refreshOptions();
    const QUrl url(m_cache->baseUrl + resource);
    // Only http and https are accepted. error must point to a string. An empty QUrl tells the
    // caller the address was refused.
    if (!url.isValid() || (url.scheme() != QStringLiteral("http") && url.scheme() != QStringLiteral("https"))) {
        *error = QStringLiteral("地址无效(RestBaseUrl): ") + m_cache->baseUrl;
        return {};
    }
    return url;
}

HttpAnswer TQelSMS::post(const QString &resource, const QByteArray &body)
{
    HttpAnswer answer;
    const QUrl url = resourceUrl(resource, &answer.errorText);
    // A refused address gives an answer that carries only the error text, with nothing posted.
    if (url.isEmpty())
        return answer;
    return poster().post(url, JsonHeaders(), body);
}

AccountCheckResult TQelSMS::CheckAccount(const QString &aUser, const QString &aPass)
{
    // Remembered before the request, so an echo of the password in the reply or a record is
    // masked.
    RememberSecret(aPass);
    return ReadAccountCheckReply(post(kAccountCheckResource, AccountCheckBody(aUser, aPass)));
}

bool TQelSMS::SendAccountCheck(const QString &aUser, const QString &aPass)
{
    const AccountCheckResult result = CheckAccount(aUser, aPass);
    ShowMessageBox(result.boxText());
    return result.ok;
}

std::optional<RestRequest> TQelSMS::sendRequest(const QString &aPhoneNum, const QString &aContent,
                                                RestSendResult *refusal)
{
    QString error;
    const auto message = ParseRestMessage(aContent, &error);
    if (!message) {
        *refusal = {RestOutcome::BadMessage, error};
        return std::nullopt;
    }
    // The options come first, so storedAccount reads with the current key.
    refreshOptions();
    std::optional<RestAccount> account;
    if (const auto stored = storedAccount()) {
        // A stored account whose password could not be read refuses the message instead of sending
        // it without one.
        if (!stored->passwordOk) {
            *refusal = {RestOutcome::BadMessage, stored->error};
            return std::nullopt;
        }
        account = RestAccount{stored->userName, stored->password};
    }
    const auto templateCode = this->templateCode(message->smsType);
    // A missing code only warns. The request still goes, without sms_template_code.
    if (!templateCode)
        ShowMessageBox(QStringLiteral("不存在模板:") + message->smsType + QStringLiteral(",请设置后继续"));

    RestRequest request;
    request.members = SendBodyMembers(*message, aPhoneNum, account, templateCode);
    request.body = CompactJsonObject(request.members);
    HttpAnswer notSent;
    request.url = resourceUrl(kSendResource, &notSent.errorText);
    if (request.url.isEmpty()) {
        *refusal = ReadSendReply(notSent);
        return std::nullopt;
    }
    return request;
}

RestSendResult TQelSMS::sendReply(const RestRequest &request, const HttpAnswer &answer)
{
    bool unreadable = false;
    RestSendResult result = ReadSendReply(answer, &unreadable);
    if (unreadable) {
        // The password stays out of the log.
        JsonPairs members = request.members;
        for (JsonPair &m : members)
            if (m.key == kAccountPassword)
                m.value = QStringLiteral("***");
        m_errorLog(QStringLiteral("Body:\r%sResponse:\r%s"),
                   {QString::fromUtf8(CompactJsonObject(members)), QString::fromUtf8(answer.body)});
    }
    return result;
}

RestSendResult TQelSMS::sendPhoneMsg(const QString &aPhoneNum, const QString &aContent)
{
    RestSendResult refusal;
    const std::optional<RestRequest> request = sendRequest(aPhoneNum, aContent, &refusal);
    if (!request)
        return refusal;
    // The URL is already resolved in the request, so the poster is called directly rather than
    // through post().
    return sendReply(*request, poster().post(request->url, JsonHeaders(), request->body));
}

bool TQelSMS::SendPhoneMsg(const QString &aPhoneNum, const QString &aContent, QString &oMessage)
{
    const RestSendResult result = sendPhoneMsg(aPhoneNum, aContent);
    oMessage = result.message;
    // True only for Sent. Busy, MaybeSent and the other outcomes all read as failures here, with
    // the reason in oMessage.
    return result.outcome == RestOutcome::Sent;
}
