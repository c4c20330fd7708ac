// The window driving real batches: Send, Pause and Continue, the labels and
// the summary panel with a scripted channel; a whole modem batch against the
// modem simulator on a pseudo-terminal; the settings surviving a restart; the
// automatic mode.

#include "fakechannel.h"
#include "mainwindow.h"
#include "messageboxrecorder.h"
#include "modemsimulator.h"
#include "tempfolder.h"
#include "windowfixture.h"

#include "batch/sender.h"
#include "batch/senderthread.h"
#include "journal/batchrecords.h"
#include "modem/deliveryboard.h"
#include "modem/modeminstall.h"
#include "platform/codec.h"
#include "platform/options.h"
#include "platform/pumpwait.h"
#include "settings/windowsettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QTextCursor>

#include <memory>

#include "recipientedit.h"

// Drives the main window through whole batches run by the sender thread. Most tests use a
// WindowFixture that holds the program folder, options, sender, recorded boxes, states and run
// log. Some tests install a FakeChannel in place of a channel, to script results and hold calls.
// Others point SMS.ini at a ModemSimulator on a pseudo-terminal, so the real modem channel,
// long-message splitting and status reports run end to end. Each test clicks the window's buttons
// and waits with QTRY until the batch is idle or a summary arrives. It then checks what the
// channel or simulator received, the labels and the log, and the report files. Two tests build the
// window directly, to check what close saves and what automatic mode reads from sms.txt.
class TestWindowBatch : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { SetTickMs(0); }
    void sendShowsProgressAndSummary();
    void pauseAndContinueFromTheWindow();
    void modemBatchAgainstSimulator();
    void severalModems();
    void longTextAndDeliveryReports();
    void settingsSurviveRestart();
    void autoModeSendsAndEnds();
    void emptyNumberBoxStartsNothing_data();
    void emptyNumberBoxStartsNothing();
    void messageGoesOutAsTyped();
    void deliveryColumnOnlyInModemReports();
};

void TestWindowBatch::sendShowsProgressAndSummary()
{
    WindowFixture f;
    // The fake takes the modem's place, and number 104 is scripted to fail.
    auto *fake = install(*f.sender, BatchChannel::Modem, std::make_unique<FakeChannel>());
    fake->scriptNumber("104", SendResult::failed("busy"));
    f.open();
    ZOdodIVIZova &w = *f.window;
    QStringList summaries;
    // Runs when the summary is shown and checks that the window's panel is already visible at that
    // moment.
    connect(f.sender.get(), &SenderThread::summaryShown, this, [&](const QString &t) {
        summaries << t;
        QVERIFY(w.pnlAwoke->isVisible()); // the window showed it first
    });
    // Mixes newlines, a semicolon and an empty line; the checks below fix the order the fake saw
    // and the counts the window shows.
    w.mmPhone->setPlainText("101\n102;103\n\n104");
    w.mmMessage->setPlainText(QStringLiteral("通知"));
    w.bbtnSend->click();
    QTRY_VERIFY(f.idle());
    // The summary panel hides again after the batch.
    QTRY_VERIFY(w.pnlAwoke->isHidden());

    QCOMPARE(fake->numbersSent(), (QStringList{"101", "103", "104", "102"}));
    QCOMPARE(summaries, QStringList{QStringLiteral("3个号码发送成功,2个号码发送失败")});
    QCOMPARE(w.pnlAwoke->text(), summaries.first());
    QCOMPARE(w.lblInfo->text(), QStringLiteral("5/5"));
    QCOMPARE(w.pbMain->maximum(), 5);
    QCOMPARE(w.pbMain->value(), 5);
    QCOMPARE(w.lblPhoneAmount->text(), QStringLiteral("5"));
    // After the batch, Send is usable and the numbers box is editable again.
    QVERIFY(w.bbtnSend->isEnabled());
    QVERIFY(!w.mmPhone->isReadOnly());
}

