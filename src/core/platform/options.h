#pragma once

#include "profilefile.h"

#include <QString>

#include <span>

// Installation options: "SMS.ini" in the program folder, section "Options".
// Every key has a default, so a missing file or key is normal. This table is
// the one place where option keys are named.
enum class Option {
    AdvancedPassword,         // salted SHA-256 "salt:hex" of the advanced-settings password
    StoredValueKey,           // key text of every enciphered INI value
    CodePage,                 // legacy 8-bit code page of files, logs and serial writes
    TickMs,                   // length of one wait tick
    UpdateUrl,                // built-in update address shown by "默认地址"
    ModemCommandTimeoutMs,    // OK after "AT+CMGF=0"
    ModemPromptTimeoutMs,     // ">" after "AT+CMGS=n"
    ModemSendTimeoutMs,       // "+CMGS: mr" and OK after the frame
    HttpTimeoutMs,            // one HTTP exchange of the web services and the REST service
    GatewayDriver,            // Qt SQL driver of the database channel: QOCI, QODBC, QMYSQL, QMARIADB;
                              // empty: QOCI where its plugin is installed, else QODBC
    GatewayConnectOptions,    // passed through to the driver (QSqlDatabase::setConnectOptions)
    GatewayOdbcConnection,    // QODBC connection string with %SERVER%, %PORT%, %DATABASE%
    GatewayBatchRows,         // database channel: rows per transaction
    GatewayStatementTimeoutS, // database channel: time limit of one read or write on the line, seconds
    RestBaseUrl,              // base address of the REST SMS service, path ending in "/sms-rest/"
    RestInFlight,             // REST batch: requests open at once (1 to 64)
    RestMaxPerSecond,         // REST batch: most requests started in any one second; 0 no cap
    WebService1Host,          // host (and ":port") of web service 1: http://<host>/net_server.php
    WebService2Host,          // host of the default address of web channel 2 (port 9801)
    WebService2Namespace,     // target namespace URI of web service 2
    WebLogoutWaitMs,          // the wait after logging out of web service 1
    LogViewLines,             // lines "信息监视" (mmLog) keeps; older ones leave the window
    LongSms,                  // modem: "pieces" (SMS of 70 units each) or "concatenated" (one long SMS)
    Gsm7,                     // modem, concatenated: a text of the GSM 7-bit alphabet goes as 7-bit (1) or UCS2 (0)
    DeliveryWaitMinutes,      // modem: the port stays open this long after a pass to read status reports
    LongSmsReference,         // modem: the last reference of a concatenated message (written by the console)
    ModemPorts,               // modem: ports of several modems sharing each batch ("1,2,3"); empty: one modem
    KeepJournalDays,          // days batch journals and reports are kept; 0 keeps them for good
    NumberRegion,             // "整理号码": region (ISO 3166) of numbers written without "+"
    MobileOnly,               // "整理号码": 1 takes out numbers that are not mobile numbers
    OptOutWords,              // replies (whole text, any case) that put the sender on the opt-out list
    SendHours,                // "HH:MM-HH:MM": batches hand numbers over only then; empty: any time
};

struct OptionInfo
{
    Option id;
    const char *key;
    const char *defaultValue;
};

class Options
{
public:
    // Options of "SMS.ini" in the program folder.
    Options();
    explicit Options(QString iniPath);

    [[nodiscard]] static const OptionInfo &info(Option option);
    // Every option, in the table's order.
    [[nodiscard]] static std::span<const OptionInfo> all();
    [[nodiscard]] static QString defaultValue(Option option);

    [[nodiscard]] QString value(Option option) const;
    // A value that is not a whole number gives the default.
    [[nodiscard]] int intValue(Option option) const;
    [[nodiscard]] bool setValue(Option option, const QString &value, QString *error = nullptr);

    // Serial device of port number n: section "SerialPorts", key n.
    [[nodiscard]] QString serialDevice(int portNumber) const;

    [[nodiscard]] const QString &path() const { return m_path; }

private:
    QString m_path;
};

// Reads the code page and the tick length of the options into the process-wide
// codec and wait; called once at start.
void ApplyProcessOptions(const Options &options);
