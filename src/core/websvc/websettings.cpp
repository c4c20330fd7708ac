/*
 * Copies the web options once into plain settings: texts are trimmed, and both times are clamped
 * so that a negative option reads as 0.
 */
#include "websettings.h"

#include "smsapi.h"

WebServiceSettings WebServiceSettings::fromOptions(const Options &options)
{
    WebServiceSettings s;
    s.service1Host = options.value(Option::WebService1Host).trimmed();
    s.service2Host = options.value(Option::WebService2Host).trimmed();
    s.service2Namespace = options.value(Option::WebService2Namespace).trimmed();
    s.httpTimeoutMs = std::max(0, options.intValue(Option::HttpTimeoutMs));
    s.logoutWaitMs = std::max(0, options.intValue(Option::WebLogoutWaitMs));
    return s;
}

QString WebServiceSettings::defaultService2Address() const
{
    // Derived from service2Host alone.
    return DefaultSmsApiAddress(service2Host);
}
