/*
 * Builds the database-channel settings dialog by hand: seven labelled fields in one column at
 * fixed coordinates, the two buttons below them, and a window size computed from where the last
 * row ended. "连接" copies the fields into a MobileInfo and hands it to the request set through
 * setConnectRequest. It stays disabled until done answers; success accepts the dialog, while
 * failure shows a message and leaves it open for another try. Enter is caught both by an event
 * filter on every control and by keyPressEvent, and moves the focus along tabOrder instead of
 * pressing a button. The global MobileSetForm pointer follows the shown dialog.
 */
#include "mobilesetform.h"

#include "gateway/gatewayreason.h"

#include "qelipedit.h"
#include "starpasswordstyle.h"

#include "platform/messagebox.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

// A QPointer, so it turns null by itself when the dialog is destroyed; MobileChannel relies on
// this to know whether a dialog is open.
QPointer<TMobileSetForm> MobileSetForm;

namespace {

constexpr int kLabelX = 20;
constexpr int kFieldX = 100;
constexpr int kFirstRow = 14;
// Row k starts at y = 14 + 30k, so the seventh row (k = 6) sits at 194.
constexpr int kRowStep = 30;
constexpr int kFieldWidth = 150;
constexpr int kFieldHeight = 21;

} // namespace

TMobileSetForm::TMobileSetForm(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("MobileSetForm"));
    setWindowTitle(QStringLiteral("数据库通道设置"));

    // The address edit has sub-fields reached through field(i); the code below uses the first four
    // of them.
    edtServerIp = new TQelIPEdit(this);
    edtServerIp->setObjectName(QStringLiteral("edtServerIp"));
    auto edit = [this](const char *name) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        return e;
    };
    edtServerPort = edit("edtServerPort");
    edtServerName = edit("edtServerName");
    edtUserName = edit("edtUserName");
    edtPassword = edit("edtPassword");
    StarPasswordStyle::apply(edtPassword);
    edtSendUserName = edit("edtSendUserName");
    edtPhone = edit("edtPhone");

    const QList<QPair<QString, QWidget *>> rows{
        {QStringLiteral("服务器地址"), edtServerIp},   {QStringLiteral("服务器端口"), edtServerPort},
        {QStringLiteral("数据库名称"), edtServerName}, {QStringLiteral("用  户  名"), edtUserName},
        {QStringLiteral("密      码"), edtPassword},   {QStringLiteral("发  信  人"), edtSendUserName},
        {QStringLiteral("发短信号码"), edtPhone},
    };
    // Each label is drawn 3 pixels lower than its field and is 100 - 20 - 4 = 76 pixels wide.
    // After the seventh row, y is 224.
    int y = kFirstRow;
    for (const auto &[caption, control] : rows) {
        auto *label = new QLabel(caption, this);
        label->setGeometry(kLabelX, y + 3, kFieldX - kLabelX - 4, 16);
        label->setBuddy(control);
        control->setGeometry(kFieldX, y, kFieldWidth, kFieldHeight);
        y += kRowStep;
    }
    bbtnConnect = new QPushButton(QStringLiteral("连接"), this);
    bbtnConnect->setObjectName(QStringLiteral("bbtnConnect"));
    bbtnCannel = new QPushButton(QStringLiteral("取消"), this);
    bbtnCannel->setObjectName(QStringLiteral("bbtnCannel"));
    // The buttons sit at y = 230. "取消" starts at 100 + 150 - 80 = 170, so its right edge lines up
    // with the fields.
    y += 6;
    bbtnConnect->setGeometry(kLabelX + 20, y, 80, 25);
    bbtnCannel->setGeometry(kFieldX + kFieldWidth - 80, y, 80, 25);
    // Enter moves the focus; it never presses a button by itself.
    for (QPushButton *b : {bbtnConnect, bbtnCannel}) {
        // Without auto-default, QDialog has no button to press on Enter, so the focus handling
        // below is the only thing that reacts to Enter.
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    connect(bbtnConnect, &QPushButton::clicked, this, &TMobileSetForm::bbtnConnectClick);
    connect(bbtnCannel, &QPushButton::clicked, this, &QDialog::reject);
    // Width 100 + 150 + 20 = 270 and height 230 + 25 + 14 = 269, derived from the same constants
    // as the layout.
    setFixedSize(kFieldX + kFieldWidth + kLabelX, y + 25 + 14);

    const QList<QWidget *> order = tabOrder();
    // Chains each control to the next. The first link starts at the address edit's first sub-field
    // rather than at the composite widget.
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(i == 1 ? edtServerIp->field(0) : order.at(i - 1), order.at(i));
    // Key preview: the dialog sees Enter before any of its controls.
    for (QWidget *w : order)
        w->installEventFilter(this);
    // Key presses go to the focused sub-field itself, so each of the four sub-fields needs its own
    // filter; a filter on the composite alone would not see Enter.
    for (int i = 0; i < 4; ++i)
        edtServerIp->field(i)->installEventFilter(this);

    // Centred on the primary screen's free area; with no primary screen the dialog keeps its
    // default position.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    edtServerIp->setFocus();
}

