/*
 * Counts the replies a ReplyBoard stores while no inbox is visible, shows that count in the
 * button's caption, and on a click opens one InboxDialog at a time, setting the count back to
 * zero. m_dialog is a QPointer to a dialog deleted on close, so once it is gone a new reply counts
 * again and the next click makes a fresh dialog.
 */
#include "inboxbutton.h"

#include "inboxdialog.h"

#include "inbox/inboxstore.h"
#include "inbox/replyboard.h"
#include "numbers/numberchecker.h"
#include "platform/options.h"

#include <utility>

namespace {

const QString kCaption = QStringLiteral("收件箱");

} // namespace

InboxButton::InboxButton(QString programFolder, int keepDays, QString region, QWidget *parent)
    : QPushButton(kCaption, parent),
      m_folder(std::move(programFolder)),
      m_keepDays(keepDays),
      m_region(std::move(region))
{
    setObjectName(QStringLiteral("bbtnInbox"));
    connect(this, &QPushButton::clicked, this, &InboxButton::openInbox);
}

void InboxButton::watch(ReplyBoard *board)
{
    connect(board, &ReplyBoard::replyStored, this,
            [this](const QDateTime &time, const QString &number, const QString &text) {
                replyStored({time, number, text});
            });
}

void InboxButton::replyStored(const InboxEntry &entry)
{
    if (m_dialog && m_dialog->isVisible()) {
        m_dialog->addReply(entry);
        return;
    }
    ++m_unseen;
    showCount();
}

InboxDialog *InboxButton::dialog() const
{
    return m_dialog;
}

void InboxButton::openInbox()
{
    // A click while the inbox is visible brings it forward instead of opening a second one.
    if (m_dialog && m_dialog->isVisible()) {
        m_dialog->raise();
        m_dialog->activateWindow();
        return;
    }
    m_unseen = 0;
    showCount();
    m_dialog = new InboxDialog(m_folder, m_keepDays, m_region, window());
    m_dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_dialog->open();
}

void InboxButton::showCount()
{
    // Zero shows the bare caption; 3 shows "收件箱(3)".
    setText(m_unseen > 0 ? QStringLiteral("%1(%2)").arg(kCaption).arg(m_unseen) : kCaption);
}

QPushButton *MakeInboxButton(const QString &programFolder, const Options &options, QWidget *parent)
{
    return new InboxButton(programFolder, options.intValue(Option::KeepJournalDays),
                           NumberCheckSettings::fromOptions(options).region, parent);
}

void ShowRepliesOnInboxButton(QWidget *window, ReplyBoard *board)
{
    // The button is found by its object name "bbtnInbox", so the one MakeInboxButton made under
    // window is the one that gets the board.
    auto *button = window ? window->findChild<InboxButton *>(QStringLiteral("bbtnInbox")) : nullptr;
    if (button && board)
        button->watch(board);
}
