// "退订名单": the numbers of SMSOptOut.txt, added by hand, removed after a
// question, imported from a numbers file, exported; a list file that cannot
// be read or written loses nothing; a reply that opts out shows in the open
// dialog.

#include "filesizelimit.h"
#include "windowfixture.h"

#include "inbox/replyboard.h"
#include "numbers/numberimport.h"
#include "optout/optoutdialog.h"
#include "optout/optoutlist.h"

#include <QDir>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace {

// Used as a path relative to the program folder: the fixtures write the list under this name, read
// it back by it, and the expected error messages are built from the same path.
const QString kList = OptOutList::fileName();

// Waits for the dialog's action (the first reading too) to end.
[[nodiscard]] bool Settled(const OptOutDialog &d)
{
    // QTest::qWaitFor keeps processing events while it polls, so the dialog's worker can deliver
    // its results. It gives up after 60000 ms and returns false; callers wrap the result in
    // QVERIFY, so a dialog that never settles fails the test instead of hanging it.
    return QTest::qWaitFor([&d] { return !d.isBusy(); }, 60000);
}

QString CountText(const OptOutDialog &d)
{
    // findChild returns null when no child has this object name, so these helpers rely on the
    // dialog keeping the names lblOptOutCount, lblOptOutNote, edtOptOutAdd and lstOptOut.
    return d.findChild<QLabel *>(QStringLiteral("lblOptOutCount"))->text();
}

QString NoteText(const OptOutDialog &d)
{
    return d.findChild<QLabel *>(QStringLiteral("lblOptOutNote"))->text();
}

QPlainTextEdit *Edit(const OptOutDialog &d)
{
    return d.findChild<QPlainTextEdit *>(QStringLiteral("edtOptOutAdd"));
}

void Select(const OptOutDialog &d, const QList<int> &rows)
{
    auto *view = d.findChild<QListView *>(QStringLiteral("lstOptOut"));
    // Each row is added with QItemSelectionModel::Select, so earlier picks stay selected; for
    // example {0, 2} marks the first and third numbers at once.
    for (int row : rows)
        view->selectionModel()->select(view->model()->index(row, 0), QItemSelectionModel::Select);
}

// The program folder with a list, and the message boxes recorded.
struct Folder
{
    TempProgramFolder dir;
    MessageBoxRecorder boxes;
    // With the default empty list no file is written at all, so a Folder() has no list file; the
    // message-box recorder is in place before any dialog is built.
    explicit Folder(const QByteArray &list = {})
    {
        if (!list.isEmpty())
            dir.write(kList, list);
    }
};

} // namespace

class TestOptOutWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The window's button opens the list of the program folder; a reply that
    // puts its sender on the list shows in the open dialog.
    void windowButtonShowsListAndReplies()
    {
        WindowFixture f;
        // The file holds a duplicate, a spaced +86 form and a blank line; the dialog is expected
        // to show two numbers, so reading turns "+86 139 0000 0002" into 13900000002 and drops the
        // blank line and the repeat.
        f.dir.write(kList, "13900000001\r\n+86 139 0000 0002\r\n\r\n13900000001\r\n");
        // The modem's replies as the program wires them: the board belongs to the sender.
        auto *board = new ReplyBoard(f.sender.get());
        f.open();
        auto *button = f.window->findChild<QPushButton *>(QStringLiteral("bbtnOptOut"));
        QVERIFY(button);
        QCOMPARE(button->text(), QStringLiteral("退订名单"));
        button->click();
        auto *d = f.window->findChild<OptOutDialog *>();
        QVERIFY(d && d->isVisible());
        QCOMPARE(d->windowTitle(), QStringLiteral("退订名单"));
        QVERIFY(Settled(*d));
        QCOMPARE(d->numbers(), (QStringList{QStringLiteral("13900000001"), QStringLiteral("13900000002")}));
        QCOMPARE(CountText(*d), QStringLiteral("共2个号码"));

        // The reply's sink has written the file, then the board says so.
        OptOutList list(f.dir.path(), QStringLiteral("CN"));
        QString error;
        QStringList added;
        QVERIFY(list.load(&error) && list.add({QStringLiteral("13900000003")}, &added, &error));
        emit board->optedOut(QStringLiteral("13900000003"));
        QVERIFY(QTest::qWaitFor([d] { return d->numbers().size() == 3; }, 60000));
        QCOMPARE(d->numbers().last(), QStringLiteral("13900000003"));
        QCOMPARE(CountText(*d), QStringLiteral("共3个号码"));

        // Runs only when SMS_OPTOUT_SCREENSHOT names a file: more numbers go through the list, the
        // dialog reloads, gets typed text and a selected row, and its grab must save to that path.
        if (const QString shot = qEnvironmentVariable("SMS_OPTOUT_SCREENSHOT"); !shot.isEmpty()) {
            QVERIFY(list.add({QStringLiteral("13812345678"), QStringLiteral("+86 137 0000 1111"),
                              QStringLiteral("15900000009"), QStringLiteral("+447911123456")},
                             &added, &error));
            d->reload();
            QVERIFY(Settled(*d));
            Edit(*d)->setPlainText(QStringLiteral("+86 139-0000-0007, 13900000008"));
            Select(*d, {1});
            d->resize(440, 520);
            QTest::qWait(50);
            QVERIFY(d->grab().save(shot));
        }
        d->close();
        // No message box was shown anywhere in this flow, the screenshot branch included.
        QVERIFY(f.boxes.boxes().isEmpty());
    }

    void addTyped_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("listed"); // after 13900000009, which the list holds
        QTest::addColumn<QString>("note");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<QString>("left"); // in the box afterwards
        // Each row starts from a list holding 13900000009; "+86 139-0000-0001" loses its prefix
        // and dashes and becomes 13900000001.
        QTest::newRow("+86 and dashes") << "+86 139-0000-0001" << QStringList{QStringLiteral("13900000001")}
                                        << "已加入1个号码" << QStringList() << "";
        QTest::newRow("commas, blanks, lines, groups")
            << "13900000002, 13900000003\n13900000004 13900000005；139 0000 0006"
            << QStringList{QStringLiteral("13900000002"), QStringLiteral("13900000003"), QStringLiteral("13900000004"),
                           QStringLiteral("13900000005"), QStringLiteral("13900000006")}
            << "已加入5个号码" << QStringList() << "";
        // Tokens without digits end up in a single box, joined by 、, and remain in the edit joined
        // by a space, while the number is still added.
        QTest::newRow("text without digits named and kept")
            << "张三 13900000001 abc" << QStringList{QStringLiteral("13900000001")} << "已加入1个号码"
            << QStringList{QStringLiteral("不是号码,没有加入: 张三、abc")} << "张三 abc";
        // "+8613900000009" normalises to the 13900000009 the list already holds, so only
        // 13900000001 is added and the note names the repeat.
        QTest::newRow("already listed said")
            << "+8613900000009 13900000001" << QStringList{QStringLiteral("13900000001")}
            << "已加入1个号码,1个已在名单中: 13900000009" << QStringList() << "";
        // Text made only of blanks leaves the note empty, raises one box asking for numbers, and
        // stays in the edit unchanged.
        QTest::newRow("nothing typed") << "  " << QStringList() << ""
                                       << QStringList{QStringLiteral("请输入要加入退订名单的号码")} << "  ";
    }
    void addTyped()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, listed);
        QFETCH(QString, note);
        QFETCH(QStringList, boxes);
        QFETCH(QString, left);
        Folder f("13900000009\r\n");
        OptOutDialog d(f.dir.path(), QStringLiteral("CN"));
        QVERIFY(Settled(d));
        Edit(d)->setPlainText(typed);
        d.findChild<QPushButton *>(QStringLiteral("btnOptOutAdd"))->click();
        QVERIFY(Settled(d));
        const QStringList all = QStringList{QStringLiteral("13900000009")} + listed;
        QCOMPARE(d.numbers(), all);
        // The file is expected in UTF-8, one number per CRLF-ended line; the first row gives
        // "13900000009\r\n13900000001\r\n".
        QCOMPARE(f.dir.read(kList), all.join(QStringLiteral("\r\n")).toUtf8() + "\r\n");
        QCOMPARE(NoteText(d), note);
        QCOMPARE(f.boxes.texts(), boxes);
        QCOMPARE(Edit(d)->toPlainText(), left);
    }

    void remove_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("yes") << int(mb::IdYes) << QByteArray("13900000002\r\n");
        // Yes removes the selected rows 0 and 2 and leaves only 13900000002; No leaves the file
        // byte for byte as it was.
        QTest::newRow("no") << int(mb::IdNo) << QByteArray("13900000001\r\n13900000002\r\n13900000003\r\n");
    }
    void remove()
    {
        QFETCH(int, answer);
        QFETCH(QByteArray, after);
        Folder f("13900000001\r\n13900000002\r\n13900000003\r\n");
        // The answer is set before the dialog exists, so the recorder already returns it when the
        // removal question is asked.
        f.boxes.setAnswer(answer);
        OptOutDialog d(f.dir.path(), QStringLiteral("CN"));
        QVERIFY(Settled(d));
        Select(d, {0, 2});
        d.findChild<QPushButton *>(QStringLiteral("btnOptOutRemove"))->click();
        QVERIFY(Settled(d));
        QCOMPARE(f.boxes.texts(), QStringList{QStringLiteral("确定要把这2个号码移出退订名单吗?")});
        // The flags are compared whole: Yes/No with a question icon, and No as the default button.
        QCOMPARE(f.boxes.boxes().first().flags, mb::YesNo | mb::IconQuestion | mb::DefaultButton2);
        QCOMPARE(f.dir.read(kList), after);
        // The expected list comes from the expected file bytes, split on CRLF with the trailing
        // empty piece skipped, so the count label must read 共1个号码 after Yes and 共3个号码 after No.
        const QStringList shown = QString::fromUtf8(after).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        QCOMPARE(d.numbers(), shown);
        QCOMPARE(CountText(d), QStringLiteral("共%1个号码").arg(shown.size()));
    }

    void importFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("column"); // the operator's pick; -1: no question expected
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QString>("box");
        QTest::newRow("csv with a header")
            << "客户.csv"
            << QByteArray("姓名,手机,备注\n张三,13900000001,\n李四,未知,\n王五,+86 139-0000-0002,老客户\n"
                          "赵六,13900000003;13900000004,\n")
            << -1
            << QStringList{QStringLiteral("13900000001"), QStringLiteral("13900000002"), QStringLiteral("13900000003"),
                           QStringLiteral("13900000004")}
            << "导入客户.csv: 已加入3个号码,1个已在名单中\n没有导入客户.csv第3行: 未知";
        // The blank line is skipped, and the second 13900000005 counts as already listed, so 05
        // and 06 are added.
        QTest::newRow("txt") << "退订.txt" << QByteArray("13900000005\n\n+8613900000006\n13900000005\n") << -1
                             << QStringList{QStringLiteral("13900000001"), QStringLiteral("13900000005"),
                                            QStringLiteral("13900000006")}
                             << "导入退订.txt: 已加入2个号码,1个已在名单中";
        // The chooser returns the second column, so 13900000008 and 13900000018 are imported while
        // the 手机 column is ignored.
        QTest::newRow("two number columns, the second picked")
            << "两列.csv" << QByteArray("手机,备用电话\n13900000007,13900000008\n13900000017,13900000018\n") << 1
            << QStringList{QStringLiteral("13900000001"), QStringLiteral("13900000008"), QStringLiteral("13900000018")}
            << "导入两列.csv: 已加入2个号码";
    }
    void importFile()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(int, column);
        QFETCH(QStringList, listed);
        QFETCH(QString, box);
        Folder f("13900000001\r\n");
        f.dir.write(name, content);
        OptOutDialog d(f.dir.path(), QStringLiteral("CN"));
        QStringList asked;
        // Records each file name it is asked about and returns the index of the row's chosen
        // column; the comparison of asked afterwards shows whether the dialog asked at all.
        d.setColumnChooser([&asked, column](const QString &fileName, const QList<NumberColumn> &columns) {
            asked << fileName;
            return columns.at(column).index;
        });
        QVERIFY(Settled(d));
        // importFile is called with the full path directly, so no file dialog is involved.
        d.importFile(f.dir.file(name));
        QVERIFY(Settled(d));
        QCOMPARE(asked, column < 0 ? QStringList() : QStringList{name});
        QCOMPARE(d.numbers(), listed);
        QCOMPARE(f.dir.read(kList), listed.join(QStringLiteral("\r\n")).toUtf8() + "\r\n");
        QCOMPARE(f.boxes.texts(), QStringList{box});
    }

    void exportAndReread()
    {
        // +447911123456 is expected back unchanged in the export, in the same order as the list
        // file, and reading the export with ImportNumberFile must give exactly the numbers shown.
        Folder f("13900000001\r\n+447911123456\r\n13900000002\r\n");
        OptOutDialog d(f.dir.path(), QStringLiteral("CN"));
        QVERIFY(Settled(d));
        const QString path = f.dir.file(QStringLiteral("导出.txt"));
        d.exportTo(path);
        QVERIFY(Settled(d));
        QVERIFY(f.boxes.boxes().isEmpty());
        QCOMPARE(f.dir.read(QStringLiteral("导出.txt")), QByteArray("13900000001\r\n+447911123456\r\n13900000002\r\n"));
        QCOMPARE(ImportNumberFile(path).numbers, d.numbers());

        // A file that cannot be written: said why, nothing half-written left.
        const QByteArray before = f.dir.read(QStringLiteral("导出.txt"));
        {
            // The limit lives only inside this block, so the export runs under it while the later
            // reads of the file do not.
            const FileSizeLimit limit(8);
            d.exportTo(path);
            QVERIFY(Settled(d));
        }
        QCOMPARE(f.boxes.texts().size(), 1);
        QVERIFY2(f.boxes.texts().first().startsWith(
                     QStringLiteral("无法导出退订名单到%1: ").arg(QDir::toNativeSeparators(path))),
                 qPrintable(f.boxes.texts().first()));
        QCOMPARE(f.dir.read(QStringLiteral("导出.txt")), before);
        // The old file is intact and it is the only file whose name contains 导出, so a failed
        // export leaves no second file behind.
        QCOMPARE(QDir(f.dir.path()).entryList(QDir::Files).filter(QStringLiteral("导出")),
                 QStringList{QStringLiteral("导出.txt")});
    }

    // Closed while its worker reads a long list: the worker ends first,
    // nothing is left running.
    void closedWhileReading()
    {
        QByteArray list;
        // 20000 lines, from "13800000000\r\n" up to "13800019999\r\n", keep the first reading busy
        // right after show.
        for (int i = 0; i < 20000; ++i)
            list += QByteArray::number(13800000000LL + i) + "\r\n";
        Folder f(list);
        auto *d = new OptOutDialog(f.dir.path(), QStringLiteral("CN"));
        d->show();
        QVERIFY(d->isBusy());
        // Deleted while busy; afterwards no box may appear and the list file must be unchanged.
        delete d;
        QVERIFY(f.boxes.boxes().isEmpty());
        QCOMPARE(f.dir.read(kList), list);
    }

    // The list that cannot be read, or written: a message that says so; the
    // numbers shown, the file and the typed text stay.
    void listFileErrors_data()
    {
        QTest::addColumn<bool>("readable");
        QTest::addColumn<QString>("message");
        // The unreadable row replaces the list file with a folder of the same name after the first
        // reading; the unwritable row keeps the file, and the 8-byte limit meets the add instead.
        QTest::newRow("unreadable") << false << "无法读取退订名单%1: 同名的文件夹占了文件的位置";
        QTest::newRow("unwritable") << true << "无法写入退订名单%1: 文件超过了允许的大小";
    }
    void listFileErrors()
    {
        QFETCH(bool, readable);
        QFETCH(QString, message);
        const QByteArray list("13900000001\r\n13900000002\r\n");
        Folder f(list);
        OptOutDialog d(f.dir.path(), QStringLiteral("CN"));
        QVERIFY(Settled(d));
        // The first reading has already succeeded here, so the two numbers are on screen before
        // the file goes away.
        if (!readable) {
            QVERIFY(QFile::remove(f.dir.file(kList)));
            QVERIFY(QDir(f.dir.path()).mkdir(kList));
        }
        Edit(d)->setPlainText(QStringLiteral("13900000005"));
        {
            const FileSizeLimit limit(8);
            d.findChild<QPushButton *>(QStringLiteral("btnOptOutAdd"))->click();
            QVERIFY(Settled(d));
        }
        QCOMPARE(f.boxes.texts().size(), 1);
        QCOMPARE(f.boxes.texts().first(), message.arg(QDir::toNativeSeparators(f.dir.file(kList))));
        QCOMPARE(d.numbers(), (QStringList{QStringLiteral("13900000001"), QStringLiteral("13900000002")}));
        QCOMPARE(Edit(d)->toPlainText(), QStringLiteral("13900000005"));
        // The file is checked only in the readable row, because in the other row a folder stands
        // at that path.
        if (readable)
            QCOMPARE(f.dir.read(kList), list);
    }
};

QTEST_MAIN(TestOptOutWindow)
#include "tst_optoutwindow.moc"