// focusNextControl walks this same list, so changing the order here also changes where Enter moves
// the focus.
QList<QWidget *> TMobileSetForm::tabOrder() const
{
    return {edtServerIp,     edtServerPort, edtServerName, edtUserName, edtPassword,
            edtSendUserName, edtPhone,      bbtnConnect,   bbtnCannel};
}

void TMobileSetForm::LoadMobileInfo(const QString &aMobileUserName, const QString &aMobilePassword,
                                    const QString &aMobileServerIp, const QString &aMobileServerPort,
                                    const QString &aMobileServerName, const QString &aSendPhone,
                                    const QString &aSendUserName)
{
    edtUserName->setText(aMobileUserName);
    edtPassword->setText(aMobilePassword);
    edtServerIp->setText(aMobileServerIp);
    edtServerPort->setText(aMobileServerPort);
    edtServerName->setText(aMobileServerName);
    edtPhone->setText(aSendPhone);
    edtSendUserName->setText(aSendUserName);
}

void TMobileSetForm::bbtnConnectClick()
{
    // With no request installed, the button does nothing and stays enabled.
    if (!m_connect)
        return;
    MobileInfo values;
    values.MobileUserName = edtUserName->text();
    values.MobilePassword = edtPassword->text();
    values.MobileServerIp = edtServerIp->text();
    values.MobileServerPort = edtServerPort->text();
    values.MobileServerName = edtServerName->text();
    values.SendPhone = edtPhone->text();
    values.SendUserName = edtSendUserName->text();
    // Connecting runs on the sender thread; the dialog stays live meanwhile.
    bbtnConnect->setEnabled(false);
    // The button is disabled while a request is pending, so a second click cannot start another
    // one. The callback may arrive after the dialog has gone, hence the guard.
    QPointer<TMobileSetForm> self(this);
    m_connect(values, [self](bool ok, const QString &reason) {
        if (!self)
            return; // closed in the meantime
        self->bbtnConnect->setEnabled(true);
        if (ok) {
            // When the owner has set WA_DeleteOnClose, as MobileChannel does, accepting also
            // deletes the dialog.
            self->accept();
            return;
        }
        // The dialog's own text, and what the database said in words where
        // it is one of the known reasons.
        const QString words = GatewayReasonInWords(reason);
        // When the reason is not a known one, words is empty and only the fixed failure text is
        // shown.
        ShowMessageBox(words.isEmpty() ? kMobileConnectFailed : kMobileConnectFailed + u'\n' + words, kMobileSetCaption,
                       mb::IconInformation);
    });
}

void TMobileSetForm::focusNextControl()
{
    const QList<QWidget *> order = tabOrder();
    QWidget *focus = QApplication::focusWidget();
    // The last entry that is, or contains, the focus widget wins, so a focused address sub-field
    // maps to index 0. With no focus, current stays -1 and the search starts at index 0.
    qsizetype current = -1;
    for (qsizetype i = 0; i < order.size(); ++i)
        if (focus && (focus == order.at(i) || order.at(i)->isAncestorOf(focus)))
            current = i;
    for (qsizetype step = 1; step <= order.size(); ++step) {
        // Wraps around the list: with 9 entries and the focus on "取消" (8), step 1 gives (8 + 1) %
        // 9 = 0, the address field. Disabled, hidden or untabbable entries are skipped, so the
        // disabled "连接" is passed over while a request is pending.
        QWidget *next = order.at((current + step) % order.size());
        const QWidget *target = next->focusProxy() ? next->focusProxy() : next;
        if (next->isEnabled() && next->isVisible() && (target->focusPolicy() & Qt::TabFocus)) {
            next->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

bool TMobileSetForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            focusNextControl();
            // Only Enter and Return are swallowed; every other key reaches the control.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TMobileSetForm::keyPressEvent(QKeyEvent *event)
{
    // Covers Enter that arrives at the dialog itself rather than at one of the filtered controls.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        focusNextControl();
        return;
    }
    QDialog::keyPressEvent(event);
}
