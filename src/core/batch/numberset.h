#pragma once

#include <QSet>
#include <QString>

// A set of numbers (or web groups) that stays small when it holds many: a
// number of up to 17 digits is kept as one integer, anything else as its text.
class NumberSet
{
public:
    // Whether numbers was not in the set (it is now).
    bool insert(const QString &numbers);
    [[nodiscard]] bool contains(const QString &numbers) const;
    [[nodiscard]] qsizetype size() const { return m_digits.size() + m_others.size(); }
    void clear();

private:
    QSet<quint64> m_digits; // the digits' value and their count
    QSet<QString> m_others;
};
