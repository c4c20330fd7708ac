// Closing the window while work is still on its way: the operator's clicks
// and keys during the logout wait reach nothing (they are handed in the way
// the window system hands them, so the wait's input filter is what stops
// them), and the gateway dialog goes with the window, also one that a
// connect still on its way would open.

#include "mainwindow.h"
#include "messageboxrecorder.h"
#include "mobilechannel.h"
#include "mobilesetform.h"
#include "scriptedhttpserver.h"
#include "soapcall.h"
#include "tempfolder.h"
#include "windowfixture.h"

#include "batch/senderthread.h"
#include "gateway/gatewayinstall.h"
#include "gateway/mobileinfo.h"
#include "platform/options.h"
#include "platform/pumpwait.h"
#include "websvc/webinstall.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTest>
#include <QTimer>
#include <QWindow>

#if __has_include(<qpa/qwindowsysteminterface.h>)
#include <qpa/qwindowsysteminterface.h>
#define SMS_HAVE_WINDOW_SYSTEM_INPUT 1
#endif

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <thread>

using Reply = ScriptedHttpServer::Reply;

namespace {

QByteArray rpc(const QByteArray &result)
{
    return "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"><SOAP-ENV:Body>"
           "<ns1:R xmlns:ns1=\"urn:SmsServer_wsdl\"><return>" +
           result + "</return></ns1:R></SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

// Web service 1 that keeps its answer to the logout until the test lets it go.
struct HeldLogoutService
{
    ScriptedHttpServer server;
    QSemaphore answerLogout;
    std::atomic<bool> logoutArrived{false};

    HeldLogoutService()
    {
        server.setResponder([this](const ScriptedHttpServer::Request &request) {
            const SoapCall c = ParseSoapCall(request);
            if (c.operation == "UserLoginOut") {
                logoutArrived = true;
                answerLogout.acquire();
            }
            if (c.operation == "UserLoginIn")
                return Reply::ok(rpc("57"));
            if (c.operation == "UserSendMessageMul")
                return Reply::ok(rpc("<state>0</state>"));
            return Reply::ok(rpc("1"));
        });
    }
    ~HeldLogoutService() { answerLogout.release(100); }
    [[nodiscard]] QStringList operations() const
    {
        QStringList ops;
        for (const auto &r : server.requests())
            ops << ParseSoapCall(r).operation;
        return ops;
    }
};

#ifdef SMS_HAVE_WINDOW_SYSTEM_INPUT
// A press and release as the window system delivers them: queued for the
// event loop, which holds them back while it excludes user input.
void pressOnWindowSystem(QWidget *target, const QString &input)
{
    QWidget *top = target->window();
    QWindow *window = top->windowHandle();
    if (input == "click") {
        const QPointF local = target->mapTo(top, target->rect().center());
        const QPointF global = target->mapToGlobal(target->rect().center());
        QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
            window, local, global, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress);
        QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
            window, local, global, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease);
        return;
    }
    // "space": the key that presses the focused button.
    QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
        window, QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
        window, QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
}
#endif

// A gateway host that takes the connection and never says a word, until
// hangUp(): a connect to it waits exactly as long as the test wants.
class SilentHost
{
public:
    SilentHost()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr *>(&address), length) != 0 || ::listen(m_fd, 4) != 0 ||
            ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
    }
    ~SilentHost() { hangUp(); }
    SilentHost(const SilentHost &) = delete;
    SilentHost &operator=(const SilentHost &) = delete;

    [[nodiscard]] quint16 port() const { return m_port; }
    // A client has connected (it waits in the queue, never accepted).
    [[nodiscard]] bool called() const
    {
        pollfd p{m_fd, POLLIN, 0};
        return m_fd >= 0 && ::poll(&p, 1, 0) == 1;
    }
    // Closing the listening socket resets the connections it never accepted.
    void hangUp()
    {
        if (const int fd = m_fd.exchange(-1); fd >= 0)
            ::close(fd);
    }

private:
    std::atomic<int> m_fd{-1};
    quint16 m_port = 0;
};

} // namespace

class TestClosingWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { SetTickMs(0); }
    void logoutWaitTakesNoInput_data();
    void logoutWaitTakesNoInput();
    void gatewayDialogGoesWithTheWindow();
    void connectAnsweredAfterTheCloseOpensNoDialog();
};

void TestClosingWindow::logoutWaitTakesNoInput_data()
{
    QTest::addColumn<QString>("input");
    QTest::newRow("mouse click on Send") << QStringLiteral("click");
    QTest::newRow("Space on the focused Send") << QStringLiteral("space");
}

