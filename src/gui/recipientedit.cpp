/*
 * A scrollable plain-text editor painted by hand on a QAbstractScrollArea viewport, built to stay
 * responsive with very many lines and very long lines. The text lives in one QString, with
 * m_lineStarts holding the offset where each line begins; every edit goes through replaceRange,
 * which updates that index in place, records undo steps, patches long-line geometry and then
 * repaints and informs the input method. Vertical scrolling counts whole lines while horizontal
 * scrolling counts pixels, and painting lays out only the visible lines, or for lines over
 * kLongLine characters only the kPiece-sized pieces in view. Keys, input-method events and mouse
 * actions all end in moveCursor or replaceRange, while dropped local files are only reported
 * through filesDropped.
 */
#include "recipientedit.h"

#include "textboxhabits.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextLayout>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr int kMargin = 4;         // space around the text inside the viewport
constexpr size_t kUndoLimit = 100; // edits kept for Ctrl+Z
// Lines longer than this are cut into pieces of kPiece characters: only the
// pieces in view are laid out, and where a piece begins comes from the sum of
// the advances of the characters before it.
constexpr qsizetype kLongLine = 2048;
constexpr qsizetype kPiece = 256;
// An input method sees this much of a long line on either side of the caret.
constexpr qsizetype kSurroundingReach = 1024;

// "\r\n" and a lone "\r" become "\n"; returns the text itself (shared) when it holds no "\r".
QString normalizeBreaks(const QString &text)
{
    if (!text.contains(u'\r'))
        return text;
    QString out = text;
    // "\r\n" is replaced before any lone "\r", so a Windows line break becomes one "\n" and not
    // two.
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out.replace(u'\r', u'\n');
    return out;
}

bool isWordChar(QChar c)
{
    // Surrogate halves count as word characters, so a character outside the Basic Multilingual
    // Plane never ends or splits a word; '_' joins words too.
    return c.isLetterOrNumber() || c == u'_' || c.isSurrogate();
}

enum class Move {
    NextChar,
    PreviousChar,
    NextWord,
    PreviousWord,
    NextLine,
    PreviousLine,
    StartOfLine,
    EndOfLine,
    StartOfDocument,
    EndOfDocument,
    NextPage,
    PreviousPage,
};

// Binds a platform standard key to a cursor motion; select keeps the anchor so that the motion
// extends the selection.
struct MoveKey
{
    QKeySequence::StandardKey key;
    Move move;
    bool select;
};

// Scanned in order, first match wins; the StartOfBlock and EndOfBlock keys map to the same moves
// as StartOfLine and EndOfLine, because every block here is one unwrapped line.
constexpr std::array kMoveKeys{
    MoveKey{QKeySequence::MoveToNextChar, Move::NextChar, false},
    MoveKey{QKeySequence::MoveToPreviousChar, Move::PreviousChar, false},
    MoveKey{QKeySequence::MoveToNextWord, Move::NextWord, false},
    MoveKey{QKeySequence::MoveToPreviousWord, Move::PreviousWord, false},
    MoveKey{QKeySequence::MoveToNextLine, Move::NextLine, false},
    MoveKey{QKeySequence::MoveToPreviousLine, Move::PreviousLine, false},
    MoveKey{QKeySequence::MoveToStartOfLine, Move::StartOfLine, false},
    MoveKey{QKeySequence::MoveToEndOfLine, Move::EndOfLine, false},
    MoveKey{QKeySequence::MoveToStartOfBlock, Move::StartOfLine, false},
    MoveKey{QKeySequence::MoveToEndOfBlock, Move::EndOfLine, false},
    MoveKey{QKeySequence::MoveToStartOfDocument, Move::StartOfDocument, false},
    MoveKey{QKeySequence::MoveToEndOfDocument, Move::EndOfDocument, false},
    MoveKey{QKeySequence::MoveToNextPage, Move::NextPage, false},
    MoveKey{QKeySequence::MoveToPreviousPage, Move::PreviousPage, false},
    MoveKey{QKeySequence::SelectNextChar, Move::NextChar, true},
    MoveKey{QKeySequence::SelectPreviousChar, Move::PreviousChar, true},
    MoveKey{QKeySequence::SelectNextWord, Move::NextWord, true},
    MoveKey{QKeySequence::SelectPreviousWord, Move::PreviousWord, true},
    MoveKey{QKeySequence::SelectNextLine, Move::NextLine, true},
    MoveKey{QKeySequence::SelectPreviousLine, Move::PreviousLine, true},
    MoveKey{QKeySequence::SelectStartOfLine, Move::StartOfLine, true},
    MoveKey{QKeySequence::SelectEndOfLine, Move::EndOfLine, true},
    MoveKey{QKeySequence::SelectStartOfBlock, Move::StartOfLine, true},
    MoveKey{QKeySequence::SelectEndOfBlock, Move::EndOfLine, true},
    MoveKey{QKeySequence::SelectStartOfDocument, Move::StartOfDocument, true},
    MoveKey{QKeySequence::SelectEndOfDocument, Move::EndOfDocument, true},
    MoveKey{QKeySequence::SelectNextPage, Move::NextPage, true},
    MoveKey{QKeySequence::SelectPreviousPage, Move::PreviousPage, true},
};

// Checked by isHandledKey whether or not the box is read-only; handleStandardKey then refuses the
// modifying ones when read-only.
constexpr std::array kEditKeys{
    QKeySequence::Undo,
    QKeySequence::Redo,
    QKeySequence::Cut,
    QKeySequence::Copy,
    QKeySequence::Paste,
    QKeySequence::Delete,
    QKeySequence::SelectAll,
    QKeySequence::DeleteStartOfWord,
    QKeySequence::DeleteEndOfWord,
};

// True for a key that types a printable character (or a surrogate half) with no Ctrl, Alt or Meta,
// or with exactly Ctrl+Alt; Shift is not looked at, so Shift+a counts.
bool plainTextKey(const QKeyEvent *event)
{
    const QString text = event->text();
    if (text.isEmpty() || !(text.at(0).isPrint() || text.at(0).isSurrogate()))
        return false;
    // Ctrl+Alt is AltGr on some keyboards and types text.
    const Qt::KeyboardModifiers mods = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    return mods == Qt::NoModifier || mods == (Qt::ControlModifier | Qt::AltModifier);
}

// The primary selection of X11 as a mime data that copies the selected text
// only when another program asks for it: selecting a million lines with the
// mouse copies nothing.
class SelectionMimeData : public QMimeData
{
public:
    SelectionMimeData(QString text, qsizetype from, qsizetype to) : m_text(std::move(text)), m_from(from), m_to(to) {}

    [[nodiscard]] QStringList formats() const override { return {QStringLiteral("text/plain")}; }
    [[nodiscard]] bool hasFormat(const QString &mimeType) const override
    {
        return mimeType == QLatin1String("text/plain");
    }

protected:
    // Runs only when the data is asked for, so the substring is cut at that moment; a QByteArray
    // request gets UTF-8 bytes, any other gets the QString.
    [[nodiscard]] QVariant retrieveData(const QString &mimeType, QMetaType type) const override
    {
        if (!hasFormat(mimeType))
            return {};
        const QString part = m_text.mid(m_from, m_to - m_from);
        if (type.id() == QMetaType::QByteArray)
            return part.toUtf8();
        return part;
    }

private:
    QString m_text; // shares the box's text until the box changes it
    qsizetype m_from;
    qsizetype m_to;
};

