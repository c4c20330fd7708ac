#include "mainwindow.h"

#include "batchquestions.h"
#include "delivery/deliverystatuslabel.h"
#include "handedoverremover.h"
#include "history/batchhistorydialog.h"
#include "inbox/inboxbutton.h"
#include "logappender.h"
#include "mobilechannel.h"
#include "numbers/numbertools.h"
#include "numbers/personalpanel.h"
#include "optout/optoutdialog.h"
#include "passwordprompt.h"
#include "recipientedit.h"
#include "report/batchrecordsview.h"
#include "restaccountpage.h"
#include "schedule/startcountdown.h"
#include "starpasswordstyle.h"
#include "templateform.h"
#include "textboxhabits.h"
#include "webpanel.h"
#include "widgets/elidedlabel.h"
#include "widgets/extrawidthshare.h"

#include "batch/autoexitcode.h"
#include "batch/batchengine.h"
#include "batch/batchsnapshot.h"
#include "batch/jsontext.h"
#include "batch/messagetext.h"
#include "batch/recipientlist.h"
#include "batch/sender.h"
#include "batch/senderthread.h"
#include "batch/smsfile.h"
#include "cipher/storedvaluekey.h"
#include "gateway/appinfo.h"
#include "inbox/replyboard.h"
#include "journal/batchrecords.h"
#include "journal/scheduledbatch.h"
#include "modem/deliveryboard.h"
#include "modem/longsms.h"
#include "modem/modemcontrol.h"
#include "platform/advancedpassword.h"
#include "platform/callifalive.h"
#include "platform/commandline.h"
#include "platform/messagebox.h"
#include "platform/options.h"
#include "platform/programfolder.h"
#include "platform/pumpwait.h"
#include "runlog/log4qelunt.h"
#include "settings/oldsettingsmigration.h"
#include "settings/settingsstore.h"
#include "settings/storedchannel.h"
#include "settings/windowsettings.h"
#include "websvc/smsapi.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QScreen>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextDocument>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString kCaption = QStringLiteral("短信群发系统");
const QString kSendCaption = QStringLiteral("发送(&S)");
const QString kPauseCaption = QStringLiteral("暂停(&P)");
const QString kContinueCaption = QStringLiteral("继续(&P)");
const QString kWrongPassword = QStringLiteral("密码错误!");
const QString kNoNumbersMessage = QStringLiteral("请输入手机号码");

template<typename W> W *named(W *widget, const char *name)
{
    widget->setObjectName(QLatin1StringView(name));
    return widget;
}

QFont pixelFont(const QString &family, int pixels)
{
    QFont font(family);
    font.setPixelSize(pixels);
    return font;
}

QComboBox *comboBox(QWidget *parent, const char *name, const QStringList &items, const QString &text)
{
    auto *box = named(new QComboBox(parent), name);
    box->setEditable(true);
    box->addItems(items);
    box->setCurrentText(text);
    return box;
}

// Units of the message box's text in its CR LF form.
// The message as Send hands it to the batch: every line break, a paragraph
// or a line separator (Shift+Enter), as CR LF.
QString messageText(const QPlainTextEdit *box)
{
    // toPlainText() would also turn a no-break space into a blank: the
    // document's own characters, with only the line breaks changed.
    QString text = box->document()->toRawText();
    for (QChar &c : text)
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator)
            c = u'\n';
    return ToCrLfText(text);
}

} // namespace

ZOdodIVIZova::ZOdodIVIZova(Options &options, SenderThread &sender, ModemControl *modem, QStringList args,
                           DatabaseBatch *database, QWidget *parent)
    : QWidget(parent),
      m_options(options),
      m_sender(sender),
      m_modem(modem),
      m_longSms(LongSmsSettings::fromOptions(options)),
      m_args(std::move(args))
{
    setObjectName(QStringLiteral("ZazaRADForm"));
    setWindowTitle(kCaption);
    setFont(pixelFont(QStringLiteral("SimSun"), 16));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    pnlMain = named(new QWidget(this), "pnlMain");
    buildWorkArea(pnlMain);
    layout->addWidget(pnlMain, 1);
    PnlParams = named(new QWidget(this), "PnlParams");
    PnlParams->setFixedHeight(kParamsHeight);
    buildSettingsPanel(PnlParams);
    layout->addWidget(PnlParams);

    resize(kClientWidth, kClientHeight);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    // Key preview: the window sees every key of its controls first.
    qApp->installEventFilter(this);

    // Habits of the platform: Tab leaves the text boxes, Ctrl+Y redoes, the
    // log shows when it has the focus, long addresses show whole as tool tips.
    ApplyTextBoxHabits(mmMessage);
    ApplyTextBoxHabits(mmLog);
    ShowFocusFrame(mmLog);
    ShowTextAsToolTip(edtWeb1Http);
    ShowTextAsToolTip(edtAutoUpgrade);
    // A long account shows its start, as typed, and whole as a tool tip.
    ShowTextAsToolTip(edtUser);
    ShowTextAsToolTip(edttvUser);

    // A million-number batch writes a line per number: the window keeps the
    // most recent ones, the run log keeps everything.
    const int logLines = m_options.intValue(Option::LogViewLines);
    m_log = new LogAppender(mmLog, logLines > 0 ? logLines : Options::defaultValue(Option::LogViewLines).toInt(), this);
    m_handedOver = new HandedOverRemover(mmPhone, this);
    m_numberTools = new NumberTools(
        mmPhone, lblPhoneAmount, options, sender, [this](const QString &line) { m_log->append(line); }, this);
    m_mobile = new MobileChannel(
        options, sender, database, [this](const QString &line) { m_log->append(line); }, this);
    connect(m_numberTools, &NumberTools::fieldsImported, m_personal, &PersonalPanel::setFields);
    connect(m_personal, &PersonalPanel::fieldsChanged, this, &ZOdodIVIZova::mmMessageChange);

    connectSender();
    // A run-log entry that cannot be written (a full disk) is told once in
    // "信息监视", from whatever thread wrote it.
    SetRunLogFailureNotice([this](const QString &text) {
        QMetaObject::invokeMethod(
            this, [this, text] { m_log->append(text); }, Qt::QueuedConnection);
    });
    // "模板配置": the template editor, modal, with no owner, freed when it closes.
    connect(btnTemplate, &QPushButton::clicked, this, [] { OpenTemplateEditor(); });
    // Number box, message box, Send, Pause, then the rest: the number box is
    // one Shift+Tab from the message box, where the focus starts.
    QWidget *previous = mmPhone;
    auto *report = findChild<QPushButton *>(QStringLiteral("bbtnReport"));
    for (QWidget *next : QList<QWidget *>{mmMessage, bbtnSend, bbtnStop, bbtnSet, bbtnClose, report, cbSendStatReturn,
                                          cbPhoneMul, chkOneSend, bbtnTest, btnWebSearch, mmLog}) {
        setTabOrder(previous, next);
        previous = next;
    }
    FormCreate();
    mmMessage->setFocus();
}

