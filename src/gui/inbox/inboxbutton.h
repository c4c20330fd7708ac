#pragma once

#include <QPointer>
#include <QPushButton>
#include <QString>

class InboxDialog;
class Options;
class ReplyBoard;
struct InboxEntry;

// The button "收件箱" (object name "bbtnInbox"): opens the inbox, and counts
// the replies stored since it was last opened ("收件箱(3)"). A reply that
// comes while the inbox is open goes into its list instead.
class InboxButton : public QPushButton
{
    Q_OBJECT
public:
    InboxButton(QString programFolder, int keepDays, QString region, QWidget *parent = nullptr);

    // Every reply the board stores from now on.
    void watch(ReplyBoard *board);
    void replyStored(const InboxEntry &entry);

    [[nodiscard]] int unseen() const { return m_unseen; }
    // The inbox while it is open.
    [[nodiscard]] InboxDialog *dialog() const;

private:
    void openInbox();
    void showCount();

    QString m_folder;
    int m_keepDays;
    QString m_region;
    int m_unseen = 0;
    QPointer<InboxDialog> m_dialog;
};

// The button for the program folder's inbox, with the options KeepJournalDays
// (how many days of files are read) and NumberRegion (for the search).
[[nodiscard]] QPushButton *MakeInboxButton(const QString &programFolder, const Options &options, QWidget *parent);

// Shows the replies of board on the inbox button of window (a window without
// one, or no board, shows nothing).
void ShowRepliesOnInboxButton(QWidget *window, ReplyBoard *board);