// The close is confirmed and service 1 holds the logout: the operator clicks
// Send (or presses it with the keyboard) meanwhile. Nothing reaches the
// button while the window waits, no pass starts and no group goes out, also
// once the held-back input arrives after the close.
void TestClosingWindow::logoutWaitTakesNoInput()
{
#ifndef SMS_HAVE_WINDOW_SYSTEM_INPUT
    QSKIP("needs Qt's platform interface (qt6-base-private-dev) to hand input in as the window system does");
#else
    QFETCH(QString, input);
    TempProgramFolder dir;
    MessageBoxRecorder boxes;
    HeldLogoutService service;
    dir.write("SMS.ini", QStringLiteral("[Options]\nWebService1Host=127.0.0.1:%1\nWebLogoutWaitMs=0\n"
                                        "HttpTimeoutMs=20000\n")
                             .arg(service.server.port())
                             .toUtf8());
    Options options;
    RunLogRecorder runLog;
    SenderThread sender(runLog.sink());
    ZOdodIVIZova w(options, sender, nullptr, {});
    const WebServiceSettings settings = WebServiceSettings::fromOptions(options);
    w.setWebChannels(InstallWebChannels(sender, settings), settings);
    w.show();
    QCoreApplication::processEvents(); // the show handler

    w.rbWeb->setChecked(true);
    w.edtUser->setText("op");
    w.edtPassword->setText("pw");
    w.bbtnSetParameter->click();
    QTRY_VERIFY(w.mmLog->toPlainText().contains(QStringLiteral("登录成功")));
    QTRY_VERIFY(w.bbtnSetParameter->isEnabled());
    w.mmPhone->setPlainText(QStringLiteral("13900000001\n13900000002"));
    w.mmMessage->setPlainText(QStringLiteral("通知"));
    w.bbtnSend->setFocus();
    QCOMPARE(w.childAt(w.bbtnSend->mapTo(&w, w.bbtnSend->rect().center())), w.bbtnSend);
    service.server.clearRequests();

    bool closing = false;
    int clicksWhileClosing = 0;
    QObject::connect(w.bbtnSend, &QPushButton::clicked, &w, [&] {
        if (closing)
            ++clicksWhileClosing;
        service.answerLogout.release(); // a click that got through: let the close go on
    });
    // Once the service holds the logout, the operator presses Send; the
    // logout is answered after a click got through, or half a second later.
    bool pressed = false;
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, &w, [&] {
        if (pressed || !service.logoutArrived)
            return;
        pressed = true;
        pressOnWindowSystem(w.bbtnSend, input);
        QTimer::singleShot(500, &w, [&] { service.answerLogout.release(); });
    });
    watch.start();
    closing = true;
    QVERIFY(w.close());
    closing = false;
    watch.stop();
    QVERIFY(pressed);
    QCOMPARE(clicksWhileClosing, 0);

    // The input held back during the wait arrives now, at a closed window.
    QWindowSystemInterface::flushWindowSystemEvents();
    QCoreApplication::processEvents();
    QCOMPARE(service.operations(), (QStringList{"UserLoginCheck", "UserLoginOut"}));
    for (const QString &entry : runLog.entries())
        QVERIFY2(!entry.contains(QStringLiteral("上网通道1")), qPrintable(entry));
    QVERIFY(boxes.texts().isEmpty());
#endif
}

// A gateway dialog open at the close is gone with the window: nothing is
// left on screen whose "连接" would reach the channel the sender deletes.
void TestClosingWindow::gatewayDialogGoesWithTheWindow()
{
    TempProgramFolder dir;
    MessageBoxRecorder boxes;
    dir.write("SMS.ini", "[Options]\r\nGatewayDriver=QMYSQL\r\n");
    Options options;
    SenderThread sender;
    DatabaseBatch *database = InstallGatewayChannel(sender, GatewayConfig::fromOptions(options));
    auto window = std::make_unique<ZOdodIVIZova>(options, sender, nullptr, QStringList{}, database);
    auto cleanup = qScopeGuard([] { delete MobileSetForm.data(); });
    window->show();
    QCoreApplication::processEvents();
    window->mobileChannel()->ShowMobileSetForm();
    QVERIFY(MobileSetForm && MobileSetForm->isVisible());

    QVERIFY(window->close());
    QVERIFY(!MobileSetForm);
    window.reset();
    QVERIFY(!MobileSetForm);
}

// The start-up connect is still waiting for a silent gateway when the window
// closes; its failure, answered after the close, opens no dialog (which would
// outlive the window and keep the program from ending).
void TestClosingWindow::connectAnsweredAfterTheCloseOpensNoDialog()
{
    TempProgramFolder dir;
    MessageBoxRecorder boxes;
    SilentHost host;
    QVERIFY(host.port() != 0);
    dir.write("SMS.ini", "[Options]\r\nGatewayDriver=QMYSQL\r\nGatewayStatementTimeoutS=30\r\n");
    dir.write("ZAZARAD1.Ini", "[ZOdodIVIZova]\r\nrbMobile.Checked=True\r\nrbPhone.Checked=False\r\n");
    QVERIFY(SaveMobileInfo({QStringLiteral("gw_send"), QStringLiteral("pw"), QStringLiteral("127.0.0.1"),
                            QString::number(host.port()), QStringLiteral("gw"), QStringLiteral("10086"),
                            QStringLiteral("营业厅")},
                           QStringLiteral("mirtz")));
    Options options;
    SenderThread sender;
    DatabaseBatch *database = InstallGatewayChannel(sender, GatewayConfig::fromOptions(options));
    ZOdodIVIZova w(options, sender, nullptr, {}, database);
    auto cleanup = qScopeGuard([] { delete MobileSetForm.data(); });
    w.show();
    QCoreApplication::processEvents();
    QTRY_VERIFY(host.called());
    QVERIFY(w.mobileChannel()->isConnecting());

    // The gateway hangs up while the window closes (the close waits for the
    // sender, which waits for the connect).
    std::atomic<bool> closing{false};
    std::thread hangUp([&] {
        while (!closing)
            std::this_thread::yield();
        host.hangUp();
    });
    closing = true;
    const bool closed = w.close();
    hangUp.join();
    QVERIFY(closed);
    // The connect's answer, queued during the close, is taken now.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QVERIFY2(!MobileSetForm, "a gateway dialog opened after the window closed");
    QVERIFY(boxes.texts().isEmpty());
}

QTEST_MAIN(TestClosingWindow)
#include "tst_closingwindow.moc"
