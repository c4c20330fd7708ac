/*
 * Keeps the database channel's seven gateway values and the table name derived from them, stores
 * them, and opens the connection by posting the work to the sender thread; the result comes back
 * through CallIfAlive, so it only reaches a channel that still exists. Each attempt raises
 * m_connecting before it starts, and the shared answer lambda lowers it, logs a line, records ok
 * and the reason, emits connected and calls the caller's done. The settings dialog is the global
 * MobileSetForm, and its connect request saves and then connects through this object. whenSettled
 * holds one callback that checkSettled releases once no attempt is pending, at least one has
 * answered and no dialog is open. detach ends all of this when the window closes.
 */
#include "mobilechannel.h"

#include "mobilesetform.h"

#include "batch/senderthread.h"
#include "cipher/storedvaluekey.h"
#include "gateway/databasebatch.h"
#include "gateway/gatewaystartup.h"
#include "platform/callifalive.h"
#include "platform/options.h"

#include <QPointer>

MobileChannel::MobileChannel(const Options &options, SenderThread &sender, DatabaseBatch *database,
                             std::function<void(const QString &)> screenLog, QObject *parent)
    : QObject(parent), m_options(options), m_sender(sender), m_database(database), m_screenLog(std::move(screenLog))
{}

// Every change of the values passes through here, so m_info, the table name and the database's row
// values stay in step.
void MobileChannel::setInfo(const MobileInfo &info)
{
    m_info = info;
    m_tableName = ::MobileTableName(info.MobileUserName);
    // The rows of the next batch carry these; queued before any later Send.
    if (m_database)
        SetRowValuesFrom(*m_database, info);
}

void MobileChannel::ReadMobileInfo()
{
    setInfo(::ReadMobileInfo(StoredValueKey(m_options)));
}

void MobileChannel::SaveMobileInfo(const QString &aMobileUserName, const QString &aMobilePassword,
                                   const QString &aMobileServerIp, const QString &aMobileServerPort,
                                   const QString &aMobileServerName, const QString &aSendPhone,
                                   const QString &aSendUserName)
{
    const MobileInfo info{aMobileUserName,   aMobilePassword, aMobileServerIp, aMobileServerPort,
                          aMobileServerName, aSendPhone,      aSendUserName};
    setInfo(info);
    QString error;
    // A failed write is only logged: m_info and the database rows already hold the new values, so
    // the session goes on with them even though the file does not.
    if (!::SaveMobileInfo(info, StoredValueKey(m_options), &error) && m_screenLog)
        m_screenLog(QStringLiteral("数据库通道设置无法保存: ") + error);
}

void MobileChannel::ConnectMobileChannels(const QString &aMobileUserName, const QString &aMobilePassword,
                                          const QString &aMobileServerIp, const QString &aMobileServerPort,
                                          const QString &aMobileServerName, std::function<void(bool)> done)
{
    // Runs on the UI thread while the channel lives.
    auto answer = [done = std::move(done)](MobileChannel &channel, bool ok, const QString &reason,
                                           const QString &note) {
        // Taken before the callbacks run, because connected or done may destroy the channel;
        // checkSettled is reached only when the channel survived them.
        const QPointer<MobileChannel> self(&channel);
        // Balances the increment made when the attempt started, on every path including the one
        // without a database. With two attempts in flight the count goes 2, then 1, then 0, and
        // isConnecting turns false only after the last answer.
        --channel.m_connecting;
        if (!note.isEmpty() && channel.m_screenLog)
            channel.m_screenLog(note);
        if (!ok && !reason.isEmpty() && channel.m_screenLog)
            channel.m_screenLog(QStringLiteral("数据库通道: 连接失败: ") + reason);
        if (ok && channel.m_screenLog)
            channel.m_screenLog(QStringLiteral("数据库通道: 连接成功"));
        // Once set, it is never cleared, so whenSettled cannot fire before any attempt has
        // answered.
        channel.m_answered = true;
        channel.m_lastOk = ok;
        // The reason is kept only on failure, so a done callback that reads m_lastReason after a
        // success sees an empty string.
        channel.m_lastReason = ok ? QString() : reason;
        Q_EMIT channel.connected(ok);
        if (done)
            done(ok);
        if (self)
            self->checkSettled();
    };
    // Counted before the no-database branch so that its answer also balances the counter.
    ++m_connecting;
    const QPointer<MobileChannel> self(this);
    DatabaseBatch *database = m_database;
    if (!database) {
        // Without a database channel the attempt fails with a fixed reason through the same
        // answer, so the log, the signal, done and the counter behave as they do for a real
        // failure.
        CallIfAlive(self, [answer](MobileChannel &channel) {
            answer(channel, false, QStringLiteral("数据库通道不可用"), QString());
        });
        return;
    }
    const GatewayLogin login{aMobileUserName, aMobilePassword, aMobileServerIp, aMobileServerPort, aMobileServerName};
    // The blocking connect runs on the sender thread. The lambda carries copies of the login and
    // the answer, plus the raw database pointer, never the channel itself.
    m_sender.post([database, login, answer, self] {
        QString reason;
        const bool ok = database->connect(login, &reason);
        // The driver's note is read on the sender thread and logged whether or not the connection
        // opened.
        const QString note = database->connection().driverNote();
        CallIfAlive(self, [answer, ok, reason, note](MobileChannel &channel) { answer(channel, ok, reason, note); });
    });
}