ZOdodIVIZova::~ZOdodIVIZova()
{
    SetRunLogFailureNotice({});
    qApp->removeEventFilter(this);
}

void ZOdodIVIZova::buildWorkArea(QWidget *area)
{
    auto *grid = new QGridLayout(area);
    grid->setContentsMargins(8, 8, 8, 8);

    // Numbers
    auto *phoneHead = new QHBoxLayout();
    phoneHead->addWidget(new QLabel(QStringLiteral("手机数量:"), area));
    lblPhoneAmount = named(new ElidedLabel(area), "lblPhoneAmount");
    lblPhoneAmount->setText(QStringLiteral("0"));
    phoneHead->addWidget(lblPhoneAmount, 1);
    grid->addLayout(phoneHead, 0, 0);
    mmPhone = named(new RecipientEdit(area), "mmPhone");
    mmPhone->setToolTip(QStringLiteral("请输入手机号码,一行一个号码!"));
    mmPhone->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mmPhone->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mmPhone->setFixedWidth(210);
    grid->addWidget(mmPhone, 1, 0);
    connect(mmPhone, &RecipientEdit::textChanged, this, &ZOdodIVIZova::mmPhoneChange);

    // Message and controls
    auto *middle = new QVBoxLayout();
    auto *messageHead = new QHBoxLayout();
    messageHead->addWidget(new QLabel(QStringLiteral("字数:"), area));
    lblMessageLength = named(new QLabel(QStringLiteral("0"), area), "lblMessageLength");
    messageHead->addWidget(lblMessageLength, 1);
    grid->addLayout(messageHead, 0, 1);
    mmMessage = named(new QPlainTextEdit(area), "mmMessage");
    mmMessage->setToolTip(QStringLiteral("请输入要发送的内容!"));
    connect(mmMessage, &QPlainTextEdit::textChanged, this, &ZOdodIVIZova::mmMessageChange);
    middle->addWidget(mmMessage, 1);
    m_personal = new PersonalPanel(
        mmPhone, mmMessage, [this] { return m_numberTools && m_numberTools->isBusy(); },
        [this](const QString &line) { m_log->append(line); }, area);
    middle->addWidget(m_personal);

    auto *checks = new QHBoxLayout();
    chkOneSend = named(new QCheckBox(QStringLiteral("逐个发送"), area), "chkOneSend");
    chkOneSend->setVisible(false);
    cbSendStatReturn = named(new QCheckBox(QStringLiteral("回复发送状态"), area), "cbSendStatReturn");
    connect(cbSendStatReturn, &QCheckBox::toggled, this, [this](bool on) {
        if (m_modem)
            m_modem->setStatusReport(on); // read anew for every piece
    });
    cbPhoneMul = named(new QCheckBox(QStringLiteral("手机发送内容自动分割"), area), "cbPhoneMul");
    checks->addWidget(chkOneSend);
    checks->addWidget(cbSendStatReturn);
    checks->addWidget(cbPhoneMul);
    checks->addStretch(1);
    middle->addLayout(checks);

    auto *progress = new QHBoxLayout();
    lblInfo = named(new QLabel(QStringLiteral("0/0"), area), "lblInfo");
    // Fixed: a new count repaints the label alone, without laying out the window.
    lblInfo->setFixedSize(120, lblInfo->sizeHint().height());
    pbMain = named(new QProgressBar(area), "pbMain");
    pbMain->setRange(0, 100);
    pbMain->setValue(0);
    pbMain->setTextVisible(false);
    progress->addWidget(lblInfo);
    progress->addWidget(pbMain, 1);
    middle->addLayout(progress);

    auto *buttons = new QHBoxLayout();
    bbtnSend = named(new QPushButton(kSendCaption, area), "bbtnSend");
    bbtnStop = named(new QPushButton(kPauseCaption, area), "bbtnStop");
    bbtnSet = named(new QPushButton(QStringLiteral("高级设置"), area), "bbtnSet");
    bbtnClose = named(new QPushButton(QStringLiteral("关闭(&C)"), area), "bbtnClose");
    for (auto *b : {bbtnSend, bbtnStop, bbtnSet, bbtnClose})
        buttons->addWidget(b);
    buttons->insertWidget(buttons->count() - 1, MakeOpenReportButton(ProgramFolder(), area));
    m_countdown = new StartCountdown(
        ProgramFolder(), [this] { return sendSnapshot(); }, [this](const BatchSnapshot &s) { startScheduled(s); },
        lblInfo, area);
    // Above 发送, beside the label that shows its countdown (the row of
    // buttons has no room left in the window's width).
    progress->insertWidget(0, m_countdown->button());
    connect(m_countdown, &StartCountdown::logLine, this, [this](const QString &line) { m_log->append(line); });
    middle->addLayout(buttons);
    connect(bbtnSend, &QPushButton::clicked, this, &ZOdodIVIZova::bbtnSendClick);
    connect(bbtnStop, &QPushButton::clicked, this, &ZOdodIVIZova::bbtnStopClick);
    connect(bbtnSet, &QPushButton::clicked, this, &ZOdodIVIZova::bbtnSetClick);
    connect(bbtnClose, &QPushButton::clicked, this, &QWidget::close);

    pnlPhone = named(new QFrame(area), "pnlPhone");
    pnlPhone->setFrameShape(QFrame::StyledPanel);
    auto *phoneRow = new QHBoxLayout(pnlPhone);
    phoneRow->addWidget(new QLabel(QStringLiteral("端口"), pnlPhone));
    lblCom = named(new QLabel(pnlPhone), "lblCom");
    phoneRow->addWidget(lblCom);
    phoneRow->addWidget(new QLabel(QStringLiteral("波特率"), pnlPhone));
    lblBaudRate = named(new QLabel(pnlPhone), "lblBaudRate");
    phoneRow->addWidget(lblBaudRate);
    lblDeliveryStatus = new DeliveryStatusLabel(pnlPhone);
    phoneRow->addWidget(lblDeliveryStatus);
    phoneRow->addStretch(1);
    bbtnTest = named(new QPushButton(QStringLiteral("端口测试"), pnlPhone), "bbtnTest");
    phoneRow->addWidget(bbtnTest);
    pnlPhone->setVisible(false);
    middle->addWidget(pnlPhone);
    connect(bbtnTest, &QPushButton::clicked, this, &ZOdodIVIZova::bbtnTestClick);

    pnlWebInquiry = named(new QFrame(area), "pnlWebInquiry");
    pnlWebInquiry->setFrameShape(QFrame::StyledPanel);
    // Two rows, the account with its button above the three counters, so
    // that the panel fits the message column; however long the account, it
    // never sets the window's width.
    auto *webRows = new QVBoxLayout(pnlWebInquiry);
    auto *accountRow = new QHBoxLayout();
    auto *webRow = new QHBoxLayout();
    webRows->addLayout(accountRow);
    webRows->addLayout(webRow);
    accountRow->addWidget(new QLabel(QStringLiteral("帐号"), pnlWebInquiry));
    lblUser = named(new ElidedLabel(pnlWebInquiry), "lblUser");
    accountRow->addWidget(lblUser, 1);
    auto counter = [&](const char *name, const QString &label) {
        webRow->addWidget(new QLabel(label, pnlWebInquiry));
        auto *edit = named(new QLineEdit(pnlWebInquiry), name);
        edit->setReadOnly(true);
        edit->setFixedWidth(70);
        webRow->addWidget(edit);
        return edit;
    };
    edtTotal = counter("edtTotal", QStringLiteral("购买总量"));
    edtSend = counter("edtSend", QStringLiteral("已发数量"));
    edtRest = counter("edtRest", QStringLiteral("剩余数量"));
    webRow->addStretch(1);
    btnWebSearch = named(new QPushButton(QStringLiteral("余额查询"), pnlWebInquiry), "btnWebSearch");
    accountRow->addWidget(btnWebSearch);
    pnlWebInquiry->setVisible(false);
    middle->addWidget(pnlWebInquiry);

    Label15 = named(new QLabel(QStringLiteral("使用上网发送时,请先到澄拓软件申请帐号,设置好后再进行发送!"
                                              "该方式可能会根据网络通道繁忙会有相应的延迟!"),
                               area),
                    "Label15");
    Label15->setWordWrap(true);
    middle->addWidget(Label15);
    grid->addLayout(middle, 1, 1);

    // On-screen log
    grid->addWidget(new QLabel(QStringLiteral("信息监视:"), area), 0, 2);
    mmLog = named(new QPlainTextEdit(area), "mmLog");
    mmLog->setReadOnly(true);
    mmLog->setFont(pixelFont(QStringLiteral("SimSun"), 13));
    mmLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // 280 px at the first size; a wider window gives the log a third of
    // what it adds, the message box the rest.
    mmLog->setMinimumWidth(280);
    mmLog->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    // The records' windows under the log: beside "信息监视:" the three
    // buttons would widen the window past its first size.
    auto *records = new QHBoxLayout();
    records->addStretch(1);
    records->addWidget(MakeHistoryButton(ProgramFolder(), m_options.intValue(Option::KeepJournalDays), area));
    records->addWidget(MakeInboxButton(ProgramFolder(), m_options, area));
    records->addWidget(MakeOptOutButton(
        ProgramFolder(), NumberCheckSettings::fromOptions(m_options).region,
        [this] { return m_sender.findChild<ReplyBoard *>(); }, area));
    auto *logColumn = new QVBoxLayout();
    logColumn->addWidget(mmLog, 1);
    logColumn->addLayout(records);
    grid->addLayout(logColumn, 1, 2);
    grid->setColumnMinimumWidth(2, 280);
    grid->setColumnStretch(1, 2);
    grid->setColumnStretch(2, 1);
    new ExtraWidthShare(area, grid, 1, 2, 3, [this] { return width() - kClientWidth; });
    grid->setRowStretch(1, 1);

    // End-of-batch summary, shown over the work area for a moment.
    pnlAwoke = named(new QLabel(area), "pnlAwoke");
    pnlAwoke->setFont(pixelFont(QStringLiteral("LiSu"), 24));
    pnlAwoke->setStyleSheet(
        QStringLiteral("QLabel { color: red; background: palette(window); border: 1px solid gray; }"));
    pnlAwoke->setAlignment(Qt::AlignCenter);
    pnlAwoke->setGeometry(260, 140, 470, 70);
    pnlAwoke->setVisible(false);
}