void TestWindowBatch::pauseAndContinueFromTheWindow()
{
    WindowFixture f;
    auto *fake = install(*f.sender, BatchChannel::Modem, std::make_unique<FakeChannel>());
    QSemaphore inThirdCall;
    QSemaphore release;
    // Holds the third call (index 2) until release, after signalling inThirdCall, so the test can
    // act while a send is in progress.
    fake->onCall([&](int index, const QString &) {
        if (index == 2) {
            inThirdCall.release();
            release.acquire();
        }
    });
    f.open();
    ZOdodIVIZova &w = *f.window;
    w.mmPhone->setPlainText("1\n2\n3\n4\n5\n6");
    w.mmMessage->setPlainText("hi");
    // Never leave the sender blocked, whatever fails below.
    auto unblock = qScopeGuard([&] { release.release(100); });
    w.bbtnSend->click();
    // Waits until the third call is being held.
    QTRY_VERIFY(inThirdCall.available() > 0);

    // While the pass runs: Send refused, boxes read-only.
    QTRY_VERIFY(!w.bbtnSend->isEnabled());
    QVERIFY(w.mmPhone->isReadOnly());
    QVERIFY(w.mmMessage->isReadOnly());
    // Calls the Send handler directly, because click() does nothing on a disabled button; the sent
    // list checked below shows it started nothing.
    w.bbtnSendClick();
    // Pause is asked for while the third call is held, and the button's text changes at once.
    w.bbtnStop->click();
    QCOMPARE(w.bbtnStop->text(), QStringLiteral("继续(&P)"));
    // The held call finishes, then the pass stops: 1, 2 and 3 are sent and the state is Paused.
    release.release();
    QTRY_VERIFY(f.idle());
    QCOMPARE(f.states.last(), BatchState::Paused);
    QVERIFY(w.bbtnSend->isEnabled());
    QCOMPARE(fake->numbersSent(), (QStringList{"1", "2", "3"}));

    // Continue resumes with number 4 and runs to the end.
    w.bbtnStop->click();
    QCOMPARE(w.bbtnStop->text(), QStringLiteral("暂停(&P)"));
    QTRY_COMPARE(f.states.last(), BatchState::Idle);
    QCOMPARE(fake->numbersSent(), (QStringList{"1", "2", "3", "4", "5", "6"}));
    QCOMPARE(w.lblInfo->text(), QStringLiteral("6/6"));
}

void TestWindowBatch::modemBatchAgainstSimulator()
{
    WindowFixture f;
    ModemSimulator sim;
    QVERIFY2(sim.isValid(), qPrintable(sim.setupError()));
    // Only this number's frame gets a CMS error, so it fails and the other two succeed.
    sim.setFrameAnswerFor("8613900000002", ModemSimulator::reply("\r\n+CMS ERROR: 500\r\n"));
    // Maps port 2 to the simulator's device.
    f.dir.write("SMS.ini", "[SerialPorts]\n2=" + sim.devicePath().toLocal8Bit() + "\n");
    ModemTimeouts timeouts = ModemTimeouts::fromOptions(*f.options);
    ModemChannel *modem = InstallModemChannel(*f.sender, timeouts);
    f.open(modem);
    ZOdodIVIZova &w = *f.window;
    QStringList summaries;
    connect(f.sender.get(), &SenderThread::summaryShown, this, [&](const QString &t) { summaries << t; });
    w.cbCom->setCurrentText("2");
    // Selects port 2 and applies it.
    w.bbtnSetParameter->click();
    // Asks for status reports, which adds the report routing command seen below.
    w.cbSendStatReturn->setChecked(true);
    w.mmPhone->setPlainText("13900000001\n13900000002\n10086");
    w.mmMessage->setPlainText(QStringLiteral("你好"));
    w.bbtnSend->click();
    QTRY_VERIFY_WITH_TIMEOUT(!summaries.isEmpty(), 20000);
    QTRY_VERIFY(f.idle());

    QCOMPARE(summaries, QStringList{QStringLiteral("2个号码发送成功,1个号码发送失败")});
    // Every number goes out with the 86 prefix, the short 10086 included.
    QCOMPARE(sim.numbers(), (QStringList{"8613900000001", "8613900000002", "8610086"}));
    // The first frame is compared character for character.
    QCOMPARE(sim.frames().first(), QStringLiteral("0031000D81683109000000F1000801044F60597D"));
    // Reports asked for: the modem is told to route them before the first frame.
    QVERIFY(sim.received().startsWith("AT+CNMI=2,1,0,1,0\rAT+CMGF=0\rAT+CMGS=19\r"));
    const QString log = w.mmLog->toPlainText();
    QVERIFY2(log.contains("8613900000001") && log.contains("8613900000002"), qPrintable(log));
    QVERIFY2(log.contains("10086"), qPrintable(log));
    // The failure and the summary stay on screen.
    QVERIFY2(log.contains(QStringLiteral("13900000002发送失败:")), qPrintable(log));
    QVERIFY2(log.contains(QStringLiteral("短信猫: 2个号码发送成功,1个号码发送失败")), qPrintable(log));

    // The port test writes the modem's answer to the log, and its box says
    // which port was tested and what it answered.
    sim.setCommandAnswer("AT", ModemSimulator::ok());
    // The port test sends AT to the simulator, which answers OK.
    w.bbtnTest->click();
    QTRY_VERIFY(w.mmLog->toPlainText().endsWith(QStringLiteral("端口测试: 调制解调器已应答(OK)")));
    QTRY_COMPARE(f.boxes.texts().last(), QStringLiteral("端口2: 调制解调器已应答(OK)"));
}

