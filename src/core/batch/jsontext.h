#pragma once

#include <QString>

// Is the message text one JSON object (RFC 8259)? CR LF pairs count as one
// space first, blanks may surround the value, nothing else may follow it.
// A bare number, string, array, true, false or null is not an object, and
// neither is anything that fails to parse: such texts are ordinary messages.
[[nodiscard]] bool IsJsonObjectText(const QString &text);
