#pragma once

#include "gateway/mobileinfo.h"

#include <QObject>
#include <QString>

#include <functional>

class DatabaseBatch;
class Options;
class SenderThread;
class QWidget;

// The window's side of the database channel: the seven gateway values and
// the schema derived from them, the settings dialog, and connecting on the
// sender thread. The window never waits: the answer of a connection comes
// back as a queued call.
class MobileChannel : public QObject
{
    Q_OBJECT
public:
    // database: the channel on the sender thread, or none (never connects).
    // screenLog: a line for the window's log ("信息监视").
    MobileChannel(const Options &options, SenderThread &sender, DatabaseBatch *database,
                  std::function<void(const QString &)> screenLog, QObject *parent = nullptr);

    // Loads the seven values from "SMSSetup.ini" and derives MobileTableName.
    void ReadMobileInfo();
    // Sets the seven values, derives MobileTableName and writes all seven keys.
    void SaveMobileInfo(const QString &aMobileUserName, const QString &aMobilePassword, const QString &aMobileServerIp,
                        const QString &aMobileServerPort, const QString &aMobileServerName, const QString &aSendPhone,
                        const QString &aSendUserName);
    // Opens the connection on the sender thread; done(true) when it is open.
    void ConnectMobileChannels(const QString &aMobileUserName, const QString &aMobilePassword,
                               const QString &aMobileServerIp, const QString &aMobileServerPort,
                               const QString &aMobileServerName, std::function<void(bool ok)> done = {});
    // The settings dialog, filled with the stored values (raised when it is
    // already open).
    void ShowMobileSetForm();
    // The channel switch: connect with the stored values; the dialog opens
    // when that fails.
    void ApplyChannel();

    [[nodiscard]] const MobileInfo &info() const { return m_info; }
    [[nodiscard]] const QString &MobileTableName() const { return m_tableName; }
    // A connection is being opened.
    [[nodiscard]] bool isConnecting() const { return m_connecting > 0; }
    // Calls ready(ok, reason) once the connection attempts have answered and
    // the settings dialog, if one is open, has been closed: ok when the last
    // attempt connected. Automatic mode waits for it before its Send.
    void whenSettled(std::function<void(bool ok, const QString &reason)> ready);
    // The window closes: the dialog goes with it and opens no more, and
    // nothing reaches the database channel any more (the sender is about to
    // destroy it).
    void detach();

Q_SIGNALS:
    void connected(bool ok);

private:
    void setInfo(const MobileInfo &info);
    void checkSettled();

    const Options &m_options;
    SenderThread &m_sender;
    DatabaseBatch *m_database;
    std::function<void(const QString &)> m_screenLog;
    MobileInfo m_info;
    QString m_tableName;
    int m_connecting = 0;
    bool m_lastOk = false;
    bool m_answered = false;
    bool m_detached = false;
    QString m_lastReason;
    std::function<void(bool, const QString &)> m_settled;
};