// The piece of a long line that holds value, given where the pieces begin
// (columns or x positions) with the line's end last: the end belongs to the
// last piece.
template<typename T> size_t pieceAt(const std::vector<T> &begins, T value)
{
    const auto first = begins.begin();
    // Searching all but the last entry makes the line's end fall into the last piece; with begins
    // {0, 256, 512, 600}, 300 gives piece 1, 600 gives piece 2, and anything below 0 gives piece
    // 0.
    const auto found = std::upper_bound(first, begins.end() - 1, value);
    return size_t(std::max<qsizetype>(0, qsizetype(found - first) - 1));
}

bool isLineBreakKey(const QKeyEvent *event)
{
    // Return or Enter with Ctrl, Alt or Meta held is not a line break here and is left to other
    // handlers.
    return (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
           !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

} // namespace

RecipientEdit::RecipientEdit(QWidget *parent) : QAbstractScrollArea(parent)
{
    // Both bars are always shown, so the viewport keeps its size whatever the content's size.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setInputMethodHints(Qt::ImhMultiLine);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    setAcceptDrops(true); // files of numbers (filesDropped)
    viewport()->setAcceptDrops(true);
    // Sets the scroll ranges for the initial, empty text.
    updateScrollBars();
}

RecipientEdit::~RecipientEdit() = default;

// ---- text and line index ----------------------------------------------------

qsizetype RecipientEdit::lineCount() const
{
    if (m_text.isEmpty())
        return 0;
    // A text ending in a line break has an empty last block that is not counted: "a\nb\n" has line
    // starts {0, 2, 4} and two lines.
    return blockCount() - (m_text.back() == u'\n' ? 1 : 0);
}

QString RecipientEdit::lineText(qsizetype i) const
{
    // Indices outside the stored line starts give the empty string instead of failing.
    if (i < 0 || i >= blockCount())
        return {};
    return lineView(i).toString();
}

qsizetype RecipientEdit::lineOf(qsizetype position) const
{
    const auto it = std::upper_bound(m_lineStarts.begin(), m_lineStarts.end(), position);
    return qsizetype(it - m_lineStarts.begin()) - 1;
}

qsizetype RecipientEdit::lineEnd(qsizetype line) const
{
    // A line ends at its own '\n', one before the next line's start, so the break is never part of
    // the line; the last line ends at the text's end.
    return line + 1 < blockCount() ? lineStart(line + 1) - 1 : m_text.size();
}

QStringView RecipientEdit::lineView(qsizetype line) const
{
    const qsizetype start = lineStart(line);
    // The view points into m_text and is only valid until the text is next modified.
    return QStringView(m_text).mid(start, lineEnd(line) - start);
}

void RecipientEdit::rebuildIndex()
{
    // Counted first, so that the index takes what it needs and no more (a
    // vector grown by doubling holds up to twice that, and one cleared keeps
    // the room of a longer text before).
    const QStringView text(m_text);
    std::vector<qsizetype> starts;
    starts.reserve(size_t(text.count(u'\n')) + 1);
    starts.push_back(0);
    for (qsizetype at = text.indexOf(u'\n'); at >= 0; at = text.indexOf(u'\n', at + 1))
        starts.push_back(at + 1);
    m_lineStarts = std::move(starts);
    // The widest line and long-line geometry describe the old text, so both are dropped and
    // recomputed when next needed.
    m_widestLine = -1;
    m_longLines.clear();
}

void RecipientEdit::setPlainText(const QString &text)
{
    resetText(normalizeBreaks(text));
}

void RecipientEdit::clear()
{
    resetText(QString());
}

// Replaces everything without an undo step: history, preedit, caret and scroll positions start
// over, and m_seenWidth returns to 0 so that the horizontal range can shrink to the new text.
void RecipientEdit::resetText(const QString &text)
{
    m_text = text;
    rebuildIndex();
    m_cursor = m_anchor = 0;
    m_preferredX = -1;
    m_preedit.clear();
    m_undo.clear();
    m_redo.clear();
    m_seenWidth = 0;
    updateScrollBars();
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    restartBlink();
    viewport()->update();
    updateCaret();
    emit textChanged();
}

// pos and length are clamped into the text, and a change that neither removes nor inserts anything
// returns at once without recording or signalling; afterwards the caret and anchor collapse just
// after the inserted text.
void RecipientEdit::replaceRange(qsizetype pos, qsizetype length, const QString &text, Record record)
{
    pos = std::clamp<qsizetype>(pos, 0, m_text.size());
    length = std::clamp<qsizetype>(length, 0, m_text.size() - pos);
    if (length == 0 && text.isEmpty())
        return;

    if (record != Record::No) {
        Edit edit{pos, m_text.mid(pos, length), text, m_cursor, m_anchor, record == Record::Typed};
        // A recorded edit clears redo; undo and redo pass Record::No, so they keep both stacks.
        m_redo.clear();
        Edit *last = m_undo.empty() ? nullptr : &m_undo.back();
        const bool bothTyped = last && last->typed && edit.typed;
        // Typed steps merge: typing "a" at 5 then "b" at 6 gives one step inserting "ab";
        // Backspace over 9..10 then 8..9 becomes one removal from 8; Delete twice at 8 appends to
        // one removal. Any other pair starts a new step.
        if (bothTyped && last->removed.isEmpty() && edit.removed.isEmpty() &&
            last->pos + last->inserted.size() == pos) {
            last->inserted += text; // a run of typed characters is one undo step
        } else if (bothTyped && last->inserted.isEmpty() && edit.inserted.isEmpty() && pos + length == last->pos) {
            last->pos = pos; // Backspace run
            last->removed.prepend(edit.removed);
        } else if (bothTyped && last->inserted.isEmpty() && edit.inserted.isEmpty() && pos == last->pos) {
            last->removed += edit.removed; // Delete run
        } else {
            m_undo.push_back(std::move(edit));
            // Beyond kUndoLimit steps the oldest one is dropped.
            if (m_undo.size() > kUndoLimit)
                m_undo.pop_front();
        }
    }

    // Line starts in (pos, pos + length] belonged to removed line breaks; the
    // ones after move by the change in length, and the inserted line breaks
    // add theirs.
    const qsizetype delta = text.size() - length;
    // Example: "ab\ncd\nef" has starts {0, 3, 6}; replacing pos 1, length 3 ("b\nc") with "X"
    // gives delta -2, erases start 3 and moves 6 to 4, leaving {0, 4} for "aXd\nef".
    const auto first = m_lineStarts.begin() + lineOf(pos) + 1;
    const auto last = std::upper_bound(first, m_lineStarts.end(), pos + length);
    for (auto it = last; it != m_lineStarts.end(); ++it)
        *it += delta;
    std::vector<qsizetype> added;
    const QStringView inserted(text);
    for (qsizetype at = inserted.indexOf(u'\n'); at >= 0; at = inserted.indexOf(u'\n', at + 1))
        added.push_back(pos + at + 1);
    // A change inside one line keeps the geometry of the long lines; one that
    // adds or removes line breaks drops it.
    const qsizetype line = lineOf(pos);
    const bool withinLine = added.empty() && last == first;
    // Starts up to pos are still unchanged here, so column is the change's offset inside its line.
    const qsizetype column = pos - lineStart(line);
    const auto at = m_lineStarts.erase(first, last);
    m_lineStarts.insert(at, added.begin(), added.end());

    // Replacing the whole text assigns the new string instead of splicing it into the old buffer.
    if (pos == 0 && length == m_text.size())
        m_text = text;
    else
        m_text.replace(pos, length, text);

    // Long-line geometry is patched only while the line still has more than kLongLine characters;
    // an edit that made it shorter drops its entry.
    if (!withinLine) {
        m_longLines.clear();
    } else if (auto cached = m_longLines.find(line); cached != m_longLines.end()) {
        if (lineEnd(line) - lineStart(line) > kLongLine)
            updateLongLine(cached->second, line, column, length, text.size());
        else
            m_longLines.erase(cached);
    }

    m_cursor = m_anchor = pos + text.size();
    m_preferredX = -1;
    // Any edit may change which line is widest, so updateScrollBars searches again.
    m_widestLine = -1;
    // The scroll ranges are updated before ensureCursorVisible, or scrolling to the new caret
    // would be clamped to the old range.
    updateScrollBars();
    ensureCursorVisible();
    restartBlink();
    viewport()->update();
    updateCaret();
    emit textChanged();
}

void RecipientEdit::replaceSelection(const QString &text, Record record)
{
    const qsizetype from = std::min(m_cursor, m_anchor);
    // With no selection, cursor equals anchor and this inserts at the caret.
    replaceRange(from, std::max(m_cursor, m_anchor) - from, text, record);
}

void RecipientEdit::insertPlainText(const QString &text)
{
    replaceSelection(normalizeBreaks(text), Record::Yes);
}

void RecipientEdit::replaceAllUndoable(const QString &text)
{
    // Unlike setPlainText this is one recorded step, so undo brings the old text back.
    replaceRange(0, m_text.size(), normalizeBreaks(text), Record::Yes);
}

void RecipientEdit::appendLinesUndoable(const QString &lines)
{
    // Empty input adds nothing, not even a line break.
    if (lines.isEmpty())
        return;
    // The new lines begin on a line of their own.
    const bool needBreak = !m_text.isEmpty() && m_text.back() != u'\n';
    // For text "a", appending "b" inserts "\nb"; for "a\n" or empty text it inserts "b".
    replaceRange(m_text.size(), 0, needBreak ? u'\n' + normalizeBreaks(lines) : normalizeBreaks(lines), Record::Yes);
}

void RecipientEdit::paste()
{
    if (m_readOnly)
        return;
    const QString text = QGuiApplication::clipboard()->text();
    if (!text.isEmpty())
        replaceSelection(normalizeBreaks(text), Record::Yes);
}

void RecipientEdit::copy() const
{
    // Without a selection the clipboard keeps what it had.
    if (hasSelection())
        QGuiApplication::clipboard()->setText(selectedText());
}

void RecipientEdit::cut()
{
    if (m_readOnly || !hasSelection())
        return;
    // Copied before deleting; the deletion is its own undo step, never merged with typing.
    copy();
    replaceSelection(QString(), Record::Yes);
}

void RecipientEdit::undo()
{
    if (m_readOnly || m_undo.empty())
        return;
    Edit edit = std::move(m_undo.back());
    m_undo.pop_back();
    // Puts the removed text back in place of the inserted text, then restores the caret and anchor
    // saved before the edit, overriding the collapsed caret that replaceRange leaves.
    replaceRange(edit.pos, edit.inserted.size(), edit.removed, Record::No);
    m_cursor = edit.cursorBefore;
    m_anchor = edit.anchorBefore;
    edit.typed = false; // a redone edit starts a new undo step
    m_redo.push_back(std::move(edit));
    ensureCursorVisible();
    updateCaret();
}

void RecipientEdit::redo()
{
    if (m_readOnly || m_redo.empty())
        return;
    Edit edit = std::move(m_redo.back());
    m_redo.pop_back();
    // Applies the edit again; the caret ends after the reinserted text and the step returns to the
    // undo stack without clearing the rest of redo.
    replaceRange(edit.pos, edit.removed.size(), edit.inserted, Record::No);
    m_undo.push_back(std::move(edit));
}

// A selection is deleted whole; otherwise one character, a surrogate pair counting as one, goes
// forward or back. Forward at the text's end gives length 0, which replaceRange ignores.
void RecipientEdit::deleteChar(bool forward)
{
    if (hasSelection()) {
        replaceSelection(QString(), Record::Typed);
        return;
    }
    if (forward)
        replaceRange(m_cursor, nextPosition(m_cursor) - m_cursor, QString(), Record::Typed);
    else if (m_cursor > 0)
        replaceRange(previousPosition(m_cursor), m_cursor - previousPosition(m_cursor), QString(), Record::Typed);
}

void RecipientEdit::setReadOnly(bool readOnly)
{
    if (readOnly == m_readOnly)
        return;
    m_readOnly = readOnly;
    // Composing text is dropped and input-method input switched off while read-only; restartBlink
    // then stops the blink timer, and caretShown hides the caret.
    m_preedit.clear();
    setAttribute(Qt::WA_InputMethodEnabled, !readOnly);
    restartBlink();
    viewport()->update();
}

// ---- caret and selection ------------------------------------------------------

QString RecipientEdit::selectedText() const
{
    // The anchor may lie on either side of the caret, so the two are ordered first.
    const qsizetype from = std::min(m_cursor, m_anchor);
    return m_text.mid(from, std::max(m_cursor, m_anchor) - from);
}

// The caret moves to the end without scrolling there; the selection is also offered as the X11
// primary selection.
void RecipientEdit::selectAll()
{
    m_anchor = 0;
    m_cursor = m_text.size();
    m_preferredX = -1;
    viewport()->update();
    updateCaret();
    publishSelection();
}

void RecipientEdit::moveCursorToEnd()
{
    moveCursor(m_text.size(), false);
}

void RecipientEdit::setCursorPosition(qsizetype position, bool keepAnchor)
{
    // Clamps into the text; moveCursor does not, so its other callers must pass a position inside
    // the text.
    moveCursor(std::clamp<qsizetype>(position, 0, m_text.size()), keepAnchor);
}

// keepAnchor extends the selection from the current anchor; keepPreferredX lets a run of vertical
// moves remember the x it started from.
void RecipientEdit::moveCursor(qsizetype position, bool keepAnchor, bool keepPreferredX)
{
    m_cursor = position;
    if (!keepAnchor)
        m_anchor = position;
    if (!keepPreferredX)
        m_preferredX = -1;
    ensureCursorVisible();
    restartBlink();
    viewport()->update();
    updateCaret();
}

qsizetype RecipientEdit::nextPosition(qsizetype position) const
{
    // At or past the end the position stays at the end; a surrogate pair is stepped over whole, so
    // the caret never lands between its halves.
    if (position >= m_text.size())
        return m_text.size();
    if (m_text.at(position).isHighSurrogate() && position + 1 < m_text.size() &&
        m_text.at(position + 1).isLowSurrogate())
        return position + 2;
    return position + 1;
}

qsizetype RecipientEdit::previousPosition(qsizetype position) const
{
    // At 0 the position stays 0; a surrogate pair is stepped over whole, as in nextPosition.
    if (position <= 0)
        return 0;
    if (m_text.at(position - 1).isLowSurrogate() && position >= 2 && m_text.at(position - 2).isHighSurrogate())
        return position - 2;
    return position - 1;
}

qsizetype RecipientEdit::wordBoundary(qsizetype position, bool forward) const
{
    const qsizetype n = m_text.size();
    // Blanks exclude '\n', so word moves stop at every line break.
    auto blank = [](QChar c) { return c.isSpace() && c != u'\n'; };
    if (forward) {
        // Forward, a character that is neither word nor blank (punctuation or '\n') is one step;
        // otherwise the word and the blanks after it are skipped: "foo  bar" from 0 gives 5.
        // Backward mirrors this: blanks, then one punctuation character or the whole word.
        if (position < n && !isWordChar(m_text.at(position)) && !blank(m_text.at(position)))
            return position + 1;
        while (position < n && isWordChar(m_text.at(position)))
            ++position;
        while (position < n && blank(m_text.at(position)))
            ++position;
        return position;
    }
    while (position > 0 && blank(m_text.at(position - 1)))
        --position;
    if (position > 0 && !isWordChar(m_text.at(position - 1)))
        return position - 1;
    while (position > 0 && isWordChar(m_text.at(position - 1)))
        --position;
    return position;
}

void RecipientEdit::moveVertically(qsizetype lines, bool keepAnchor)
{
    const qsizetype line = lineOf(m_cursor);
    // A run of vertical moves reuses the x it began with, so passing through a shorter line and on
    // to a longer one returns to the first column.
    const qreal x = m_preferredX >= 0 ? m_preferredX : xOf(m_cursor);
    const qsizetype target = std::clamp<qsizetype>(line + lines, 0, blockCount() - 1);
    moveCursor(lineStart(target) + columnAt(target, x), keepAnchor, true);
    // Set after moveCursor, which with keepPreferredX leaves it alone, so the first move of a run
    // stores its x too.
    m_preferredX = x;
}

// ---- geometry -------------------------------------------------------------------

int RecipientEdit::lineHeight() const
{
    // At least 1 pixel, since line counts divide by it.
    return std::max(1, fontMetrics().lineSpacing());
}

int RecipientEdit::visibleLines() const
{
    // Whole lines that fit below the top margin, at least 1 so that paging always moves.
    return std::max(1, (viewport()->height() - kMargin) / lineHeight());
}

qsizetype RecipientEdit::firstVisibleLine() const
{
    // The vertical scroll value counts lines, not pixels.
    return verticalScrollBar()->value();
}

// Appends pieces covering columns from..to of text, each begun kPiece characters after the
// previous, and returns the x reached. Advances of single UTF-16 units are cached in m_advances,
// 65536 floats where a negative entry means not yet measured; surrogate pairs are measured each
// time.
qreal RecipientEdit::appendPieces(LongLine &geometry, QStringView text, qsizetype from, qsizetype to, qreal x) const
{
    if (m_advances.empty())
        m_advances.assign(0x10000, -1.0f);
    const QFontMetricsF fm(font());
    qsizetype i = from;
    while (i < to) {
        geometry.starts.push_back(i);
        geometry.xs.push_back(x);
        qsizetype end = std::min(to, i + kPiece);
        if (end < to && text[end].isLowSurrogate() && text[end - 1].isHighSurrogate())
            ++end; // never between the halves of a surrogate pair
        for (; i < end; ++i) {
            const QChar c = text[i];
            if (c.isHighSurrogate() && i + 1 < end && text[i + 1].isLowSurrogate()) {
                x += fm.horizontalAdvance(text.mid(i, 2).toString());
                ++i;
                continue;
            }
            float &advance = m_advances[c.unicode()];
            if (advance < 0)
                advance = float(fm.horizontalAdvance(c));
            x += advance;
        }
    }
    return x;
}

const RecipientEdit::LongLine &RecipientEdit::longLine(qsizetype line) const
{
    if (m_longLines.size() > 64)
        m_longLines.clear(); // a cache of the lines in view, not of the whole text
    // A new entry is filled here, an existing one returned as is; the closing pair (line length,
    // total width) ends the last piece, e.g. a 600-character line gets starts {0, 256, 512, 600}.
    auto [it, added] = m_longLines.try_emplace(line);
    LongLine &geometry = it->second;
    if (!added)
        return geometry;
    const QStringView text = lineView(line);
    geometry.starts.reserve(size_t(text.size() / kPiece + 2));
    geometry.xs.reserve(size_t(text.size() / kPiece + 2));
    const qreal width = appendPieces(geometry, text, 0, text.size(), 0);
    geometry.starts.push_back(text.size());
    geometry.xs.push_back(width);
    return geometry;
}

// Called after m_text holds the new text while geometry still describes the old line. Example:
// inserting 1 character at column 300 of starts {0, 256, 512, 600} gives k0 = k1 = 1, remeasures
// columns 256..513 from xs[1], and yields starts {0, 256, 512, 513, 601}, later x values moved by
// the width change.
void RecipientEdit::updateLongLine(LongLine &geometry, qsizetype line, qsizetype column, qsizetype removed,
                                   qsizetype inserted) const
{
    // Only the pieces the change touches are measured again; the ones after
    // it move by the change in length and width.
    const size_t k0 = pieceAt(geometry.starts, column);
    const size_t k1 = pieceAt(geometry.starts, column + removed);
    const qsizetype delta = inserted - removed;
    const qsizetype from = geometry.starts[k0];
    const qsizetype to = geometry.starts[k1 + 1] + delta;
    LongLine middle;
    // Remeasuring runs from the start of the first touched piece to the old end of the last
    // touched one, shifted by delta.
    const qreal end = appendPieces(middle, lineView(line), from, to, geometry.xs[k0]);
    const qreal widthDelta = end - geometry.xs[k1 + 1];

    LongLine updated;
    updated.starts.reserve(geometry.starts.size() + middle.starts.size());
    updated.xs.reserve(geometry.xs.size() + middle.xs.size());
    updated.starts.insert(updated.starts.end(), geometry.starts.begin(), geometry.starts.begin() + qsizetype(k0));
    updated.xs.insert(updated.xs.end(), geometry.xs.begin(), geometry.xs.begin() + qsizetype(k0));
    updated.starts.insert(updated.starts.end(), middle.starts.begin(), middle.starts.end());
    updated.xs.insert(updated.xs.end(), middle.xs.begin(), middle.xs.end());
    for (size_t k = k1 + 1; k < geometry.starts.size(); ++k) {
        updated.starts.push_back(geometry.starts[k] + delta);
        updated.xs.push_back(geometry.xs[k] + widthDelta);
    }
    geometry = std::move(updated);
}

const RecipientEdit::LongLine *RecipientEdit::longGeometry(qsizetype line) const
{
    // Null for lines of at most kLongLine characters, which are laid out whole.
    return lineEnd(line) - lineStart(line) > kLongLine ? &longLine(line) : nullptr;
}

RecipientEdit::Span RecipientEdit::spanOfPiece(qsizetype line, const LongLine *geometry, size_t piece) const
{
    // A short line is one span from column 0 to its end at x 0; piece k of a long line runs from
    // starts[k] to starts[k + 1] and begins at xs[k].
    if (!geometry)
        return {0, lineEnd(line) - lineStart(line), 0};
    return {geometry->starts[piece], geometry->starts[piece + 1], geometry->xs[piece]};
}

RecipientEdit::Span RecipientEdit::spanOfColumn(qsizetype line, qsizetype column) const
{
    const LongLine *geometry = longGeometry(line);
    return spanOfPiece(line, geometry, geometry ? pieceAt(geometry->starts, column) : 0);
}

RecipientEdit::Span RecipientEdit::spanAtX(qsizetype line, qreal x) const
{
    const LongLine *geometry = longGeometry(line);
    return spanOfPiece(line, geometry, geometry ? pieceAt(geometry->xs, x) : 0);
}

bool RecipientEdit::holdsPreedit(qsizetype line, const Span &span) const
{
    // Composing text is shown only in the piece that holds the caret, on the caret's line.
    if (m_preedit.isEmpty() || line != lineOf(m_cursor))
        return false;
    return spanOfColumn(line, m_cursor - lineStart(line)).from == span.from;
}

// Lays out one line or piece as a single QTextLayout line at the origin; withPreedit inserts the
// composing text at the caret, underlined, without it ever entering m_text.
void RecipientEdit::layoutSpan(QTextLayout &layout, qsizetype line, const Span &span, bool withPreedit) const
{
    layout.setText(m_text.mid(lineStart(line) + span.from, span.to - span.from));
    layout.setFont(font());
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    if (withPreedit && holdsPreedit(line, span)) {
        const int column = int(m_cursor - lineStart(line) - span.from);
        layout.setPreeditArea(column, m_preedit);
        QTextLayout::FormatRange underline;
        underline.start = column;
        underline.length = int(m_preedit.size());
        underline.format.setFontUnderline(true);
        layout.setFormats({underline});
    }
    layout.beginLayout();
    QTextLine textLine = layout.createLine();
    if (textLine.isValid()) {
        // A width far beyond any piece, together with NoWrap, keeps the text on one line.
        textLine.setLineWidth(1e6);
        textLine.setPosition(QPointF(0, 0));
    }
    layout.endLayout();
}

qreal RecipientEdit::xOfColumn(qsizetype line, qsizetype column, bool afterPreedit) const
{
    const Span span = spanOfColumn(line, column);
    QTextLayout layout;
    layoutSpan(layout, line, span, afterPreedit);
    // Measuring after the composing text puts the caret behind it; span.x turns the piece's x into
    // an x of the whole line.
    const qsizetype shift = afterPreedit && holdsPreedit(line, span) ? m_preedit.size() : 0;
    return span.x + layout.lineAt(0).cursorToX(int(column - span.from + shift));
}

qsizetype RecipientEdit::columnAt(qsizetype line, qreal x) const
{
    const Span span = spanAtX(line, x);
    QTextLayout layout;
    layoutSpan(layout, line, span, false);
    // xToCursor works inside the piece found for x, and span.from turns its result into a column
    // of the whole line.
    return span.from + layout.lineAt(0).xToCursor(x - span.x);
}

qreal RecipientEdit::lineWidth(qsizetype line) const
{
    const QStringView text = lineView(line);
    // Short lines are measured in one call; long lines use the total width stored as the last xs
    // entry of their geometry.
    if (text.size() <= kLongLine)
        return fontMetrics().horizontalAdvance(text.toString());
    return longLine(line).xs.back();
}

qreal RecipientEdit::xOf(qsizetype position) const
{
    const qsizetype line = lineOf(position);
    return xOfColumn(line, position - lineStart(line), false);
}

qsizetype RecipientEdit::positionAt(const QPoint &point) const
{
    // Points above the top margin map to rows above the first visible line: with a margin of 4 and
    // 16-px lines, y = 0 gives row -1. The line is then clamped into the text, which lets
    // drag-scrolling select past the view.
    const int row =
        point.y() < kMargin ? -1 - (kMargin - point.y()) / lineHeight() : (point.y() - kMargin) / lineHeight();
    const qsizetype line = std::clamp<qsizetype>(firstVisibleLine() + row, 0, blockCount() - 1);
    const qreal x = point.x() - kMargin + horizontalScrollBar()->value();
    return lineStart(line) + columnAt(line, x);
}

qreal RecipientEdit::caretX() const
{
    const qsizetype line = lineOf(m_cursor);
    return xOfColumn(line, m_cursor - lineStart(line), true);
}

QRect RecipientEdit::caretRect() const
{
    const qsizetype line = lineOf(m_cursor);
    const int x = int(caretX()) + kMargin - horizontalScrollBar()->value();
    const int y = int(line - firstVisibleLine()) * lineHeight() + kMargin;
    // 2 px wide and a full line high, in viewport coordinates.
    return QRect(x, y, 2, lineHeight());
}

void RecipientEdit::ensureCursorVisible()
{
    const qsizetype line = lineOf(m_cursor);
    QScrollBar *vbar = verticalScrollBar();
    const qsizetype first = firstVisibleLine();
    // Vertical scrolling moves by whole lines until the caret's line is in view.
    if (line < first)
        vbar->setValue(int(line));
    else if (line >= first + visibleLines())
        vbar->setValue(int(line - visibleLines() + 1));

    const int x = int(caretX());
    // The range must already cover the caret's x, or the setValue calls below would be clamped to
    // the old maximum.
    widenTo(x + 1);
    QScrollBar *hbar = horizontalScrollBar();
    // Room leaves out both margins and the 2-px caret.
    const int room = viewport()->width() - 2 * kMargin - 2;
    if (x < hbar->value())
        hbar->setValue(x);
    else if (x > hbar->value() + room)
        hbar->setValue(x - room);
}

void RecipientEdit::widenTo(int width)
{
    // m_seenWidth only grows until resetText or a font change resets it, so the horizontal range
    // never shrinks while editing; the bars are recomputed only once the width passes the current
    // content width.
    if (width <= m_seenWidth)
        return;
    m_seenWidth = width;
    if (width + 2 * kMargin + 2 > m_contentWidth)
        updateScrollBars();
}

void RecipientEdit::updateScrollBars()
{
    const QFontMetrics fm = fontMetrics();
    // The widest line is chosen by character count, not pixels, and cached until an edit resets it
    // to -1; wider glyphs on other lines reach widenTo through paintEvent.
    if (m_widestLine < 0) {
        qsizetype widest = 0;
        qsizetype widestLength = -1;
        const size_t n = m_lineStarts.size();
        for (size_t i = 0; i < n; ++i) {
            const qsizetype end = i + 1 < n ? m_lineStarts[i + 1] - 1 : m_text.size();
            if (end - m_lineStarts[i] > widestLength) {
                widestLength = end - m_lineStarts[i];
                widest = qsizetype(i);
            }
        }
        m_widestLine = widest;
    }
    // The pixel width is capped at 1 << 24 before the cast to int.
    const int widestWidth = int(std::min<qreal>(std::ceil(lineWidth(m_widestLine)), 1 << 24));
    // Content width is the larger of the widest line and m_seenWidth, plus both margins and the
    // caret.
    m_contentWidth = std::max(widestWidth, m_seenWidth) + 2 * kMargin + 2;

    const int lines = visibleLines();
    QScrollBar *vbar = verticalScrollBar();
    // The vertical range ends where the last line sits at the bottom of a full page.
    vbar->setRange(0, int(std::max<qsizetype>(0, blockCount() - lines)));
    vbar->setPageStep(lines);
    vbar->setSingleStep(1);
    QScrollBar *hbar = horizontalScrollBar();
    hbar->setRange(0, std::max(0, m_contentWidth - viewport()->width()));
    hbar->setPageStep(viewport()->width());
    // An arrow click scrolls about two average characters.
    hbar->setSingleStep(std::max(1, fm.averageCharWidth() * 2));
}

// ---- painting and blinking ---------------------------------------------------------

void RecipientEdit::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    const QPalette pal = palette();
    const int height = lineHeight();
    const qsizetype first = firstVisibleLine();
    // Only the lines from the first visible one to one past what fits are drawn, so painting does
    // not slow down with the text's length.
    const qsizetype last = std::min(blockCount() - 1, first + viewport()->height() / height + 1);
    const int left = kMargin - horizontalScrollBar()->value();
    const qsizetype selFrom = std::min(m_cursor, m_anchor);
    const qsizetype selTo = std::max(m_cursor, m_anchor);
    const qsizetype caretLine = lineOf(m_cursor);
    const int breakWidth = fontMetrics().horizontalAdvance(u' ');
    int widest = 0;

    // The visible x range in line coordinates, widened by the margins.
    const qreal viewLeft = horizontalScrollBar()->value() - kMargin;
    const qreal viewRight = viewLeft + viewport()->width() + 2 * kMargin;
    // Composing text pushes everything after the caret right by its width.
    const qreal preeditWidth = m_preedit.isEmpty() ? 0 : QFontMetricsF(font()).horizontalAdvance(m_preedit);

    painter.setPen(pal.color(QPalette::Text));
    for (qsizetype line = first; line <= last; ++line) {
        const qsizetype start = lineStart(line);
        const qsizetype end = lineEnd(line);
        const qreal y = kMargin + qreal(line - first) * height;
        // The whole line, or the pieces of a long line that are in view.
        const Span caretSpan = line == caretLine ? spanOfColumn(line, m_cursor - start) : Span{-1, -1, 0};
        // Starting at viewLeft minus the preedit width also finds a piece pushed into view by
        // composing text.
        Span span = spanAtX(line, std::max<qreal>(0, viewLeft - preeditWidth));
        for (;;) {
            const bool caretHere = span.from == caretSpan.from;
            // Pieces after the caret's piece are drawn shifted; the caret's own piece has the
            // composing text laid out inside it.
            const qreal shift = caretSpan.from >= 0 && span.from > caretSpan.from ? preeditWidth : 0;
            QTextLayout layout;
            layoutSpan(layout, line, span, true);
            const QPointF origin(left + span.x + shift, y);
            const qsizetype spanStart = start + span.from;
            const qsizetype spanEnd = start + span.to;
            QList<QTextLayout::FormatRange> selections;
            // The selection is clipped to this span in span-relative columns: selection 10..20
            // over a span from 15 gives start 0 and length 5.
            if (selFrom < selTo && selFrom <= spanEnd && selTo > spanStart) {
                QTextLayout::FormatRange range;
                range.start = int(std::max(selFrom, spanStart) - spanStart);
                range.length = int(std::min(selTo, spanEnd) - spanStart) - range.start;
                range.format.setBackground(pal.brush(QPalette::Highlight));
                range.format.setForeground(pal.brush(QPalette::HighlightedText));
                selections.append(range);
                if (selTo > end && spanEnd == end) // the line break is selected too
                    painter.fillRect(QRectF(origin.x() + layout.lineAt(0).naturalTextWidth(), y, breakWidth, height),
                                     pal.brush(QPalette::Highlight));
            }
            layout.draw(&painter, origin, selections);
            // Only the span that ends the line knows the line's full drawn width.
            if (spanEnd == end)
                widest = std::max(widest, int(span.x + shift + layout.lineAt(0).naturalTextWidth()) + 1);
            if (caretHere && caretShown())
                layout.drawCursor(&painter, origin, int(m_cursor - spanStart) + int(m_preedit.size()), 1);
            // Stops at the line's end or once the drawn text passes the view's right edge;
            // otherwise goes on with the next piece.
            if (spanEnd == end || span.x + shift + layout.lineAt(0).naturalTextWidth() > viewRight)
                break;
            span = spanOfColumn(line, span.to);
        }
    }
    // Lines wider than the measured widest one (wide characters) widen the
    // scroll range once painting is over.
    if (widest > m_seenWidth && !m_scrollBarUpdateQueued) {
        // The flag keeps several paints before the timer fires from queueing more than one update.
        m_scrollBarUpdateQueued = true;
        QTimer::singleShot(0, this, [this, widest] {
            m_scrollBarUpdateQueued = false;
            widenTo(widest);
        });
    }
}

