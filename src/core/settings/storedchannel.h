#pragma once

#include "windowsettings.h"

#include "batch/batchsnapshot.h"
#include "modem/portsettings.h"
#include "websvc/webchannels.h"

#include <optional>

// What a batch needs of the main window's stored settings ("ZAZARAD1.Ini"):
// the checked channel and that channel's values, read as the window reads
// its controls at Send. The sender without a window sends with these, so
// that both doors send alike from the same files.
struct StoredChannel
{
    BatchChannel channel = BatchChannel::Modem;
    PortSettings port;             // cbCom, cbBaudRate, cbParity, cbStopBits, cbByteSize
    bool statusReport = false;     // cbSendStatReturn
    WebAccount webAccount;         // edtUser, edtPassword, edtWeb1Http
    int groupSize = kWebGroupSize; // 1 with chkOneSend
};

// The items of the parity box in their order; the index is the parity.
[[nodiscard]] const QStringList &ParityBoxItems();

// The channel radio buttons form one group: restoring checks every stored
// checked one in the store's order, so the last checked wins; with none
// checked the modem (the window's initial choice) stays.
[[nodiscard]] StoredChannel StoredChannelOf(const WindowSettings &settings);

// Command-line names of the channels: "modem", "web1", "web2", "database".
// "rest" is no channel of its own: a JSON object text goes there anyway.
[[nodiscard]] std::optional<BatchChannel> BatchChannelFromName(const QString &name);
[[nodiscard]] QString BatchChannelName(BatchChannel channel);