// ModemPorts: the panel shows the ports, the port test asks each, and a
// batch goes out through both modems, each number once.
void TestWindowBatch::severalModems()
{
    WindowFixture f;
    // Two simulators, one for each configured port.
    ModemSimulator sims[2];
    QVERIFY2(sims[0].isValid() && sims[1].isValid(), qPrintable(sims[0].setupError()));
    f.dir.write("SMS.ini", "[Options]\nModemPorts=2,3\n[SerialPorts]\n2=" + sims[0].devicePath().toLocal8Bit() +
                               "\n3=" + sims[1].devicePath().toLocal8Bit() + "\n");
    // Each simulator answers frames with a message reference, so every send succeeds.
    for (ModemSimulator &sim : sims)
        sim.setFrameAnswer(ModemSimulator::messageReference(30));
    ModemControl *modem = InstallModem(*f.sender, *f.options, f.runLog.sink());
    f.open(modem);
    ZOdodIVIZova &w = *f.window;
    // The combo is set to 1, yet the label shows the ModemPorts list from SMS.ini.
    w.cbCom->setCurrentText("1");
    w.bbtnSetParameter->click();
    QCOMPARE(w.lblCom->text(), QStringLiteral("2,3"));

    // One port answers OK and the other ERROR, and the box lists both answers.
    sims[0].setCommandAnswer("AT", ModemSimulator::ok());
    sims[1].setCommandAnswer("AT", ModemSimulator::error());
    w.edtTest->setText("AT");
    w.bbtnTest->click();
    // value() is used rather than last(), so QTRY's retries read an empty string instead of
    // touching an empty list.
    QTRY_COMPARE(f.boxes.texts().value(f.boxes.texts().size() - 1),
                 QStringLiteral("调制解调器已应答(端口2: OK; 端口3: ERROR)"));

    w.mmPhone->setPlainText("13900000001\n13900000002\n13900000003\n13900000004");
    w.mmMessage->setPlainText(QStringLiteral("你好"));
    w.bbtnSend->click();
    QTRY_VERIFY_WITH_TIMEOUT(w.mmLog->toPlainText().contains(QStringLiteral("短信猫: 4个号码发送成功,0个号码发送失败")),
                             20000);
    // Merged and sorted, so each number must appear exactly once across the two modems.
    QStringList sent = sims[0].numbers() + sims[1].numbers();
    sent.sort();
    QCOMPARE(sent, (QStringList{"8613900000001", "8613900000002", "8613900000003", "8613900000004"}));
    // Both modems carried part of the batch.
    QVERIFY(!sims[0].numbers().isEmpty() && !sims[1].numbers().isEmpty());
}

