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
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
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

    // The advanced panel's first page with the hidden controls shown
    // (Ctrl+F12), at the first size (a 1024 px screen).
    ZOdodIVIZova &openWithHiddenControls()
    {
        ZOdodIVIZova &w = open("rbPhone", QString());
        w.PnlParams->setVisible(true);
        w.pcParams->setCurrentWidget(w.pgOld);
        for (QWidget *c : w.hiddenSettingsControls())
            c->setVisible(true);
        w.resize(ZOdodIVIZova::kClientWidth, ZOdodIVIZova::kClientHeight);
        QTest::qWait(0);
        return w;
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
    void extraWidthIsShared();
    void hiddenControlsFit();
};

void TestWindowFit::minimumWidthOnEveryChannel_data()
{
    QTest::addColumn<QByteArray>("channel");
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("count"); // the count beside "手机数量:", as "整理号码" leaves it
    const QString checked = QStringLiteral("10,000 (已去除无效 150 个, 重复 1,200 个)");
    const QString ten = QStringLiteral("测试用户2号abcd");
    const QString forty = QStringLiteral("shanghai_branch_01_上海分公司第一营业部短信群发专用账户abc");
    for (const char *channel : {"rbPhone", "rbWeb1", "rbMobile", "rbWeb"}) {
        QTest::addRow("%s, empty account", channel) << QByteArray(channel) << QString() << QString();
        QTest::addRow("%s, 10 characters", channel) << QByteArray(channel) << ten << QString();
        QTest::addRow("%s, 40 characters", channel) << QByteArray(channel) << forty << QString();
        QTest::addRow("%s, after 整理号码", channel) << QByteArray(channel) << ten << checked;
    }
}

// However long the account, the window can be as narrow as its first layout
// (989 px): "信息监视" and the close box stay on a 1024 px screen.
void TestWindowFit::minimumWidthOnEveryChannel()
{
    QFETCH(QByteArray, channel);
    QFETCH(QString, account);
    QFETCH(QString, count);
    Window f;
    ZOdodIVIZova &w = f.open(channel.constData(), account);
    const int widthAtFirst = w.width();
    if (!count.isEmpty()) {
        w.lblPhoneAmount->setText(count);
        w.layout()->activate();
        QTest::qWait(0);
        // The window keeps its width; the whole count is one hover away.
        QCOMPARE(w.width(), widthAtFirst);
        w.lblPhoneAmount->repaint();
        QCOMPARE(w.lblPhoneAmount->toolTip(), count);
        QCOMPARE(w.lblPhoneAmount->text(), count);
    }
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

// Maximised, the log column and the address fields of the advanced panel get
// their share of the extra width; at the first size nothing moves.
void TestWindowFit::extraWidthIsShared()
{
    Window f;
    ZOdodIVIZova &w = f.openWithHiddenControls();
    const int logAtFirst = w.mmLog->width();
    const int messageAtFirst = w.mmMessage->width();
    const int addressAtFirst = w.edtWeb1Http->width();
    QCOMPARE(logAtFirst, 280);
    QVERIFY2(addressAtFirst >= 160, qPrintable(QString::number(addressAtFirst)));

    w.resize(1920, 1040);
    QTest::qWait(0);
    const int extra = 1920 - ZOdodIVIZova::kClientWidth;
    // The log a third of what the window adds.
    QVERIFY2(qAbs(w.mmLog->width() - logAtFirst - extra / 3) <= 2, qPrintable(QString::number(w.mmLog->width())));
    QVERIFY2(w.mmMessage->width() - messageAtFirst >= extra / 4, qPrintable(QString::number(w.mmMessage->width())));
    QVERIFY2(w.edtWeb1Http->width() - addressAtFirst >= extra / 2, qPrintable(QString::number(w.edtWeb1Http->width())));
    QCOMPARE(w.edtAutoUpgrade->width(), w.edtWeb1Http->width());
    // A long address shows from its start.
    QCOMPARE(w.edtWeb1Http->cursorPosition(), 0);
    // Every control of the panel inside it, the captions readable.
    for (QWidget *c : QList<QWidget *>{w.Label18, w.Label19, w.btnChannal2Addr, w.bbtnDefaultUrl}) {
        const QRect r(c->mapTo(w.pgOld, QPoint(0, 0)), c->size());
        QVERIFY2(w.pgOld->rect().contains(r), qPrintable(c->objectName()));
        QVERIFY(c->height() >= c->minimumSizeHint().height());
    }
}

// On a 1024 px screen with the hidden controls shown (Ctrl+F12), every
// channel's radio button shows its whole caption.
void TestWindowFit::hiddenControlsFit()
{
    Window f;
    ZOdodIVIZova &w = f.openWithHiddenControls();
    QVERIFY(w.rbWeb->isVisible());
    // Nothing squeezed below its own minimum.
    QVERIFY2(w.minimumSizeHint().width() <= ZOdodIVIZova::kClientWidth,
             qPrintable(QString::number(w.minimumSizeHint().width())));
    for (QRadioButton *rb : {w.rbPhone, w.rbWeb1, w.rbMobile, w.rbWeb}) {
        const QWidget *box = rb->parentWidget();
        const QRect shown = QRect(rb->mapTo(box, QPoint(0, 0)), rb->size()).intersected(box->contentsRect());
        const QString what = rb->text() + QStringLiteral(": ") + QString::number(shown.width()) + u'x' +
                             QString::number(shown.height()) + QStringLiteral(", needs ") +
                             QString::number(rb->sizeHint().width()) + u'x' + QString::number(rb->sizeHint().height());
        QVERIFY2(shown.width() >= rb->sizeHint().width() && shown.height() >= rb->sizeHint().height(),
                 qPrintable(what));
    }
}

QTEST_MAIN(TestWindowFit)
#include "tst_windowfit.moc"