void ZOdodIVIZova::buildSettingsPanel(QWidget *panel)
{
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(8, 0, 8, 8);
    pcParams = named(new QTabWidget(panel), "pcParams");
    // Each page is a tab before its boxes are made, so that they lay out
    // their text once, in the window's font (made apart, they did it in the
    // default font, loading that font for nothing, and again as a tab).
    pgOld = buildOldPage();
    pgTavrel = buildTavrelPage();
    pcParams->setCurrentWidget(pgTavrel);
    layout->addWidget(pcParams);
}

QWidget *ZOdodIVIZova::buildOldPage()
{
    auto *page = named(new QWidget(), "pgOld");
    pcParams->addTab(page, QStringLiteral("传统方式"));
    auto *row = new QHBoxLayout(page);
    row->setContentsMargins(4, row->contentsMargins().top(), 4, row->contentsMargins().bottom());
    row->setSpacing(4);

    auto *channels = new QGroupBox(QStringLiteral("发送方式"), page);
    // Two columns: with the hidden "上网通道1" shown, four rows would not fit
    // the panel's height. Narrow margins leave the address fields their width.
    auto *channelGrid = new QGridLayout(channels);
    channelGrid->setContentsMargins(4, channelGrid->contentsMargins().top(), 4,
                                    channelGrid->contentsMargins().bottom());
    channelGrid->setHorizontalSpacing(4);
    rbPhone = named(new QRadioButton(QStringLiteral("短信猫"), channels), "rbPhone");
    rbWeb1 = named(new QRadioButton(QStringLiteral("上网通道2"), channels), "rbWeb1");
    rbMobile = named(new QRadioButton(QStringLiteral("数据库通道"), channels), "rbMobile");
    rbWeb = named(new QRadioButton(QStringLiteral("上网通道1"), channels), "rbWeb");
    rbWeb->setVisible(false);
    rbPhone->setChecked(true);
    channelGrid->addWidget(rbPhone, 0, 0);
    channelGrid->addWidget(rbWeb1, 0, 1);
    channelGrid->addWidget(rbMobile, 1, 0);
    channelGrid->addWidget(rbWeb, 1, 1);
    channelGrid->setRowStretch(2, 1);
    row->addWidget(channels);
    connect(rbPhone, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            ApplyChannelChoice();
        mmMessageChange(); // the SMS count is the modem's
    });
    connect(rbWeb1, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            ApplyChannelChoice();
    });
    connect(rbMobile, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            rbMobileClick();
    });

    auto *port = new QGridLayout();
    cbCom = comboBox(
        page, "cbCom",
        {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5")},
        QStringLiteral("1"));
    cbBaudRate =
        comboBox(page, "cbBaudRate",
                 {QStringLiteral("1200"), QStringLiteral("2400"), QStringLiteral("4800"), QStringLiteral("9600"),
                  QStringLiteral("19200"), QStringLiteral("38400"), QStringLiteral("57600"), QStringLiteral("115200")},
                 QStringLiteral("19200"));
    cbParity = comboBox(page, "cbParity", ParityBoxItems(), ParityBoxItems().constFirst());
    cbStopBits = comboBox(page, "cbStopBits", {QStringLiteral("1"), QStringLiteral("1.5"), QStringLiteral("2")},
                          QStringLiteral("1"));
    cbByteSize = comboBox(page, "cbByteSize",
                          {QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7"), QStringLiteral("8")},
                          QStringLiteral("8"));
    Label3 = named(new QLabel(QStringLiteral("校验位"), page), "Label3");
    Label4 = named(new QLabel(QStringLiteral("停止位"), page), "Label4");
    Label5 = named(new QLabel(QStringLiteral("数据位"), page), "Label5");
    port->addWidget(new QLabel(QStringLiteral("端口"), page), 0, 0);
    port->addWidget(cbCom, 0, 1);
    port->addWidget(new QLabel(QStringLiteral("波特率"), page), 1, 0);
    port->addWidget(cbBaudRate, 1, 1);
    port->addWidget(Label3, 0, 2);
    port->addWidget(cbParity, 0, 3);
    port->addWidget(Label4, 1, 2);
    port->addWidget(cbStopBits, 1, 3);
    port->addWidget(Label5, 2, 2);
    port->addWidget(cbByteSize, 2, 3);
    for (QWidget *w : std::initializer_list<QWidget *>{Label3, Label4, Label5, cbParity, cbStopBits, cbByteSize})
        w->setVisible(false);
    bbtnSetParameter = named(new QPushButton(QStringLiteral("设置"), page), "bbtnSetParameter");
    bbtnDefault = named(new QPushButton(QStringLiteral("默认"), page), "bbtnDefault");
    connect(bbtnDefault, &QPushButton::clicked, this, &ZOdodIVIZova::bbtnDefaultClick);
    connect(bbtnSetParameter, &QPushButton::clicked, this, &ZOdodIVIZova::bbtnSetParameterClick);
    port->addWidget(bbtnSetParameter, 2, 0);
    port->addWidget(bbtnDefault, 2, 1);
    row->addLayout(port);

    auto *account = new QGridLayout();
    edtUser = named(new QLineEdit(page), "edtUser");
    edtPassword = named(new QLineEdit(page), "edtPassword");
    StarPasswordStyle::apply(edtPassword);
    account->addWidget(new QLabel(QStringLiteral("帐号"), page), 0, 0);
    account->addWidget(edtUser, 0, 1);
    account->addWidget(new QLabel(QStringLiteral("密码"), page), 1, 0);
    account->addWidget(edtPassword, 1, 1);
    edtTest = named(new QLineEdit(QStringLiteral("AT"), page), "edtTest");
    edtTest->setVisible(false);
    account->addWidget(edtTest, 2, 1);
    btnChangePassword = named(new QPushButton(QStringLiteral("修改高级设置密码"), page), "btnChangePassword");
    account->addWidget(btnChangePassword, 3, 0, 1, 2);
    connect(btnChangePassword, &QPushButton::clicked, this, &ZOdodIVIZova::btnChangePasswordClick);
    row->addLayout(account);

    auto *addresses = new QGridLayout();
    Label18 = named(new QLabel(QStringLiteral("通道2接口地址"), page), "Label18");
    edtWeb1Http = named(new QLineEdit(DefaultSmsApiAddress(m_options.value(Option::WebService2Host).trimmed()), page),
                        "edtWeb1Http");
    btnChannal2Addr = named(new QPushButton(QStringLiteral("默认接口地址"), page), "btnChannal2Addr");
    Label19 = named(new QLabel(QStringLiteral("自动更新地址"), page), "Label19");
    edtAutoUpgrade = named(new QLineEdit(m_options.value(Option::UpdateUrl), page), "edtAutoUpgrade");
    bbtnDefaultUrl = named(new QPushButton(QStringLiteral("默认地址"), page), "bbtnDefaultUrl");
    // Each caption above its field, so that the fields get the width of the
    // column (an address is read from its start).
    addresses->setVerticalSpacing(2);
    addresses->addWidget(Label18, 0, 0, 1, 2);
    addresses->addWidget(edtWeb1Http, 1, 0);
    addresses->addWidget(btnChannal2Addr, 1, 1);
    addresses->addWidget(Label19, 2, 0, 1, 2);
    addresses->addWidget(edtAutoUpgrade, 3, 0);
    addresses->addWidget(bbtnDefaultUrl, 3, 1);
    addresses->setColumnStretch(0, 1);
    // An address is read from its start: room for its scheme and host first.
    for (QLineEdit *address : {edtWeb1Http, edtAutoUpgrade})
        address->setMinimumWidth(kAddressMinWidth);
    for (QWidget *w : std::initializer_list<QWidget *>{Label18, edtWeb1Http, btnChannal2Addr, Label19, edtAutoUpgrade,
                                                       bbtnDefaultUrl})
        w->setVisible(false);
    connect(bbtnDefaultUrl, &QPushButton::clicked, this, &ZOdodIVIZova::bbtnDefaultUrlClick);
    connect(btnChannal2Addr, &QPushButton::clicked, this,
            [this] { edtWeb1Http->setText(DefaultSmsApiAddress(m_options.value(Option::WebService2Host).trimmed())); });
    row->addLayout(addresses, 1);
    return page;
}

QWidget *ZOdodIVIZova::buildTavrelPage()
{
    auto *page = named(new QWidget(), "pgTavrel");
    pcParams->addTab(page, QStringLiteral("岚朵短信"));
    auto *grid = new QGridLayout(page);
    edttvUser = named(new QLineEdit(page), "edttvUser");
    edttvPass = named(new QLineEdit(page), "edttvPass");
    StarPasswordStyle::apply(edttvPass);
    grid->addWidget(new QLabel(QStringLiteral("帐号"), page), 0, 0);
    grid->addWidget(edttvUser, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("密码"), page), 1, 0);
    grid->addWidget(edttvPass, 1, 1);
    auto *buttons = new QHBoxLayout();
    btnSaveTV = named(new QPushButton(QStringLiteral("保存"), page), "btnSaveTV");
    btnReadTV = named(new QPushButton(QStringLiteral("读取"), page), "btnReadTV");
    btnCheckCount = named(new QPushButton(QStringLiteral("查询余额"), page), "btnCheckCount");
    btnTestTavrel = named(new QPushButton(QStringLiteral("测试岚朵短信"), page), "btnTestTavrel");
    btnTemplate = named(new QPushButton(QStringLiteral("模板配置"), page), "btnTemplate");
    for (auto *b : {btnSaveTV, btnReadTV, btnCheckCount, btnTestTavrel, btnTemplate})
        buttons->addWidget(b);
    buttons->addStretch(1);
    grid->addLayout(buttons, 2, 0, 1, 3);
    cbAutoClean = named(new QCheckBox(QStringLiteral("自动清理发送成功的号码"), page), "cbAutoClean");
    cbAutoClean->setVisible(false);
    grid->addWidget(cbAutoClean, 3, 0, 1, 2);
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(4, 1);
    m_restPage = new RestAccountPage(
        {edttvUser, edttvPass, btnSaveTV, btnReadTV, btnCheckCount, btnTestTavrel, mmPhone, mmMessage}, m_options,
        m_sender, [this] { bbtnSendClick(); }, this);
    return page;
}

