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

    // The messages of the files of the last days (today counts as one), newest first.
    [[nodiscard]] QList<InboxEntry> read(int days, const QDate &today = QDate::currentDate()) const;

    static constexpr const char *kTimeFormat = "yyyy-MM-dd HH:mm:ss";

private:
    QString m_programFolder;
};
