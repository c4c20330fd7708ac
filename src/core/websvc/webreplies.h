#pragma once

#include <QDate>
#include <QString>

#include <optional>

// The service-2 reply documents and the code tables of both services. Pure.

// A reply document of service 2: "<root return=... info=...>" with, for the
// balance, the children TOTALIN, TOTALSEND and RICHES.
struct SmsApiReplyDocument
{
    bool wellFormed = false;
    std::optional<QString> returnCode; // "/root/@return"
    std::optional<QString> info;       // "/root/@info"
    std::optional<QString> totalIn;    // "/root/TOTALIN"
    std::optional<QString> totalSend;  // "/root/TOTALSEND"
    std::optional<QString> riches;     // "/root/RICHES"
};
[[nodiscard]] SmsApiReplyDocument ReadSmsApiReplyDocument(const QString &text);

// The text of a UserLoginIn result that refuses the login ("未知错误", ...),
// or nothing for a result that counts as logged in.
[[nodiscard]] std::optional<QString> LoginRefusalText(int result);

// The text of the state of a channel-1 send ("成功发送", "剩余条数不够", ...);
// empty for a state not in the table.
[[nodiscard]] QString SendStateText(int state);

// isXLT of a channel-1 send: 0 when the group begins with "1", else 1.
[[nodiscard]] int XltFlag(const QString &numbers);

// sendTime of a channel-1 send: the day number counted from 30 December 1899.
[[nodiscard]] int DayNumber(const QDate &date);
