#pragma once

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QList>
#include <QString>

#include <deque>
#include <unordered_map>
#include <vector>

class QAction;
class QMenu;
class QTextLayout;

// A plain text box for long lists, one entry a line. The text is one QString
// with "\n" line breaks plus an index of line starts, and only the visible
// lines are laid out and painted, so a paste of a million lines costs a few
// linear scans; of a very long line only the part in view is laid out. No
// wrapping; both scroll bars are always shown. The API follows QPlainTextEdit
// where both have the same thing, and the habits of a text box: triple click
// selects the line, on X11 the primary selection and the middle click.
class RecipientEdit : public QAbstractScrollArea
{
    Q_OBJECT
public:
    explicit RecipientEdit(QWidget *parent = nullptr);
    ~RecipientEdit() override;

    // The text as stored, "\n" line breaks (implicitly shared, no copy).
    [[nodiscard]] QString toPlainText() const { return m_text; }
    // Replaces everything; the caret goes to the start and the undo history is dropped.
    void setPlainText(const QString &text);
    void clear();
    // Inserts at the caret, replacing the selection.
    void insertPlainText(const QString &text);
    // Program changes that Ctrl+Z takes back in one step: the whole text
    // replaced, or lines added after the last one.
    void replaceAllUndoable(const QString &text);
    void appendLinesUndoable(const QString &lines);
    // Actions shown after the box's own ones in its context menu.
    void setExtraMenuActions(const QList<QAction *> &actions) { m_extraActions = actions; }
    void paste();
    void copy() const;
    void cut();
    void undo();
    void redo();
    void selectAll();
    void moveCursorToEnd();

    void setReadOnly(bool readOnly);
    [[nodiscard]] bool isReadOnly() const { return m_readOnly; }

    // Lines as a text box counts them: "" is 1, "a\n" is 2.
    [[nodiscard]] qsizetype blockCount() const { return qsizetype(m_lineStarts.size()); }
    // Recipient lines: a final line break adds no line, "" is 0, "a\n" is 1.
    [[nodiscard]] qsizetype lineCount() const;
    // Line i without its line break (i counts from 0, up to blockCount() - 1).
    [[nodiscard]] QString lineText(qsizetype i) const;

    // Caret and selection as offsets into toPlainText(); the anchor is the
    // other end of the selection.
    [[nodiscard]] qsizetype cursorPosition() const { return m_cursor; }
    [[nodiscard]] qsizetype anchorPosition() const { return m_anchor; }
    void setCursorPosition(qsizetype position, bool keepAnchor = false);
    [[nodiscard]] bool hasSelection() const { return m_cursor != m_anchor; }
    [[nodiscard]] QString selectedText() const;
    [[nodiscard]] bool isUndoAvailable() const { return !m_undo.empty(); }
    [[nodiscard]] bool isRedoAvailable() const { return !m_redo.empty(); }

