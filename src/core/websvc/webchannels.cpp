/*
 * Connects the two web services to the batch's SendChannel and to the window's login and balance
 * actions. A SOAP failure becomes a message box with a lead sentence outside a batch, or a
 * SendResult inside one. Service answers are read against the code tables and, for service 2, its
 * reply document. Channel 1 keeps a session: WebLogin sets FLoginID, WebLogout and WebBalanceQuery
 * need it positive, and send passes it as it stands. Channel 2 keeps no session: it builds a proxy
 * per call from a snapshot of the account, over one shared transport.
 */
#include "webchannels.h"

#include "webreplies.h"

#include "platform/httpposter.h"
#include "platform/messagebox.h"
#include "platform/pumpwait.h"

namespace {

// Every call of service 1 with a NetIp parameter sends this fixed text; the
// client's own address is not sent.
const QString kNetIp = QStringLiteral("mirtz");
constexpr int kOrgId = 9050;

const QString kSendFailed = QStringLiteral("发送失败, 原因:");
const QString kBalanceFailed = QStringLiteral("余额查询失败!");

QString missingText(const QString &names)
{
    return QStringLiteral("服务器回复缺少“%1”").arg(names);
}

// A call that did not reach the service or got no answer: one sentence the
// operator can act on, for the technical text to follow; empty where that
// text leads with its own words (a closed connection, a time limit) and for
// the rest.
QString leadSentence(const QString &caption, const SoapError &error)
{
    // The transport puts the system text first, so these prefixes are tested at the start of
    // error.text. Such texts already say what happened, and a lead sentence would repeat it.
    if (error.text.startsWith(kPeerClosedText) || error.text.startsWith(QStringLiteral("超时")))
        return {};
    switch (error.kind) {
    case SoapError::Kind::NotSent:
        return QStringLiteral("无法连接%1服务器,请检查网络和服务地址").arg(caption);
    case SoapError::Kind::NoAnswer:
        return QStringLiteral("%1服务器没有应答").arg(caption);
    default:
        return {};
    }
}

// Outside a batch: the sentence on a line of its own in the message box.
QString callErrorText(const QString &caption, const SoapError &error)
{
    const QString lead = leadSentence(caption, error);
    // Example: a NotSent error on channel 2 shows "无法连接上网通道2服务器,请检查网络和服务地址" on one line and the
    // transport text on the next.
    return lead.isEmpty() ? error.text : lead + u'\n' + error.text;
}

// A service error in a batch: a reply that could not be read is told like a
// refusal; the others pause the batch, whose line shows their text after the
// sentence.
SendResult sendError(const QString &caption, SoapError error)
{
    // A bad reply fails the group without pausing the batch, so it is also shown here at once.
    if (error.kind == SoapError::Kind::BadReply)
        ShowMessageBox(kSendFailed + error.text);
    const QString lead = leadSentence(caption, error);
    // The parts are joined with ": " rather than a line break, because the batch shows this text
    // on a single line.
    if (!lead.isEmpty())
        error.text = lead + QStringLiteral(": ") + error.text;
    return error.toSendResult();
}

} // namespace

// ---- channel 1 ----

WebChannel1::WebChannel1(LogSink log, WebServiceSettings settings)
    : m_log(std::move(log)), m_settings(std::move(settings)), m_today([] { return QDate::currentDate(); })
{}

QString WebChannel1::caption() const
{
    return QStringLiteral("上网通道1");
}

void WebChannel1::log(const QString &line) const
{
    if (m_log)
        m_log(line);
}

// The proxy is created on first use when no login has made one. The caller gets its own reference,
// so a later login that replaces SMSInterface leaves this call's proxy alive.
std::shared_ptr<SmsServer_wsdlPortType> WebChannel1::proxy()
{
    // Sending before any login: a proxy to the service-1 endpoint, so that the
    // service's refusal of login id 0 is shown like any other.
    if (!SMSInterface)
        SMSInterface = CreateSmsServerProxy(false, {}, nullptr, m_settings.service1Host, m_settings.httpTimeoutMs);
    return SMSInterface;
}

