/*
 * Connects the REST account page's controls to their actions: saving and reading the stored
 * account, querying the balance on the sender thread, and filling the recipient and message boxes
 * with a test message before calling the window's Send. The phone prompt and the REST client can
 * be replaced through setPhonePrompt and setClient. Without a client, the balance query only
 * reports that the service is unavailable. The test-message button follows the sender's state, so
 * it is disabled while a batch runs.
 */
#include "restaccountpage.h"

#include "recipientedit.h"

#include "batch/batchobserver.h"
#include "batch/senderthread.h"
#include "cipher/storedvaluekey.h"
#include "platform/callifalive.h"
#include "platform/messagebox.h"
#include "platform/options.h"
#include "rest/jsonpair.h"
#include "rest/qelsms.h"
#include "rest/restaccountfile.h"

#include <QDateTime>
#include <QInputDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

RestAccountPage::RestAccountPage(const Controls &controls, Options &options, SenderThread &sender,
                                 std::function<void()> sendClick, QWidget *parent)
    : QObject(parent),
      m_c(controls),
      m_options(options),
      m_sender(sender),
      m_sendClick(std::move(sendClick)),
      m_parent(parent)
{
    setObjectName(QStringLiteral("restAccountPage"));
    // Default prompt: a modal input dialog parented to the page's widget; cancelling yields an
    // empty string, which btnTestTavrelClick treats as no number.
    m_askPhone = [this] {
        QInputDialog dialog(m_parent);
        dialog.setWindowTitle(QStringLiteral("请输入需要接收测试短信的手机号码"));
        dialog.setLabelText(QStringLiteral("手机号码"));
        // Wide enough that the window manager shows the whole title beside
        // its icon and buttons.
        // (The dialog's layout sets its minimum size: the width is given as its size.)
        const QSize hint = dialog.sizeHint();
        // Width is the larger of the size hint and the title width plus kTitleBarRoom. With a hint
        // 300 wide and a title 250 wide, the dialog is 410 wide (250 + 160); with a title 100 wide
        // it stays at 300.
        dialog.resize(qMax(hint.width(), dialog.fontMetrics().horizontalAdvance(dialog.windowTitle()) + kTitleBarRoom),
                      hint.height());
        return dialog.exec() == QDialog::Accepted ? dialog.textValue() : QString();
    };
    connect(m_c.btnSaveTV, &QPushButton::clicked, this, &RestAccountPage::btnSaveTVClick);
    connect(m_c.btnReadTV, &QPushButton::clicked, this, &RestAccountPage::btnReadTVClick);
    connect(m_c.btnCheckCount, &QPushButton::clicked, this, &RestAccountPage::btnCheckCountClick);
    connect(m_c.btnTestTavrel, &QPushButton::clicked, this, &RestAccountPage::btnTestTavrelClick);
    // The test message replaces the list and the text: not while a batch works on them.
    connect(&m_sender, &SenderThread::stateChanged, this,
            [this](BatchState state) { m_c.btnTestTavrel->setEnabled(state != BatchState::Running); });
}

QString RestAccountPage::TestMessageText(const QString &now)
{
    // Only the date value holds @DATE@; each occurrence in it is replaced by the given time text.
    auto withDate = [&now](QString text) { return text.replace(QStringLiteral("@DATE@"), now); };
    // The pairs go into one compact JSON object in the listed order, and the UTF-8 bytes are
    // turned back into a QString.
    return QString::fromUtf8(CompactJsonObject({
        TQelSMS::CreatePair(QStringLiteral("template_type"), QStringLiteral("通知")),
        TQelSMS::CreatePair(QStringLiteral("SMSTYPE"), QStringLiteral("充值")),
        TQelSMS::CreatePair(QStringLiteral("cardid"), QStringLiteral("[刚办的卡888]")),
        TQelSMS::CreatePair(QStringLiteral("date"), withDate(QStringLiteral("刚才[@DATE@]"))),
        TQelSMS::CreatePair(QStringLiteral("money"), QStringLiteral("888")),
        TQelSMS::CreatePair(QStringLiteral("balance"), QStringLiteral("888")),
        TQelSMS::CreatePair(QStringLiteral("shop"), QStringLiteral("[本短信为岚朵短信，打扰您了非常抱歉!]")),
    }));
}

void RestAccountPage::btnSaveTVClick()
{
    // The file is built from StoredValueKey of the current options, so Save and Read use the same
    // key.
    const RestAccountFile file(StoredValueKey(m_options));
    QString error;
    if (file.save(m_c.edttvUser->text(), m_c.edttvPass->text(), &error))
        ShowMessageBox(QStringLiteral("保存成功"));
    else
        ShowMessageBox(QStringLiteral("无法保存%1: %2").arg(file.path(), error));
}

void RestAccountPage::btnReadTVClick()
{
    const RestAccountFile file(StoredValueKey(m_options));
    // The file is created when missing; when it did not exist and there is no error, nothing is
    // shown and the boxes stay unchanged.
    const RestAccountFile::Contents stored = file.read(/*createWhenMissing=*/true);
    if (!stored.existed) {
        if (!stored.error.isEmpty())
            ShowMessageBox(QStringLiteral("无法创建%1: %2").arg(file.path(), stored.error));
        return;
    }
    // The user name is filled in even when the password could not be read.
    m_c.edttvUser->setText(stored.userName);
    if (!stored.passwordOk) {
        // The password box keeps what it had.
        ShowMessageBox(stored.error);
        return;
    }
    m_c.edttvPass->setText(stored.password);
}

void RestAccountPage::btnCheckCountClick()
{
    if (m_c.edttvUser->text().isEmpty()) {
        ShowMessageBox(QStringLiteral("用户名不能为空"));
        m_c.edttvUser->setFocus();
        return;
    }
    if (m_c.edttvPass->text().isEmpty()) {
        ShowMessageBox(QStringLiteral("密码不能为空"));
        m_c.edttvPass->setFocus();
        return;
    }
    if (!m_client) {
        ShowMessageBox(QStringLiteral("岚朵短信服务暂不可用"));
        return;
    }
    // Disabled so a second query cannot be queued while one is pending; the posted task enables it
    // again.
    m_c.btnCheckCount->setEnabled(false);
    // Values are copied out of the widgets here because the task runs on the sender thread. The
    // button is held by a QPointer, which turns null if the button is deleted, and it is only
    // touched through CallIfAlive.
    TQelSMS *client = m_client;
    const QString user = m_c.edttvUser->text();
    const QString pass = m_c.edttvPass->text();
    QPointer<QPushButton> button = m_c.btnCheckCount;
    // The result box is shown by the check itself; the button comes back when it is closed.
    m_sender.post([client, user, pass, button] {
        (void)client->SendAccountCheck(user, pass);
        CallIfAlive(button, [](QPushButton &b) { b.setEnabled(true); });
    });
}

void RestAccountPage::btnTestTavrelClick()
{
    // With no prompt set, the phone is empty and the click does nothing.
    const QString phone = m_askPhone ? m_askPhone() : QString();
    if (phone.isEmpty())
        return;
    m_c.mmPhone->setPlainText(phone);
    // Fills the list and the text with the test values, then triggers the window's Send action, so
    // the test message takes the normal send path.
    m_c.mmMessage->setPlainText(TestMessageText(ShortDateLongTime(QDateTime::currentDateTime())));
    if (m_sendClick)
        m_sendClick();
}