bool RecipientEdit::caretShown() const
{
    return hasFocus() && !m_readOnly && m_blinkOn;
}

void RecipientEdit::restartBlink()
{
    // The caret shows at once after any call, so it stays visible while the user moves or types.
    m_blinkOn = true;
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    // Each phase lasts half the flash time; no focus, read-only, or a flash time under 2 means no
    // blinking.
    if (hasFocus() && !m_readOnly && flash >= 2)
        m_blinkTimer.start(flash / 2, this);
    else
        m_blinkTimer.stop();
}

void RecipientEdit::updateCaret()
{
    // Without focus no input method is attached, so nothing is sent.
    if (hasFocus())
        QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle | Qt::ImCursorPosition | Qt::ImSurroundingText |
                                               Qt::ImCurrentSelection | Qt::ImAnchorPosition);
}

void RecipientEdit::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_blinkTimer.timerId()) {
        m_blinkOn = !m_blinkOn;
        // Only the caret's row is repainted, across the full viewport width.
        const QRect caret = caretRect();
        viewport()->update(QRect(0, caret.y(), viewport()->width(), caret.height()));
    } else if (event->timerId() == m_tripleClickTimer.timerId()) {
        // This timer only needs to expire: while it runs, a left press near the double-click point
        // counts as a third click.
        m_tripleClickTimer.stop();
    } else if (event->timerId() == m_dragScrollTimer.timerId()) {
        // Every 50 ms while a drag pointer is outside the viewport: scroll one line vertically and
        // one single step horizontally, then extend the selection to the pointer.
        if (!m_dragging) {
            m_dragScrollTimer.stop();
            return;
        }
        const QRect area = viewport()->rect();
        QScrollBar *vbar = verticalScrollBar();
        QScrollBar *hbar = horizontalScrollBar();
        if (m_dragPoint.y() < area.top())
            vbar->setValue(vbar->value() - 1);
        else if (m_dragPoint.y() > area.bottom())
            vbar->setValue(vbar->value() + 1);
        if (m_dragPoint.x() < area.left())
            hbar->setValue(hbar->value() - hbar->singleStep());
        else if (m_dragPoint.x() > area.right())
            hbar->setValue(hbar->value() + hbar->singleStep());
        moveCursor(positionAt(m_dragPoint), true);
    } else {
        QAbstractScrollArea::timerEvent(event);
    }
}

