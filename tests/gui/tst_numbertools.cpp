// The number box's tools in the window: importing a file (menu action and a
// file dropped onto the box), the number check with its count label, and the
// failed numbers of a modem batch against the modem simulator put back.

#include "mainwindow.h"
#include "modemsimulator.h"
#include "numbers/numbertools.h"
#include "recipientedit.h"
#include "windowfixture.h"

#include "modem/modeminstall.h"
#include "platform/pumpwait.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

// initTestCase sets the tick once for the whole run. Each test builds its own WindowFixture, so no
// state carries over between tests.
class TestNumberTools : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { SetTickMs(0); }
    void actionsInTheBoxMenu();
    void importAppendsAsOneUndoStep();
    void dropAndTwoColumns();
    void unreadableFileChangesNothing_data();
    void unreadableFileChangesNothing();
    void checkCleansTheList();
    void failedNumbersBackAfterModemBatch();
};

namespace {

QAction *action(ZOdodIVIZova &w, const char *name)
{
    // Actions are found by object name among the number box's children, so tests can trigger them
    // without a menu.
    return w.mmPhone->findChild<QAction *>(QString::fromLatin1(name));
}

// Triggers an action and waits until its work is done.
bool run(ZOdodIVIZova &w, const char *name)
{
    // The spy exists before the trigger, so a finished signal emitted during the trigger call is
    // still counted.
    QSignalSpy done(w.numberTools(), &NumberTools::finished);
    action(w, name)->trigger();
    // A finish that already happened passes at once. Otherwise the helper waits up to 20 s and
    // returns false on a timeout.
    return done.count() > 0 || done.wait(20000);
}

} // namespace

void TestNumberTools::actionsInTheBoxMenu()
{
    WindowFixture f;
    f.open();
    ZOdodIVIZova &w = *f.window;
    QCOMPARE(action(w, "actImportNumbers")->text(), QStringLiteral("导入号码…"));
    QCOMPARE(action(w, "actImportNumbers")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
    QCOMPARE(action(w, "actCheckNumbers")->text(), QStringLiteral("整理号码"));
    QCOMPARE(action(w, "actCheckNumbers")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_L));
    QCOMPARE(action(w, "actFailedNumbers")->text(), QStringLiteral("放入失败号码"));

    // Ctrl+L from anywhere in the window.
    w.mmPhone->setPlainText("139 1234 5678\n13912345678");
    // The window must be active for its shortcut to fire from a key press sent to another widget.
    QApplication::setActiveWindow(&w);
    w.mmMessage->setFocus();
    QSignalSpy done(w.numberTools(), &NumberTools::finished);
    QTest::keyClick(w.mmMessage, Qt::Key_L, Qt::ControlModifier);
    QVERIFY(done.wait(20000));
    // Blanks are removed, and the duplicate that results from removing them is dropped, leaving a
    // single number.
    QCOMPARE(w.mmPhone->toPlainText(), QStringLiteral("13912345678"));
}

void TestNumberTools::importAppendsAsOneUndoStep()
{
    WindowFixture f;
    f.open();
    ZOdodIVIZova &w = *f.window;
    // The file has a header row, a row of empty cells and two data rows.
    f.dir.write(QStringLiteral("客户名单.csv"), "姓名,手机\n张三,13912345678\n,\n李四,13912345679\n");
    w.mmPhone->setPlainText("13000000000");
    QSignalSpy done(w.numberTools(), &NumberTools::finished);
    // Calling importFile directly skips any file dialog.
    w.numberTools()->importFile(f.dir.file(QStringLiteral("客户名单.csv")));
    QVERIFY(done.wait(20000));
    QCOMPARE(w.mmPhone->toPlainText(), QStringLiteral("13000000000\n13912345678\n13912345679"));
    QCOMPARE(w.lblPhoneAmount->text(), QStringLiteral("3"));
    // The two rows skipped are the header (row 1) and the empty row; the number column is the
    // second one, named by its header.
    QTRY_VERIFY(w.mmLog->toPlainText().contains(
        QStringLiteral("导入号码: 2个 (客户名单.csv, 第2列\"手机\", 跳过2行空行或非号码)\n没有导入第1行: 手机")));
    // A single undo takes both appended numbers back out.
    w.mmPhone->undo();
    QCOMPARE(w.mmPhone->toPlainText(), QStringLiteral("13000000000"));
    QVERIFY(f.boxes.boxes().isEmpty());
}

