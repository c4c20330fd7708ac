#pragma once

#include <QString>

// What a failed connection to the gateway database means, in one Chinese
// sentence the operator can act on, taken from the driver's text (MariaDB /
// MySQL error numbers and texts, Oracle ORA- codes, ODBC states). Empty when
// the reason is none of the known ones.
[[nodiscard]] QString GatewayReasonInWords(const QString &driverText);
