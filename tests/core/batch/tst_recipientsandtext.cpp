/*
 * Checks the recipient-list and message-text helpers through data-driven Qt tests. split compares
 * two routes that must agree: RecipientLines followed by SplitRecipientLines on the list, and
 * SplitRecipientText followed by RecipientLines on the text. lineCount ties RecipientLineCount to
 * the size of RecipientLines, and units counts UTF-16 units after ToCrLfText. The piece tests feed
 * the local cut helper, which walks a text through NextPiece under the modem or the web rule.
 */
#include "batch/messagetext.h"
#include "batch/recipientlist.h"

#include <QTest>

class TestRecipientsAndText : public QObject
{
    Q_OBJECT
private slots:
    void split_data();
    void split();
    void lineCount_data();
    void lineCount();
    void units_data();
    void units();
    void modemPieces_data();
    void modemPieces();
    void webPieces_data();
    void webPieces();
};

void TestRecipientsAndText::split_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QStringList>("lines");
    // A semicolon line keeps its last piece in place and moves the pieces before it, in order, to
    // the end of the list. Here d stays second, and b and c follow e.
    QTest::newRow("example") << "a\nb;c;d\ne" << QStringList{"a", "d", "e", "b", "c"};
    QTest::newRow("trailing semicolon") << "a;b;" << QStringList{"", "a", "b"};
    QTest::newRow("leading semicolon") << ";a" << QStringList{"a", ""};
    QTest::newRow("double semicolon") << "a;;b" << QStringList{"b", "a", ""};
    QTest::newRow("spaces kept") << "138 ; 139" << QStringList{" 139", "138 "};
    QTest::newRow("three lines, one split") << "1\nx;y\n3" << QStringList{"1", "y", "3", "x"};
    QTest::newRow("letters pass") << "abc;DEF\n+86 139" << QStringList{"DEF", "+86 139", "abc"};
    QTest::newRow("blank lines kept") << "1\n\n2;3\n" << QStringList{"1", "", "3", "2"};
    QTest::newRow("CR LF input") << "1;2\r\n3" << QStringList{"2", "3", "1"};
    // A CR that is not part of a CR LF is kept as typed, also where the
    // text form puts a line break right behind it.
    QTest::newRow("lone CR ends the list") << QStringLiteral("\x11;\r") << QStringList{"\r", "\x11"};
    QTest::newRow("piece ends in CR") << "x\r;y\nz" << QStringList{"y", "z", "x\r"};
    // The CR LF ends "a;b" and the LF after it makes one blank line.
    QTest::newRow("lone CR, blank last") << "a;b\r\n\n" << QStringList{"b", "", "a"};
    QTest::newRow("no semicolon") << "1\n2\n" << QStringList{"1", "2"};
    QTest::newRow("empty") << "" << QStringList{};
}

// The list pass and the box pass give the same lines.
void TestRecipientsAndText::split()
{
    QFETCH(QString, box);
    QFETCH(QStringList, lines);

    QStringList list = RecipientLines(box);
    SplitRecipientLines(list);
    QCOMPARE(list, lines);

    const QString text = SplitRecipientText(box);
    QCOMPARE(RecipientLines(text), lines);
    QCOMPARE(RecipientLineCount(text), lines.size());
}

void TestRecipientsAndText::lineCount_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("count");
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("one") << "139" << 1;
    QTest::newRow("final break adds none") << "139\n" << 1;
    QTest::newRow("blank in between counts") << "1\n\n2" << 3;
    QTest::newRow("two final breaks") << "1\n\n" << 2;
    // A lone break still makes one blank line, so only the empty text counts zero.
    QTest::newRow("single break") << "\n" << 1;
}

void TestRecipientsAndText::lineCount()
{
    QFETCH(QString, text);
    QFETCH(int, count);
    QCOMPARE(RecipientLineCount(text), count);
    QCOMPARE(RecipientLines(text).size(), count);
}

