#include "recipientedit.h"

#include "batch/recipientlist.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTestEventList>

#include <memory>

class TestRecipientEdit : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void counts_data();
    void counts();
    void keys_data();
    void keys();
    void undoRedo();
    void pasteCopyCut();
    void readOnlyRefusesEdits();
    void inputMethod();
    void mouseSelection();
    void tripleClickSelectsLine_data();
    void tripleClickSelectsLine();
    void primarySelection();
    void longLineGeometry();
    void scrollsToCaret();
    void indexFollowsEdits();
    void contextMenu();

private:
    std::unique_ptr<RecipientEdit> m_edit;
};

void TestRecipientEdit::init()
{
    m_edit = std::make_unique<RecipientEdit>();
    m_edit->resize(210, 300);
    m_edit->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_edit.get()));
    m_edit->activateWindow();
    m_edit->setFocus();
}

void TestRecipientEdit::cleanup()
{
    m_edit.reset();
}

void TestRecipientEdit::counts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<qsizetype>("blocks");
    QTest::addColumn<qsizetype>("lines");
    QTest::addColumn<QString>("lastLine");

    QTest::newRow("empty") << ""
                           << "" << qsizetype(1) << qsizetype(0) << "";
    QTest::newRow("one line") << "139"
                              << "139" << qsizetype(1) << qsizetype(1) << "139";
    QTest::newRow("final break adds no line") << "139\n"
                                              << "139\n"
                                              << qsizetype(2) << qsizetype(1) << "";
    QTest::newRow("blank last line counts") << "139\n\n"
                                            << "139\n\n"
                                            << qsizetype(3) << qsizetype(2) << "";
    QTest::newRow("only a break") << "\n"
                                  << "\n"
                                  << qsizetype(2) << qsizetype(1) << "";
    QTest::newRow("blank line inside") << "1\n\n3"
                                       << "1\n\n3" << qsizetype(3) << qsizetype(3) << "3";
    QTest::newRow("CR LF and lone CR") << "1\r\n2\r3\r\n"
                                       << "1\n2\n3\n"
                                       << qsizetype(4) << qsizetype(3) << "";
    QTest::newRow("CR CR LF") << "1\r\r\n2"
                              << "1\n\n2" << qsizetype(3) << qsizetype(3) << "2";
}

void TestRecipientEdit::counts()
{
    QFETCH(QString, text);
    QFETCH(QString, stored);
    QFETCH(qsizetype, blocks);
    QFETCH(qsizetype, lines);
    QFETCH(QString, lastLine);

    QSignalSpy changed(m_edit.get(), &RecipientEdit::textChanged);
    m_edit->setPlainText(text);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(m_edit->toPlainText(), stored);
    QCOMPARE(m_edit->blockCount(), blocks);
    QCOMPARE(m_edit->lineCount(), lines);
    QCOMPARE(m_edit->lineCount(), RecipientLineCount(m_edit->toPlainText()));
    QCOMPARE(m_edit->lineText(blocks - 1), lastLine);
    QCOMPARE(m_edit->lineText(blocks), QString()); // past the end
    QCOMPARE(m_edit->cursorPosition(), qsizetype(0));

    // The same text typed in gives the same counts.
    m_edit->clear();
    m_edit->insertPlainText(text);
    QCOMPARE(m_edit->toPlainText(), stored);
    QCOMPARE(m_edit->blockCount(), blocks);
    QCOMPARE(m_edit->lineCount(), lines);
}