void TestNumberTools::dropAndTwoColumns()
{
    WindowFixture f;
    f.open();
    ZOdodIVIZova &w = *f.window;
    f.dir.write(QStringLiteral("two.csv"), "手机;备用\n13912345678;13800000001\n13912345679;13800000002\n");
    QList<NumberColumn> offered;
    // The chooser receives the file name and the candidate columns and returns the chosen column's
    // index; here it picks the second column.
    w.numberTools()->setColumnChooser([&](const QString &, const QList<NumberColumn> &columns) {
        offered = columns;
        return columns.at(1).index;
    });
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(f.dir.file(QStringLiteral("two.csv")))});
    QSignalSpy done(w.numberTools(), &NumberTools::finished);
    const QPoint at(20, 20);
    // Drag events go to the viewport, which is where a QPlainTextEdit receives them. The drop is
    // only delivered after the enter event is accepted.
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w.mmPhone->viewport(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w.mmPhone->viewport(), &drop);
    QVERIFY(done.wait(20000));
    QCOMPARE(offered.size(), 2);
    QCOMPARE(offered.at(0).header, QStringLiteral("手机"));
    QCOMPARE(offered.at(1).firstValues, QStringList({"13800000001", "13800000002"}));
    QCOMPARE(w.mmPhone->toPlainText(), QStringLiteral("13800000001\n13800000002"));

    // Cancelled: nothing changes.
    w.numberTools()->setColumnChooser([](const QString &, const QList<NumberColumn> &) { return -1; });
    w.numberTools()->importFile(f.dir.file(QStringLiteral("two.csv")));
    // finished is emitted even when the import is cancelled.
    QVERIFY(done.wait(20000));
    QCOMPARE(w.mmPhone->toPlainText(), QStringLiteral("13800000001\n13800000002"));

    // In automatic mode the first column, without a question.
    w.numberTools()->setAutoMode(true);
    w.mmPhone->clear();
    w.numberTools()->importFile(f.dir.file(QStringLiteral("two.csv")));
    QVERIFY(done.wait(20000));
    QCOMPARE(w.mmPhone->toPlainText(), QStringLiteral("13912345678\n13912345679"));
}

void TestNumberTools::unreadableFileChangesNothing_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    QTest::newRow("damaged workbook") << "bad.xlsx" << QByteArray("not a workbook")
                                      << "无法导入号码文件 bad.xlsx: 文件已损坏或不是.xlsx文件";
    // Passing the length 11 keeps the embedded zero bytes, which a plain C string would cut off.
    QTest::newRow("a program") << "prog.txt"
                               << QByteArray("\x7F"
                                             "ELF\x02\x01\x01\0\0\0\0",
                                             11)
                               << "号码文件prog.txt不是文本文件";
    // The sheet reader stands in for a library that crashes on a file.
    QTest::newRow("the sheet reader crashes") << "crash.xlsx" << QByteArray("PK\x03\x04 not a workbook")
                                              << "无法导入号码文件 crash.xlsx: 读取文件的程序意外结束";
}

void TestNumberTools::unreadableFileChangesNothing()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    WindowFixture f;
    f.open();
    ZOdodIVIZova &w = *f.window;
    f.dir.write(name, bytes);
    w.mmPhone->setPlainText("13000000000");
    QSignalSpy done(w.numberTools(), &NumberTools::finished);
    // The variable is set only for the crash row and is cleared right after the wait.
    if (name.startsWith(u"crash"))
        qputenv("SMS_SHEET_READER_FAULT", "crash");
    w.numberTools()->importFile(f.dir.file(name));
    QVERIFY(done.wait(20000));
    qunsetenv("SMS_SHEET_READER_FAULT");
    QCOMPARE(w.mmPhone->toPlainText(), QStringLiteral("13000000000"));
    // setPlainText clears the undo history, so an available undo here would mean the failed import
    // had changed the box.
    QVERIFY(!w.mmPhone->isUndoAvailable());
    QCOMPARE(f.boxes.boxes().size(), 1);
    // Only the start is compared, because text may follow the message.
    QVERIFY2(f.boxes.texts().first().startsWith(message), qPrintable(f.boxes.texts().first()));
    QTRY_VERIFY(w.mmLog->toPlainText().contains(message));
}

void TestNumberTools::checkCleansTheList()
{
    WindowFixture f;
    f.open();
    ZOdodIVIZova &w = *f.window;
    // 13912345678 is kept, the +86 form reduces to it and counts as a duplicate, 12345 is too
    // short, one line is empty, the full-width digits become 13800000000, and the number after the
    // semicolon is not a mobile number.
    const QString before =
        QStringLiteral("13912345678\n+86 139-1234-5678\n12345\n\n１３８００００００００;010-12345678\n");
    w.mmPhone->setPlainText(before);
    QVERIFY(run(w, "actCheckNumbers"));
    QCOMPARE(w.mmPhone->toPlainText(), QStringLiteral("13912345678\n13800000000"));
    // After the caption "手机数量:" the label reads "2 (已去除无效 2 个, 重复 1 个)".
    QCOMPARE(w.lblPhoneAmount->text(), QStringLiteral("2 (已去除无效 2 个, 重复 1 个)"));
    QTRY_VERIFY(w.mmLog->toPlainText().contains(QStringLiteral("整理号码: 保留2个, 去除无效2个, 重复1个, 空行1行")));
    const QString log = w.mmLog->toPlainText();
    QVERIFY2(log.contains(QStringLiteral("第3行: 12345 (号码太短)")), qPrintable(log));
    // The number after the semicolon keeps its line number, 5.
    QVERIFY2(log.contains(QStringLiteral("第5行: 010-12345678 (不是手机号码)")), qPrintable(log));
    // One undo step restores the box; an edit brings the plain count back.
    w.mmPhone->undo();
    QCOMPARE(w.mmPhone->toPlainText(), before);
    // The five lines before the final break give the plain count of 5.
    QCOMPARE(w.lblPhoneAmount->text(), QStringLiteral("5"));
}

