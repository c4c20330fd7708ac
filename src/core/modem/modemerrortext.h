#pragma once

#include "modemreplyparser.h"

#include <QString>

// The operator's words for a failure result code of the modem: a
// "+CMS ERROR: n" with its meaning in words and the code after it in
// brackets, "网络故障(+CMS ERROR: 38)"; any other answer as the modem gave it.
[[nodiscard]] QString ModemErrorText(const ModemAnswer &answer);
// The meaning of a message service failure code (3GPP TS 27.005 section
// 3.2.5: 0-127 the network's cause of TS 24.011, 128-255 the failure cause of
// TS 23.040, 300-500 the modem's own); an empty string for a code it does
// not name.
[[nodiscard]] QString CmsErrorMeaning(int code);
