#pragma once

#include "portsettings.h"

#include <QByteArray>
#include <QString>

// The byte pipe to the modem. Used from one thread only (the sender), in
// blocking style: nothing here needs an event loop.
class ModemTransport
{
public:
    virtual ~ModemTransport() = default;

    // Opens the line with the settings; false with the reason when it cannot.
    [[nodiscard]] virtual bool open(const PortSettings &settings, QString *reason) = 0;
    // Releases the line; bytes not yet read are dropped.
    virtual void close() = 0;
    [[nodiscard]] virtual bool isOpen() const = 0;
    // Hands every byte to the line; false with the reason when the line is gone.
    [[nodiscard]] virtual bool write(const QByteArray &bytes, QString *reason) = 0;
    // Waits up to timeoutMs for bytes and appends what arrived to *bytes (none
    // on a timeout). False with the reason when the line failed.
    [[nodiscard]] virtual bool read(int timeoutMs, QByteArray *bytes, QString *reason) = 0;
};