void MobileChannel::ShowMobileSetForm()
{
    // After the close no dialog opens, whatever answer comes in late (a
    // connect failure queued during the close would open it): it would
    // outlive the window and keep the program from ending.
    if (m_detached)
        return;
    // Only one dialog exists at a time; a second call brings the open one to the front.
    if (MobileSetForm) {
        MobileSetForm->raise();
        MobileSetForm->activateWindow();
        return;
    }
    // Without an owner, freed when it closes, whatever the way.
    MobileSetForm = new TMobileSetForm();
    MobileSetForm->setAttribute(Qt::WA_DeleteOnClose);
    MobileSetForm->setWindowModality(Qt::ApplicationModal);
    MobileSetForm->LoadMobileInfo(m_info.MobileUserName, m_info.MobilePassword, m_info.MobileServerIp,
                                  m_info.MobileServerPort, m_info.MobileServerName, m_info.SendPhone,
                                  m_info.SendUserName);
    QPointer<MobileChannel> self(this);
    // The values are saved before the connection is tried, so they persist even when it fails.
    // done gets m_lastReason, which the answer has already set by the time it calls done.
    MobileSetForm->setConnectRequest([self](const MobileInfo &v, std::function<void(bool, const QString &)> done) {
        if (!self)
            return;
        // The values are stored before the connection is tried.
        self->SaveMobileInfo(v.MobileUserName, v.MobilePassword, v.MobileServerIp, v.MobileServerPort,
                             v.MobileServerName, v.SendPhone, v.SendUserName);
        self->ConnectMobileChannels(
            v.MobileUserName, v.MobilePassword, v.MobileServerIp, v.MobileServerPort, v.MobileServerName,
            [self, done = std::move(done)](bool ok) { done(ok, self ? self->m_lastReason : QString()); });
    });
    // Queued: a widget tells of its end before its guards are cleared.
    connect(
        MobileSetForm, &QObject::destroyed, this, [this] { checkSettled(); }, Qt::QueuedConnection);
    MobileSetForm->show();
}

void MobileChannel::whenSettled(std::function<void(bool ok, const QString &reason)> ready)
{
    m_settled = std::move(ready);
    checkSettled();
}

void MobileChannel::checkSettled()
{
    // Example: ApplyChannel failed and opened the dialog, so m_answered is true and m_connecting
    // is 0, but MobileSetForm is still set. Nothing fires until the queued destroyed call runs
    // after the dialog has gone.
    if (!m_settled || m_connecting > 0 || !m_answered || MobileSetForm)
        return;
    // The callback is cleared before it runs, so it fires once, and a whenSettled call made inside
    // it installs a new one.
    const auto ready = std::exchange(m_settled, {});
    ready(m_lastOk, m_lastReason);
}

void MobileChannel::detach()
{
    // ShowMobileSetForm returns at once from now on, and without m_database later connect attempts
    // fail without posting to the sender. Clearing m_settled drops any pending callback.
    m_detached = true;
    m_database = nullptr;
    m_settled = {};
    // When no dialog is open, the pointer is null and the delete does nothing.
    delete MobileSetForm.data();
}

void MobileChannel::ApplyChannel()
{
    QPointer<MobileChannel> self(this);
    ConnectMobileChannels(m_info.MobileUserName, m_info.MobilePassword, m_info.MobileServerIp, m_info.MobileServerPort,
                          m_info.MobileServerName, [self](bool ok) {
                              // The dialog opens only on failure, and only if the channel still
                              // exists when the answer arrives.
                              if (!ok && self)
                                  self->ShowMobileSetForm();
                          });
}
