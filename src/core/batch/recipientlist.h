#pragma once

#include <QString>
#include <QStringList>

// The recipient list is the lines of the number box: hard line breaks only,
// a final line break adds no empty line, blank lines count. Recipients are
// kept exactly as typed; the channels adapt them.

// Number of recipient lines of a text ("a\nb\n" and "a\nb" both hold 2).
[[nodiscard]] qsizetype RecipientLineCount(QStringView text);

// Lines of a text by the same rule ("\r\n" or "\n" end a line).
[[nodiscard]] QStringList RecipientLines(QStringView text);

// The split pass over a list: every line holding ";" keeps the text after its
// last ";" in place, and the pieces before it are appended to the end of the
// list in their order. Nothing is trimmed, dropped or reordered otherwise.
// Example: a, b;c;d, e  ->  a, d, e, b, c
void SplitRecipientLines(QStringList &lines);

// The same pass on the text of the number box. The result has "\n" line
// breaks, and ends in one only when its last line is blank (a final line
// break adds no line); a line that ends in a CR of its own is followed by
// "\r\n", so that reading the text back gives the same lines as the list
// pass. Returns the text itself when no line holds ";".
[[nodiscard]] QString SplitRecipientText(const QString &text);