void RecipientEdit::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // A new viewport size changes the number of visible lines and the horizontal range.
    updateScrollBars();
}

void RecipientEdit::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // A new font invalidates every measured width: the seen width, long-line geometry and the
        // advance cache.
        m_seenWidth = 0;
        m_longLines.clear();
        m_advances.clear();
        updateScrollBars();
    }
    viewport()->update();
}

void RecipientEdit::scrollContentsBy(int, int)
{
    // Painting is driven by the scroll values, so the whole viewport is repainted; the input
    // method learns the caret's new place.
    viewport()->update();
    updateCaret();
}

void RecipientEdit::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    restartBlink();
    viewport()->update();
}

void RecipientEdit::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    // Without focus caretShown is false anyway; stopping the timer saves the repaints.
    m_blinkTimer.stop();
    viewport()->update();
}

// ---- keyboard and input method -----------------------------------------------------

bool RecipientEdit::isHandledKey(QKeyEvent *event) const
{
    // Movement and edit keys are claimed even when read-only, so a window shortcut on the same key
    // never fires here; typing, Return and Backspace only when editable.
    for (const MoveKey &move : kMoveKeys)
        if (event->matches(move.key))
            return true;
    for (const QKeySequence::StandardKey key : kEditKeys)
        if (event->matches(key))
            return true;
    if (IsWindowsRedoKey(event))
        return true;
    if (m_readOnly)
        return false;
    return isLineBreakKey(event) || event->key() == Qt::Key_Backspace || plainTextKey(event);
}

