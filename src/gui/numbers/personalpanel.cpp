/*
 * Keeps the columns of the last imported sheet next to the number box and turns them into an
 * insert menu and a preview of the first rows' texts. setFields is the entry after an import: it
 * stores the columns, or none for an empty set, rebuilds the menu, shows or hides the panel and
 * emits fieldsChanged. Each message edit reruns refresh. An edit of the number box while the busy
 * callback answers false drops the columns through numbersEdited. lengthCaption reads the same
 * stored columns, so the counter and the preview go by one list.
 */
#include "personalpanel.h"

#include "recipientedit.h"

#include "batch/messagetext.h"
#include "batch/personaltext.h"
#include "platform/messagebox.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

PersonalPanel::PersonalPanel(RecipientEdit *numbers, QPlainTextEdit *message, std::function<bool()> busy,
                             LogFunction log, QWidget *parent)
    : QWidget(parent), m_numbers(numbers), m_message(message), m_busy(std::move(busy)), m_log(std::move(log))
{
    setObjectName(QStringLiteral("pnlPersonal"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *row = new QHBoxLayout();
    m_insert = new QToolButton(this);
    m_insert->setObjectName(QStringLiteral("btnInsertColumn"));
    m_insert->setText(QStringLiteral("插入列"));
    m_insert->setToolTip(QStringLiteral("把号码表中的一列插入短信内容,每个号码收到自己那一行的内容"));
    m_insert->setPopupMode(QToolButton::InstantPopup);
    m_insert->setMenu(new QMenu(m_insert));
    row->addWidget(m_insert);
    row->addStretch(1);
    layout->addLayout(row);
    m_preview = new QLabel(this);
    m_preview->setObjectName(QStringLiteral("lblPersonalPreview"));
    m_preview->setTextFormat(Qt::PlainText);
    // Room for the heading and the rows, so the layout never squeezes them out.
    m_preview->setWordWrap(true);
    m_preview->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // With kPreviewRows at 3 this is 8 font heights: twice the four lines of heading and rows.
    m_preview->setMinimumHeight(m_preview->fontMetrics().height() * (kPreviewRows + 1) * 2);
    layout->addWidget(m_preview);
    // Hidden until setFields brings columns.
    setVisible(false);
    connect(m_message, &QPlainTextEdit::textChanged, this, &PersonalPanel::refresh);
    connect(m_numbers, &RecipientEdit::textChanged, this, &PersonalPanel::numbersEdited);
}

void PersonalPanel::setFields(const SheetFields &fields)
{
    // No columns is held as a null pointer, which every check here and fields() rely on; each call
    // makes a new shared object, so a caller holding the old one keeps it unchanged.
    m_fields = fields.isEmpty() ? nullptr : std::make_shared<const SheetFields>(fields);
    QMenu *menu = m_insert->menu();
    menu->clear();
    if (m_fields)
        for (const QString &name : m_fields->names)
            if (!name.isEmpty())
                menu->addAction(name, this, [this, name] {
                    // A column 姓名 puts "{姓名}" at the cursor; the edit fires textChanged, so
                    // refresh runs too.
                    m_message->insertPlainText(u'{' + name + u'}');
                    m_message->setFocus();
                });
    setVisible(bool(m_fields));
    refresh();
    emit fieldsChanged();
}

void PersonalPanel::numbersEdited()
{
    // Changes made while a tool is busy keep the columns, and once they are gone a later edit
    // returns here at once, so the notice comes once per loss.
    if (!m_fields || m_busy())
        return;
    // Typed numbers have no row: the columns no longer describe the list.
    m_fields.reset();
    setVisible(false);
    const QString notice = QStringLiteral("号码框已修改,号码表的列不再随号码保留,短信内容中的{列名}无法再填写。"
                                          "请重新导入号码表");
    m_log(notice);
    // Told in a box when the text holds a placeholder that now stays unfilled.
    if (m_message->toPlainText().contains(u'{'))
        ShowMessageBox(notice);
    emit fieldsChanged();
}

QString PersonalPanel::messageText() const
{
    // The text is taken in its CR LF form, which is why refresh shows each "\r\n" as ↵.
    return ToCrLfText(m_message->toPlainText());
}

void PersonalPanel::refresh()
{
    if (!m_fields)
        return;
    const QString text = messageText();
    // Three outcomes: no column named gives a hint, a template error is shown as is, else the
    // preview of the first rows.
    const MessageTemplate t = MessageTemplate::parse(text, m_fields->names);
    if (!t.personalised()) {
        m_preview->setText(QStringLiteral("在短信内容中插入列名,每个号码将收到自己那一行的内容"));
        return;
    }
    if (!t.error().isEmpty()) {
        m_preview->setText(t.error());
        return;
    }
    QStringList lines = PersonalPreview(text, *m_fields, kPreviewRows);
    for (QString &line : lines)
        line.replace(QStringLiteral("\r\n"), QStringLiteral("↵"));
    m_preview->setText(QStringLiteral("预览:\n") + lines.join(u'\n'));
}

QString PersonalPanel::lengthCaption(const std::function<QString(const QString &text)> &caption) const
{
    if (!m_fields)
        return {};
    // The longest text over all rows; empty gives an empty caption, and the window then shows its
    // own count.
    const QString longest = LongestPersonalText(messageText(), *m_fields);
    return longest.isEmpty() ? QString() : QStringLiteral("最长 ") + caption(longest);
}