// A long text goes as one concatenated message; the status reports come
// back into the log, the run log and the counts on the modem panel.
void TestWindowBatch::longTextAndDeliveryReports()
{
    WindowFixture f;
    ModemSimulator sim;
    QVERIFY2(sim.isValid(), qPrintable(sim.setupError()));
    // Every frame gets an automatic status report. The report set for 8613900000002 differs, so
    // one number counts as delivered and the other as not.
    sim.setAutoStatusReport(0x00, 20);
    sim.setAutoStatusReportFor("8613900000002", 0x46);
    // Long texts go as concatenated parts, with a one-minute wait for reports.
    f.dir.write("SMS.ini", "[Options]\nLongSms=concatenated\nDeliveryWaitMinutes=1\n[SerialPorts]\n2=" +
                               sim.devicePath().toLocal8Bit() + "\n");
    ModemChannel *modem = InstallModemChannel(*f.sender, ModemTimeouts::fromOptions(*f.options));
    // The board gathers the reports; the window gets it through setDeliveryBoard and shows its
    // counts.
    DeliveryBoard *board = InstallLongSmsAndReports(*f.sender, modem, *f.options, f.runLog.sink());
    const QString folder = f.dir.path();
    // Report files are written to the temporary folder that LatestReport searches.
    f.sender->withSender([folder](Sender &s) { s.engine().setRecordsFolder(folder); });
    f.open(modem);
    ZOdodIVIZova &w = *f.window;
    w.setDeliveryBoard(board);
    w.cbCom->setCurrentText("2");
    w.bbtnSetParameter->click();
    w.cbSendStatReturn->setChecked(true);
    w.mmPhone->setPlainText("13900000001\n13900000002");
    w.mmMessage->setPlainText(QString(150, QChar(u'长')));
    // 150 characters count as 3 parts.
    QCOMPARE(w.lblMessageLength->text(), QStringLiteral("150 (3条)"));
    w.bbtnSend->click();
    QTRY_VERIFY_WITH_TIMEOUT(f.idle(), 20000);

    auto *counts = w.findChild<QLabel *>("lblDeliveryStatus");
    QVERIFY(counts);
    QTRY_COMPARE_WITH_TIMEOUT(counts->text(), QStringLiteral("已送达 1 / 未送达 1 / 等待中 0"), 10000);
    // Two numbers of three parts each give six frames. Index 3 is the first part of the second
    // number, so its sequence is 1.
    QCOMPARE(sim.frameRecords().size(), 6);
    QCOMPARE(sim.frameRecords().at(3).concatSequence, 1);
    const QString log = w.mmLog->toPlainText();
    QVERIFY2(log.contains(QStringLiteral("短信猫: 2个号码发送成功,0个号码发送失败")), qPrintable(log));
    QVERIFY2(log.contains(QStringLiteral("13900000001 已送达 ")), qPrintable(log));
    QVERIFY2(log.contains(QStringLiteral("13900000002 未送达(短信有效期已过)")), qPrintable(log));
    QTRY_VERIFY(f.runLog.entries().contains(QStringLiteral("短信猫: 送达状态 已送达 1 / 未送达 1 / 等待中 0")));
    QVERIFY(f.runLog.entries().contains(QStringLiteral("短信猫: 13900000002 未送达(短信有效期已过)")));
    // The pass report, written again when the wait ended, has the outcomes in "送达".
    auto readReport = [&folder] {
        QFile report(LatestReport(folder));
        return report.open(QIODevice::ReadOnly) ? QString::fromUtf8(report.readAll()) : QString();
    };
    // Waits for that second write.
    QTRY_VERIFY(readReport().contains(QStringLiteral("未送达")));
    const QStringList rows = readReport().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // A header and one row for each number.
    QCOMPARE(rows.size(), 3);
    QVERIFY2(rows.at(0).endsWith(QStringLiteral(",送达")), qPrintable(rows.at(0)));
    QVERIFY2(rows.at(1).contains(QStringLiteral("13900000001")) && rows.at(1).contains(QStringLiteral(",已送达 ")),
             qPrintable(rows.at(1)));
    QVERIFY2(rows.at(2).endsWith(QStringLiteral(",未送达(短信有效期已过)")), qPrintable(rows.at(2)));
    // Every number has its outcome: the wait ended and the port test has the port.
    sim.setCommandAnswer("AT", ModemSimulator::ok());
    w.bbtnTest->click();
    QTRY_VERIFY(w.mmLog->toPlainText().endsWith(QStringLiteral("端口测试: 调制解调器已应答(OK)")));
}

