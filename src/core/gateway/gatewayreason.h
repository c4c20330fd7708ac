#pragma once

#include <QString>

// What a failed connection to the gateway database means, in one Chinese
// sentence the operator can act on, taken from the driver's text (MariaDB /
// MySQL error numbers and texts, Oracle ORA- codes, ODBC states). Empty when
// the reason is none of the known ones.
[[nodiscard]] QString GatewayReasonInWords(const QString &driverText);

// A database error as the operator reads it: led by its meaning where it is
// known, else by "数据库服务器返回错误", then the driver's own text (often
// English). A text that already speaks Chinese stays as it is.
[[nodiscard]] QString GatewayErrorForOperator(const QString &driverText);
