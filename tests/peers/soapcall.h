#pragma once

#include "scriptedhttpserver.h"

#include <QByteArray>
#include <QMap>
#include <QString>

// A SOAP request as a test peer received it: the operation element's local
// name and the texts of its children by local name (both services).
struct SoapCall
{
    QString operation;
    QMap<QString, QString> params;
    QByteArray action; // the SOAPAction header as sent
};

[[nodiscard]] SoapCall ParseSoapCall(const ScriptedHttpServer::Request &request);