void TestRecipientEdit::keys_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("anchor");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<QTestEventList>("events");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("expectedCursor");
    QTest::addColumn<int>("changes"); // textChanged signals

    auto keys = [](std::initializer_list<std::pair<Qt::Key, Qt::KeyboardModifiers>> list) {
        QTestEventList events;
        for (const auto &[key, mods] : list)
            events.addKeyClick(key, mods);
        return events;
    };
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    QTestEventList typed;
    typed.addKeyClicks("138");
    typed.addKeyClick(Qt::Key_Return);
    typed.addKeyClicks("139");
    QTest::newRow("type and Return") << "" << 0 << 0 << typed << "138\n139" << 7 << 7;
    QTest::newRow("keypad Enter") << "12" << 1 << 1 << keys({{Qt::Key_Enter, Qt::KeypadModifier}}) << "1\n2" << 2 << 1;
    QTest::newRow("Backspace joins lines")
        << "12\n34" << 3 << 3 << keys({{Qt::Key_Backspace, none}}) << "1234" << 2 << 1;
    QTest::newRow("Delete joins lines") << "12\n34" << 2 << 2 << keys({{Qt::Key_Delete, none}}) << "1234" << 2 << 1;
    QTest::newRow("Backspace at the start") << "12" << 0 << 0 << keys({{Qt::Key_Backspace, none}}) << "12" << 0 << 0;
    QTest::newRow("Delete at the end") << "12" << 2 << 2 << keys({{Qt::Key_Delete, none}}) << "12" << 2 << 0;
    QTest::newRow("Backspace a surrogate pair")
        << "a\U0001F600" << 3 << 3 << keys({{Qt::Key_Backspace, none}}) << "a" << 1 << 1;
    QTest::newRow("Left over a surrogate pair")
        << "a\U0001F600" << 3 << 3 << keys({{Qt::Key_Left, none}, {Qt::Key_Delete, none}}) << "a" << 1 << 1;
    QTest::newRow("selection replaced by a key") << "12345" << 1 << 4 << keys({{Qt::Key_X, none}}) << "1x5" << 2 << 1;
    QTest::newRow("Shift+Down keeps the column")
        << "abc\ndef" << 1 << 1 << keys({{Qt::Key_Down, Qt::ShiftModifier}, {Qt::Key_Backspace, none}}) << "aef" << 1
        << 1;
    QTest::newRow("Shift+Right twice then Delete")
        << "abc" << 0 << 0
        << keys({{Qt::Key_Right, Qt::ShiftModifier}, {Qt::Key_Right, Qt::ShiftModifier}, {Qt::Key_Delete, none}}) << "c"
        << 0 << 1;
    QTest::newRow("Up to a shorter line")
        << "ab\ncdef" << 7 << 7 << keys({{Qt::Key_Up, none}, {Qt::Key_X, none}}) << "abx\ncdef" << 3 << 1;
    QTest::newRow("Right leaves a selection at its end")
        << "12345" << 4 << 1 << keys({{Qt::Key_Right, none}, {Qt::Key_X, none}}) << "1234x5" << 5 << 1;
    QTest::newRow("Home and End")
        << "abc\ndef" << 5 << 5
        << keys({{Qt::Key_Home, none}, {Qt::Key_X, none}, {Qt::Key_End, none}, {Qt::Key_Y, none}}) << "abc\nxdefy" << 9
        << 2;
    QTest::newRow("Ctrl+End and Ctrl+Home") << "a\nb" << 1 << 1
                                            << keys({{Qt::Key_End, Qt::ControlModifier},
                                                     {Qt::Key_Return, none},
                                                     {Qt::Key_Home, Qt::ControlModifier},
                                                     {Qt::Key_X, none}})
                                            << "xa\nb\n"
                                            << 1 << 2;
    QTest::newRow("Ctrl+A then Delete") << "1\n2\n3" << 0 << 0
                                        << keys({{Qt::Key_A, Qt::ControlModifier}, {Qt::Key_Delete, none}}) << "" << 0
                                        << 1;
    QTest::newRow("Shift+Ctrl+End then Backspace")
        << "1\n2\n3" << 2 << 2
        << keys({{Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier}, {Qt::Key_Backspace, none}}) << "1\n"
        << 2 << 1;
    QTest::newRow("PageDown, PageUp")
        << "1\n2\n3" << 0 << 0
        << keys({{Qt::Key_PageDown, none}, {Qt::Key_X, none}, {Qt::Key_PageUp, none}, {Qt::Key_Y, none}}) << "1y\n2\nx3"
        << 2 << 2;
    QTest::newRow("arrows change nothing")
        << "12" << 1 << 1 << keys({{Qt::Key_Left, none}, {Qt::Key_Right, none}, {Qt::Key_Down, none}}) << "12" << 1
        << 0;
}

void TestRecipientEdit::keys()
{
    QFETCH(QString, text);
    QFETCH(int, anchor);
    QFETCH(int, cursor);
    QFETCH(QTestEventList, events);
    QFETCH(QString, expected);
    QFETCH(int, expectedCursor);
    QFETCH(int, changes);

    m_edit->setPlainText(text);
    m_edit->setCursorPosition(anchor);
    m_edit->setCursorPosition(cursor, true);
    QSignalSpy changed(m_edit.get(), &RecipientEdit::textChanged);
    events.simulate(m_edit.get());
    QCOMPARE(m_edit->toPlainText(), expected);
    QCOMPARE(m_edit->cursorPosition(), qsizetype(expectedCursor));
    QCOMPARE(changed.count(), changes);
    QCOMPARE(m_edit->lineCount(), RecipientLineCount(expected));
}