void ZOdodIVIZova::setRestClient(TQelSMS *client)
{
    m_restPage->setClient(client);
}

void ZOdodIVIZova::FormCreate()
{
    m_creating = true;
    m_mobile->ReadMobileInfo();
    // Caption with the program version (major.minor.release.build).
    QString version;
    (void)TAppInfo::GetVersion(version);
    setWindowTitle(kCaption + u' ' + version);
    // Settings collapsed at every start.
    resize(width(), height() - kParamsHeight);
    PnlParams->setVisible(false);
    LoadSmsFile();
    restoreSettings();
    ApplyChannelChoice();
    // The stored REST account into its page.
    m_restPage->btnReadTVClick();
    m_creating = false;
}

void ZOdodIVIZova::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_shownOnce) {
        m_shownOnce = true;
        // After the window is on screen, as the show event of the console does.
        QTimer::singleShot(0, this, &ZOdodIVIZova::FormShow);
    }
}

void ZOdodIVIZova::FormShow()
{
    IsAutoSend = IsAutoArgument(m_args);
    m_numberTools->setAutoMode(IsAutoSend);
    // A batch that ended complete while the program had no time left to end
    // itself (killed in the second before an automatic exit) was sent: an
    // automatic start ends at once instead of sending "sms.txt" again.
    if (SettleCompletedJournals(ProgramFolder()) > 0 && IsAutoSend) {
        const QString text = QStringLiteral("上次自动发送已经全部完成,不再发送");
        WriteLog(text);
        m_log->append(text);
        endAutomaticRun();
        return;
    }
    if (IsAutoSend)
        m_sender.withSender([](Sender &s) { s.engine().setHoldCompletedJournal(true); });
    if (ResumeUnfinishedBatch())
        return;
    if (rbWeb->isChecked() && m_web) {
        // The login runs on the sender thread; an automatic Send follows its
        // answer, so that every send carries the login id.
        m_web->login(IsAutoSend ? std::function<void()>([this] { bbtnSendClick(); }) : std::function<void()>());
        return;
    }
    if (rbPhone->isChecked())
        ApplyPortSettings();
    if (IsAutoSend && rbMobile->isChecked() && m_mobile) {
        // The start-up connect is on its way: the automatic Send waits for its
        // answer and for the dialog it may open; without a connection the
        // batch does not start and the program ends with a non-zero status.
        m_mobile->whenSettled([this](bool ok, const QString &reason) {
            if (ok) {
                bbtnSendClick();
                return;
            }
            const QString text = QStringLiteral("数据库通道: 无法连接, 自动发送没有开始: ") + reason;
            WriteErrorLog(text);
            m_log->append(text);
            const int code = int(AutoExitCode::ChannelUnavailable);
            if (m_autoExit)
                m_autoExit(code);
            else
                QCoreApplication::exit(code);
        });
        return;
    }
    if (IsAutoSend)
        bbtnSendClick();
}

