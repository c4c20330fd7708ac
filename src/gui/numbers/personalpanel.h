#pragma once

#include "batch/sheetfields.h"

#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QPlainTextEdit;
class QToolButton;
class RecipientEdit;

// Personalised texts in the window: after an import of a sheet with a
// header, its columns are offered in a menu ("插入列") that puts "{<列名>}"
// into the message at the cursor, and a preview shows the first rows' texts.
// The columns stay with the list until the number box is edited by hand;
// then the operator is told that the placeholders can no longer be filled.
class PersonalPanel : public QWidget
{
    Q_OBJECT
public:
    using LogFunction = std::function<void(const QString &text)>;
    // busy: whether a change of the box comes from a tool (an import, the
    // number check), not from the operator's hand.
    PersonalPanel(RecipientEdit *numbers, QPlainTextEdit *message, std::function<bool()> busy, LogFunction log,
                  QWidget *parent);

    // The columns of the list as it stands, or nullptr.
    [[nodiscard]] std::shared_ptr<const SheetFields> fields() const { return m_fields; }
    // An import: its columns travel with the list from now on (none for a
    // file without a header).
    void setFields(const SheetFields &fields);
    // The counter's text for the message: "最长 86 (2条)" when the text names
    // the columns, else empty (the window shows its own count).
    [[nodiscard]] QString lengthCaption(const std::function<QString(const QString &text)> &caption) const;

    static constexpr int kPreviewRows = 3;

Q_SIGNALS:
    // The list got or lost its columns (the counter counts anew).
    void fieldsChanged();

private:
    void numbersEdited();
    void refresh();
    [[nodiscard]] QString messageText() const;

    RecipientEdit *m_numbers;
    QPlainTextEdit *m_message;
    std::function<bool()> m_busy;
    LogFunction m_log;
    QToolButton *m_insert;
    QLabel *m_preview;
    std::shared_ptr<const SheetFields> m_fields;
};
