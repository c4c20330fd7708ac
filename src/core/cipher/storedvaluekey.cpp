/*
 * Reads StoredValueKey and falls back to its default when the value is empty.
 */
#include "storedvaluekey.h"

QString StoredValueKey(const Options &options)
{
    const QString key = options.value(Option::StoredValueKey);
    return key.isEmpty() ? Options::defaultValue(Option::StoredValueKey) : key;
}
