// The window's size on every channel: the balance row never widens it, and a
// maximised window gives its extra width to the columns that can use it.

#include "mainwindow.h"
#include "messageboxrecorder.h"
#include "tempfolder.h"
#include "widgets/elidedlabel.h"

#include "batch/senderthread.h"
#include "platform/options.h"
#include "platform/pumpwait.h"

#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTest>

#include <memory>

namespace {

struct Window
{
    TempProgramFolder dir;
    MessageBoxRecorder boxes;
    Options options;
    SenderThread sender;
    std::unique_ptr<ZOdodIVIZova> window;

    ZOdodIVIZova &open(const char *channel, const QString &account)
    {
        window = std::make_unique<ZOdodIVIZova>(options, sender, nullptr, QStringList{});
        window->edtUser->setText(account);
        window->findChild<QRadioButton *>(QLatin1StringView(channel))->setChecked(true);
        window->show();
        window->layout()->activate();
        return *window;
    }
};

} // namespace

class TestWindowFit : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { SetTickMs(0); }
    void minimumWidthOnEveryChannel_data();
    void minimumWidthOnEveryChannel();
};

void TestWindowFit::minimumWidthOnEveryChannel_data()
{
    QTest::addColumn<QByteArray>("channel");
    QTest::addColumn<QString>("account");
    const QString ten = QStringLiteral("测试用户2号abcd");
    const QString forty = QStringLiteral("shanghai_branch_01_上海分公司第一营业部短信群发专用账户abc");
    for (const char *channel : {"rbPhone", "rbWeb1", "rbMobile", "rbWeb"}) {
        QTest::addRow("%s, empty account", channel) << QByteArray(channel) << QString();
        QTest::addRow("%s, 10 characters", channel) << QByteArray(channel) << ten;
        QTest::addRow("%s, 40 characters", channel) << QByteArray(channel) << forty;
    }
}

// However long the account, the window can be as narrow as its first layout
// (989 px): "信息监视" and the close box stay on a 1024 px screen.
void TestWindowFit::minimumWidthOnEveryChannel()
{
    QFETCH(QByteArray, channel);
    QFETCH(QString, account);
    Window f;
    ZOdodIVIZova &w = f.open(channel.constData(), account);
    QVERIFY2(w.minimumSizeHint().width() <= ZOdodIVIZova::kClientWidth,
             qPrintable(QString::number(w.minimumSizeHint().width())));
    QVERIFY2(w.minimumWidth() <= ZOdodIVIZova::kClientWidth, qPrintable(QString::number(w.minimumWidth())));
    QVERIFY2(w.width() <= ZOdodIVIZova::kClientWidth, qPrintable(QString::number(w.width())));
    if (channel == "rbWeb1") {
        // The whole account is still there: in the label and as its tool tip.
        QVERIFY(w.pnlWebInquiry->isVisible());
        QCOMPARE(w.lblUser->text(), account);
        auto *label = qobject_cast<ElidedLabel *>(w.lblUser);
        QVERIFY(label);
        QTest::qWait(0);
        w.lblUser->repaint();
        QCOMPARE(w.lblUser->toolTip(), account);
        if (account.size() >= 40)
            QVERIFY(label->shownText().endsWith(QChar(0x2026)));
        else
            QCOMPARE(label->shownText(), account);
    }
    // Squeezed to the narrowest, the log column is still inside the window.
    w.resize(w.minimumSizeHint().width(), w.height());
    QTest::qWait(0);
    const QRect log(w.mmLog->mapTo(&w, QPoint(0, 0)), w.mmLog->size());
    QVERIFY(w.rect().contains(log));
}

QTEST_MAIN(TestWindowFit)
#include "tst_windowfit.moc"