void TestWindowBatch::settingsSurviveRestart()
{
    // The folder comes first, so the Options below are constructed inside it.
    TempProgramFolder dir;
    MessageBoxRecorder boxes;
    Options options;
    WindowSettings changed;
    {
        SenderThread sender;
        ZOdodIVIZova w(options, sender, nullptr, {});
        w.show();
        w.cbBaudRate->setCurrentText("9600");
        w.cbByteSize->setCurrentText("7");
        w.cbCom->setCurrentText("3");
        w.cbParity->setCurrentText(QStringLiteral("偶校验"));
        w.cbPhoneMul->setChecked(true);
        w.cbSendStatReturn->setChecked(true);
        w.cbStopBits->setCurrentText("2");
        w.chkOneSend->setChecked(true);
        w.edtAutoUpgrade->setText("http://127.0.0.1/u");
        w.edtPassword->setText(QStringLiteral("密码 secret"));
        w.edtUser->setText("operator1");
        w.edtWeb1Http->setText("http://127.0.0.1:9801/x");
        w.rbWeb1->click();
        // Closing stores the settings in ZAZARAD1.Ini.
        w.close();
    }
    const QByteArray stored = dir.read("ZAZARAD1.Ini");
    QVERIFY(!stored.isEmpty());
    // The password is restored below, yet its text is not in the stored bytes.
    QVERIFY(!stored.contains("secret"));

    SenderThread sender;
    // Never shown: everything checked below was restored at construction.
    ZOdodIVIZova w(options, sender, nullptr, {});
    QCOMPARE(w.cbBaudRate->currentText(), QStringLiteral("9600"));
    QCOMPARE(w.cbByteSize->currentText(), QStringLiteral("7"));
    QCOMPARE(w.cbCom->currentText(), QStringLiteral("3"));
    QCOMPARE(w.cbParity->currentText(), QStringLiteral("偶校验"));
    QVERIFY(w.cbPhoneMul->isChecked());
    QVERIFY(w.cbSendStatReturn->isChecked());
    QCOMPARE(w.cbStopBits->currentText(), QStringLiteral("2"));
    QVERIFY(w.chkOneSend->isChecked());
    QCOMPARE(w.edtAutoUpgrade->text(), QStringLiteral("http://127.0.0.1/u"));
    QCOMPARE(w.edtPassword->text(), QStringLiteral("密码 secret"));
    QCOMPARE(w.edtUser->text(), QStringLiteral("operator1"));
    QCOMPARE(w.edtWeb1Http->text(), QStringLiteral("http://127.0.0.1:9801/x"));
    QVERIFY(w.rbWeb1->isChecked());
    QVERIFY(!w.rbPhone->isChecked() && !w.rbMobile->isChecked() && !w.rbWeb->isChecked());
    // The restored channel ran its click handler.
    QVERIFY(!w.chkOneSend->isHidden());
    QVERIFY(!w.pnlWebInquiry->isHidden());
    QCOMPARE(w.lblUser->text(), QStringLiteral("operator1"));
    QVERIFY(boxes.texts().isEmpty());
}

void TestWindowBatch::autoModeSendsAndEnds()
{
    WindowFixture f;
    // GBK without a byte-order mark, with padding spaces, a blank line and spaces around the
    // marker line.
    f.dir.write("sms.txt",
                Codec("GBK").fromUnicode(QStringLiteral("  139\r\n\r\n138\r\n 发送内容 \r\n第一行\r\n第二行\r\n")));
    // Left empty and read back at the end: automatic mode saves no settings.
    f.dir.write("ZAZARAD1.Ini", "");
    auto *fake = install(*f.sender, BatchChannel::Modem, std::make_unique<FakeChannel>());
    int quits = 0;
    // The window is built directly with "AUTO", so open() is not used and the state signal is
    // connected by hand.
    f.window = nullptr;
    QObject::connect(f.sender.get(), &SenderThread::stateChanged, f.sender.get(),
                     [&f](BatchState s) { f.states << s; });
    f.window = std::make_unique<ZOdodIVIZova>(*f.options, *f.sender, nullptr, QStringList{"AUTO"});
    f.window->setQuitFunction([&] { ++quits; });
    // The padding and blank line are dropped, the marker is found despite its spaces, and the
    // message keeps its two lines.
    QCOMPARE(f.window->mmPhone->toPlainText(), QStringLiteral("139\n138"));
    QCOMPARE(f.window->mmMessage->toPlainText(), QStringLiteral("第一行\n第二行"));
    f.window->cbCom->setCurrentText("4"); // changed, but the automatic exit saves nothing
    f.window->show();
    QTRY_COMPARE_WITH_TIMEOUT(quits, 1, 10000);
    QVERIFY(f.window->isAutoSend());
    QCOMPARE(fake->numbersSent(), (QStringList{"139", "138"}));
    // The message lines are joined with CRLF when sent.
    QCOMPARE(fake->calls().first().piece, QStringLiteral("第一行\r\n第二行"));
    QVERIFY(f.window->pnlAwoke->text().isEmpty()); // no summary in automatic mode
    QCOMPARE(f.dir.read("ZAZARAD1.Ini"), QByteArray());
}

void TestWindowBatch::emptyNumberBoxStartsNothing_data()
{
    QTest::addColumn<QString>("numbers");
    QTest::newRow("empty") << QString();
    QTest::newRow("blanks, separators and empty lines") << QStringLiteral("\n  ;\n\t\n;;");
}

