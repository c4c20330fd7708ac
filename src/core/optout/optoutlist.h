#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class NumberChecker;
class QLockFile;

// The opt-out list: "SMSOptOut.txt" in the program folder, one number a
// line, UTF-8 (a byte-order mark is read and not written). Numbers are kept
// as the number check puts them: the national number for the region of the
// option NumberRegion ("+86 139-0000-0001" and "8613900000001" are
// "13900000001"), other countries' numbers in "+" form. The file is the
// truth: each front door and the engine read it when they need it, and every
// change is written at once (under a temporary name, then renamed).
class OptOutList
{
public:
    OptOutList(QString programFolder, QString region);
    ~OptOutList();
    OptOutList(const OptOutList &) = delete;
    OptOutList &operator=(const OptOutList &) = delete;

    [[nodiscard]] static QString fileName() { return QStringLiteral("SMSOptOut.txt"); }
    [[nodiscard]] QString path() const;

    // The number as the list keeps it; empty when it holds no digit.
    [[nodiscard]] QString normalise(QStringView number) const;

    // Reads the file; a missing file is an empty list. False with the reason
    // when it cannot be read.
    [[nodiscard]] bool load(QString *error);
    [[nodiscard]] const QStringList &numbers() const { return m_numbers; }
    [[nodiscard]] bool contains(QStringView number) const;

    // Adds the numbers not listed yet (newly: those, normalised) to the list as
    // the file stands (read again under the list's lock) and writes the file; texts without a digit go to rejected.
    // False with the reason when the file cannot be written (the list stays as it was).
    [[nodiscard]] bool add(const QStringList &numbers, QStringList *newly, QString *error,
                           QStringList *rejected = nullptr);
    // Takes the numbers out of the list as the file stands and writes the file.
    [[nodiscard]] bool remove(const QStringList &numbers, QString *error);

    // For the engine: a test for listed numbers as the file stands now, or an
    // empty function when the list is empty (or unreadable: error says why).
    [[nodiscard]] static std::function<bool(const QString &number)>
    matcher(const QString &programFolder, const QString &region, QString *error = nullptr);

private:
    [[nodiscard]] bool lockAndReload(QLockFile &lock, QString *error);
    [[nodiscard]] bool save(const QStringList &numbers, QString *error);

    QString m_programFolder;
    std::unique_ptr<NumberChecker> m_checker;
    QStringList m_numbers;
    QSet<QString> m_set;
};

// The option OptOutWords: "T,TD,N,退订,取消" as its words, trimmed.
[[nodiscard]] QStringList OptOutWordsFrom(const QString &option);
// Whether a reply is one of the words: the whole text, trimmed, without regard to case.
[[nodiscard]] bool IsOptOutReply(const QString &text, const QStringList &words);
