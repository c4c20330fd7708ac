// Keyboard and small habits of the console: the tab order around the number
// and message boxes, message boxes wide enough for their title, and one word
// for each edit command in every context menu.

#include "chinesetranslations.h"
#include "guimessagebox.h"
#include "recipientedit.h"
#include "windowfixture.h"

#include "platform/messagebox.h"
#include "platform/pumpwait.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

namespace {

QStringList menuTexts(QMenu *menu)
{
    QStringList texts;
    for (QAction *action : menu->actions())
        if (!action->isSeparator())
            texts << action->text().section(u'\t', 0, 0);
    return texts;
}

QMenu *recipientMenu(RecipientEdit *edit)
{
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), edit->viewport()->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(edit->viewport(), &event);
    return edit->findChild<QMenu *>();
}

} // namespace

class TestSmallHabits : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { SetTickMs(0); }
    void tabOrder();
    void messageBoxShowsItsTitle_data();
    void messageBoxShowsItsTitle();
    void oneWordForUndo();
};

// The focus starts in the message box; the number box is one Shift+Tab away;
// Tab runs number box, message box, Send, Pause, then the rest.
void TestSmallHabits::tabOrder()
{
    WindowFixture f;
    f.open();
    ZOdodIVIZova &w = *f.window;
    QApplication::setActiveWindow(&w);
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QCOMPARE(QApplication::focusWidget(), w.mmMessage);

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), w.mmPhone);
    QStringList order;
    for (int i = 0; i < 6; ++i) {
        order << QApplication::focusWidget()->objectName();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    QCOMPARE(order, (QStringList{"mmPhone", "mmMessage", "bbtnSend", "bbtnStop", "bbtnSet", "bbtnClose"}));
    // Tab typed nothing into the boxes.
    QCOMPARE(w.mmPhone->toPlainText(), QString());
    QCOMPARE(w.mmMessage->toPlainText(), QString());
}

void TestSmallHabits::messageBoxShowsItsTitle_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("text");
    QTest::newRow("gateway dialog") << "澄拓软件提示"
                                    << "连接短信失败，请配置正确的信息~！";
    QTest::newRow("wrong password") << "温馨提示"
                                    << "密码错误!";
    QTest::newRow("one character") << "温馨提示"
                                   << "0";
}

// However short the text, the box is wide enough for its whole title (the
// caption and the title bar's buttons).
void TestSmallHabits::messageBoxShowsItsTitle()
{
    QFETCH(QString, caption);
    QFETCH(QString, text);
    InstallGuiMessageBox();
    auto restore = qScopeGuard([] { SetMessageBoxHandler({}); });
    int width = 0;
    QString title;
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        QVERIFY(box);
        width = box->width();
        title = box->windowTitle();
        box->accept();
    });
    (void)ShowMessageBox(text, caption);
    QCOMPARE(title, caption);
    QVERIFY2(width >= MessageBoxTitleWidth(caption), qPrintable(QString::number(width)));
    QVERIFY(MessageBoxTitleWidth(caption) >= QFontMetrics(QApplication::font()).horizontalAdvance(caption) + 100);
}

// The number box says what the message box and the log say for each edit
// command: the words of the installed Qt translation.
void TestSmallHabits::oneWordForUndo()
{
    QVERIFY2(InstallQtChineseTranslations(), "qtbase_zh_CN missing: scripts/install-deps.sh installs it");
    WindowFixture f;
    f.open();
    ZOdodIVIZova &w = *f.window;
    std::unique_ptr<QMenu> message(w.mmMessage->createStandardContextMenu());
    QMenu *phone = recipientMenu(w.mmPhone);
    QVERIFY(phone);
    const QStringList messageTexts = menuTexts(message.get());
    // The editing commands; the number tools follow them.
    const QStringList phoneTexts = menuTexts(phone).mid(0, 7);
    QVERIFY2(messageTexts.first().startsWith(QStringLiteral("撤")), qPrintable(messageTexts.join(u'|')));
    QCOMPARE(phoneTexts.first(), messageTexts.first()); // Undo
    for (const QString &t : phoneTexts)
        QVERIFY2(messageTexts.contains(t), qPrintable(t + u'|' + messageTexts.join(u'|')));
    std::unique_ptr<QMenu> log(w.mmLog->createStandardContextMenu());
    QVERIFY(menuTexts(log.get()).contains(phoneTexts.at(3))); // Copy
    phone->close();
}

QTEST_MAIN(TestSmallHabits)
#include "tst_smallhabits.moc"
