#pragma once

#include "platform/options.h"

#include <QString>

// What the web channels take from "SMS.ini", read once at start.
struct WebServiceSettings
{
    QString service1Host = QStringLiteral("127.0.0.1"); // WebService1Host
    QString service2Host = QStringLiteral("127.0.0.1"); // WebService2Host
    QString service2Namespace;                          // WebService2Namespace
    int httpTimeoutMs = 30000;                          // HttpTimeoutMs
    int logoutWaitMs = 4000;                            // WebLogoutWaitMs

    [[nodiscard]] static WebServiceSettings fromOptions(const Options &options);
    // The default address of channel 2 ("默认接口地址").
    [[nodiscard]] QString defaultService2Address() const;
};
