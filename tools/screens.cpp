// Renders the screens of the operator's view that a batch or a question
// brings up, on the current display (Xvfb in scripts/screenshot.sh), to PNG:
//   sms_screens OUT.png MODE [ARG]
// MODE: demo        the console on the demo peers (run by scripts/demo.sh,
//                   which sets SMS_HOME): sends "sms.txt" and shows the end
//       account TEXT 上网通道2 with a long account on a 1024-wide window
//       wide        the advanced panel, all settings shown, 1280 px wide
//       pause       a web batch paused at a service that refuses connections
//       box         the gateway dialog's failure box with the reason in words
//       escape      the template editor asking before Escape drops a change

#include "guimessagebox.h"
#include "mainwindow.h"
#include "templateform.h"

#include "batch/senderthread.h"
#include "modem/modeminstall.h"
#include "platform/messagebox.h"
#include "platform/options.h"
#include "websvc/webinstall.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>

namespace {

bool grab(QWidget *w, const QString &path)
{
    return w->screen()
        ->grabWindow(0, w->x(), w->y(), w->frameGeometry().width(), w->frameGeometry().height())
        .save(path);
}

// Grabs the modal box that opens next, then answers it.
void grabNextBox(const QString &path, int *status)
{
    QTimer::singleShot(700, [path, status] {
        QWidget *box = QApplication::activeModalWidget();
        *status = box && grab(box, path) ? 0 : 1;
        if (box)
            QMetaObject::invokeMethod(box, "reject", Qt::QueuedConnection);
    });
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        qCritical("usage: sms_screens OUT.png demo|account TEXT|wide|pause|box|escape");
        return 2;
    }
    const QString out = args.at(1);
    const QString mode = args.at(2);
    Options options;
    ApplyProcessOptions(options);
    InstallGuiMessageBox();
    int status = 1;

    if (mode == QLatin1String("box")) {
        grabNextBox(out, &status);
        QTimer::singleShot(0, [] {
            ShowMessageBox(QStringLiteral("连接短信失败，请配置正确的信息~！\n用户名或密码错误"),
                           QStringLiteral("澄拓软件提示"));
            QApplication::exit(0);
        });
        app.exec();
        return status;
    }
    if (mode == QLatin1String("escape")) {
        TTemplateForm editor;
        editor.show();
        editor.edtTemplateName->setText(QStringLiteral("登录验证"));
        editor.edtTemplateID->setFocus();
        QTimer::singleShot(500, [&] {
            grabNextBox(out, &status);
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(editor.edtTemplateID, &escape);
            QApplication::exit(0);
        });
        app.exec();
        return status;
    }

    SenderThread sender;
    ModemChannel *modem =
        mode == QLatin1String("demo") ? InstallModemChannel(sender, ModemTimeouts::fromOptions(options)) : nullptr;
    ZOdodIVIZova window(options, sender, modem, {});
    WebServiceSettings web = WebServiceSettings::fromOptions(options);
    web.httpTimeoutMs = 3000;
    window.setWebChannels(InstallWebChannels(sender, web), web);
    window.show();
    int delay = 1500;
    if (mode == QLatin1String("demo")) {
        QTimer::singleShot(500, &window, [&] { window.bbtnSend->click(); });
        QObject::connect(&sender, &SenderThread::summaryShown, &window, [&] {
            QTimer::singleShot(300, [&] {
                status = grab(&window, out) ? 0 : 1;
                QApplication::exit(status);
            });
        });
        delay = 20000;
    } else if (mode == QLatin1String("account")) {
        window.edtUser->setText(args.value(3));
        window.rbWeb1->setChecked(true);
        window.resize(1024 - 20, window.height());
        window.move(0, 0);
    } else if (mode == QLatin1String("wide")) {
        window.setGeometry(0, 30, 1280, 860);
        window.findChild<QWidget *>(QStringLiteral("PnlParams"))->setVisible(true);
        window.pcParams->setCurrentWidget(window.pgOld);
        for (QWidget *c : window.hiddenSettingsControls())
            c->setVisible(true);
        window.mmLog->appendPlainText(QStringLiteral("宽的窗口里信息监视也跟着变宽,长的地址从头显示。"));
        window.edtAutoUpgrade->setText(QStringLiteral("http://update.example.com/sms/console/latest/version.xml"));
    } else if (mode == QLatin1String("pause")) {
        window.rbWeb1->setChecked(true);
        window.edtUser->setText(QStringLiteral("demo"));
        window.edtWeb1Http->setText(QStringLiteral("http://127.0.0.1:9/CASServer/services/SmsAPI"));
        QStringList numbers;
        for (int i = 0; i < 700; ++i)
            numbers << QString::number(13900000000LL + i);
        window.mmPhone->setPlainText(numbers.join(u'\n'));
        window.mmMessage->setPlainText(QStringLiteral("您好，这是一条测试短信。"));
        QTimer::singleShot(300, &window, [&] { window.bbtnSend->click(); });
        delay = 3000;
    }
    QTimer::singleShot(delay, [&] {
        status = grab(&window, out) ? 0 : 1;
        QApplication::exit(status);
    });
    app.exec();
    sender.shutdown();
    return status;
}
