/*
 * Checks that ModemReplyParser turns raw modem bytes into the same classified answers however the
 * bytes are split. Each transcript file is fed once whole and once a byte at a time, draining
 * take() after every feed. Both results are reduced by token() and tokens() to a space-separated
 * string and compared with the expected column. A separate case feeds a send command in pieces to
 * show that the prompt is reported as soon as its character arrives.
 */
#include "modem/modemreplyparser.h"

#include <QFile>
#include <QTest>

namespace {

// Renders one answer as a short word. The three kinds that carry a value append it after a colon,
// so a message reference of 12 becomes MR:12.
QString token(const ModemAnswer &a)
{
    switch (a.kind) {
    case ModemAnswerKind::Ok:
        return QStringLiteral("OK");
    case ModemAnswerKind::Error:
        return QStringLiteral("ERROR");
    case ModemAnswerKind::CmsError:
        return QStringLiteral("CMS:%1").arg(a.value);
    case ModemAnswerKind::CmeError:
        return QStringLiteral("CME:%1").arg(a.value);
    case ModemAnswerKind::MessageReference:
        return QStringLiteral("MR:%1").arg(a.value);
    case ModemAnswerKind::Prompt:
        return QStringLiteral(">");
    case ModemAnswerKind::Unsolicited:
        return QStringLiteral("URC");
    case ModemAnswerKind::Echo:
        return QStringLiteral("ECHO");
    case ModemAnswerKind::Blank:
        // Blank gives an empty string, but tokens() drops blank answers before calling this, so it
        // never reaches the joined output.
        return {};
    case ModemAnswerKind::Text:
        return QStringLiteral("TEXT");
    }
    // Reached only for a kind value outside the listed enumerators, since every listed case
    // returns; the question mark then shows up in a failed comparison.
    return QStringLiteral("?");
}

// The answers as tokens, blank lines left out (how many there are depends on
// the modem and says nothing).
QString tokens(const QList<ModemAnswer> &answers)
{
    QStringList out;
    for (const auto &a : answers)
        if (a.kind != ModemAnswerKind::Blank)
            out.append(token(a));
    return out.join(QLatin1Char(' '));
}

} // namespace

class TestModemReplyParser : public QObject
{
    Q_OBJECT

private slots:
    void transcript_data();
    void transcript();
    void promptNeedsNoLineEnd();
};

void TestModemReplyParser::transcript_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("expected");
    // Each expected string lists the answers in arrival order. For instance, "ECHO >" means the
    // echoed command line came back before the prompt.
    QTest::newRow("send with echo") << "send-echo.txt"
                                    << "ECHO OK ECHO > ECHO MR:12 OK";
    QTest::newRow("bare prompt, no echo") << "send-bare-prompt.txt"
                                          << "OK > MR:7 OK";
    QTest::newRow("unsolicited codes between answers") << "send-unsolicited.txt"
                                                       << "ECHO URC OK ECHO URC > ECHO URC URC URC URC URC MR:200 OK";
    QTest::newRow("ERROR after CMGF") << "cmgf-error.txt"
                                      << "ECHO ERROR";
    QTest::newRow("CMS ERROR at the prompt") << "prompt-cms-error.txt"
                                             << "ECHO CMS:304";
    QTest::newRow("verbose and vendor errors") << "errors.txt"
                                               << "> CMS:-1 CME:10 ERROR";
    QTest::newRow("information text") << "csq.txt"
                                      << "ECHO TEXT OK";
    QTest::newRow("LF line ends, +CMT with PDU") << "lf-only.txt"
                                                 << "URC URC > OK";
    // Hex lines are the echoed frame only after a prompt; an IMEI is an answer.
    QTest::newRow("IMEI") << "cgsn.txt"
                          << "ECHO TEXT OK";
    // Numeric result codes must come out as the same OK and ERROR tokens as the word forms, so the
    // middle of this row matches the send-with-echo row.
    QTest::newRow("numeric result codes (ATV0)") << "numeric-codes.txt"
                                                 << "ECHO TEXT OK ECHO OK ECHO > ECHO MR:12 OK ECHO ERROR";
}

// Every transcript gives the same answers whether the bytes come all at once
// or one by one, as a serial line may deliver them.
void TestModemReplyParser::transcript()
{
    QFETCH(QString, file);
    QFETCH(QString, expected);
    // SMS_TEST_DATA is a string literal supplied by the build, joined at compile time with the
    // subdirectory; the file name comes from the data row.
    QFile f(QStringLiteral(SMS_TEST_DATA "/modem/") + file);
    QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(f.errorString()));
    const QByteArray bytes = f.readAll();

    ModemReplyParser whole;
    whole.feed(bytes);
    QCOMPARE(tokens(whole.take()), expected);

    ModemReplyParser single;
    QList<ModemAnswer> answers;
    // Feeding one byte at a time makes every line end, prompt and hex line straddle feed calls, so
    // the parser must carry partial input from one call to the next.
    for (const char c : bytes) {
        single.feed(QByteArrayView(&c, 1));
        // take() is called after each byte and its results appended, so answers collect in order
        // and none is counted twice.
        answers += single.take();
    }
    QCOMPARE(tokens(answers), expected);
}

void TestModemReplyParser::promptNeedsNoLineEnd()
{
    ModemReplyParser p;
    // The echoed command arrives with its line end, so it is complete and reported at once.
    p.feed("AT+CMGS=19\r\r\n");
    QCOMPARE(tokens(p.take()), QStringLiteral("ECHO"));
    p.feed(">");
    QCOMPARE(tokens(p.take()), QStringLiteral(">"));
    // Text after the prompt with no line end yields no answer yet.
    p.feed(" ");
    QVERIFY(p.take().isEmpty());
}

QTEST_GUILESS_MAIN(TestModemReplyParser)
#include "tst_modemreplyparser.moc"
