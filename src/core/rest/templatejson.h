#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The template JSON: the message text that routes a send to the REST SMS
// service. A one-line compact object of string members: "template_type",
// "SMSTYPE", then one member per placeholder of the template content.

// Every placeholder of a template content, left to right, matches not
// overlapping, the same one as often as it occurs: a dollar sign and one or
// more lower-case letters a-z in braces, such as ${code}. ${Code} and
// ${user_name} are not placeholders.
[[nodiscard]] QStringList FindPlaceholders(const QString &content);

// The lines of a multi-line box as the operator counts them: none for an
// empty text, and a last line break opens no further line.
[[nodiscard]] QStringList BoxLines(const QString &text);

// The question that shows the matching of placeholders to field names, the
// field names as typed.
[[nodiscard]] QString MatchingQuestion(const QStringList &placeholders, const QStringList &fields);

// The template JSON in UTF-8: "template_type" = type trimmed, "SMSTYPE" = name
// trimmed, then for each placeholder i the member placeholders[i] =
// "[" + fields[i] without any blanks + "]". Both lists have the same length.
[[nodiscard]] QByteArray BuildTemplateJson(const QString &type, const QString &name, const QStringList &placeholders,
                                           const QStringList &fields);
