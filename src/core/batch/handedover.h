#pragma once

#include <QString>
#include <QStringList>

// Takes the numbers a list loop handed over for good out of the number box's
// text: for each number, in order, the first line equal to it (compared
// without regard to case) is deleted, if there is one. A number handed over
// twice takes two equal lines. Linear in the length of the text. The result
// has "\n" line breaks and ends in one when the text did.
[[nodiscard]] QString RemoveHandedOver(const QString &text, const QStringList &numbers);
