/*
 * Maps each Option to its INI key and default through a static table, and reads and writes those
 * keys in section "Options" of the options file. It builds a fresh ProfileFile for each call, so
 * every read sees the file as it is now. Values missing from the file fall back to the table's
 * defaults. ApplyProcessOptions pushes the code page and the tick length into process-wide codec
 * and wait state.
 */
#include "options.h"

#include "programfolder.h"
#include "pumpwait.h"

#include <array>

namespace {

const QString kSection = QStringLiteral("Options");

// Each Option needs a row here. info() scans linearly and takes the first match, and all() exposes
// the rows in this order. Keys are read as Latin-1 and defaults as UTF-8.
constexpr auto kOptions = std::to_array<OptionInfo>({
    {Option::AdvancedPassword, "AdvancedPassword", ""},
    {Option::StoredValueKey, "StoredValueKey", "mirtz"},
    {Option::CodePage, "CodePage", "GBK"},
    {Option::TickMs, "TickMs", "55"},
    {Option::UpdateUrl, "UpdateUrl", "http://www.tavrel.cn/down/sms.inf"},
    {Option::ModemCommandTimeoutMs, "ModemCommandTimeoutMs", "5000"},
    {Option::ModemPromptTimeoutMs, "ModemPromptTimeoutMs", "10000"},
    {Option::ModemSendTimeoutMs, "ModemSendTimeoutMs", "60000"},
    {Option::HttpTimeoutMs, "HttpTimeoutMs", "30000"},
    {Option::GatewayDriver, "GatewayDriver", ""},
    {Option::GatewayConnectOptions, "GatewayConnectOptions", ""},
    {Option::GatewayOdbcConnection, "GatewayOdbcConnection",
     "DRIVER={Oracle ODBC Driver};DBQ=%SERVER%:%PORT%/%DATABASE%"},
    {Option::GatewayBatchRows, "GatewayBatchRows", "1000"},
    {Option::GatewayStatementTimeoutS, "GatewayStatementTimeoutS", "30"},
    {Option::RestBaseUrl, "RestBaseUrl", "http://www.tavrel.cn/sms-rest/"},
    {Option::RestInFlight, "RestInFlight", "4"},
    {Option::RestMaxPerSecond, "RestMaxPerSecond", "0"},
    {Option::WebService1Host, "WebService1Host", "127.0.0.1"},
    {Option::WebService2Host, "WebService2Host", "127.0.0.1"},
    {Option::WebService2Namespace, "WebService2Namespace", "http://sms.tavrel.cn"},
    {Option::WebLogoutWaitMs, "WebLogoutWaitMs", "4000"},
    {Option::LogViewLines, "LogViewLines", "5000"},
    {Option::LongSms, "LongSms", "pieces"},
    {Option::Gsm7, "Gsm7", "0"},
    {Option::DeliveryWaitMinutes, "DeliveryWaitMinutes", "10"},
    {Option::LongSmsReference, "LongSmsReference", "0"},
    {Option::ModemPorts, "ModemPorts", ""},
    {Option::KeepJournalDays, "KeepJournalDays", "30"},
    {Option::NumberRegion, "NumberRegion", "CN"},
    {Option::MobileOnly, "MobileOnly", "1"},
    {Option::OptOutWords, "OptOutWords", "T,TD,N,退订,取消"},
    {Option::SendHours, "SendHours", ""},
});

// The options file is ASCII apart from what an administrator may type into
// values; read it in the code page it names.
ProfileFile file(const QString &path)
{
    // The legacy codec is fetched at each call, so a code page set later by ApplyProcessOptions
    // applies to every read and write after it.
    return ProfileFile(path, Codec::legacy());
}

} // namespace

// ProgramFile resolves the program folder once, here; the path stays fixed for this object
// afterwards.
Options::Options() : Options(ProgramFile(QStringLiteral("SMS.ini"))) {}

Options::Options(QString iniPath) : m_path(std::move(iniPath)) {}

const OptionInfo &Options::info(Option option)
{
    for (const auto &o : kOptions)
        if (o.id == option)
            return o;
    // An enumerator without a row falls off the loop into Q_UNREACHABLE, so every Option must be
    // listed in kOptions.
    Q_UNREACHABLE();
}

std::span<const OptionInfo> Options::all()
{
    return kOptions;
}

QString Options::defaultValue(Option option)
{
    return QString::fromUtf8(info(option).defaultValue);
}

QString Options::value(Option option) const
{
    // Key lookup in ProfileFile ignores case, and a key absent from the file yields the table's
    // default.
    return file(m_path).readString(kSection, QString::fromLatin1(info(option).key), defaultValue(option));
}

int Options::intValue(Option option) const
{
    bool ok = false;
    const int v = value(option).toInt(&ok);
    // Example: TickMs "abc" or "" fails toInt and gives the default 55; "-5" parses and is
    // returned as -5, which ApplyProcessOptions then rejects.
    return ok ? v : defaultValue(option).toInt();
}

bool Options::setValue(Option option, const QString &value, QString *error)
{
    ProfileFile f = file(m_path);
    // The write changes only this option's line, creating the section or the file when missing.
    // The error text comes from the same ProfileFile that attempted the write.
    const bool ok = f.writeString(kSection, QString::fromLatin1(info(option).key), value);
    if (!ok && error)
        *error = f.lastError();
    return ok;
}

QString Options::serialDevice(int portNumber) const
{
    // There is no default, so a port number with no entry gives an empty string.
    return file(m_path).readString(QStringLiteral("SerialPorts"), QString::number(portNumber));
}

void ApplyProcessOptions(const Options &options)
{
    const QByteArray cp = options.value(Option::CodePage).toLatin1();
    // A code page name that Codec does not accept falls back to the table's default. The value
    // itself was read with the legacy codec in effect before this call.
    Codec::setLegacy(Codec(cp).isValid() ? cp : Options::defaultValue(Option::CodePage).toLatin1());
    const int tick = options.intValue(Option::TickMs);
    // A negative tick is replaced by the default; zero is kept as given.
    SetTickMs(tick >= 0 ? tick : Options::defaultValue(Option::TickMs).toInt());
}
