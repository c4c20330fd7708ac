#pragma once

#include <QObject>
#include <QString>

#include <functional>

class Options;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;
class RecipientEdit;
class SenderThread;
class TQelSMS;

// The account page of the REST SMS service ("岚朵短信"): the account boxes,
// Save and Read of "TavrelSMS.ini", the balance query and the test message.
// The requests run on the sender thread; the page stays live meanwhile.
class RestAccountPage : public QObject
{
    Q_OBJECT
public:
    struct Controls
    {
        QLineEdit *edttvUser;
        QLineEdit *edttvPass;
        QPushButton *btnSaveTV;
        QPushButton *btnReadTV;
        QPushButton *btnCheckCount;
        QPushButton *btnTestTavrel;
        RecipientEdit *mmPhone;
        QPlainTextEdit *mmMessage;
    };
    // sendClick: the Send action of the window (a click on bbtnSend).
    RestAccountPage(const Controls &controls, Options &options, SenderThread &sender, std::function<void()> sendClick,
                    QWidget *parent);

    // The process's REST client on the sender thread; without it the balance
    // query says that the service is not available.
    void setClient(TQelSMS *client) { m_client = client; }
    // Room a window manager takes from a title bar (icon, buttons, margins).
    static constexpr int kTitleBarRoom = 160;
    // Asks for the number of the test message; an empty answer cancels.
    // Tests replace the input box.
    void setPhonePrompt(std::function<QString()> prompt) { m_askPhone = std::move(prompt); }

    // The test message: one line of compact JSON, "@DATE@" replaced by now.
    [[nodiscard]] static QString TestMessageText(const QString &now);

    void btnSaveTVClick();
    void btnReadTVClick();
    void btnCheckCountClick();
    void btnTestTavrelClick();

private:
    Controls m_c;
    Options &m_options;
    SenderThread &m_sender;
    std::function<void()> m_sendClick;
    std::function<QString()> m_askPhone;
    TQelSMS *m_client = nullptr;
    QWidget *m_parent;
};