void TestRecipientEdit::undoRedo()
{
    m_edit->setPlainText("1");
    QVERIFY(!m_edit->isUndoAvailable()); // a new text starts a new history
    m_edit->moveCursorToEnd();
    QTest::keyClicks(m_edit.get(), "38");
    QTest::keyClick(m_edit.get(), Qt::Key_Return);
    QTest::keyClicks(m_edit.get(), "139");
    QTest::keyClick(m_edit.get(), Qt::Key_Backspace);
    QTest::keyClick(m_edit.get(), Qt::Key_Backspace);
    QCOMPARE(m_edit->toPlainText(), QStringLiteral("138\n1"));

    // Each run of typing, each Return and each run of Backspace is one step.
    const QStringList steps{"138\n139", "138\n", "138", "1"};
    QSignalSpy changed(m_edit.get(), &RecipientEdit::textChanged);
    for (const QString &step : steps) {
        QTest::keyClick(m_edit.get(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(m_edit->toPlainText(), step);
    }
    QCOMPARE(changed.count(), steps.size());
    QCOMPARE(m_edit->cursorPosition(), qsizetype(1));
    QVERIFY(!m_edit->isUndoAvailable());

    m_edit->redo();
    m_edit->redo();
    QCOMPARE(m_edit->toPlainText(), QStringLiteral("138\n"));
    QCOMPARE(m_edit->lineCount(), qsizetype(1));

    // A new edit after an undo drops the redo history.
    QTest::keyClick(m_edit.get(), Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClicks(m_edit.get(), "0");
    QVERIFY(!m_edit->isRedoAvailable());
    QCOMPARE(m_edit->toPlainText(), QStringLiteral("1380"));

    // Undoing a replacement brings back the text and its selection.
    m_edit->setPlainText("a\nb\nc");
    m_edit->setCursorPosition(1);
    m_edit->setCursorPosition(4, true);
    m_edit->insertPlainText("X");
    QCOMPARE(m_edit->toPlainText(), QStringLiteral("aXc"));
    m_edit->undo();
    QCOMPARE(m_edit->toPlainText(), QStringLiteral("a\nb\nc"));
    QCOMPARE(m_edit->selectedText(), QStringLiteral("\nb\n"));
    QCOMPARE(m_edit->lineText(2), QStringLiteral("c"));
}

void TestRecipientEdit::pasteCopyCut()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->setText("139\r\n138\r137\n");
    m_edit->setPlainText("old");
    m_edit->selectAll();
    QSignalSpy changed(m_edit.get(), &RecipientEdit::textChanged);
    QTest::keyClick(m_edit.get(), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(m_edit->toPlainText(), QStringLiteral("139\n138\n137\n"));
    QCOMPARE(m_edit->lineCount(), qsizetype(3));
    QCOMPARE(m_edit->cursorPosition(), m_edit->toPlainText().size());

    // Pasting into the middle of a line splits it.
    clipboard->setText("5\n6");
    m_edit->setCursorPosition(1);
    m_edit->paste();
    QCOMPARE(m_edit->toPlainText(), QStringLiteral("15\n639\n138\n137\n"));
    QCOMPARE(m_edit->lineText(1), QStringLiteral("639"));

    m_edit->setCursorPosition(3);
    m_edit->setCursorPosition(7, true);
    QTest::keyClick(m_edit.get(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(clipboard->text(), QStringLiteral("639\n"));
    QTest::keyClick(m_edit.get(), Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(clipboard->text(), QStringLiteral("639\n"));
    QCOMPARE(m_edit->toPlainText(), QStringLiteral("15\n138\n137\n"));

    // An empty clipboard changes nothing.
    clipboard->clear();
    changed.clear();
    m_edit->paste();
    QCOMPARE(changed.count(), 0);
}

void TestRecipientEdit::readOnlyRefusesEdits()
{
    m_edit->setPlainText("139\n138");
    m_edit->insertPlainText("0"); // something to undo
    m_edit->setCursorPosition(0);
    m_edit->setCursorPosition(3, true);
    QGuiApplication::clipboard()->setText("x");
    m_edit->setReadOnly(true);
    QVERIFY(m_edit->isReadOnly());
    const QString before = m_edit->toPlainText();
    QSignalSpy changed(m_edit.get(), &RecipientEdit::textChanged);

    QTest::keyClicks(m_edit.get(), "5");
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Backspace, Qt::Key_Delete})
        QTest::keyClick(m_edit.get(), key);
    for (Qt::Key key : {Qt::Key_V, Qt::Key_X, Qt::Key_Z})
        QTest::keyClick(m_edit.get(), key, Qt::ControlModifier);
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("中"));
    QApplication::sendEvent(m_edit.get(), &commit);
    m_edit->paste();
    m_edit->cut();
    m_edit->undo();
    QCOMPARE(m_edit->toPlainText(), before);
    QCOMPARE(changed.count(), 0);

    // Reading stays possible.
    QTest::keyClick(m_edit.get(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("013"));
    QTest::keyClick(m_edit.get(), Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(m_edit->cursorPosition(), before.size());

    m_edit->setReadOnly(false);
    QTest::keyClicks(m_edit.get(), "7");
    QCOMPARE(m_edit->toPlainText(), before + u'7');
}

void TestRecipientEdit::inputMethod()
{
    m_edit->setPlainText("139\n");
    m_edit->moveCursorToEnd();
    QSignalSpy changed(m_edit.get(), &RecipientEdit::textChanged);

    // Composing text shows but does not change the text.
    QInputMethodEvent compose(QStringLiteral("zhong"), {});
    QApplication::sendEvent(m_edit.get(), &compose);
    QCOMPARE(m_edit->toPlainText(), QStringLiteral("139\n"));
    QCOMPARE(changed.count(), 0);

    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("中文"));
    QApplication::sendEvent(m_edit.get(), &commit);
    QCOMPARE(m_edit->toPlainText(), QStringLiteral("139\n中文"));
    QCOMPARE(m_edit->lineCount(), qsizetype(2));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(m_edit->inputMethodQuery(Qt::ImSurroundingText).toString(), QStringLiteral("中文"));
    QCOMPARE(m_edit->inputMethodQuery(Qt::ImCursorPosition).toInt(), 2);

    // A commit that replaces text before the caret.
    QInputMethodEvent replace;
    replace.setCommitString(QStringLiteral("汉"), -2, 1);
    QApplication::sendEvent(m_edit.get(), &replace);
    QCOMPARE(m_edit->toPlainText(), QStringLiteral("139\n汉文"));

    m_edit->undo();
    m_edit->undo();
    QCOMPARE(m_edit->toPlainText(), QStringLiteral("139\n"));
}

void TestRecipientEdit::mouseSelection()
{
    m_edit->setPlainText("111\n222\n333");
    QWidget *view = m_edit->viewport();
    const int h = m_edit->fontMetrics().lineSpacing();
    auto send = [view](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, view->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          buttons, Qt::NoModifier);
        QApplication::sendEvent(view, &event);
    };
    const QPoint secondLineStart(1, 4 + h + h / 2);
    send(QEvent::MouseButtonPress, secondLineStart, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, secondLineStart, Qt::NoButton);
    QCOMPARE(m_edit->cursorPosition(), qsizetype(4));
    QVERIFY(!m_edit->hasSelection());

    // Drag from there to past the end of the last line.
    send(QEvent::MouseButtonPress, secondLineStart, Qt::LeftButton);
    send(QEvent::MouseMove, QPoint(view->width() - 2, 4 + 2 * h + h / 2), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, QPoint(view->width() - 2, 4 + 2 * h + h / 2), Qt::NoButton);
    QCOMPARE(m_edit->selectedText(), QStringLiteral("222\n333"));

    // Shift+click extends the selection.
    QTest::mouseClick(view, Qt::LeftButton, Qt::ShiftModifier, QPoint(1, 4 + h / 2));
    QCOMPARE(m_edit->selectedText(), QStringLiteral("111\n"));
    QCOMPARE(m_edit->cursorPosition(), qsizetype(0));
}

// Press, release, press and double click, release, then a third press within
// the double-click interval: the whole line with its line break.
void TestRecipientEdit::tripleClickSelectsLine_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("selected");
    QTest::newRow("middle line") << 1 << "222;223\n";
    QTest::newRow("last line, no break after it") << 2 << "333";
}

void TestRecipientEdit::tripleClickSelectsLine()
{
    QFETCH(int, row);
    QFETCH(QString, selected);
    m_edit->setPlainText("111\n222;223\n333");
    QWidget *view = m_edit->viewport();
    const int h = m_edit->fontMetrics().lineSpacing();
    const QPoint at(12, 4 + row * h + h / 2);
    auto send = [view, at](QEvent::Type type) {
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, at, view->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(view, &event);
    };
    send(QEvent::MouseButtonPress);
    send(QEvent::MouseButtonRelease);
    send(QEvent::MouseButtonPress);
    send(QEvent::MouseButtonDblClick);
    send(QEvent::MouseButtonRelease);
    QCOMPARE(m_edit->selectedText(), selected.left(3)); // the word
    send(QEvent::MouseButtonPress);
    send(QEvent::MouseButtonRelease);
    QCOMPARE(m_edit->selectedText(), selected);
    // A fourth click is an ordinary click again.
    send(QEvent::MouseButtonPress);
    send(QEvent::MouseButtonRelease);
    QVERIFY(!m_edit->hasSelection());
}

// X11: a selection becomes the primary selection, a middle click pastes it.
void TestRecipientEdit::primarySelection()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard->supportsSelection())
        QSKIP("this platform has no primary selection (X11 has)");
    m_edit->setPlainText("139\n138");
    QTest::keyClick(m_edit.get(), Qt::Key_End, Qt::ShiftModifier);
    QTRY_COMPARE(clipboard->text(QClipboard::Selection), QStringLiteral("139"));
    QWidget *view = m_edit->viewport();
    const int h = m_edit->fontMetrics().lineSpacing();
    QTest::mouseClick(view, Qt::MiddleButton, Qt::NoModifier, QPoint(view->width() - 4, 4 + h + h / 2));
    QCOMPARE(m_edit->toPlainText(), QStringLiteral("139\n138139"));
}