    [[nodiscard]] QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

signals:
    // After every change of the text, typed or made by the program.
    void textChanged();
    // Files dropped onto the box (local paths).
    void filesDropped(const QStringList &paths);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void changeEvent(QEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    // One change of the text: `removed` at `pos` was replaced by `inserted`.
    struct Edit
    {
        qsizetype pos = 0;
        QString removed;
        QString inserted;
        qsizetype cursorBefore = 0;
        qsizetype anchorBefore = 0;
        bool typed = false;
    };
    enum class Record { No, Yes, Typed };

    // The one place the text changes: replaces [pos, pos + length) by text,
    // keeps the line index, the undo stack and the view in step.
    void replaceRange(qsizetype pos, qsizetype length, const QString &text, Record record);
    void replaceSelection(const QString &text, Record record);
    void resetText(const QString &text);
    void rebuildIndex();
    void deleteChar(bool forward);
    [[nodiscard]] bool handleStandardKey(QKeyEvent *event);
    [[nodiscard]] bool isHandledKey(QKeyEvent *event) const;

    [[nodiscard]] qsizetype lineOf(qsizetype position) const;
    [[nodiscard]] qsizetype lineStart(qsizetype line) const { return m_lineStarts[size_t(line)]; }
    [[nodiscard]] qsizetype lineEnd(qsizetype line) const;
    [[nodiscard]] QStringView lineView(qsizetype line) const;
    [[nodiscard]] qsizetype nextPosition(qsizetype position) const;
    [[nodiscard]] qsizetype previousPosition(qsizetype position) const;
    [[nodiscard]] qsizetype wordBoundary(qsizetype position, bool forward) const;
    void moveCursor(qsizetype position, bool keepAnchor, bool keepPreferredX = false);
    void moveVertically(qsizetype lines, bool keepAnchor);

    // Geometry of the view.
    [[nodiscard]] int lineHeight() const;
    [[nodiscard]] int visibleLines() const; // fully visible lines, at least 1
    [[nodiscard]] qsizetype firstVisibleLine() const;
    // What one QTextLayout holds of a line: columns [from, to) starting at x.
    // A line of up to a few thousand characters is one span; a longer one is
    // cut into pieces, and only the pieces in view are ever laid out.
    struct Span
    {
        qsizetype from = 0;
        qsizetype to = 0;
        qreal x = 0;
    };
    // Where the pieces of a long line begin: columns and x positions (the sum
    // of the advances before them), each with the line's end last.
    struct LongLine
    {
        std::vector<qsizetype> starts;
        std::vector<qreal> xs;
    };
    [[nodiscard]] const LongLine &longLine(qsizetype line) const;
    // Cuts text[from, to) into pieces, appends them, returns the x at to.
    qreal appendPieces(LongLine &geometry, QStringView text, qsizetype from, qsizetype to, qreal x) const;
    // After a change inside the line: removed characters at column were
    // replaced by inserted ones.
    void updateLongLine(LongLine &geometry, qsizetype line, qsizetype column, qsizetype removed,
                        qsizetype inserted) const;
    // The geometry of a long line, nullptr for a line laid out whole.
    [[nodiscard]] const LongLine *longGeometry(qsizetype line) const;
    [[nodiscard]] Span spanOfPiece(qsizetype line, const LongLine *geometry, size_t piece) const;
    [[nodiscard]] Span spanOfColumn(qsizetype line, qsizetype column) const;
    [[nodiscard]] Span spanAtX(qsizetype line, qreal x) const;
    [[nodiscard]] bool holdsPreedit(qsizetype line, const Span &span) const;
    void layoutSpan(QTextLayout &layout, qsizetype line, const Span &span, bool withPreedit) const;
    [[nodiscard]] qreal xOfColumn(qsizetype line, qsizetype column, bool afterPreedit) const;
    [[nodiscard]] qsizetype columnAt(qsizetype line, qreal x) const;
    [[nodiscard]] qreal lineWidth(qsizetype line) const;
    [[nodiscard]] qreal xOf(qsizetype position) const;
    [[nodiscard]] qreal caretX() const; // after the text being composed
    [[nodiscard]] qsizetype positionAt(const QPoint &viewportPoint) const;
    [[nodiscard]] QRect caretRect() const;
    void ensureCursorVisible();
    void updateScrollBars();
    void widenTo(int width);

    // On X11 the selection becomes the primary selection (for a middle click
    // elsewhere).
    void publishSelection();

    void restartBlink();
    void updateCaret();
    [[nodiscard]] bool caretShown() const;
    QMenu *createContextMenu();

    QString m_text;
    // Offsets where each line begins; m_lineStarts[0] is always 0.
    std::vector<qsizetype> m_lineStarts{0};
    qsizetype m_cursor = 0;
    qsizetype m_anchor = 0;
    qreal m_preferredX = -1; // wanted x of Up/Down moves, -1 when unset
    bool m_readOnly = false;
    QString m_preedit;

    std::deque<Edit> m_undo;
    std::deque<Edit> m_redo;

    // Geometry of the long lines looked at since the last change of the text,
    // and the advance of each character met (-1: not measured yet).
    mutable std::unordered_map<qsizetype, LongLine> m_longLines;
    mutable std::vector<float> m_advances;

    // The widest line in characters, -1 when it must be looked up again.
    qsizetype m_widestLine = -1;
    int m_contentWidth = 0;
    int m_seenWidth = 0; // widest line painted since the last full replacement
    bool m_scrollBarUpdateQueued = false;

    QList<QAction *> m_extraActions;

    QBasicTimer m_blinkTimer;
    bool m_blinkOn = true;
    QBasicTimer m_tripleClickTimer; // runs for a double-click interval after a double click
    QPoint m_tripleClickPoint;
    QBasicTimer m_dragScrollTimer;
    bool m_dragging = false;
    QPoint m_dragPoint;
};
