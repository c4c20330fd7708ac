#pragma once

#include "tempfolder.h"

#include "platform/codec.h"
#include "rest/restaccountfile.h"

#include <QString>

// The program folder of an sms-send run against a REST peer: SMS.ini (tick 0,
// inFlight requests open at once, the peer's address), the account, the
// template and the message text in text.txt.
inline const QString kRestCliMessage =
    QStringLiteral("{\"template_type\":\"通知\",\"SMSTYPE\":\"充值\",\"cardid\":\"[卡号]\",\"date\":\"[日期]\"}");

inline void WriteRestCliFolder(const TempProgramFolder &dir, const QString &baseUrl, int inFlight)
{
    dir.write(QStringLiteral("SMS.ini"),
              QStringLiteral("[Options]\r\nTickMs=0\r\nRestInFlight=%1\r\nRestBaseUrl=%2\r\n")
                  .arg(inFlight)
                  .arg(baseUrl)
                  .toUtf8());
    (void)RestAccountFile(QStringLiteral("mirtz")).save(QStringLiteral("shop"), QStringLiteral("password"));
    dir.write(QStringLiteral("TavrelTemplate.ini"),
              Codec::legacy().fromUnicode(QStringLiteral("[充值]\r\nTemplateID=SMS_1\r\n")));
    dir.write(QStringLiteral("text.txt"), kRestCliMessage.toUtf8());
}