void TestNumberTools::failedNumbersBackAfterModemBatch()
{
    WindowFixture f;
    ModemSimulator sim;
    QVERIFY2(sim.isValid(), qPrintable(sim.setupError()));
    // Number 2 receives an error reply and number 3 receives no answer at all.
    sim.setFrameAnswerFor("8613900000002", ModemSimulator::reply("\r\n+CMS ERROR: 500\r\n"));
    sim.setFrameAnswerFor("8613900000003", ModemSimulator::silence());
    // The short send timeout lets the silent number time out quickly; port 2 is mapped to the
    // simulator's device.
    f.dir.write("SMS.ini",
                "[Options]\nModemSendTimeoutMs=300\n[SerialPorts]\n2=" + sim.devicePath().toLocal8Bit() + "\n");
    // The modem channel is installed on the fixture's sender, with timeouts read from the
    // fixture's options.
    ModemChannel *modem = InstallModemChannel(*f.sender, ModemTimeouts::fromOptions(*f.options));
    f.open(modem);
    ZOdodIVIZova &w = *f.window;

    // Before any batch there is nothing to put back.
    w.mmPhone->setPlainText("13900000001");
    QVERIFY(run(w, "actFailedNumbers"));
    QCOMPARE(f.boxes.texts(), QStringList{QStringLiteral("还没有发送过短信, 没有失败的号码。")});
    QCOMPARE(w.mmPhone->toPlainText(), QStringLiteral("13900000001"));
    f.boxes.clear();

    w.cbCom->setCurrentText("2");
    // The chosen port takes effect through bbtnSetParameter before sending.
    w.bbtnSetParameter->click();
    w.cbSendStatReturn->setChecked(true);
    w.mmPhone->setPlainText("13900000001\n13900000002\n13900000003\n13900000004");
    w.mmMessage->setPlainText(QStringLiteral("你好"));
    w.bbtnSend->click();
    // The silent number pauses the batch after it; Continue goes on.
    QTRY_VERIFY_WITH_TIMEOUT(f.idle() && f.states.last() == BatchState::Paused, 20000);
    w.bbtnStop->click();
    QTRY_VERIFY_WITH_TIMEOUT(f.idle() && f.states.last() == BatchState::Idle, 20000);
    // All four numbers reached the simulator, each with the 86 prefix.
    QCOMPARE(sim.numbers(), (QStringList{"8613900000001", "8613900000002", "8613900000003", "8613900000004"}));

    // Without the numbers that may have been sent.
    f.boxes.clear();
    // Answering No leaves out 13900000003, whose fate is unknown after the silence, and keeps only
    // 13900000002, which got the error.
    f.boxes.setAnswer(mb::IdNo);
    QVERIFY(run(w, "actFailedNumbers"));
    QCOMPARE(f.boxes.boxes().size(), 1);
    QVERIFY2(f.boxes.texts().first().contains(QStringLiteral("1个号码可能已发送")),
             qPrintable(f.boxes.texts().first()));
    QVERIFY(f.boxes.boxes().first().flags & mb::YesNo);
    QCOMPARE(w.mmPhone->toPlainText(), QStringLiteral("13900000002"));
    // The whole replacement is one undo step.
    w.mmPhone->undo();
    QCOMPARE(w.mmPhone->toPlainText(), QStringLiteral("13900000001\n13900000002\n13900000003\n13900000004"));

    // With them.
    f.boxes.setAnswer(mb::IdYes);
    QVERIFY(run(w, "actFailedNumbers"));
    // Answering Yes keeps both the failed number and the one that may have been sent.
    QCOMPARE(w.mmPhone->toPlainText(), QStringLiteral("13900000002\n13900000003"));
    QTRY_VERIFY(w.mmLog->toPlainText().contains(QStringLiteral("放入失败号码: 2个(其中可能已发送1个)")));
}

QTEST_MAIN(TestNumberTools)
#include "tst_numbertools.moc"
