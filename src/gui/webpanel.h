#pragma once

#include "websvc/webinstall.h"
#include "websvc/websettings.h"

#include <QObject>

#include <functional>

class SenderThread;
class ZOdodIVIZova;

// The window's side of the two web channels: the login of service 1 (at
// show and from "设置"), the balance query ("余额查询"), the logout at close,
// and the account and address that channel 2 reads at every call. Every
// service call runs on the sender thread; the answers come back queued, so
// the window never waits for the network (but at close, for the logout).
class WebPanel : public QObject
{
    Q_OBJECT
public:
    WebPanel(ZOdodIVIZova &window, SenderThread &sender, WebChannels channels, WebServiceSettings settings);

    // WebLogin on the sender thread with the account as it stands now;
    // "设置" is disabled until the login has answered, then then() runs.
    void login(std::function<void()> then = {});
    // WebBalanceQuery of the checked channel; "余额查询" is disabled meanwhile.
    void balanceQuery();
    // WebLogout on the sender thread; waits for it at most the time limit of
    // its two exchanges plus the wait after logging out. Part of closing:
    // afterwards the panel no longer reaches the channels.
    void logoutAndWait();

    [[nodiscard]] bool loginRunning() const { return m_loginsRunning > 0; }

Q_SIGNALS:
    void loginFinished();
    void balanceFinished();

private:
    void pushAccount();

    ZOdodIVIZova &m_window;
    SenderThread &m_sender;
    WebChannels m_channels;
    WebServiceSettings m_settings;
    int m_loginsRunning = 0;
};
