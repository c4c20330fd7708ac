// What sms-send has told of failures: one line a number however many places
// tell it, and a message box's text at the end only when no failure line
// said its reason.

#include "toldfailures.h"

#include <QTest>

class TestToldFailures : public QObject
{
    Q_OBJECT
private slots:
    // Events in order: "n <numbers>" a failure line about to be told,
    // "r <reason>" its reason said, "b <text>" a message box raised.
    void tell_data()
    {
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QStringList>("told");  // the numbers told for the first time
        QTest::addColumn<QStringList>("boxes"); // the box texts shown at the end

        QTest::newRow("a number from the log and again from the pause")
            << QStringList{"n 13900000001", "n 13900000002", "n 13900000001"}
            << QStringList{"13900000001", "13900000002"} << QStringList{};
        QTest::newRow("a leading zero makes another number") << QStringList{"n 0139", "n 139", "n 00139", "n 139"}
                                                             << QStringList{"0139", "139", "00139"} << QStringList{};
        QTest::newRow("long numbers, signs and web groups")
            << QStringList{"n 123456789012345678",
                           "n +8613900000001",
                           "n 1;2",
                           "n 123456789012345678",
                           "n 1;2",
                           "n 12345678901234567",
                           "n 1"}
            << QStringList{"123456789012345678", "+8613900000001", "1;2", "12345678901234567", "1"} << QStringList{};
        QTest::newRow("a box before the failure line that says it")
            << QStringList{"b 13900000001发送失败(岚朵短信):余额不足", "n 13900000001", "r 余额不足"}
            << QStringList{"13900000001"} << QStringList{};
        QTest::newRow("a box after the failure line that says it")
            << QStringList{"n 13900000001", "r 余额不足", "b 13900000001发送失败(岚朵短信):余额不足"}
            << QStringList{"13900000001"} << QStringList{};
        QTest::newRow("boxes no line says: each once, in order")
            << QStringList{"b 无法连接", "n 1", "r 余额不足", "b 端口已关闭", "b 无法连接"} << QStringList{"1"}
            << QStringList{"无法连接", "端口已关闭"};
        QTest::newRow("an empty reason says nothing")
            << QStringList{"b 无法连接", "n 1", "r ", "b 超时"} << QStringList{"1"} << QStringList{"无法连接", "超时"};
    }
    void tell()
    {
        QFETCH(QStringList, events);
        QFETCH(QStringList, told);
        QFETCH(QStringList, boxes);
        ToldFailures f;
        QStringList first;
        for (const QString &event : events) {
            const QString what = event.mid(2);
            if (event.startsWith(u'n') && f.firstTime(what))
                first << what;
            else if (event.startsWith(u'r'))
                f.reasonSaid(what);
            else if (event.startsWith(u'b'))
                f.boxRaised(what);
        }
        QCOMPARE(first, told);
        QCOMPARE(f.unsaidBoxTexts(), boxes);
    }

    // Many numbers failing for the same reason, each with its box: nothing
    // is left to show, and each number once.
    void manyFailuresOneReason()
    {
        ToldFailures f;
        int told = 0;
        for (int i = 0; i < 20000; ++i) {
            const QString number = QString::number(13900000000LL + i);
            f.boxRaised(number + QStringLiteral("发送失败(岚朵短信):余额不足"));
            told += f.firstTime(number) ? 1 : 0;
            f.reasonSaid(QStringLiteral("余额不足"));
            told += f.firstTime(number) ? 1 : 0;
        }
        QCOMPARE(told, 20000);
        QVERIFY(f.unsaidBoxTexts().isEmpty());
    }
};

QTEST_APPLESS_MAIN(TestToldFailures)
#include "tst_toldfailures.moc"
