#pragma once

#include "options.h"

#include <QString>

// The advanced-settings password is an installation setting. It is kept only
// as a salted SHA-256 ("salt:hex") under Option::AdvancedPassword; without a
// stored value the built-in default applies.
inline const QString kDefaultAdvancedPassword = QStringLiteral("tarquil");

[[nodiscard]] bool CheckAdvancedPassword(const Options &options, const QString &typed);
[[nodiscard]] bool SetAdvancedPassword(Options &options, const QString &password, QString *error = nullptr);
// The stored form of a password with a given salt (hex text).
[[nodiscard]] QString HashAdvancedPassword(const QString &saltHex, const QString &password);
