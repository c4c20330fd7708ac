#pragma once

#include <QJsonObject>
#include <QString>

// What the sms-send tests share: the template text a REST batch sends and
// what one run of the command left behind.

inline const QString kTemplateText =
    QStringLiteral("{\"template_type\":\"通知\",\"SMSTYPE\":\"充值\",\"cardid\":\"[卡号]\",\"date\":\"2024\"}");

struct Run
{
    int exitCode = -1;
    QString out;
    QString err;
    QJsonObject json; // standard output as a JSON object, with --json
};
