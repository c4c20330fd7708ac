#pragma once

#include "platform/options.h"

#include <QString>

// The key text of every enciphered value kept in an INI file: the option
// StoredValueKey of the options file. This is the one place that reads it.
// An empty value counts as unset (an empty key would be the all-zero DES key).
[[nodiscard]] QString StoredValueKey(const Options &options);
