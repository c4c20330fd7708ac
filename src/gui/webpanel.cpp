#include "webpanel.h"

#include "mainwindow.h"

#include "batch/senderthread.h"
#include "platform/callifalive.h"

#include <QEventLoop>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <memory>
#include <optional>

WebPanel::WebPanel(ZOdodIVIZova &window, SenderThread &sender, WebChannels channels, WebServiceSettings settings)
    : QObject(&window), m_window(window), m_sender(sender), m_channels(channels), m_settings(std::move(settings))
{
    // Channel 2 reads the account and the address at every call: keep its copy
    // current with every edit.
    for (QLineEdit *edit : {window.edtUser, window.edtPassword, window.edtWeb1Http})
        connect(edit, &QLineEdit::textChanged, this, &WebPanel::pushAccount);
    connect(window.btnWebSearch, &QPushButton::clicked, this, &WebPanel::balanceQuery);
    pushAccount();
}

void WebPanel::pushAccount()
{
    if (m_channels.web2)
        m_channels.web2->setAccount(
            {m_window.edtUser->text(), m_window.edtPassword->text(), m_window.edtWeb1Http->text()});
}

void WebPanel::login(std::function<void()> then)
{
    WebChannel1 *web1 = m_channels.web1;
    if (!web1) {
        if (then)
            then();
        return;
    }
    ++m_loginsRunning;
    m_window.bbtnSetParameter->setEnabled(false);
    const QString user = m_window.edtUser->text();
    const QString password = m_window.edtPassword->text();
    QPointer<WebPanel> self(this);
    m_sender.post([web1, user, password, self, then = std::move(then)] {
        web1->WebLogin(user, password);
        CallIfAlive(self, [then](WebPanel &panel) {
            if (--panel.m_loginsRunning == 0)
                panel.m_window.bbtnSetParameter->setEnabled(true);
            emit panel.loginFinished();
            if (then)
                then();
        });
    });
}

void WebPanel::balanceQuery()
{
    std::function<std::optional<WebBalance>()> query;
    if (m_window.rbWeb->isChecked() && m_channels.web1) {
        WebChannel1 *web1 = m_channels.web1;
        query = [web1] { return web1->WebBalanceQuery(); };
    } else if (m_window.rbWeb1->isChecked() && m_channels.web2) {
        pushAccount();
        WebChannel2 *web2 = m_channels.web2;
        query = [web2] { return web2->WebBalanceQuery(); };
    } else {
        return;
    }
    m_window.btnWebSearch->setEnabled(false);
    QPointer<WebPanel> self(this);
    m_sender.post([query, self] {
        const std::optional<WebBalance> balance = query();
        CallIfAlive(self, [balance](WebPanel &panel) {
            if (balance) {
                panel.m_window.edtTotal->setText(balance->total);
                panel.m_window.edtSend->setText(balance->send);
                panel.m_window.edtRest->setText(balance->rest);
            }
            panel.m_window.btnWebSearch->setEnabled(true);
            emit panel.balanceFinished();
        });
    });
}

void WebPanel::logoutAndWait()
{
    WebChannel1 *web1 = m_channels.web1;
    // The sender shuts down next and destroys the channels: from here on
    // the panel no longer reaches them.
    m_channels = {};
    if (!web1)
        return;
    // The loop runs the window's other events meanwhile: a box the logout
    // shows (a fault) is answered in its own loop, and nothing waits on a
    // thread that waits here.
    QEventLoop loop;
    QPointer<QEventLoop> waiting(&loop);
    m_sender.post([web1, waiting] {
        web1->WebLogout();
        // Queued behind the log lines of the logout, so they are shown first.
        CallIfAlive(waiting, [](QEventLoop &l) { l.quit(); });
    });
    QTimer limit;
    limit.setSingleShot(true);
    connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    limit.start(2 * m_settings.httpTimeoutMs + m_settings.logoutWaitMs + 1000);
    // No clicks or keys meanwhile: the close is confirmed, and a Send or a
    // dialog opened now would reach channels that are about to go.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}