bool RecipientEdit::event(QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        // Keys this box handles win over the window's shortcuts, as in any text box.
        auto *key = static_cast<QKeyEvent *>(event);
        if (isHandledKey(key)) {
            key->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

bool RecipientEdit::handleStandardKey(QKeyEvent *event)
{
    // Returns true when the key was used; keyPressEvent accepts it then, and ignores it otherwise
    // so that parents may handle it.
    for (const MoveKey &entry : kMoveKeys) {
        if (!event->matches(entry.key))
            continue;
        const bool keep = entry.select;
        // An arrow without Shift leaves a selection at its own end.
        if (!keep && hasSelection() && (entry.move == Move::NextChar || entry.move == Move::PreviousChar)) {
            // Example: with 3..8 selected, Right puts the caret at 8 and Left at 3.
            moveCursor(entry.move == Move::NextChar ? std::max(m_cursor, m_anchor) : std::min(m_cursor, m_anchor),
                       false);
            return true;
        }
        // The caret's line before the move, used by the start and end of line moves.
        const qsizetype line = lineOf(m_cursor);
        switch (entry.move) {
        case Move::NextChar:
            moveCursor(nextPosition(m_cursor), keep);
            break;
        case Move::PreviousChar:
            moveCursor(previousPosition(m_cursor), keep);
            break;
        case Move::NextWord:
            moveCursor(wordBoundary(m_cursor, true), keep);
            break;
        case Move::PreviousWord:
            moveCursor(wordBoundary(m_cursor, false), keep);
            break;
        case Move::NextLine:
            moveVertically(1, keep);
            break;
        case Move::PreviousLine:
            moveVertically(-1, keep);
            break;
        case Move::StartOfLine:
            moveCursor(lineStart(line), keep);
            break;
        case Move::EndOfLine:
            moveCursor(lineEnd(line), keep);
            break;
        case Move::StartOfDocument:
            moveCursor(0, keep);
            break;
        case Move::EndOfDocument:
            moveCursor(m_text.size(), keep);
            break;
        case Move::NextPage:
        case Move::PreviousPage: {
            // Scrolls a page first and then moves the caret the same number of lines, so the caret
            // keeps its row on screen where the range allows.
            const int page = entry.move == Move::NextPage ? visibleLines() : -visibleLines();
            verticalScrollBar()->setValue(verticalScrollBar()->value() + page);
            moveVertically(page, keep);
            break;
        }
        }
        // Only moves that select publish the X11 primary selection.
        if (keep)
            publishSelection();
        return true;
    }

    if (event->matches(QKeySequence::Copy)) {
        copy();
        return true;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        return true;
    }
    // Copy and Select All also work read-only; every key below changes the text.
    if (m_readOnly)
        return false;
    if (event->matches(QKeySequence::Undo))
        undo();
    else if (event->matches(QKeySequence::Redo) || IsWindowsRedoKey(event))
        redo();
    else if (event->matches(QKeySequence::Cut))
        cut();
    else if (event->matches(QKeySequence::Paste))
        paste();
    else if (event->matches(QKeySequence::Delete))
        deleteChar(true);
    else if (event->matches(QKeySequence::DeleteStartOfWord)) {
        // Without a selection, the stretch to the word boundary becomes the selection and is
        // deleted as its own undo step.
        if (!hasSelection())
            m_anchor = wordBoundary(m_cursor, false);
        replaceSelection(QString(), Record::Yes);
    } else if (event->matches(QKeySequence::DeleteEndOfWord)) {
        if (!hasSelection())
            m_anchor = wordBoundary(m_cursor, true);
        replaceSelection(QString(), Record::Yes);
    } else if (isLineBreakKey(event))
        replaceSelection(QStringLiteral("\n"), Record::Yes);
    else if (event->key() == Qt::Key_Backspace && !(event->modifiers() & ~Qt::ShiftModifier))
        deleteChar(false);
    else if (plainTextKey(event))
        replaceSelection(normalizeBreaks(event->text()), Record::Typed);
    else
        return false;
    return true;
}

void RecipientEdit::keyPressEvent(QKeyEvent *event)
{
    if (handleStandardKey(event))
        event->accept();
    else
        event->ignore();
}

void RecipientEdit::inputMethodEvent(QInputMethodEvent *event)
{
    if (m_readOnly) {
        event->ignore();
        return;
    }
    const QString commit = normalizeBreaks(event->commitString());
    // A replacement range is taken relative to the selection's start; otherwise the commit string
    // replaces the selection.
    if (event->replacementLength() > 0 || event->replacementStart() != 0) {
        const qsizetype from = std::min(m_cursor, m_anchor) + event->replacementStart();
        replaceRange(from, event->replacementLength(), commit, Record::Typed);
    } else if (!commit.isEmpty()) {
        replaceSelection(commit, Record::Typed);
    }
    // The preedit is drawn at the caret the commit left, but it is never part of m_text.
    m_preedit = event->preeditString();
    ensureCursorVisible();
    viewport()->update();
    updateCaret();
    event->accept();
}

QVariant RecipientEdit::inputMethodQuery(Qt::InputMethodQuery query) const
{
    // The caret's line, or of a long line the stretch around the caret: an
    // input method asks at every key and must not get a megabyte each time.
    const qsizetype line = lineOf(m_cursor);
    qsizetype start = lineStart(line);
    qsizetype end = lineEnd(line);
    if (end - start > kLongLine) {
        start = std::max(start, m_cursor - kSurroundingReach);
        end = std::min(end, m_cursor + kSurroundingReach);
        // The window is trimmed so it neither starts nor ends between the halves of a surrogate
        // pair.
        if (start > 0 && m_text.at(start).isLowSurrogate())
            ++start;
        if (end < m_text.size() && m_text.at(end).isLowSurrogate())
            --end;
    }
    switch (query) {
    case Qt::ImEnabled:
        return !m_readOnly;
    case Qt::ImCursorRectangle:
        // Moved by the viewport's offset into the widget's own coordinates.
        return caretRect().translated(viewport()->pos());
    case Qt::ImFont:
        return font();
    case Qt::ImCursorPosition:
        // Positions are relative to the text given for ImSurroundingText; the anchor is clamped
        // into that window.
        return int(m_cursor - start);
    case Qt::ImAnchorPosition:
        return int(std::clamp(m_anchor, start, end) - start);
    case Qt::ImSurroundingText:
        return m_text.mid(start, end - start);
    case Qt::ImCurrentSelection: {
        // Only the caret line's part: a query must not copy a selection of millions of lines.
        const qsizetype from = std::clamp(std::min(m_cursor, m_anchor), start, end);
        const qsizetype to = std::clamp(std::max(m_cursor, m_anchor), start, end);
        return m_text.mid(from, to - from);
    }
    case Qt::ImHints:
        return int(inputMethodHints());
    default:
        return QAbstractScrollArea::inputMethodQuery(query);
    }
}

// ---- mouse and context menu ----------------------------------------------------------

void RecipientEdit::mousePressEvent(QMouseEvent *event)
{
    const QPoint point = event->position().toPoint();
    if (event->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection()) {
        // X11: a middle click pastes the primary selection where it points.
        if (!m_readOnly) {
            const QString text = QGuiApplication::clipboard()->text(QClipboard::Selection);
            // The caret moves to the click first, which drops any selection, so the paste is
            // inserted there.
            moveCursor(positionAt(point), false);
            if (!text.isEmpty())
                replaceSelection(normalizeBreaks(text), Record::Yes);
        }
        event->accept();
        return;
    }
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    if (m_tripleClickTimer.isActive() &&
        (point - m_tripleClickPoint).manhattanLength() < QGuiApplication::styleHints()->startDragDistance()) {
        // Third click: the whole line with its line break.
        m_tripleClickTimer.stop();
        const qsizetype line = lineOf(positionAt(point));
        m_anchor = lineStart(line);
        // The selection runs to the next line's start, so the line break is included; on the last
        // line it ends at the text's end.
        moveCursor(line + 1 < blockCount() ? lineStart(line + 1) : m_text.size(), true);
        publishSelection();
        return;
    }
    m_tripleClickTimer.stop();
    // Shift extends from the existing anchor; a drag then extends from this press.
    moveCursor(positionAt(event->position().toPoint()), event->modifiers() & Qt::ShiftModifier);
    m_dragging = true;
    m_dragPoint = event->position().toPoint();
}

void RecipientEdit::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging || !(event->buttons() & Qt::LeftButton))
        return;
    m_dragPoint = event->position().toPoint();
    moveCursor(positionAt(m_dragPoint), true);
    // The auto-scroll timer runs only while the pointer is outside the viewport.
    if (viewport()->rect().contains(m_dragPoint))
        m_dragScrollTimer.stop();
    else if (!m_dragScrollTimer.isActive())
        m_dragScrollTimer.start(50, this);
}

