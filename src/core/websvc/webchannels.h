#pragma once

#include "netserver.h"
#include "smsapi.h"
#include "websettings.h"

#include "batch/sendchannel.h"

#include <QDate>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// The three counters of the balance panel ("购买总量", "已发数量", "剩余数量").
struct WebBalance
{
    QString total;
    QString send;
    QString rest;
};

// Web channel 1 ("上网通道1"): the session service. Holds the session
// (SMSInterface, FLoginID). Lives on the sender thread; every call is made
// there. Refusals and failures are told with ShowMessageBox, which the
// sender thread asks of the window; log lines go to the log sink.
class WebChannel1 final : public SendChannel
{
public:
    WebChannel1(LogSink log, WebServiceSettings settings);

    [[nodiscard]] QString caption() const override;
    // SendByWeb on channel 1: UserSendMessageMul with FLoginID as it stands.
    [[nodiscard]] SendResult send(const QString &numbers, const QString &piece) override;

    // A fresh proxy, busyTest, then UserLoginIn; FLoginID takes its result.
    void WebLogin(const QString &user, const QString &password);
    // With an open session (FLoginID > 0): UserLoginCheck, UserLoginOut and
    // the wait after logging out.
    void WebLogout();
    // UserMsgNum "total", "send", "rest" with an open session, else nothing.
    [[nodiscard]] std::optional<WebBalance> WebBalanceQuery();

    [[nodiscard]] int loginId() const { return FLoginID; }
    [[nodiscard]] bool hasProxy() const { return SMSInterface != nullptr; }
    // The day the sends are dated (tests fix it).
    void setToday(std::function<QDate()> today) { m_today = std::move(today); }

private:
    std::shared_ptr<SmsServer_wsdlPortType> proxy();
    void log(const QString &line) const;

    LogSink m_log;
    WebServiceSettings m_settings;
    std::function<QDate()> m_today;
    // Shared with the call in progress: the sender thread dispatches queued
    // jobs while it waits for an answer, so a login may replace the proxy
    // while another call still runs on the old one.
    std::shared_ptr<SmsServer_wsdlPortType> SMSInterface;
    int FLoginID = 0;
};

// What channel 2 reads from the window at every call.
struct WebAccount
{
    QString user;     // edtUser
    QString password; // edtPassword, as typed
    QString address;  // edtWeb1Http
};

// Web channel 2 ("上网通道2"): the stateless document service. Lives on the
// sender thread; setAccount() may be called from any thread.
class WebChannel2 final : public SendChannel
{
public:
    WebChannel2(LogSink log, WebServiceSettings settings);

    [[nodiscard]] QString caption() const override;
    // SendByWeb on channel 2: SendMessage, then the reply document.
    [[nodiscard]] SendResult send(const QString &numbers, const QString &piece) override;
    // QueryUserInfo; the counters when the reply says "0".
    [[nodiscard]] std::optional<WebBalance> WebBalanceQuery();

    void setAccount(const WebAccount &account);
    [[nodiscard]] WebAccount account() const;

private:
    std::unique_ptr<SmsAPIPortType> proxy(const WebAccount &account);
    void log(const QString &line) const;

    LogSink m_log;
    WebServiceSettings m_settings;
    // The channel's own transport, reused by every call; created on first use
    // on the sender thread.
    std::shared_ptr<SoapTransport> m_transport;
    mutable std::mutex m_accountMutex;
    WebAccount m_account;
};