void WebChannel1::WebLogin(const QString &user, const QString &password)
{
    // The proxy is replaced before the service is reached.
    SMSInterface = CreateSmsServerProxy(false, {}, nullptr, m_settings.service1Host, m_settings.httpTimeoutMs);
    // A local copy, so the calls below keep this proxy even if a queued job replaces SMSInterface
    // while they wait.
    const std::shared_ptr<SmsServer_wsdlPortType> proxy = SMSInterface;
    const SoapResult<int> busy = proxy->busyTest();
    if (!busy.ok()) {
        ShowMessageBox(callErrorText(caption(), busy.error));
        return;
    }
    // busyTest must answer exactly 1; any other value ends the login before UserLoginIn is tried.
    if (busy.value != 1) {
        ShowMessageBox(QStringLiteral("网络接口连接失败, 无法使用!"));
        return;
    }
    log(QStringLiteral("短信接口连接成功"));
    const SoapResult<int> login = proxy->UserLoginIn(user, password, kOrgId, kNetIp);
    if (!login.ok()) {
        ShowMessageBox(callErrorText(caption(), login.error));
        return;
    }
    // FLoginID is stored even when the result refuses the login. After a refusal such as -3, the
    // FLoginID > 0 checks in WebLogout and WebBalanceQuery keep those calls from running.
    FLoginID = login.value;
    if (const std::optional<QString> refusal = LoginRefusalText(login.value))
        ShowMessageBox(*refusal + QStringLiteral("无法使用!"));
    else
        log(QStringLiteral("登录成功"));
}

void WebChannel1::WebLogout()
{
    const std::shared_ptr<SmsServer_wsdlPortType> proxy = SMSInterface;
    // Without a positive login id or a proxy, nothing is sent. This method never resets FLoginID,
    // whatever the service answers.
    if (FLoginID <= 0 || !proxy)
        return;
    const int id = FLoginID;
    const SoapResult<int> check = proxy->UserLoginCheck(id, kNetIp);
    if (!check.ok()) {
        ShowMessageBox(check.error.text);
        return;
    }
    if (check.value != 1)
        return;
    const SoapResult<int> out = proxy->UserLoginOut(id, kNetIp);
    if (!out.ok()) {
        ShowMessageBox(out.error.text);
        return;
    }
    // Results other than 1 and -1 log nothing, but the wait still follows.
    if (out.value == 1)
        log(QStringLiteral("注销成功！"));
    else if (out.value == -1)
        log(QStringLiteral("注销失败！"));
    (void)WaitMs(m_settings.logoutWaitMs);
}

std::optional<WebBalance> WebChannel1::WebBalanceQuery()
{
    const std::shared_ptr<SmsServer_wsdlPortType> proxy = SMSInterface;
    if (FLoginID <= 0 || !proxy)
        return std::nullopt;
    const int id = FLoginID;
    WebBalance balance;
    const std::pair<const char *, QString *> actions[] = {
        {"total", &balance.total}, {"send", &balance.send}, {"rest", &balance.rest}};
    // Three calls in this order. The first failure shows its message and returns nothing, dropping
    // any counters already read.
    for (const auto &[action, field] : actions) {
        const SoapResult<int> n = proxy->UserMsgNum(id, QString::fromLatin1(action));
        if (!n.ok()) {
            ShowMessageBox(callErrorText(caption(), n.error));
            return std::nullopt;
        }
        *field = QString::number(n.value);
    }
    return balance;
}

SendResult WebChannel1::send(const QString &numbers, const QString &piece)
{
    log(numbers);
    // This goes through proxy(), so a send before any login still reaches the service, with login
    // id 0. sendTime is today's day number, and isXLT depends on the group's first character.
    const SoapResult<S_SendMessageResponse> reply = proxy()->UserSendMessageMul(
        FLoginID, kNetIp, piece, numbers, DayNumber(m_today()), QString(), XltFlag(numbers));
    if (!reply.ok())
        return sendError(caption(), reply.error);
    // Checked before the state: a reply that lacks fields fails the group whatever its state.
    if (!reply.value.missing.isEmpty()) {
        const QString why = missingText(reply.value.missing.join(QStringLiteral("”、“")));
        ShowMessageBox(kSendFailed + why);
        return SendResult::failed(why);
    }
    if (reply.value.state == 0) {
        log(SendStateText(0));
        return SendResult::sent();
    }
    const QString text = SendStateText(reply.value.state);
    ShowMessageBox(kSendFailed + text);
    // A state missing from the table leaves the message box with the prefix alone and fails the
    // group with, for example, "state=3".
    return SendResult::failed(text.isEmpty() ? QStringLiteral("state=%1").arg(reply.value.state) : text);
}

