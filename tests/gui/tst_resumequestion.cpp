// The window at start with an unfinished batch in the program folder: the
// question, 是 (the rest is sent, the boxes show it) and 否 (nothing is sent,
// the journal is ended and reported), and "打开发送报告".

#include "fakechannel.h"
#include "strangerprocess.h"
#include "windowfixture.h"

#include "journal/batchrecords.h"
#include "journal/journalwriter.h"
#include "platform/batchlock.h"
#include "platform/codec.h"
#include "platform/programfolder.h"
#include "platform/pumpwait.h"
#include "report/batchrecordsview.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSysInfo>
#include <QTest>

namespace {

// Four numbers for the crashed batch. The resume tests use all four, and the automatic-start test
// uses the first three.
const QStringList kList = {QStringLiteral("13900000001"), QStringLiteral("13900000002"), QStringLiteral("13900000003"),
                           QStringLiteral("13900000004")};

// The journal of a modem batch of lines whose first line was sent.
std::unique_ptr<JournalWriter> StartJournal(const QString &folder, const QStringList &lines, const QString &text)
{
    JournalHeader h;
    h.channel = JournalChannel::Modem;
    h.caption = QStringLiteral("短信猫");
    h.groupSize = 1;
    h.started = QStringLiteral("2026-01-01T12:00:00");
    h.text = text;
    h.lines = lines;
    QString error;
    // If creation fails, the warning carries the writer's error and the null writer is still
    // returned, so callers catch the failure with QVERIFY(w).
    std::unique_ptr<JournalWriter> w = JournalWriter::create(JournalFolder(folder), h, &error);
    if (!w) {
        qWarning("%s", qPrintable(error));
        return w;
    }
    // Piece 1 is handed over with outcome Sent, so the journal already holds one finished number
    // before callers add their own steps.
    w->piece(1);
    w->handingOver(1, 1);
    w->outcome(JournalOutcome::Sent);
    return w;
}

// A modem batch that died while line 2 was with the channel.
void WriteCrashedJournal(const QString &folder)
{
    std::unique_ptr<JournalWriter> w = StartJournal(folder, kList, QStringLiteral("明天开会\r\n九点"));
    QVERIFY(w);
    w->handingOver(2, 2);
    w->close();
}

// An unopenable report gives an empty string, so the contains() checks below fail instead of the
// test stopping here.
QString ReportText(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

class TestResumeQuestion : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { SetTickMs(0); }

    void answers_data()
    {
        QTest::addColumn<int>("answer");
        // Each row sets the reply that the recorded message box gives to the start question.
        QTest::newRow("是") << mb::IdYes;
        QTest::newRow("否") << mb::IdNo;
    }

    void answers()
    {
        QFETCH(int, answer);
        WindowFixture f;
        WriteCrashedJournal(f.dir.path());
        FakeChannel *modem = install(*f.sender, BatchChannel::Modem, std::make_unique<FakeChannel>());
        // The engine's records folder is the temporary program folder, so it finds the crashed
        // journal there and writes its report there too.
        f.sender->withSender([folder = f.dir.path()](Sender &s) { s.engine().setRecordsFolder(folder); });
        f.boxes.setAnswer(answer);
        f.open();
        // QTRY is needed because the question appears only after the window opens and the event
        // loop runs.
        QTRY_VERIFY(!f.boxes.boxes().isEmpty());
        QCOMPARE(f.boxes.texts().first(),
                 QStringLiteral("上次发送没有完成:已发送2个号码,还有2个号码没有发送。是否继续发送?"));

        if (answer == mb::IdYes) {
            QTRY_VERIFY(f.idle());
            QTRY_VERIFY(f.window->mmLog->toPlainText().contains(QStringLiteral("发送报告:")));
            QCOMPARE(f.window->mmPhone->toPlainText(), QStringLiteral("13900000003\n13900000004"));
            QCOMPARE(f.window->mmMessage->toPlainText(), QStringLiteral("明天开会\n九点"));
            QVERIFY(f.window->rbPhone->isChecked());
            QCOMPARE(modem->numbersSent(), (QStringList{"13900000003", "13900000004"}));
            QVERIFY(f.window->mmLog->toPlainText().contains(QStringLiteral("13900000002可能已发送(发送中断)")));
        } else {
            QTRY_VERIFY(!LatestReport(f.dir.path()).isEmpty());
            // A missing call can't be polled for, so a short fixed wait gives a late send time to
            // show up in calls().
            QTest::qWait(50);
            QVERIFY(modem->calls().isEmpty());
            QVERIFY(f.window->mmPhone->toPlainText().isEmpty());
        }
        // Both answers end the journal, so no unfinished one may remain.
        QVERIFY(!FindUnfinishedJournal(f.dir.path()).has_value());
        const QString report = ReportText(LatestReport(f.dir.path()));
        QVERIFY(report.contains(QStringLiteral("1,13900000001,短信猫,成功,,")));
        QVERIFY(report.contains(QStringLiteral("2,13900000002,短信猫,可能已发送,可能已发送(发送中断),")));
        const QString rest = answer == mb::IdYes ? QStringLiteral("成功,,") : QStringLiteral("未发送,,");
        QVERIFY(report.contains(QStringLiteral("4,13900000004,短信猫,") + rest));

        // "打开发送报告" hands the newest report to the desktop.
        QStringList opened;
        // The opener records the path instead of launching anything. The previous opener is
        // restored right after the click.
        const ReportOpener old = SetReportOpener([&opened](const QString &path) {
            opened << path;
            return true;
        });
        auto *button = f.window->findChild<QPushButton *>(QStringLiteral("bbtnReport"));
        QVERIFY(button);
        QCOMPARE(button->text(), QStringLiteral("打开发送报告"));
        button->click();
        SetReportOpener(old);
        QCOMPARE(opened, QStringList{LatestReport(f.dir.path())});
    }

    // After a power cut the lock of the unfinished batch names a process id
    // that another program has now. The automatic start resumes that batch
    // (the lock's holder is gone) instead of taking the lock for "sms.txt":
    // no number goes out twice.
    void autoResumesPastAReusedProcessId()
    {
        WindowFixture f;
        const QStringList three = kList.mid(0, 3);
        std::unique_ptr<JournalWriter> w = StartJournal(f.dir.path(), three, QStringLiteral("明天开会"));
        QVERIFY(w);
        w->close();
        // sms.txt holds the same three numbers in the legacy codec with CRLF lines, then "发送内容"
        // and the text. The sent numbers below show that this file's batch is not the one started.
        f.dir.write(QStringLiteral("sms.txt"), Codec::legacy().fromUnicode(three.join(QStringLiteral("\r\n")) +
                                                                           QStringLiteral("\r\n发送内容\r\n明天开会")));
        StrangerProcess stranger;
        QVERIFY(stranger.isRunning());
        // The lock names a process that is still running and carries this boot's id.
        f.dir.write(BatchLock::kFileName, stranger.lockNaming("SMS", QSysInfo::bootUniqueId()));
        FakeChannel *modem = install(*f.sender, BatchChannel::Modem, std::make_unique<FakeChannel>());
        f.sender->setBatchLockFolder(f.dir.path());
        f.sender->withSender([folder = f.dir.path()](Sender &s) { s.engine().setRecordsFolder(folder); });
        bool quit = false;
        f.open(nullptr, {QStringLiteral("auto")});
        // The quit function is set after open. The automatic run ends by calling it, and QTRY
        // waits for that.
        f.window->setQuitFunction([&quit] { quit = true; });
        QTRY_VERIFY(quit);
        QCOMPARE(modem->numbersSent(), three.mid(1));
        QVERIFY(f.boxes.texts().isEmpty());
        QVERIFY(!FindUnfinishedJournal(f.dir.path()).has_value());
    }

    void noProgramForCsvOffersTheFolder_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("是: the folder opens") << mb::IdYes;
        QTest::newRow("否: nothing opens") << mb::IdNo;
    }