// Send with no number in the box: the hint, and no batch, no journal, no report.
void TestWindowBatch::emptyNumberBoxStartsNothing()
{
    QFETCH(QString, numbers);
    WindowFixture f;
    auto *fake = install(*f.sender, BatchChannel::Modem, std::make_unique<FakeChannel>());
    f.sender->withSender([folder = f.dir.path()](Sender &s) { s.engine().setRecordsFolder(folder); });
    f.open();
    ZOdodIVIZova &w = *f.window;
    w.mmPhone->setPlainText(numbers);
    w.mmMessage->setPlainText(QStringLiteral("通知"));
    // Focus starts on the message, so moving it to the numbers box can be seen.
    w.mmMessage->setFocus();
    w.bbtnSend->click();
    // Checked at once: the box appears during the click.
    QCOMPARE(f.boxes.texts(), QStringList{QStringLiteral("请输入手机号码")});
    QCOMPARE(w.focusWidget(), w.mmPhone);
    // Gives a batch that was wrongly started time to report a state before the checks.
    QTest::qWait(100);
    QVERIFY(f.states.isEmpty());
    QVERIFY(fake->calls().isEmpty());
    QVERIFY(LatestReport(f.dir.path()).isEmpty());
    // The journal folder may exist, but only empty.
    QVERIFY(!QDir(JournalFolder(f.dir.path())).exists() || QDir(JournalFolder(f.dir.path())).isEmpty());
}

// The message goes out as typed: a no-break space stays one (a blank would
// break a number or an amount across lines on the phone).
void TestWindowBatch::messageGoesOutAsTyped()
{
    WindowFixture f;
    auto *fake = install(*f.sender, BatchChannel::Modem, std::make_unique<FakeChannel>());
    f.open();
    ZOdodIVIZova &w = *f.window;
    w.mmPhone->setPlainText(QStringLiteral("101"));
    w.mmMessage->setPlainText(QStringLiteral("价格\u00A0100\u00A0元\n第二行"));
    w.mmMessage->moveCursor(QTextCursor::End);
    w.mmMessage->insertPlainText(QStringLiteral("\u2028第三行")); // Shift+Enter's line separator
    w.bbtnSend->click();
    QTRY_VERIFY(f.idle());
    QCOMPARE(fake->calls().size(), 1);
    // The no-break spaces stay, and both the newline and the U+2028 separator become CRLF.
    QCOMPARE(fake->calls().first().piece, QStringLiteral("价格\u00A0100\u00A0元\r\n第二行\r\n第三行"));
}

// The "送达" column is the modem's: a web batch's report has none, even with
// "回复发送状态" checked and the modem's reports installed.
void TestWindowBatch::deliveryColumnOnlyInModemReports()
{
    WindowFixture f;
    ModemChannel *modem = InstallModemChannel(*f.sender, ModemTimeouts::fromOptions(*f.options));
    (void)InstallLongSmsAndReports(*f.sender, modem, *f.options, f.runLog.sink());
    // The fake takes the place of web channel 2, under that channel's name.
    auto *web = install(*f.sender, BatchChannel::Web2, std::make_unique<FakeChannel>(QStringLiteral("上网通道2")));
    const QString folder = f.dir.path();
    f.sender->withSender([folder](Sender &s) { s.engine().setRecordsFolder(folder); });
    f.open(modem);
    ZOdodIVIZova &w = *f.window;
    // rbWeb1 selects the channel named 上网通道2, as in the web window tests.
    w.rbWeb1->setChecked(true);
    w.cbSendStatReturn->setChecked(true);
    w.mmPhone->setPlainText("13900000001\n13900000002");
    w.mmMessage->setPlainText(QStringLiteral("通知"));
    w.bbtnSend->click();
    QTRY_VERIFY(f.idle());
    QVERIFY(!web->calls().isEmpty());
    // Waits for the batch's report file to appear.
    QTRY_VERIFY(!LatestReport(folder).isEmpty());
    QFile report(LatestReport(folder));
    QVERIFY(report.open(QIODevice::ReadOnly));
    const QString head = QString::fromUtf8(report.readLine()).trimmed();
    // The header has no 送达 column.
    QCOMPARE(head, QStringLiteral("行号,号码,通道,结果,原因,时间"));
}

QTEST_MAIN(TestWindowBatch)
#include "tst_windowbatch.moc"
