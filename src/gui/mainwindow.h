#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include "modem/longsms.h"
#include "recipientedit.h"

#include <functional>
#include <optional>

class DatabaseBatch;
class HandedOverRemover;
class LogAppender;
class MobileChannel;
class DeliveryBoard;
class DeliveryStatusLabel;
class NumberTools;
class ModemControl;
class PersonalPanel;
class Options;
class RestAccountPage;
class TQelSMS;
class WebPanel;
struct WebChannels;
struct WebServiceSettings;
class SenderThread;
class StartCountdown;
struct BatchSnapshot;
class WindowSettings;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTabWidget;

// The sending console. Widgets carry the console's control names as object
// names; the window shows core state and forwards the operator's actions.
class ZOdodIVIZova : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kClientWidth = 989;
    static constexpr int kClientHeight = 551;
    static constexpr int kParamsHeight = 178;
    static constexpr int kAddressMinWidth = 160; // the advanced panel's address fields

    // args: the command-line arguments after the program name. The sender
    // thread runs every batch and every channel call; the window only shows
    // its state.
    // modem: the modem channel on the sender thread, or none.
    // database: the database channel on the sender thread, or none.
    ZOdodIVIZova(Options &options, SenderThread &sender, ModemControl *modem, QStringList args,
                 DatabaseBatch *database = nullptr, QWidget *parent = nullptr);
    ~ZOdodIVIZova() override;

    [[nodiscard]] bool isAutoSend() const { return IsAutoSend; }
    // How the automatic-mode exit ends the program (tests record it instead).
    void setQuitFunction(std::function<void()> quit) { m_quit = std::move(quit); }
    // How automatic mode ends the program when its batch cannot start (exit
    // status, see AutoExitCode); by default QCoreApplication::exit(code).
    void setAutoExitFunction(std::function<void(int code)> exit) { m_autoExit = std::move(exit); }

    // The Send action (the click handler of bbtnSend).
    void bbtnSendClick();
    // Send's checks (text, numbers) and the batch they give, or nothing.
    [[nodiscard]] std::optional<BatchSnapshot> sendSnapshot();
    // "定时发送…" and its countdown.
    [[nodiscard]] StartCountdown *startCountdown() const { return m_countdown; }
    // The click handler of bbtnStop: pause and continue.
    void bbtnStopClick();
    // The split pass over the number box, written back to it. Returns the
    // box's text after the pass.
    QString RunSplitPass();
    // Copies the five port boxes into the modem channel (the port closes; the
    // next send opens it with these values).
    void ApplyPortSettings();
    // Shows the panels of the checked channel and prepares its connection.
    void ApplyChannelChoice();
    // The database channel's window side: gateway values, dialog, connecting.
    [[nodiscard]] MobileChannel *mobileChannel() const { return m_mobile; }
    // Gives the window the two web channels on the sender thread (login at
    // show, "设置", "余额查询", logout at close).
    void setWebChannels(const WebChannels &channels, const WebServiceSettings &settings);
    [[nodiscard]] WebPanel *webPanel() const { return m_web; }
    // The number box's import, check and failed-numbers actions.
    [[nodiscard]] NumberTools *numberTools() const { return m_numberTools; }
    // The controls that Ctrl+F12 shows and hides.
    [[nodiscard]] QList<QWidget *> hiddenSettingsControls() const;

    // The REST SMS service: the process's client (on the sender thread) for
    // the account page, and the page itself.
    void setRestClient(TQelSMS *client);
    // The modem's delivery reports: their counts on the modem panel.
    void setDeliveryBoard(DeliveryBoard *board);
    [[nodiscard]] RestAccountPage *restAccountPage() const { return m_restPage; }

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The batch of "定时发送…" when its time has come.
    void startScheduled(const BatchSnapshot &snapshot);
    void buildWorkArea(QWidget *area);
    void buildSettingsPanel(QWidget *panel);
    QWidget *buildOldPage();
    QWidget *buildTavrelPage();

    void FormCreate();
    void FormShow();
    // An unfinished batch found at start goes on (automatic mode, or 是);
    // true when it was started.
    bool ResumeUnfinishedBatch();
    // Ends the program after an automatic run (exit status 0).
    void endAutomaticRun();
    void FormClose();
    void FormKeyUp(int key, Qt::KeyboardModifiers modifiers);
    void bbtnSetClick();
    void bbtnDefaultUrlClick();
    void btnChangePasswordClick();
    void rbMobileClick();
    void mmPhoneChange();
    void mmMessageChange();
    void setParamsVisible(bool visible);
    void connectSender();
    // The sixteen stored settings, read from and written to the controls.
    [[nodiscard]] WindowSettings currentSettings() const;
    void applySettings(const WindowSettings &settings);
    void restoreSettings();
    void saveSettings();
    void bbtnDefaultClick();
    void bbtnSetParameterClick();
    void bbtnTestClick();
    void LoadSmsFile();

    Options &m_options;
    SenderThread &m_sender;
    ModemControl *m_modem;
    LongSmsSettings m_longSms; // what lblMessageLength counts the SMS by
    MobileChannel *m_mobile = nullptr;
    LogAppender *m_log = nullptr;
    HandedOverRemover *m_handedOver = nullptr;
    NumberTools *m_numberTools = nullptr;
    StartCountdown *m_countdown = nullptr;
    PersonalPanel *m_personal = nullptr;
    WebPanel *m_web = nullptr;
    int m_appliedComNumber = 0;
    bool m_batchRunning = false;
    std::function<void()> m_quit;
    std::function<void(int)> m_autoExit;
    QPointer<DeliveryBoard> m_deliveries; // the modem's delivery reports, when installed
    QStringList m_args;
    bool m_shownOnce = false;
    bool m_creating = true;
    bool IsAutoSend = false;
    RestAccountPage *m_restPage = nullptr;