    // Without a program for CSV files the report's folder is offered instead.
    void noProgramForCsvOffersTheFolder()
    {
        QFETCH(int, answer);
        WindowFixture f;
        WriteCrashedJournal(f.dir.path());
        // This first 否 only ends the batch so that a report exists. The boxes are then cleared, so
        // the row's answer applies only to the folder question.
        f.boxes.setAnswer(mb::IdNo); // the batch ends, its report is written
        f.open();
        QTRY_VERIFY(!LatestReport(f.dir.path()).isEmpty());
        const QString report = LatestReport(f.dir.path());
        f.boxes.clear();
        f.boxes.setAnswer(answer);
        QStringList opened;
        const ReportOpener old = SetReportOpener([&opened](const QString &path) {
            opened << path;
            // The opener fails for a .csv path, as if no program handles CSV, and succeeds for
            // anything else, such as the folder.
            return !path.endsWith(QStringLiteral(".csv"));
        });
        auto *button = f.window->findChild<QPushButton *>(QStringLiteral("bbtnReport"));
        // Reached by Tab right after "关闭(&C)".
        QCOMPARE(f.window->bbtnClose->nextInFocusChain(), button);
        button->click();
        SetReportOpener(old);
        QCOMPARE(f.boxes.texts(), QStringList{QStringLiteral("没有可以打开CSV文件的程序,是否打开报告所在的文件夹?\n") +
                                              QDir::toNativeSeparators(report)});
        const QString folder = QFileInfo(report).absolutePath();
        // 是 gives two open attempts, the failed report and then its folder. 否 leaves only the
        // failed report attempt.
        QCOMPARE(opened, answer == mb::IdYes ? (QStringList{report, folder}) : QStringList{report});
    }

    void noJournalNoQuestion()
    {
        WindowFixture f;
        f.open();
        // With no journal, a fixed wait is the only way to show that no start question comes.
        QTest::qWait(50);
        QVERIFY(f.boxes.boxes().isEmpty());
        // Nothing to open yet: said so.
        f.window->findChild<QPushButton *>(QStringLiteral("bbtnReport"))->click();
        QCOMPARE(f.boxes.texts(), QStringList{QStringLiteral("还没有发送报告。")});
    }
};

// QTEST_MAIN creates the application and runs each private slot, feeding the rows of its _data
// function.
QTEST_MAIN(TestResumeQuestion)
#include "tst_resumequestion.moc"