void RecipientEdit::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        // The X11 selection is offered once per drag, on release, not on every move.
        if (m_dragging && hasSelection())
            publishSelection();
        m_dragging = false;
        m_dragScrollTimer.stop();
    }
}

void RecipientEdit::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    qsizetype from = positionAt(event->position().toPoint());
    qsizetype to = from;
    // Selects the run of word characters around the click; between two non-word characters the
    // selection is empty.
    while (from > 0 && isWordChar(m_text.at(from - 1)))
        --from;
    while (to < m_text.size() && isWordChar(m_text.at(to)))
        ++to;
    m_anchor = from;
    moveCursor(to, true);
    // Moves after a double-click don't change the word selection, since mouseMoveEvent needs
    // m_dragging.
    m_dragging = false;
    publishSelection();
    // Opens the window for a third click, for one double-click interval.
    m_tripleClickTimer.start(QGuiApplication::styleHints()->mouseDoubleClickInterval(), this);
    m_tripleClickPoint = event->position().toPoint();
}

void RecipientEdit::publishSelection()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    // Needs a selection and a platform with a primary selection (X11); the clipboard takes
    // ownership of the mime data, which cuts the text only when asked.
    if (!hasSelection() || !clipboard->supportsSelection())
        return;
    clipboard->setMimeData(new SelectionMimeData(m_text, std::min(m_cursor, m_anchor), std::max(m_cursor, m_anchor)),
                           QClipboard::Selection);
}