public:
    // Work area
    QWidget *pnlMain = nullptr;
    RecipientEdit *mmPhone = nullptr;
    QLabel *lblPhoneAmount = nullptr;
    QPlainTextEdit *mmMessage = nullptr;
    QLabel *lblMessageLength = nullptr;
    QCheckBox *chkOneSend = nullptr;
    QCheckBox *cbSendStatReturn = nullptr;
    QCheckBox *cbPhoneMul = nullptr;
    QLabel *lblInfo = nullptr;
    QProgressBar *pbMain = nullptr;
    QPushButton *bbtnSend = nullptr;
    QPushButton *bbtnStop = nullptr;
    QPushButton *bbtnSet = nullptr;
    QPushButton *bbtnClose = nullptr;
    QLabel *pnlAwoke = nullptr;
    QPlainTextEdit *mmLog = nullptr;
    QLabel *Label15 = nullptr;
    QFrame *pnlPhone = nullptr;
    QLabel *lblCom = nullptr;
    QLabel *lblBaudRate = nullptr;
    DeliveryStatusLabel *lblDeliveryStatus = nullptr;
    QPushButton *bbtnTest = nullptr;
    QFrame *pnlWebInquiry = nullptr;
    QLabel *lblUser = nullptr;
    QLineEdit *edtTotal = nullptr;
    QLineEdit *edtSend = nullptr;
    QLineEdit *edtRest = nullptr;
    QPushButton *btnWebSearch = nullptr;

    // Settings panel
    QWidget *PnlParams = nullptr;
    QTabWidget *pcParams = nullptr;
    QWidget *pgOld = nullptr;
    QWidget *pgTavrel = nullptr;
    QRadioButton *rbPhone = nullptr;
    QRadioButton *rbWeb1 = nullptr;
    QRadioButton *rbMobile = nullptr;
    QRadioButton *rbWeb = nullptr;
    QComboBox *cbCom = nullptr;
    QComboBox *cbBaudRate = nullptr;
    QComboBox *cbParity = nullptr;
    QComboBox *cbStopBits = nullptr;
    QComboBox *cbByteSize = nullptr;
    QLabel *Label3 = nullptr;
    QLabel *Label4 = nullptr;
    QLabel *Label5 = nullptr;
    QPushButton *bbtnSetParameter = nullptr;
    QPushButton *bbtnDefault = nullptr;
    QLineEdit *edtUser = nullptr;
    QLineEdit *edtPassword = nullptr;
    QLineEdit *edtTest = nullptr;
    QLabel *Label18 = nullptr;
    QLineEdit *edtWeb1Http = nullptr;
    QPushButton *btnChannal2Addr = nullptr;
    QLabel *Label19 = nullptr;
    QLineEdit *edtAutoUpgrade = nullptr;
    QPushButton *bbtnDefaultUrl = nullptr;
    QPushButton *btnChangePassword = nullptr;
    QLineEdit *edttvUser = nullptr;
    QLineEdit *edttvPass = nullptr;
    QPushButton *btnSaveTV = nullptr;
    QPushButton *btnReadTV = nullptr;
    QPushButton *btnCheckCount = nullptr;
    QPushButton *btnTestTavrel = nullptr;
    QPushButton *btnTemplate = nullptr;
    QCheckBox *cbAutoClean = nullptr;
};