// ---- channel 2 ----

WebChannel2::WebChannel2(LogSink log, WebServiceSettings settings)
    : m_log(std::move(log)), m_settings(std::move(settings))
{
    m_account.address = m_settings.defaultService2Address();
}

QString WebChannel2::caption() const
{
    return QStringLiteral("上网通道2");
}

void WebChannel2::log(const QString &line) const
{
    if (m_log)
        m_log(line);
}

void WebChannel2::setAccount(const WebAccount &account)
{
    // account() takes the same lock, so a reader always gets the three fields from one setAccount,
    // never a mix.
    std::lock_guard lock(m_accountMutex);
    m_account = account;
}

WebAccount WebChannel2::account() const
{
    std::lock_guard lock(m_accountMutex);
    return m_account;
}

std::unique_ptr<SmsAPIPortType> WebChannel2::proxy(const WebAccount &account)
{
    // One transport per channel, created lazily. Each call gets a fresh proxy for the address
    // passed in, so a changed address takes effect on the next call.
    if (!m_transport)
        m_transport = std::make_shared<SoapTransport>(m_settings.httpTimeoutMs);
    return CreateSmsAPIProxy(false, account.address, m_transport, m_settings.service2Namespace,
                             m_settings.httpTimeoutMs);
}

SendResult WebChannel2::send(const QString &numbers, const QString &piece)
{
    log(numbers);
    // One snapshot for the whole call, so a setAccount from another thread cannot change the user,
    // password or address midway.
    const WebAccount account = this->account();
    const SoapResult<QString> reply =
        proxy(account)->SendMessage(account.user, account.password, numbers, piece, QString());
    if (!reply.ok())
        return sendError(caption(), reply.error);
    const SmsApiReplyDocument doc = ReadSmsApiReplyDocument(reply.value);
    if (!doc.wellFormed) {
        const QString text = QStringLiteral("未知原因发送失败!");
        ShowMessageBox(text);
        return SendResult::failed(text);
    }
    QStringList missing;
    if (!doc.returnCode)
        missing << QStringLiteral("return");
    if (!doc.info)
        missing << QStringLiteral("info");
    if (!missing.isEmpty()) {
        const QString why = missingText(missing.join(QStringLiteral("”、“")));
        ShowMessageBox(kSendFailed + why);
        return SendResult::failed(why);
    }
    // Only the exact text "0" means success, and info is then logged. Any other code fails the
    // group with info, or with, for example, "return=5" when info is empty.
    if (*doc.returnCode == QLatin1String("0")) {
        log(*doc.info);
        return SendResult::sent();
    }
    ShowMessageBox(kSendFailed + *doc.info);
    return SendResult::failed(doc.info->isEmpty() ? QStringLiteral("return=") + *doc.returnCode : *doc.info);
}

std::optional<WebBalance> WebChannel2::WebBalanceQuery()
{
    const WebAccount account = this->account();
    const SoapResult<QString> reply = proxy(account)->QueryUserInfo(account.user, account.password);
    if (!reply.ok()) {
        ShowMessageBox(callErrorText(caption(), reply.error));
        return std::nullopt;
    }
    const SmsApiReplyDocument doc = ReadSmsApiReplyDocument(reply.value);
    if (!doc.wellFormed) {
        ShowMessageBox(kBalanceFailed);
        return std::nullopt;
    }
    // The return code is checked first. A non-zero code is reported with info, or with the
    // missing-info text, before any counter is checked. info is not required when the code is "0".
    if (!doc.returnCode) {
        ShowMessageBox(kBalanceFailed + missingText(QStringLiteral("return")));
        return std::nullopt;
    }
    if (*doc.returnCode != QLatin1String("0")) {
        ShowMessageBox(kBalanceFailed + (doc.info ? *doc.info : missingText(QStringLiteral("info"))));
        return std::nullopt;
    }
    QStringList missing;
    if (!doc.totalIn)
        missing << QStringLiteral("TOTALIN");
    if (!doc.totalSend)
        missing << QStringLiteral("TOTALSEND");
    if (!doc.riches)
        missing << QStringLiteral("RICHES");
    if (!missing.isEmpty()) {
        ShowMessageBox(kBalanceFailed + missingText(missing.join(QStringLiteral("”、“"))));
        return std::nullopt;
    }
    return WebBalance{*doc.totalIn, *doc.totalSend, *doc.riches};
}
