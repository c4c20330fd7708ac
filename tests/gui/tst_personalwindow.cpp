// Personalised texts in the window: the columns of an imported sheet offered
// for insertion, the preview of the first rows' texts, the counter of the
// longest text, and the columns dropped (and the operator told) when the
// number box is edited by hand.

#include "mainwindow.h"
#include "numbers/numbertools.h"
#include "recipientedit.h"
#include "windowfixture.h"

#include "platform/pumpwait.h"

#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

class TestPersonalWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { SetTickMs(0); }
    void columnsPreviewAndHandEdit();
};

void TestPersonalWindow::columnsPreviewAndHandEdit()
{
    WindowFixture f;
    f.open();
    ZOdodIVIZova &w = *f.window;
    auto *panel = w.findChild<QWidget *>(QStringLiteral("pnlPersonal"));
    auto *insert = w.findChild<QToolButton *>(QStringLiteral("btnInsertColumn"));
    auto *preview = w.findChild<QLabel *>(QStringLiteral("lblPersonalPreview"));
    QVERIFY(panel && insert && preview);
    QVERIFY(!panel->isVisible());

    f.dir.write(QStringLiteral("水费.csv"), "手机,户名,金额\n13900000001,张三,12\n13900000002,欧阳明月,105.5\n"
                                            "13900000003,李四,8\n13900000004,王五,9\n");
    QSignalSpy done(w.numberTools(), &NumberTools::finished);
    w.numberTools()->importFile(f.dir.file(QStringLiteral("水费.csv")));
    QVERIFY(done.wait(20000));
    QVERIFY(panel->isVisible());
    QStringList offered;
    for (QAction *a : insert->menu()->actions())
        offered << a->text();
    QCOMPARE(offered, (QStringList{"手机", "户名", "金额"}));

    // A column goes in at the cursor as its placeholder.
    w.mmMessage->setFocus();
    insert->menu()->actions().at(1)->trigger();
    w.mmMessage->insertPlainText(QStringLiteral("您好,本月水费"));
    insert->menu()->actions().at(2)->trigger();
    w.mmMessage->insertPlainText(QStringLiteral("元"));
    QCOMPARE(w.mmMessage->toPlainText(), QStringLiteral("{户名}您好,本月水费{金额}元"));
    QCOMPARE(preview->text(), QStringLiteral("预览:\n13900000001: 张三您好,本月水费12元\n"
                                             "13900000002: 欧阳明月您好,本月水费105.5元\n"
                                             "13900000003: 李四您好,本月水费8元"));
    // The longest text: 欧阳明月's, 17 units.
    QVERIFY2(w.lblMessageLength->text().startsWith(QStringLiteral("最长 17")), qPrintable(w.lblMessageLength->text()));
    if (const QByteArray folder = qgetenv("SMS_SCREENS"); !folder.isEmpty())
        QVERIFY(w.grab().save(QString::fromLocal8Bit(folder) + QStringLiteral("/personal-preview.png")));

    // A number typed by hand: the columns go, the operator is told once.
    QTest::keyClicks(w.mmPhone, QStringLiteral("1"));
    QVERIFY(!panel->isVisible());
    QCOMPARE(f.boxes.texts().size(), 1);
    QVERIFY(f.boxes.texts().first().contains(QStringLiteral("无法再填写")));
    QVERIFY(!w.lblMessageLength->text().startsWith(QStringLiteral("最长")));
    QTest::keyClicks(w.mmPhone, QStringLiteral("2"));
    QCOMPARE(f.boxes.texts().size(), 1);
}

QTEST_MAIN(TestPersonalWindow)
#include "tst_personalwindow.moc"