namespace {

// A caption of the platform's edit menu in the words of the installed Qt
// translation, so that this box says what every other text box says; the
// same words when no translation is loaded.
QString editMenuText(const char *source, const char *chinese)
{
    const QString translated = QCoreApplication::translate("QWidgetTextControl", source);
    // Looks the caption up in Qt's QWidgetTextControl context; when the lookup returns the source
    // unchanged, the second argument is used instead.
    return translated == QLatin1String(source) ? QString::fromUtf8(chinese) : translated;
}

} // namespace

QMenu *RecipientEdit::createContextMenu()
{
    auto *menu = new QMenu(this);
    // The native shortcut is appended after a tab, which QMenu shows in its shortcut column; it is
    // only displayed, not bound to the action. slot may be a member function or a lambda.
    auto add = [&](const QString &caption, QKeySequence::StandardKey key, bool enabled, auto slot) {
        QString text = caption;
        const QString keys = QKeySequence(key).toString(QKeySequence::NativeText);
        if (!keys.isEmpty())
            text += u'\t' + keys;
        QAction *action = menu->addAction(text, this, slot);
        action->setEnabled(enabled);
    };
    const bool editable = !m_readOnly;
    add(editMenuText("&Undo", "撤消(&U)"), QKeySequence::Undo, editable && isUndoAvailable(), &RecipientEdit::undo);
    add(editMenuText("&Redo", "重做(&R)"), QKeySequence::Redo, editable && isRedoAvailable(), &RecipientEdit::redo);
    menu->addSeparator();
    add(editMenuText("Cu&t", "剪切(&T)"), QKeySequence::Cut, editable && hasSelection(), &RecipientEdit::cut);
    add(editMenuText("&Copy", "复制(&C)"), QKeySequence::Copy, hasSelection(), &RecipientEdit::copy);
    const QMimeData *clip = QGuiApplication::clipboard()->mimeData();
    add(editMenuText("&Paste", "粘贴(&P)"), QKeySequence::Paste, editable && clip && clip->hasText(),
        &RecipientEdit::paste);
    // UnknownKey gives empty shortcut text, so Delete shows none.
    add(editMenuText("Delete", "删除"), QKeySequence::UnknownKey, editable && hasSelection(),
        [this] { replaceSelection(QString(), Record::Yes); });
    menu->addSeparator();
    add(editMenuText("Select All", "全选(&A)"), QKeySequence::SelectAll, !m_text.isEmpty(), &RecipientEdit::selectAll);
    // Extra actions, when there are any, follow after a separator.
    if (!m_extraActions.isEmpty()) {
        menu->addSeparator();
        menu->addActions(m_extraActions);
    }
    return menu;
}

namespace {

QStringList localFiles(const QMimeData *mime)
{
    QStringList paths;
    // Only URLs of local files are kept; text or remote URLs give an empty list.
    if (!mime || !mime->hasUrls())
        return paths;
    for (const QUrl &url : mime->urls())
        if (url.isLocalFile())
            paths << url.toLocalFile();
    return paths;
}

} // namespace

void RecipientEdit::dragEnterEvent(QDragEnterEvent *event)
{
    // Drags are accepted only while editable and carrying local files, so dropped text is never
    // inserted.
    if (!m_readOnly && !localFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void RecipientEdit::dragMoveEvent(QDragMoveEvent *event)
{
    if (!m_readOnly && !localFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void RecipientEdit::dropEvent(QDropEvent *event)
{
    const QStringList paths = localFiles(event->mimeData());
    if (m_readOnly || paths.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // The files are not read here; only their paths are reported.
    emit filesDropped(paths);
}

void RecipientEdit::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createContextMenu();
    // The menu is parented to the box and deletes itself on close, so each right click builds a
    // new one with current enabled states.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}
