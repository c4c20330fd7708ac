#pragma once

#include "gateway/mobileinfo.h"

#include <QDialog>
#include <QPointer>

#include <functional>

class QLineEdit;
class QPushButton;
class TQelIPEdit;

// The dialog "数据库通道设置": the seven gateway values in one column and the
// buttons "连接" and "取消". "连接" hands the values to the window (which
// saves them and connects on the sender thread); the dialog closes when the
// connection is open and stays for another try when it is not. Enter moves
// the focus to the next control.
class TMobileSetForm : public QDialog
{
    Q_OBJECT
public:
    // Asks the window to save and connect; the answer comes later through
    // done, with the driver's reason when it failed.
    using ConnectRequest =
        std::function<void(const MobileInfo &values, std::function<void(bool ok, const QString &reason)> done)>;

    explicit TMobileSetForm(QWidget *parent = nullptr);

    void LoadMobileInfo(const QString &aMobileUserName, const QString &aMobilePassword, const QString &aMobileServerIp,
                        const QString &aMobileServerPort, const QString &aMobileServerName, const QString &aSendPhone,
                        const QString &aSendUserName);
    void setConnectRequest(ConnectRequest request) { m_connect = std::move(request); }

    // The controls in their tab order, the two buttons last.
    [[nodiscard]] QList<QWidget *> tabOrder() const;

    TQelIPEdit *edtServerIp = nullptr;
    QLineEdit *edtServerPort = nullptr;
    QLineEdit *edtServerName = nullptr;
    QLineEdit *edtUserName = nullptr;
    QLineEdit *edtPassword = nullptr;
    QLineEdit *edtSendUserName = nullptr;
    QLineEdit *edtPhone = nullptr;
    QPushButton *bbtnConnect = nullptr;
    QPushButton *bbtnCannel = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void bbtnConnectClick();
    void focusNextControl();

    ConnectRequest m_connect;
};

// The dialog while it is shown, else empty. At most one exists at a time.
extern QPointer<TMobileSetForm> MobileSetForm;

inline const QString kMobileSetCaption = QStringLiteral("澄拓软件提示");
inline const QString kMobileConnectFailed = QStringLiteral("连接短信失败，请配置正确的信息~！");
