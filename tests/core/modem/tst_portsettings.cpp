/*
 * Tests how serial port settings are parsed from form texts, judged usable, and mapped from a port
 * number to a device path. fromTexts parses each text on its own, so one bad field gives 0 there
 * without touching the others. problem() is empty when the settings can be used. The device lookup
 * reads an optional SerialPorts section of SMS.ini in a temporary program folder and falls back to
 * a path built from the port number.
 */
#include "modem/portsettings.h"
#include "modem/serialporttransport.h"
#include "platform/options.h"
#include "tempfolder.h"

#include <QTest>

class TestPortSettings : public QObject
{
    Q_OBJECT

private slots:
    void fromTexts_data();
    void fromTexts();
    void problem_data();
    void problem();
    void device_data();
    void device();
};

void TestPortSettings::fromTexts_data()
{
    QTest::addColumn<QString>("com");
    QTest::addColumn<QString>("baud");
    QTest::addColumn<int>("parityIndex");
    QTest::addColumn<QString>("stopBits");
    QTest::addColumn<QString>("dataBits");
    QTest::addColumn<int>("comNumber");
    QTest::addColumn<int>("baudValue");
    QTest::addColumn<int>("parity");
    QTest::addColumn<bool>("twoStop");
    QTest::addColumn<int>("dataBitsValue");

    // The parity index is a position: 0 None, 1 Odd, 2 Even, 3 Mark, 4 Space.
    QTest::newRow("defaults") << "1"
                              << "19200" << 0 << "1"
                              << "8" << 1 << 19200 << int(PortParity::None) << false << 8;
    // Text that is not a whole number, such as COM3, gives port 0 rather than 3.
    QTest::newRow("typed COM3 gives port 0") << "COM3"
                                             << "9600" << 1 << "1"
                                             << "8" << 0 << 9600 << int(PortParity::Odd) << false << 8;
    // Only the text 2 selects two stop bits; 1.5 and 0 both give one.
    QTest::newRow("1.5 stop bits give one") << "2"
                                            << "115200" << 2 << "1.5"
                                            << "7" << 2 << 115200 << int(PortParity::Even) << false << 7;
    QTest::newRow("2 stop bits") << "5"
                                 << "1200" << 3 << "2"
                                 << "5" << 5 << 1200 << int(PortParity::Mark) << true << 5;
    QTest::newRow("space parity") << "4"
                                  << "4800" << 4 << "0"
                                  << "6" << 4 << 4800 << int(PortParity::Space) << false << 6;
    QTest::newRow("texts not numbers give 0") << ""
                                              << "fast" << 0 << "x"
                                              << "8 bits" << 0 << 0 << int(PortParity::None) << false << 0;
    // Index -1, meaning no selection, falls back to no parity.
    QTest::newRow("parity without a selection") << "1"
                                                << "19200" << -1 << "1"
                                                << "8" << 1 << 19200 << int(PortParity::None) << false << 8;
    // Blanks around a number are trimmed before parsing.
    QTest::newRow("surrounding blanks") << " 3 "
                                        << "19200 " << 0 << "2"
                                        << "8" << 3 << 19200 << int(PortParity::None) << true << 8;
}

void TestPortSettings::fromTexts()
{
    QFETCH(QString, com);
    QFETCH(QString, baud);
    QFETCH(int, parityIndex);
    QFETCH(QString, stopBits);
    QFETCH(QString, dataBits);
    const PortSettings s = PortSettings::fromTexts(com, baud, parityIndex, stopBits, dataBits);
    QTEST(s.ComNumber, "comNumber");
    QTEST(s.Baud, "baudValue");
    QTEST(int(s.Parity), "parity");
    QTEST(s.twoStopBits(), "twoStop");
    QTEST(s.DataBits, "dataBitsValue");
}

void TestPortSettings::problem_data()
{
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("dataBits");
    QTest::addColumn<bool>("usable");
    // These rows accept 5 and 8 data bits and refuse 0 and 9 data bits, as well as baud 0.
    QTest::newRow("defaults") << 19200 << 8 << true;
    QTest::newRow("baud 0") << 0 << 8 << false;
    QTest::newRow("data bits 0") << 9600 << 0 << false;
    QTest::newRow("data bits 9") << 9600 << 9 << false;
    QTest::newRow("data bits 5") << 9600 << 5 << true;
}

void TestPortSettings::problem()
{
    QFETCH(int, baud);
    QFETCH(int, dataBits);
    QFETCH(bool, usable);
    PortSettings s;
    s.Baud = baud;
    s.DataBits = dataBits;
    QCOMPARE(s.problem().isEmpty(), usable);
}

void TestPortSettings::device_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("device");
    const QByteArray mapped = "[Options]\r\n[SerialPorts]\r\n3=/dev/ttyS7\r\n 5 = \"/dev/serial/by-id/modem\" \r\n";
    // Without SMS.ini, port n maps to /dev/ttyUSB followed by n-1, so port 1 is ttyUSB0 and port 3
    // is ttyUSB2.
    QTest::newRow("no file: port 1") << QByteArray() << 1 << "/dev/ttyUSB0";
    QTest::newRow("no file: port 3") << QByteArray() << 3 << "/dev/ttyUSB2";
    // Ports of 0 or below have no device, and a 0 entry in the file does not change that.
    QTest::newRow("port 0 has none") << QByteArray() << 0 << "";
    QTest::newRow("negative has none") << QByteArray() << -2 << "";
    QTest::newRow("mapped") << mapped << 3 << "/dev/ttyS7";
    QTest::newRow("mapped, quoted and blanks") << mapped << 5 << "/dev/serial/by-id/modem";
    QTest::newRow("not mapped falls back") << mapped << 2 << "/dev/ttyUSB1";
    QTest::newRow("0 stays unmapped") << QByteArray("[SerialPorts]\r\n0=/dev/ttyS0\r\n") << 0 << "";
}

void TestPortSettings::device()
{
    QFETCH(QByteArray, ini);
    QFETCH(int, port);
    QFETCH(QString, device);
    TempProgramFolder folder;
    // The ini file is written only for rows that carry one, so the no-file rows read from a folder
    // without SMS.ini.
    if (!ini.isEmpty())
        folder.write(QStringLiteral("SMS.ini"), ini);
    // SerialDevicesFromProgramOptions returns a callable, which is then called with the port
    // number.
    QCOMPARE(SerialDevicesFromProgramOptions()(port), device);
}

QTEST_GUILESS_MAIN(TestPortSettings)
#include "tst_portsettings.moc"