void TestRecipientsAndText::units_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<int>("units");
    QTest::newRow("empty") << "" << 0;
    // ToCrLfText turns each LF into CR LF, so a, b, CR, LF, c makes five units and two breaks make
    // four.
    QTest::newRow("ab, break, c") << "ab\nc" << 5;
    QTest::newRow("chinese") << QStringLiteral("你好") << 2;
    // The emoji lies outside the basic plane and takes a surrogate pair of two UTF-16 units.
    QTest::newRow("emoji counts two") << QStringLiteral("a\U0001F600") << 3;
    QTest::newRow("only breaks") << "\n\n" << 4;
}

void TestRecipientsAndText::units()
{
    QFETCH(QString, box);
    QFETCH(int, units);
    QCOMPARE(MessageUnitCount(ToCrLfText(box)), units);
}

namespace {
QStringList cut(const QString &text, CutRule rule)
{
    QStringList pieces;
    QStringView rest = text;
    // Each NextPiece result must be a non-empty prefix of rest. The loop drops that many units and
    // would never end on an empty piece.
    while (!rest.isEmpty()) {
        const QStringView piece = NextPiece(rest, rule);
        pieces << piece.toString();
        rest = rest.mid(piece.size());
    }
    return pieces;
}
} // namespace

void TestRecipientsAndText::modemPieces_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("pieces");
    const QString chinese150 = QString(150, QChar(0x4E2D));
    // Modem pieces hold at most 70 units: 150 gives 70, 70 and the last 10.
    QTest::newRow("150 chinese") << chinese150
                                 << QStringList{chinese150.left(70), chinese150.mid(70, 70), chinese150.right(10)};
    const QString cr70 = QString(69, u'a') + QStringLiteral("\r\n");
    // The cut falls at 70 units even between the CR and LF of a pair.
    QTest::newRow("CR LF split") << cr70 << QStringList{cr70.left(70), QStringLiteral("\n")};
    const QString surrogate = QString(69, u'a') + QStringLiteral("\U0001F600");
    // The same count splits a surrogate pair: the high half ends the first piece.
    QTest::newRow("surrogate pair split") << surrogate << QStringList{surrogate.left(70), surrogate.right(1)};
    QTest::newRow("short") << QStringLiteral("hi\r\nthere") << QStringList{QStringLiteral("hi\r\nthere")};
    QTest::newRow("exactly 70") << QString(70, u'x') << QStringList{QString(70, u'x')};
}

void TestRecipientsAndText::modemPieces()
{
    QFETCH(QString, text);
    QFETCH(QStringList, pieces);
    QCOMPARE(cut(text, CutRule::Modem), pieces);
}

void TestRecipientsAndText::webPieces_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("pieces");
    // Web pieces split only on CR LF. Seven lines give three then four, while four lines stay one
    // piece.
    QTest::newRow("7 lines") << "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7" << QStringList{"1\r\n2\r\n3\r\n", "4\r\n5\r\n6\r\n7"};
    QTest::newRow("4 lines") << "1\r\n2\r\n3\r\n4" << QStringList{"1\r\n2\r\n3\r\n4"};
    QTest::newRow("6 lines each ending") << "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n"
                                         << QStringList{"1\r\n2\r\n3\r\n", "4\r\n5\r\n6\r\n"};
    // LF alone does not count here, so these five lines stay whole.
    QTest::newRow("LF only") << "1\n2\n3\n4\n5" << QStringList{"1\n2\n3\n4\n5"};
    QTest::newRow("one line") << "hello" << QStringList{"hello"};
    QTest::newRow("long line not limited") << QString(500, u'z') << QStringList{QString(500, u'z')};
}

void TestRecipientsAndText::webPieces()
{
    QFETCH(QString, text);
    QFETCH(QStringList, pieces);
    QCOMPARE(cut(text, CutRule::Web), pieces);
}

// No application object is created, and the functions tested here run without one.
QTEST_APPLESS_MAIN(TestRecipientsAndText)
#include "tst_recipientsandtext.moc"