// A line far longer than the box: the caret, a click and the painted text
// agree everywhere in it, also after edits inside it, and an input method
// sees only the stretch around the caret.
void TestRecipientEdit::longLineGeometry()
{
    QStringList numbers;
    for (int i = 0; i < 2000; ++i)
        numbers << QString::number(13900000000LL + i);
    const QString line = numbers.join(u';'); // 23,999 characters
    m_edit->setPlainText("short\n" + line + "\nlast");
    const qsizetype start = 6;
    QWidget *view = m_edit->viewport();
    auto clickAtCaretOf = [&](qsizetype position) {
        m_edit->setCursorPosition(position);
        const QRect caret = m_edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().translated(-view->pos());
        QVERIFY(view->rect().contains(caret.center()));
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(caret.x() + 1, caret.center().y()));
        QCOMPARE(m_edit->cursorPosition(), position);
    };
    for (const qsizetype column :
         {qsizetype(0), qsizetype(255), qsizetype(256), qsizetype(257), qsizetype(12000), line.size() - 1, line.size()})
        clickAtCaretOf(start + column);

    // Typing and deleting in the middle keep the geometry in step.
    m_edit->setCursorPosition(start + 12000);
    QTest::keyClicks(m_edit.get(), "12;34");
    QTest::keyClick(m_edit.get(), Qt::Key_Backspace);
    m_edit->setCursorPosition(start + 300);
    m_edit->setCursorPosition(start + 900, true);
    QTest::keyClick(m_edit.get(), Qt::Key_Delete);
    const qsizetype length = m_edit->lineText(1).size();
    QCOMPARE(length, line.size() + 4 - 600);
    RecipientEdit fresh; // the same text measured from scratch
    fresh.resize(m_edit->size());
    fresh.setPlainText(m_edit->toPlainText());
    auto caretInText = [](const RecipientEdit &box) {
        return box.inputMethodQuery(Qt::ImCursorRectangle).toRect().x() + box.horizontalScrollBar()->value();
    };
    for (const qsizetype column : {qsizetype(299), qsizetype(301), qsizetype(11404), length}) {
        clickAtCaretOf(start + column);
        fresh.setCursorPosition(start + column);
        QCOMPARE(caretInText(fresh), caretInText(*m_edit));
    }
    // Up and Down keep the column's place across the long line.
    m_edit->setCursorPosition(start + length);
    QTest::keyClick(m_edit.get(), Qt::Key_Down);
    QCOMPARE(m_edit->cursorPosition(), m_edit->toPlainText().size()); // end of "last"

    m_edit->setCursorPosition(start + 12000);
    const QString surrounding = m_edit->inputMethodQuery(Qt::ImSurroundingText).toString();
    QVERIFY(surrounding.size() <= 2048);
    const int caret = m_edit->inputMethodQuery(Qt::ImCursorPosition).toInt();
    QCOMPARE(surrounding.mid(caret, 20), m_edit->toPlainText().mid(start + 12000, 20));
}

