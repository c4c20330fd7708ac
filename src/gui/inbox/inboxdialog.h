#pragma once

#include "inbox/inboxstore.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>

#include <memory>

class InboxModel;
class QLabel;
class QLineEdit;
class QTableView;
class QThread;

// "收件箱": the messages received in the inbox files of the last
// KeepJournalDays days (0: every file), newest first, columns 时间, 号码,
// 内容, with a search by the sender's number and the count ("共N条"). The
// files are read on a thread of their own, so that thousands of messages do
// not hold the window; rows that cannot be read are named under the list.
class InboxDialog : public QDialog
{
    Q_OBJECT
public:
    // region: the option NumberRegion, whose country code the search
    // understands in front of a number.
    InboxDialog(QString programFolder, int keepDays, QString region, QWidget *parent = nullptr);
    ~InboxDialog() override;

    // A message just stored in the inbox: at its place (the top, for a new
    // one) at once, or as soon as the files are read.
    void addReply(const InboxEntry &entry);

    [[nodiscard]] bool isReading() const { return m_reading; }
    // The messages listed under the search, top to bottom.
    [[nodiscard]] QList<InboxEntry> shown() const;
    [[nodiscard]] const QList<InboxProblem> &problems() const { return m_problems; }

Q_SIGNALS:
    // The files are read and listed.
    void readingDone();

private:
    struct Reading;
    void readingFinished(const Reading &result);
    void showCount();
    void showProblems();

    QString m_folder;
    int m_keepDays;
    bool m_reading = true;
    int m_countryCode = 0;
    QList<InboxEntry> m_arrived; // replies that came while the files were read
    QList<InboxProblem> m_problems;
    QPointer<QThread> m_worker;
    InboxModel *m_model;
    QLabel *m_note;
    QLineEdit *m_search;
    QLabel *m_count;
    QTableView *m_table;
    QLabel *m_problemNote;
};