void ZOdodIVIZova::endAutomaticRun()
{
    // The batch's journal takes its finished name as the program's very last
    // step (main), after the sender thread has stopped.
    if (m_quit)
        m_quit();
    else
        QCoreApplication::exit(0);
}

bool ZOdodIVIZova::ResumeUnfinishedBatch()
{
    // A batch this window has started already (a Send before the window's
    // first turn of the event loop) has an open journal of its own: it is
    // not a batch left unfinished.
    if (m_batchRunning || m_sender.isBusy() || m_sender.isPaused())
        return false;
    const std::optional<UnfinishedJournal> journal = AskResumeAtStart(ProgramFolder(), IsAutoSend);
    if (!journal)
        return false;
    // The boxes show what is left; the batch itself comes from the journal.
    mmMessage->setPlainText(QString(journal->header.text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    mmPhone->setPlainText(journal->remainingNumbers.join(u'\n'));
    const BatchChannel channel = BatchChannelOf(journal->header.channel);
    if (journal->header.channel != JournalChannel::Rest) {
        QRadioButton *radio = channel == BatchChannel::Modem  ? rbPhone
                              : channel == BatchChannel::Web1 ? rbWeb
                              : channel == BatchChannel::Web2 ? rbWeb1
                                                              : rbMobile;
        // Checking the modem or 上网通道2 applies it; 数据库通道 is applied
        // below, without the dialog a click on it opens (this is no choice
        // made on screen).
        const bool appliedByToggle = !radio->isChecked() && (radio == rbPhone || radio == rbWeb1);
        {
            const QScopedValueRollback creating(m_creating, true);
            radio->setChecked(true);
        }
        if (!appliedByToggle)
            ApplyChannelChoice();
    }
    const BatchSnapshot snapshot = ResumeSnapshot(*journal, IsAutoSend);
    if (const std::optional<QDateTime> at = ScheduledStartOf(*journal)) {
        // Kept: it starts at its time (at once when that has passed).
        m_countdown->arm(snapshot, *at, ScheduledNumberCount(*journal));
        return true;
    }
    auto start = [this, snapshot] { (void)m_sender.start(snapshot); };
    if (journal->header.channel == JournalChannel::Web1 && m_web) {
        // Every send carries the login id.
        m_web->login(start);
        return true;
    }
    start();
    return true;
}

void ZOdodIVIZova::closeEvent(QCloseEvent *event)
{
    // A batch is never lost by a stray click: ask first (not in automatic mode).
    const bool paused = m_sender.isPaused();
    if ((m_batchRunning || paused) && !IsAutoSend && !ConfirmCloseDuringBatch(!m_batchRunning)) {
        event->ignore();
        return;
    }
    if (!m_batchRunning && !paused && !IsAutoSend && !m_countdown->confirmClose()) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}

void ZOdodIVIZova::FormClose()
{
    // The gateway dialog closes with the window, before the sender
    // destroys the channel its "连接" would reach.
    m_mobile->detach();
    if (m_web) {
        // A running batch stops before its next line, so that the logout
        // does not queue behind it.
        if (m_sender.isBusy() && !m_sender.isStop())
            (void)m_sender.togglePause();
        m_web->logoutAndWait();
    }
    // Stops a running batch before its next line and releases the serial
    // port with the channels; nothing of the batch runs after this.
    m_sender.shutdown();
    saveSettings();
}

WindowSettings ZOdodIVIZova::currentSettings() const
{
    WindowSettings settings = WindowSettings::defaults(m_options);
    for (const QString &name : WindowSettings::controlNames()) {
        const QWidget *w = findChild<QWidget *>(name);
        if (const auto *box = qobject_cast<const QComboBox *>(w))
            settings.setText(name, box->currentText());
        else if (const auto *edit = qobject_cast<const QLineEdit *>(w))
            settings.setText(name, edit->text());
        else if (const auto *button = qobject_cast<const QAbstractButton *>(w))
            settings.setChecked(name, button->isChecked());
    }
    return settings;
}

void ZOdodIVIZova::applySettings(const WindowSettings &settings)
{
    QList<QRadioButton *> checkedRadios;
    for (const WindowSetting &item : settings.items()) {
        QWidget *w = findChild<QWidget *>(item.control);
        if (auto *box = qobject_cast<QComboBox *>(w)) {
            box->setCurrentText(item.text);
        } else if (auto *edit = qobject_cast<QLineEdit *>(w)) {
            edit->setText(item.text);
        } else if (auto *radio = qobject_cast<QRadioButton *>(w)) {
            if (item.checked)
                checkedRadios << radio;
        } else if (auto *check = qobject_cast<QCheckBox *>(w)) {
            check->setChecked(item.checked);
        }
    }
    // One group: checking one unchecks the others and runs its click handler.
    for (QRadioButton *radio : checkedRadios)
        radio->setChecked(true);
}

void ZOdodIVIZova::restoreSettings()
{
    WindowSettings settings = currentSettings();
    const SettingsStore store(StoredValueKey(m_options));
    (void)store.restore(settings);
    applySettings(OldSettingsMigration::run(settings));
}

void ZOdodIVIZova::saveSettings()
{
    const SettingsStore store(StoredValueKey(m_options));
    (void)store.save(currentSettings());
}

void ZOdodIVIZova::LoadSmsFile()
{
    const SmsFileContent file = ::LoadSmsFile(ProgramFolder());
    if (!file.found)
        return;
    if (!file.ok) {
        ShowMessageBox(QStringLiteral("无法读取%1: %2").arg(kSmsFileName, file.error));
        return;
    }
    if (!file.recipientText.isEmpty()) {
        QString numbers = mmPhone->toPlainText();
        if (!numbers.isEmpty() && !numbers.endsWith(u'\n'))
            numbers += u'\n';
        numbers += file.recipientText; // into an empty box: the same text, no copy
        mmPhone->setPlainText(numbers);
    }
    if (!file.messageText.isEmpty()) {
        QString text = file.messageText;
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        mmMessage->setPlainText(text);
    }
}

void ZOdodIVIZova::connectSender()
{
    // A running batch's lines reach mmLog gathered (logLine, below); whatever
    // the sender says next finds every line before it in the box.
    const auto flushLog = [this] { m_log->flush(); };
    connect(&m_sender, &SenderThread::stateChanged, m_log, flushLog);
    connect(&m_sender, &SenderThread::batchPaused, m_log, flushLog);
    connect(&m_sender, &SenderThread::batchComplete, m_log, flushLog);
    connect(&m_sender, &SenderThread::summaryShown, m_log, flushLog);
    connect(&m_sender, &SenderThread::passStarted, this, [this](int lineCount) {
        pbMain->setRange(0, lineCount);
        pbMain->setValue(0);
    });
    connect(&m_sender, &SenderThread::progress, this, [this](int lineNumber, int lineCount) {
        pbMain->setValue(lineNumber);
        lblInfo->setText(QString::number(lineNumber) + u'/' + QString::number(lineCount));
    });
    // The summary of the last pass hides by itself: the sender does not wait
    // for it, so Send and closing are free while it shows.
    auto *summaryTimer = new QTimer(this);
    summaryTimer->setSingleShot(true);
    connect(summaryTimer, &QTimer::timeout, pnlAwoke, &QWidget::hide);
    connect(&m_sender, &SenderThread::summaryShown, this, [this, summaryTimer](const QString &text) {
        pnlAwoke->setText(text);
        pnlAwoke->setVisible(true);
        pnlAwoke->raise();
        summaryTimer->start(BatchEngine::kSummaryTicks * TickMs());
    });
    connect(&m_sender, &SenderThread::summaryHidden, this, [this, summaryTimer] {
        summaryTimer->stop();
        pnlAwoke->setVisible(false);
    });
    connect(&m_sender, &SenderThread::batchComplete, this, [this](bool autoMode) {
        if (!autoMode)
            return;
        // Reports the frames asked for are read until they are in or the
        // wait is up; the report then has its final "送达" values.
        if (m_deliveries && m_deliveries->listening()) {
            const QString text = DeliveryBoard::waitLine(LongSmsSettings::fromOptions(m_options).deliveryWaitMinutes);
            WriteLog(text);
            m_log->append(text);
            connect(m_deliveries, &DeliveryBoard::waitEnded, this, &ZOdodIVIZova::endAutomaticRun,
                    Qt::SingleShotConnection);
            return;
        }
        // The unattended run is done: end the program without the close
        // steps (no settings saved), after a second without dispatching.
        QThread::msleep(1000);
        endAutomaticRun();
    });
    connect(&m_sender, &SenderThread::stateChanged, this, [this](BatchState state) {
        m_batchRunning = state == BatchState::Running;
        bbtnSend->setEnabled(!m_batchRunning);
        mmPhone->setReadOnly(m_batchRunning);
        mmMessage->setReadOnly(m_batchRunning);
    });
    // The flag may have moved again since the signal left: show it as it is now.
    connect(&m_sender, &SenderThread::stopFlagChanged, this,
            [this](bool) { bbtnStop->setText(m_sender.isStop() ? kContinueCaption : kPauseCaption); });
    connect(&m_sender, &SenderThread::logLine, this, [this](const QString &line) {
        if (m_batchRunning)
            m_log->appendSoon(line);
        else
            m_log->append(line);
    });
    // Outside the sending window the progress shows what the batch waits for.
    connect(&m_sender, &SenderThread::sendHoursWait, this, [this](const QDateTime &until) {
        if (until.isValid())
            lblInfo->setText(QStringLiteral("等待到") + until.toString(QStringLiteral("HH:mm")));
    });
    connect(&m_sender, &SenderThread::recipientsHandedOver, m_handedOver, &HandedOverRemover::remove);
}

void ZOdodIVIZova::ApplyChannelChoice()
{
    if (rbMobile->isChecked()) {
        m_mobile->ApplyChannel();
        return;
    }
    if (rbPhone->isChecked()) {
        ApplyPortSettings();
        pnlPhone->setVisible(true);
        pnlWebInquiry->setVisible(false);
        return;
    }
    if (rbWeb1->isChecked()) {
        lblUser->setText(edtUser->text());
        pnlPhone->setVisible(false);
        pnlWebInquiry->setVisible(true);
        chkOneSend->setVisible(true);
    }
}

void ZOdodIVIZova::ApplyPortSettings()
{
    const PortSettings settings = PortSettings::fromTexts(cbCom->currentText(), cbBaudRate->currentText(),
                                                          cbParity->findText(cbParity->currentText()),
                                                          cbStopBits->currentText(), cbByteSize->currentText());
    m_appliedComNumber = settings.ComNumber;
    // The panel shows what the port uses now, whoever applied it.
    lblCom->setText(ModemPortsText(m_modem, cbCom->currentText()));
    lblBaudRate->setText(cbBaudRate->currentText());
    if (ModemControl *modem = m_modem)
        m_sender.post([modem, settings] { modem->applyPortSettings(settings); });
}

void ZOdodIVIZova::setWebChannels(const WebChannels &channels, const WebServiceSettings &settings)
{
    delete m_web;
    m_web = new WebPanel(*this, m_sender, channels, settings);
}

void ZOdodIVIZova::bbtnDefaultClick()
{
    cbCom->setCurrentText(QStringLiteral("1"));
    cbBaudRate->setCurrentText(QStringLiteral("19200"));
    cbParity->setCurrentText(QStringLiteral("无"));
    cbStopBits->setCurrentText(QStringLiteral("1"));
    cbByteSize->setCurrentText(QStringLiteral("8"));
    ApplyPortSettings();
}

void ZOdodIVIZova::bbtnSetParameterClick()
{
    if (rbPhone->isChecked())
        ApplyPortSettings();
    else if (rbWeb->isChecked() && m_web)
        m_web->login();
    else if (rbMobile->isChecked())
        m_mobile->ShowMobileSetForm();
    // Web channel 2 does nothing.
}

void ZOdodIVIZova::bbtnTestClick()
{
    // The box says what was tested and what came back, once the modem has
    // answered: "端口1: 调制解调器已应答(OK)".
    // A pool's answer names each of its ports.
    const bool pool = m_modem && !m_modem->poolPorts().isEmpty();
    const QString port = pool ? QString() : QStringLiteral("端口%1: ").arg(m_appliedComNumber);
    ModemControl *modem = m_modem;
    if (!modem) {
        ShowMessageBox(port + QStringLiteral("短信猫通道不可用"));
        return;
    }
    const QString command = edtTest->text();
    QPointer<ZOdodIVIZova> window(this);
    m_sender.post([modem, command, window, port] {
        const CommandAnswer answer = modem->portTest(command);
        const QString answered = QStringLiteral("调制解调器已应答(%1)").arg(answer.text);
        const QString line =
            answer.answered ? QStringLiteral("端口测试: ") + answered : QStringLiteral("端口测试失败: ") + answer.text;
        const QString box = port + (answer.answered ? answered : QStringLiteral("测试失败: ") + answer.text);
        CallIfAlive(window, [line, box](ZOdodIVIZova &w) {
            w.m_log->append(line);
            ShowMessageBox(box);
        });
    });
}

void ZOdodIVIZova::rbMobileClick()
{
    // Only a choice made on screen opens the dialog, without connecting first.
    if (m_creating || !isVisible())
        return;
    m_mobile->ShowMobileSetForm();
}

QList<QWidget *> ZOdodIVIZova::hiddenSettingsControls() const
{
    return {edtWeb1Http, Label18, Label19, edtAutoUpgrade, cbParity, btnChannal2Addr, cbStopBits,
            cbByteSize,  Label3,  Label4,  Label5,         rbWeb,    bbtnDefaultUrl};
}

bool ZOdodIVIZova::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyRelease) {
        auto *w = qobject_cast<QWidget *>(watched);
        if (w && w->window() == this) {
            const auto *key = static_cast<QKeyEvent *>(event);
            if (!key->isAutoRepeat())
                FormKeyUp(key->key(), key->modifiers());
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ZOdodIVIZova::FormKeyUp(int key, Qt::KeyboardModifiers modifiers)
{
    if (key != Qt::Key_F12 || !(modifiers & Qt::ControlModifier))
        return;
    for (QWidget *w : hiddenSettingsControls())
        w->setVisible(w->isHidden());
}

void ZOdodIVIZova::setParamsVisible(bool visible)
{
    if (visible == PnlParams->isVisible())
        return;
    const int h = height() + (visible ? kParamsHeight : -kParamsHeight);
    PnlParams->setVisible(visible);
    layout()->activate(); // the minimum height follows the panel before the resize
    resize(width(), h);
}

void ZOdodIVIZova::bbtnSetClick()
{
    if (PnlParams->isVisible()) {
        setParamsVisible(false);
        return;
    }
    const QString typed = PasswordPrompt::ask(this, QStringLiteral("密码验证"), QStringLiteral("请输入密码"));
    if (CheckAdvancedPassword(m_options, typed))
        setParamsVisible(true);
    else
        ShowMessageBox(kWrongPassword);
}

void ZOdodIVIZova::btnChangePasswordClick()
{
    const QString first = PasswordPrompt::ask(this, QStringLiteral("修改密码"), QStringLiteral("请输入新密码"));
    if (first.isEmpty())
        return;
    const QString second = PasswordPrompt::ask(this, QStringLiteral("修改密码"), QStringLiteral("请再次输入新密码"));
    if (second != first) {
        ShowMessageBox(QStringLiteral("两次输入的密码不一致,密码未修改!"));
        return;
    }
    QString error;
    if (SetAdvancedPassword(m_options, first, &error))
        ShowMessageBox(QStringLiteral("密码已修改!"));
    else
        ShowMessageBox(QStringLiteral("密码无法保存到%1: %2").arg(m_options.path(), error));
}

void ZOdodIVIZova::bbtnDefaultUrlClick()
{
    edtAutoUpgrade->setText(m_options.value(Option::UpdateUrl));
}

void ZOdodIVIZova::mmPhoneChange()
{
    lblPhoneAmount->setText(QString::number(mmPhone->lineCount()));
}

void ZOdodIVIZova::mmMessageChange()
{
    const bool modem = rbPhone && rbPhone->isChecked();
    const auto caption = [this, modem](const QString &text) { return MessageLengthCaption(text, modem, m_longSms); };
    // A personalised text counts its longest one.
    const QString longest = m_personal ? m_personal->lengthCaption(caption) : QString();
    lblMessageLength->setText(longest.isEmpty() ? caption(messageText(mmMessage)) : longest);
}

void ZOdodIVIZova::bbtnSendClick()
{
    // A batch works on the list as it stood at its start: no second Send
    // while a pass runs.
    if (m_batchRunning || m_sender.isBusy())
        return;
    // A paused batch goes on or starts over only by the operator's choice.
    if (m_sender.isPaused() && !IsAutoSend) {
        const PausedSendChoice choice = AskSendWhilePaused();
        if (choice == PausedSendChoice::Continue && m_sender.isStop())
            bbtnStopClick();
        if (choice != PausedSendChoice::StartOver)
            return;
    }
    if (const std::optional<BatchSnapshot> snapshot = sendSnapshot())
        (void)m_sender.start(*snapshot);
}

std::optional<BatchSnapshot> ZOdodIVIZova::sendSnapshot()
{
    const QString text = messageText(mmMessage);
    if (IsBlankMessageText(text)) {
        ShowMessageBox(kEmptyTextMessage);
        mmMessage->setFocus();
        return std::nullopt;
    }
    BatchSnapshot snapshot;
    snapshot.recipientText = RunSplitPass();
    // No number at all: nothing to start, no empty batch with its own report.
    // Automatic mode ends on an empty list as on any finished one.
    if (!IsAutoSend && snapshot.recipientText.trimmed().isEmpty()) {
        ShowMessageBox(kNoNumbersMessage);
        mmPhone->setFocus();
        return std::nullopt;
    }
    snapshot.text = text;
    snapshot.channel = rbPhone->isChecked()    ? BatchChannel::Modem
                       : rbMobile->isChecked() ? BatchChannel::Database
                       : rbWeb1->isChecked()   ? BatchChannel::Web2
                                               : BatchChannel::Web1;
    snapshot.groupSize = chkOneSend->isChecked() ? 1 : kWebGroupSize;
    snapshot.autoMode = IsAutoSend;
    snapshot.fields = m_personal->fields();
    return snapshot;
}

void ZOdodIVIZova::startScheduled(const BatchSnapshot &snapshot)
{
    // Another batch has the sender: the scheduled one stays kept, and the
    // next start of the window asks about it.
    if (m_batchRunning || m_sender.isBusy() || m_sender.isPaused()) {
        m_log->append(QStringLiteral("定时发送没有开始:另一批短信正在发送或已暂停"));
        return;
    }
    auto start = [this, snapshot] { (void)m_sender.start(snapshot); };
    if (snapshot.channel == BatchChannel::Web1 && !IsJsonObjectText(snapshot.text) && m_web) {
        m_web->login(start); // every send carries the login id
        return;
    }
    start();
}

void ZOdodIVIZova::setDeliveryBoard(DeliveryBoard *board)
{
    m_deliveries = board;
    lblDeliveryStatus->follow(board);
}

void ZOdodIVIZova::bbtnStopClick()
{
    // With no batch running, paused or on its way, Pause changes nothing.
    if (!m_batchRunning && !m_sender.isPaused() && !m_sender.isBusy())
        return;
    bbtnStop->setText(m_sender.togglePause() ? kContinueCaption : kPauseCaption);
}

QString ZOdodIVIZova::RunSplitPass()
{
    const QString numbers = mmPhone->toPlainText();
    const QString split = SplitRecipientText(numbers);
    if (!split.isSharedWith(numbers))
        mmPhone->setPlainText(split);
    return split;
}