void TestRecipientEdit::scrollsToCaret()
{
    QStringList lines;
    for (int i = 0; i < 1000; ++i)
        lines << QStringLiteral("1380000%1").arg(i, 4, 10, QChar(u'0'));
    lines << QString(300, u'9'); // wider than the box
    m_edit->setPlainText(lines.join(u'\n'));
    QScrollBar *v = m_edit->verticalScrollBar();
    QScrollBar *h = m_edit->horizontalScrollBar();
    QVERIFY(v->isVisible());
    QVERIFY(h->isVisible());
    QCOMPARE(v->value(), 0);
    QVERIFY(h->maximum() > 0);

    m_edit->moveCursorToEnd();
    QCOMPARE(v->value(), v->maximum());
    QVERIFY(v->maximum() > 900);
    QVERIFY(h->value() > 0);

    QTest::keyClick(m_edit.get(), Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(v->value(), 0);
    QCOMPARE(h->value(), 0);
    QTest::keyClick(m_edit.get(), Qt::Key_PageDown);
    QVERIFY(v->value() > 0);
    const qsizetype line = RecipientLineCount(QStringView(m_edit->toPlainText()).left(m_edit->cursorPosition()));
    QVERIFY(line >= v->value());
    QVERIFY(line > 1);
}

void TestRecipientEdit::indexFollowsEdits()
{
    // Edits that add and remove line breaks anywhere: the line index must
    // match a fresh split of the text after each one.
    m_edit->setPlainText("a\nbb\n\nccc\nd\n");
    struct Step
    {
        int from;
        int to;
        const char *text;
    };
    const Step steps[] = {
        {0, 0, "x\ny\n"}, {3, 9, ""},   {2, 2, "\n\n"}, {0, 3, "q"},      {5, 5, "zz"},
        {1, 4, "\n"},     {0, 0, "\n"}, {4, 8, "1\n2"}, {0, 100, "only"}, {4, 4, "\n"},
    };
    for (const Step &step : steps) {
        m_edit->setCursorPosition(step.from);
        m_edit->setCursorPosition(step.to, true);
        m_edit->insertPlainText(QString::fromLatin1(step.text));
        const QString text = m_edit->toPlainText();
        const QStringList split = text.split(u'\n');
        QCOMPARE(m_edit->blockCount(), split.size());
        for (qsizetype i = 0; i < split.size(); ++i)
            QCOMPARE(m_edit->lineText(i), split.at(i));
        QCOMPARE(m_edit->lineCount(), RecipientLineCount(text));
    }
    QCOMPARE(m_edit->toPlainText(), QStringLiteral("only\n"));
}

void TestRecipientEdit::contextMenu()
{
    m_edit->setPlainText("139\n138");
    m_edit->setCursorPosition(0);
    m_edit->setCursorPosition(3, true);
    QGuiApplication::clipboard()->setText("1");
    auto openMenu = [this]() -> QMenu * {
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), m_edit->viewport()->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(m_edit->viewport(), &event);
        return m_edit->findChild<QMenu *>();
    };
    auto enabled = [](QMenu *menu) {
        QStringList names;
        for (QAction *action : menu->actions())
            if (!action->isSeparator() && action->isEnabled())
                names << action->text().section(u'\t', 0, 0);
        return names;
    };

    QMenu *menu = openMenu();
    QVERIFY(menu);
    QCOMPARE(enabled(menu), (QStringList{"剪切(&T)", "复制(&C)", "粘贴(&P)", "删除", "全选(&A)"}));
    menu->actions().at(3)->trigger(); // cut
    QCOMPARE(m_edit->toPlainText(), QStringLiteral("\n138"));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("139"));
    menu->close();
    QTRY_VERIFY(!m_edit->findChild<QMenu *>());

    m_edit->selectAll();
    m_edit->setReadOnly(true);
    menu = openMenu();
    QVERIFY(menu);
    QCOMPARE(enabled(menu), (QStringList{"复制(&C)", "全选(&A)"}));
    menu->close();
}

QTEST_MAIN(TestRecipientEdit)
#include "tst_recipientedit.moc"
