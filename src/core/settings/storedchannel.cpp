/*
 * Turns the main window's stored settings into what a batch sends with. The checked channel radio
 * button picks the channel, and the port, status-report, web-account and group-size values are
 * read from their controls by name. The file also maps channel values to their command-line names
 * and back, matching names case-insensitively on the way in.
 */
#include "storedchannel.h"

const QStringList &ParityBoxItems()
{
    static const QStringList items{QStringLiteral("无"), QStringLiteral("奇校验"), QStringLiteral("偶校验"),
                                   QStringLiteral("标记"), QStringLiteral("空格")};
    return items;
}

StoredChannel StoredChannelOf(const WindowSettings &settings)
{
    StoredChannel stored;
    // The store's order of the group (rbMobile, rbPhone, rbWeb, rbWeb1).
    QString checked = QStringLiteral("rbPhone");
    // Each checked "rb" item overwrites the choice, so the last one in items() order wins. For
    // example, with rbMobile and rbWeb1 both checked, rbWeb1 wins and gives Web2. With none
    // checked, rbPhone stays, and rbWeb falls through to Web1.
    for (const WindowSetting &item : settings.items())
        if (item.kind == WindowSetting::Kind::Checked && item.control.startsWith(u"rb") && item.checked)
            checked = item.control;
    // bbtnSendClick: rbPhone ? modem : rbMobile ? database : rbWeb1 ? web 2 : web 1.
    stored.channel = checked == u"rbPhone"    ? BatchChannel::Modem
                     : checked == u"rbMobile" ? BatchChannel::Database
                     : checked == u"rbWeb1"   ? BatchChannel::Web2
                                              : BatchChannel::Web1;
    // An editable box: a typed parity that is no item gives no parity.
    stored.port = PortSettings::fromTexts(
        settings.text(QStringLiteral("cbCom")), settings.text(QStringLiteral("cbBaudRate")),
        int(ParityBoxItems().indexOf(settings.text(QStringLiteral("cbParity")))),
        settings.text(QStringLiteral("cbStopBits")), settings.text(QStringLiteral("cbByteSize")));
    stored.statusReport = settings.checked(QStringLiteral("cbSendStatReturn"));
    stored.webAccount = {settings.text(QStringLiteral("edtUser")), settings.text(QStringLiteral("edtPassword")),
                         settings.text(QStringLiteral("edtWeb1Http"))};
    // Any group size other than one per message comes from kWebGroupSize.
    stored.groupSize = settings.checked(QStringLiteral("chkOneSend")) ? 1 : kWebGroupSize;
    return stored;
}

std::optional<BatchChannel> BatchChannelFromName(const QString &name)
{
    // Compares against BatchChannelName, so the two functions cannot drift apart: "WEB1" gives
    // Web1, and an empty or unknown name gives nullopt.
    for (BatchChannel c : {BatchChannel::Modem, BatchChannel::Web1, BatchChannel::Web2, BatchChannel::Database})
        if (name.compare(BatchChannelName(c), Qt::CaseInsensitive) == 0)
            return c;
    return std::nullopt;
}

QString BatchChannelName(BatchChannel channel)
{
    switch (channel) {
    case BatchChannel::Modem:
        return QStringLiteral("modem");
    case BatchChannel::Web1:
        return QStringLiteral("web1");
    case BatchChannel::Web2:
        return QStringLiteral("web2");
    case BatchChannel::Database:
        return QStringLiteral("database");
    }
    // Reached only for a value outside the four enumerators, which gets an empty name.
    return {};
}
