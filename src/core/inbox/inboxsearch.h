#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

// The search of the inbox by the sender's number. The digits typed are
// looked for anywhere in the digits of the number ("0001" finds
// 13900000001); blanks, dashes and full-width digits do not matter. Typed
// with the region's country code in front ("+86 139-0000-0001", "0086…",
// "86…"), the digits after the code are looked for too, so that the national
// number is found whether it came in national or in "+" form. A search
// without a digit looks for the text in a sender's name ("MyBank").
class InboxNumberSearch
{
public:
    // countryCode: the region's country calling code, 0 when unknown.
    InboxNumberSearch(QStringView typed, int countryCode);

    // Nothing typed: every message matches.
    [[nodiscard]] bool isEmpty() const { return m_needles.isEmpty() && m_name.isEmpty(); }
    [[nodiscard]] bool matches(QStringView number) const;

private:
    QStringList m_needles; // digits
    QString m_name;        // a search without a digit
};

// The digits of the text, full-width ones as ASCII.
[[nodiscard]] QString DigitsOf(QStringView text);
