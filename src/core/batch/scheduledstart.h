#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// The moment a scheduled batch starts, as an operator writes it:
// "YYYY-MM-DD HH:MM", or "HH:MM" for the next such time after now (today's,
// or tomorrow's when it has passed). A moment that is not after now is
// refused: a batch meant for 8 o'clock must not go out at once at 9.
[[nodiscard]] std::optional<QDateTime> ParseStartTime(const QString &text, const QDateTime &now,
                                                      QString *error = nullptr);

// "12月16日08:00", as the operator is told the time of a scheduled batch.
[[nodiscard]] QString StartTimeText(const QDateTime &at);

// "已安排在12月16日08:00发送300个号码,是否保留?"
[[nodiscard]] QString KeepScheduledQuestion(const QDateTime &at, int numberCount);
