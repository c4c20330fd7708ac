#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

// One message in the inbox.
struct InboxEntry
{
    QDateTime time;
    QString number;
    QString text;

    friend bool operator==(const InboxEntry &, const InboxEntry &) = default;
};

// A place in an inbox file that could not be read.
struct InboxProblem
{
    QString path;
    int line = 0; // the row's first line in the file (1: the column names); 0: the whole file
    QString reason;

    // "收件箱文件<path>第3行无法读取:引号不成对"
    [[nodiscard]] QString text() const;
};

// The messages that could be read, and where the files could not be read.
struct InboxReading
{
    QList<InboxEntry> entries;
    QList<InboxProblem> problems;
};

// The received messages: SMSInbox/<yyyyMMdd>.csv in the program folder, one
// file a day of receipt, UTF-8 with a byte-order mark, columns 时间, 号码,
// 内容. Folder 0700 and files 0600, as for the other records. Each message is
// appended and flushed to the disk before append() returns, so that a message
// deleted from the modem afterwards is never lost.
class InboxStore
{
public:
    explicit InboxStore(QString programFolder);

    [[nodiscard]] QString folder() const;
    [[nodiscard]] QString fileFor(const QDate &day) const;

    // False with the reason ("无法写入收件箱<path>: 磁盘空间不足") when the message
    // could not be kept.
    [[nodiscard]] bool append(const InboxEntry &entry, QString *error) const;

    // The messages of the files of the last days (today counts as one; 0 or
    // less: every file), newest first.
    [[nodiscard]] QList<InboxEntry> read(int days, const QDate &today = QDate::currentDate()) const;
    // The same, with every row that could not be read named: a quote without
    // its pair, too few columns, a time that is none, bytes that are not
    // UTF-8, or a file that cannot be opened. The rest of a file is read.
    [[nodiscard]] InboxReading readChecked(int days, const QDate &today = QDate::currentDate()) const;
    // The messages received within the last keepDays days before now (0 or
    // less: all), as the history of batches keeps its reports, checked.
    [[nodiscard]] InboxReading readKept(int keepDays, const QDateTime &now = QDateTime::currentDateTime()) const;

    static constexpr const char *kTimeFormat = "yyyy-MM-dd HH:mm:ss";
    // The time as the file keeps it: local, to the second; an unknown time is now.
    [[nodiscard]] static QDateTime storedTime(const QDateTime &time);

private:
    QString m_programFolder;
};
