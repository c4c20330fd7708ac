// "收件箱": the messages of the inbox files of the last KeepJournalDays days,
// newest first, the search by number, the count of new replies on the
// window's button, and the rows of a damaged file named.

#include "windowfixture.h"

#include "inbox/inboxbutton.h"
#include "inbox/inboxdialog.h"
#include "inbox/inboxstore.h"
#include "inbox/replyboard.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Waits until the dialog has read the files and listed them.
bool Read(InboxDialog &d)
{
    return !d.isReading() || QSignalSpy(&d, &InboxDialog::readingDone).wait(60000);
}

QStringList Numbers(const QList<InboxEntry> &entries)
{
    QStringList numbers;
    for (const InboxEntry &e : entries)
        numbers << e.number;
    return numbers;
}

QString Cell(QTableView *table, int row, int column)
{
    return table->model()->index(row, column).data().toString();
}

QString Label(QWidget &d, const char *name)
{
    auto *label = d.findChild<QLabel *>(QLatin1String(name));
    return label && label->isVisibleTo(&d) ? label->text() : QString();
}

// Stores the reply and tells the board, as the modem's reply sink does.
void Reply(const QString &folder, ReplyBoard &board, const QDateTime &time, const QString &number, const QString &text)
{
    QString error;
    QVERIFY2(InboxStore(folder).append({time, number, text}, &error), qPrintable(error));
    emit board.replyStored(time, number, text);
}

} // namespace

class TestInboxWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Two days' files listed newest first (not one older than the two days
    // kept), the count under the search.
    void listsNewestFirst()
    {
        QTemporaryDir dir;
        const InboxStore store(dir.path());
        const QDate today = QDate::currentDate();
        const QList<InboxEntry> written = {
            {QDateTime(today.addDays(-3), QTime(23, 59)), QStringLiteral("13700000000"), QStringLiteral("太早")},
            {QDateTime(today.addDays(-1), QTime(18, 30, 5)), QStringLiteral("+8613900000001"),
             QStringLiteral("收到,谢谢")},
            {QDateTime(today.addDays(-1), QTime(8, 2)), QStringLiteral("13800000002"), QStringLiteral("几点开始?")},
            {QDateTime(today, QTime(10, 15, 20)), QStringLiteral("13900000003"), QStringLiteral("TD")},
            {QDateTime(today, QTime(10, 15, 20)), QStringLiteral("13600000004"), QStringLiteral("好的\n明天见")},
        };
        QString error;
        for (const InboxEntry &e : written)
            QVERIFY2(store.append(e, &error), qPrintable(error));

        InboxDialog d(dir.path(), 2, QStringLiteral("CN"));
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QVERIFY(Read(d));
        QCOMPARE(d.windowTitle(), QStringLiteral("收件箱"));
        // Of two messages of the same second, the one stored later is on top.
        QCOMPARE(Numbers(d.shown()), (QStringList{QStringLiteral("13600000004"), QStringLiteral("13900000003"),
                                                  QStringLiteral("+8613900000001"), QStringLiteral("13800000002")}));
        auto *table = d.findChild<QTableView *>(QStringLiteral("tblInbox"));
        QVERIFY(table);
        QStringList header;
        for (int column = 0; column < table->model()->columnCount(); ++column)
            header << table->model()->headerData(column, Qt::Horizontal).toString();
        QCOMPARE(header, (QStringList{QStringLiteral("时间"), QStringLiteral("号码"), QStringLiteral("内容")}));
        QCOMPARE(Cell(table, 2, 0), QDateTime(today.addDays(-1), QTime(18, 30, 5)).toString(u"yyyy-MM-dd HH:mm:ss"));
        QCOMPARE(Cell(table, 0, 2), QStringLiteral("好的 明天见"));
        QCOMPARE(Label(d, "lblInboxCount"), QStringLiteral("共4条"));
        QCOMPARE(Label(d, "lblInboxProblems"), QString());

        if (const QString shot = qEnvironmentVariable("SMS_INBOX_SCREENSHOT"); !shot.isEmpty()) {
            d.resize(640, 320);
            table->selectRow(1);
            QTest::qWait(50);
            QVERIFY(d.grab().save(shot));
        }
    }

    // The search by number: digits anywhere in the number, the region's
    // country code and separators typed in front of it, a sender's name.
    void searchByNumber_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("found");
        const QString national = QStringLiteral("13900000001"), international = QStringLiteral("+8613900000002"),
                      other = QStringLiteral("13800000001"), name = QStringLiteral("MyBank");
        QTest::newRow("nothing") << QString() << QStringList{national, international, other, name};
        QTest::newRow("end of the number") << QStringLiteral("0001") << QStringList{national, other};
        QTest::newRow("whole national") << national << QStringList{national};
        QTest::newRow("+86 and separators") << QStringLiteral("+86 139-0000-0001") << QStringList{national};
        QTest::newRow("86 in front") << QStringLiteral("8613900000001") << QStringList{national};
        QTest::newRow("0086 in front") << QStringLiteral("0086 13900000001") << QStringList{national};
        QTest::newRow("national finds the + form") << QStringLiteral("139 0000 0002") << QStringList{international};
        QTest::newRow("+ form as stored") << international << QStringList{international};
        QTest::newRow("beginning with +86") << QStringLiteral("+86 1390") << QStringList{national, international};
        QTest::newRow("full-width digits") << QStringLiteral("１３８") << QStringList{other};
        QTest::newRow("a sender's name") << QStringLiteral("mybank") << QStringList{name};
        QTest::newRow("no such number") << QStringLiteral("13512345678") << QStringList();
    }
    void searchByNumber()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, found);
        QTemporaryDir dir;
        const InboxStore store(dir.path());
        const QDateTime now = QDateTime::currentDateTime();
        int second = 0;
        QString error;
        // Stored oldest first: listed in the order of the table above.
        for (const QString &number : {QStringLiteral("MyBank"), QStringLiteral("13800000001"),
                                      QStringLiteral("+8613900000002"), QStringLiteral("13900000001")})
            QVERIFY2(store.append({now.addSecs(-60 + second++), number, QStringLiteral("回复")}, &error),
                     qPrintable(error));
        InboxDialog d(dir.path(), 30, QStringLiteral("CN"));
        d.show();
        QVERIFY(Read(d));
        d.findChild<QLineEdit *>(QStringLiteral("edtInboxSearch"))->insert(typed);
        QCOMPARE(Numbers(d.shown()), found);
        QCOMPARE(Label(d, "lblInboxCount"), QStringLiteral("共%1条").arg(found.size()));
    }

    // While the window runs, every reply stored counts on its button; the
    // inbox opened resets the count and shows a reply at once at the top.
    void newRepliesOnTheButton()
    {
        WindowFixture f;
        f.open();
        ReplyBoard board;
        ShowRepliesOnInboxButton(f.window.get(), &board);
        auto *button = f.window->findChild<InboxButton *>(QStringLiteral("bbtnInbox"));
        QVERIFY(button);
        QCOMPARE(button->text(), QStringLiteral("收件箱"));
        const QString folder = f.dir.path();
        const QDateTime now = QDateTime::currentDateTime();
        Reply(folder, board, now.addSecs(-3), QStringLiteral("13900000001"), QStringLiteral("收到"));
        Reply(folder, board, now.addSecs(-2), QStringLiteral("13900000002"), QStringLiteral("TD"));
        Reply(folder, board, now.addSecs(-1), QStringLiteral("13900000003"), QStringLiteral("好"));
        QCOMPARE(button->text(), QStringLiteral("收件箱(3)"));

        button->click();
        QCOMPARE(button->text(), QStringLiteral("收件箱"));
        InboxDialog *d = button->dialog();
        QVERIFY(d && d->isVisible());
        // A reply while the files are read: listed once, whether the reading
        // found it in the file or not.
        Reply(folder, board, now, QStringLiteral("13900000004"), QStringLiteral("几点?"));
        QVERIFY(Read(*d));
        QCOMPARE(Numbers(d->shown()), (QStringList{QStringLiteral("13900000004"), QStringLiteral("13900000003"),
                                                   QStringLiteral("13900000002"), QStringLiteral("13900000001")}));
        // One while it is open: at the top at once, the button uncounted.
        Reply(folder, board, now.addSecs(1), QStringLiteral("13900000005"), QStringLiteral("明天可以"));
        QCOMPARE(d->shown().value(0).text, QStringLiteral("明天可以"));
        QCOMPARE(Label(*d, "lblInboxCount"), QStringLiteral("共5条"));
        QCOMPARE(button->text(), QStringLiteral("收件箱"));

        d->close();
        Reply(folder, board, now.addSecs(2), QStringLiteral("13900000006"), QStringLiteral("收到"));
        QCOMPARE(button->text(), QStringLiteral("收件箱(1)"));
    }

    // A damaged file: its good rows listed, its bad ones named with the
    // file and the line under the list.
    void damagedFileIsNamed()
    {
        QTemporaryDir dir;
        const InboxStore store(dir.path());
        QVERIFY(QDir().mkpath(store.folder()));
        const QString path = store.fileFor(QDate::currentDate());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        const QByteArray day = QDate::currentDate().toString(u"yyyy-MM-dd").toUtf8();
        file.write(QByteArray("\xEF\xBB\xBF") + QStringLiteral("时间,号码,内容\r\n").toUtf8() + day +
                   " 08:00:00,13900000001,\"open\r\n" + day + " 09:00:00,13900000002,\xb2\xe2\r\n" + day +
                   " 10:00:00,13900000003,ok\r\n");
        file.close();

        InboxDialog d(dir.path(), 30, QStringLiteral("CN"));
        d.show();
        QVERIFY(Read(d));
        QCOMPARE(Numbers(d.shown()), QStringList{QStringLiteral("13900000003")});
        const QString file1 = QDir::toNativeSeparators(path);
        QCOMPARE(Label(d, "lblInboxProblems"),
                 QStringLiteral("收件箱文件%1第2行无法读取:引号不成对\n收件箱文件%1第3行无法读取:不是UTF-8编码的文字")
                     .arg(file1));
    }
};

QTEST_MAIN(TestInboxWindow)
#include "tst_inboxwindow.moc"
