// The automatic mode ("SMS auto") on the modem with "回复发送状态" checked:
// the program reads the delivery reports its frames asked for before it ends,
// and the report has their outcomes.

#include "mainwindow.h"
#include "modemsimulator.h"
#include "windowfixture.h"

#include "batch/sender.h"
#include "batch/senderthread.h"
#include "journal/batchrecords.h"
#include "modem/deliveryboard.h"
#include "modem/modeminstall.h"
#include "platform/codec.h"
#include "platform/pumpwait.h"

#include <QFile>
#include <QPlainTextEdit>
#include <QTest>

class TestAutoDelivery : public QObject
{
    Q_OBJECT
private slots:
    // Called once before the test function runs.
    void initTestCase() { SetTickMs(0); }
    void waitsForTheReports();
};

void TestAutoDelivery::waitsForTheReports()
{
    WindowFixture f;
    ModemSimulator sim;
    // Without a working simulator the test is skipped with the simulator's reason.
    if (!sim.isValid())
        QSKIP(qPrintable(sim.setupError()));
    sim.setAutoStatusReport(0x00, 1500); // delivered, 1.5 s after each frame's answer
    // SMS.ini sets the delivery wait to 1 minute, which the log line checked below repeats, and
    // maps port 2 to the simulator's device; ZAZARAD1.Ini selects that port, the phone mode and
    // status return.
    f.dir.write("SMS.ini",
                "[Options]\nDeliveryWaitMinutes=1\n[SerialPorts]\n2=" + sim.devicePath().toLocal8Bit() + "\n");
    f.dir.write("ZAZARAD1.Ini",
                "[ZOdodIVIZova]\r\ncbCom.Text=\"2\"\r\nrbPhone.Checked=True\r\ncbSendStatReturn.Checked=True\r\n");
    // The batch file is in the legacy encoding: two numbers, a marker line, then the message.
    f.dir.write("sms.txt",
                Codec::legacy().fromUnicode(QStringLiteral("13900000001\r\n13900000002\r\n发送内容\r\n你好")));
    ModemChannel *modem = InstallModemChannel(*f.sender, ModemTimeouts::fromOptions(*f.options));
    DeliveryBoard *board = InstallLongSmsAndReports(*f.sender, modem, *f.options, f.runLog.sink());
    const QString folder = f.dir.path();
    // Records go to the temporary folder so that LatestReport finds the report there.
    f.sender->withSender([folder](Sender &s) { s.engine().setRecordsFolder(folder); });
    bool quit = false;
    f.open(modem, {QStringLiteral("auto")});
    f.window->setDeliveryBoard(board);
    // The quit function only sets a flag; the test waits up to 30 s for automatic mode to finish.
    f.window->setQuitFunction([&quit] { quit = true; });
    QTRY_VERIFY_WITH_TIMEOUT(quit, 30000);

    const QString log = f.window->mmLog->toPlainText();
    QVERIFY2(log.contains(QStringLiteral("自动发送: 等待送达报告(最多1分钟)")), qPrintable(log));
    QVERIFY2(log.contains(QStringLiteral("13900000002 已送达 ")), qPrintable(log));
    QFile report(LatestReport(folder));
    QVERIFY(report.open(QIODevice::ReadOnly));
    const QString rows = QString::fromUtf8(report.readAll());
    // Both numbers must show as delivered, and no row may still be waiting.
    QVERIFY2(rows.count(QStringLiteral(",已送达 ")) == 2, qPrintable(rows));
    QVERIFY2(!rows.contains(QStringLiteral("等待中")), qPrintable(rows));
}

QTEST_MAIN(TestAutoDelivery)
#include "tst_autodelivery.moc"
