// Renders the console's main window on the current display (Xvfb in
// scripts/screenshot.sh) and writes it to a PNG, so anyone can look at it.
//   sms_screenshot OUT.png [--params]
// --params also opens the advanced settings panel (by the default password).
// --template renders the template editor instead, with a sample template.
// --numbers shows "整理号码" done on a messy list, with the number box's
// context menu open.
// The operator's view, each on the whole screen (window and box together):
// --count the count beside "手机数量:" after "整理号码" of a long list;
// --empty Send with an empty number box;
// --resume the question at start about a text in pieces;
// --wide the window as wide as the screen (the log's share);
// --hidden the advanced panel with the hidden controls (Ctrl+F12) on, the
// focus in the log box;
// --files Qt's own file dialog, as the console has it whatever LANG says.

#include "chinesetranslations.h"
#include "guimessagebox.h"
#include "mainwindow.h"
#include "numbers/numbertools.h"

#include "batch/senderthread.h"
#include "journal/batchrecords.h"
#include "platform/messagebox.h"
#include "platform/options.h"

#include "recipientedit.h"
#include "templateform.h"
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QFileInfo>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <QWidget>

#include <memory>

int main(int argc, char *argv[])
{
    auto chineseLocale = std::make_unique<ChineseSystemLocale>();
    QApplication app(argc, argv);
    chineseLocale.reset();
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        qCritical("usage: sms_screenshot OUT.png [--params]");
        return 2;
    }
    Options options;
    ApplyProcessOptions(options);
    InstallGuiMessageBox();
    // Qt's own texts and the locale as the console has them.
    (void)InstallQtChineseTranslations();
    if (args.contains(QStringLiteral("--template"))) {
        TTemplateForm editor;
        editor.edtTemplateName->setText(QStringLiteral("登录验证"));
        editor.edtTemplateType->setText(QStringLiteral("验证码"));
        editor.edtTemplateID->setText(QStringLiteral("SMS_0001"));
        editor.mmTemplateContent->setPlainText(QStringLiteral("您的验证码是${code},${minute}分钟内有效。"));
        editor.edtJSON->setText(QStringLiteral("{\"template_type\":\"验证码\",\"SMSTYPE\":\"登录验证\","
                                               "\"${code}\":\"[验证码]\",\"${minute}\":\"[分钟]\"}"));
        editor.edtJSON->setCursorPosition(0);
        editor.show();
        QTimer::singleShot(1500, [&] {
            const bool ok = editor.screen()
                                ->grabWindow(0, editor.x(), editor.y(), editor.frameGeometry().width(),
                                             editor.frameGeometry().height())
                                .save(args.at(1));
            QApplication::exit(ok ? 0 : 1);
        });
        return app.exec();
    }
    if (args.contains(QStringLiteral("--files"))) {
        QFileDialog files(nullptr, QStringLiteral("导入号码"),
                          QFileInfo(args.at(1)).absolutePath() + QStringLiteral("/.."));
        files.setOption(QFileDialog::DontUseNativeDialog);
        files.setViewMode(QFileDialog::Detail);
        files.resize(900, 460);
        files.show();
        QTimer::singleShot(1500, [&] {
            const bool ok =
                files.screen()->grabWindow(0, files.x(), files.y(), files.width(), files.height()).save(args.at(1));
            QApplication::exit(ok ? 0 : 1);
        });
        return app.exec();
    }
    SenderThread sender;
    ZOdodIVIZova window(options, sender, nullptr, {});
    window.mmPhone->setPlainText(QStringLiteral("13912345678\n13800138000;13700137000\n15900000001"));
    window.mmMessage->setPlainText(QStringLiteral("您好，本周六上午九点召开业主大会，请准时参加。"));
    window.show();
    if (args.contains(QStringLiteral("--params"))) {
        QTimer::singleShot(200, [&] {
            QTimer::singleShot(300, [] {
                if (QWidget *dialog = QApplication::activeModalWidget()) {
                    if (auto *edit = dialog->findChild<QLineEdit *>())
                        edit->setText(QStringLiteral("tarquil"));
                    QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
                }
            });
            window.bbtnSet->click();
        });
    }
    if (args.contains(QStringLiteral("--numbers"))) {
        window.mmPhone->setPlainText(QStringLiteral("13912345678\n+86 139-1234-5678\n１３８００１３８０００\n"
                                                    "12345\n\n15900000001;010-62345678\n13800138000\n"
                                                    "(137) 0013 7000\n张三\n18612345678"));
        QTimer::singleShot(200, [&] {
            window.numberTools()->checkNumbers();
            QTimer::singleShot(600, [&] {
                const QPoint at(150, 16);
                QContextMenuEvent menu(QContextMenuEvent::Mouse, at, window.mmPhone->viewport()->mapToGlobal(at));
                QApplication::sendEvent(window.mmPhone->viewport(), &menu);
            });
        });
    }
    if (args.contains(QStringLiteral("--hidden"))) {
        window.move(0, 0);
        QTimer::singleShot(200, [&] {
            QTimer::singleShot(300, [&] {
                if (QWidget *dialog = QApplication::activeModalWidget()) {
                    if (auto *edit = dialog->findChild<QLineEdit *>())
                        edit->setText(QStringLiteral("tarquil"));
                    QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
                }
                QTimer::singleShot(300, [&] {
                    window.pcParams->setCurrentWidget(window.pgOld);
                    for (QWidget *c : window.hiddenSettingsControls()) // as Ctrl+F12
                        c->setVisible(true);
                    window.mmLog->appendPlainText(QStringLiteral("信息监视: 焦点在这里"));
                    window.activateWindow();
                    window.mmLog->setFocus();
                });
            });
            window.bbtnSet->click();
        });
    }
    const bool wholeScreen = args.contains(QStringLiteral("--count")) || args.contains(QStringLiteral("--empty")) ||
                             args.contains(QStringLiteral("--resume")) || args.contains(QStringLiteral("--wide")) ||
                             args.contains(QStringLiteral("--hidden"));
    if (args.contains(QStringLiteral("--count")))
        window.lblPhoneAmount->setText(QStringLiteral("10,000 (已去除无效 150 个, 重复 1,200 个)"));
    if (args.contains(QStringLiteral("--wide"))) {
        window.move(0, 0);
        window.resize(window.screen()->availableGeometry().width(), window.height());
    }
    if (args.contains(QStringLiteral("--empty"))) {
        window.mmPhone->setPlainText(QString());
        QTimer::singleShot(300, [&] { window.bbtnSend->click(); });
    }
    if (args.contains(QStringLiteral("--resume"))) {
        QTimer::singleShot(300, [] {
            UnfinishedJournal journal;
            journal.pieces = 2;
            journal.piece = 2;
            journal.pieceLeft = 40;
            (void)ShowMessageBox(ResumeQuestion(journal), kNoticeCaption, mb::YesNo | mb::IconQuestion);
        });
    }
    QTimer::singleShot(1500, [&] {
        const QRect area = wholeScreen ? window.screen()->geometry()
                                       : QRect(window.x(), window.y(), window.frameGeometry().width(),
                                               window.frameGeometry().height());
        const QPixmap shot = window.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
        const bool ok = shot.save(args.at(1));
        QApplication::exit(ok ? 0 : 1);
    });
    return app.exec();
}
