/*
 * Converts between the journal's channel codes and the batch channels, and escapes texts so that
 * each journal record stays one line. EscapeJournalText and UnescapeJournalText map backslash, LF,
 * CR and NUL to two-byte escapes and back, so a record holds no raw LF or NUL. JoinJournalValues
 * and SplitJournalValues pack one line's personalised values into one TAB-separated text. Writing
 * joins first and then escapes; reading unescapes and then splits.
 */
#include "journalformat.h"

QByteArray JournalChannelCode(JournalChannel channel)
{
    switch (channel) {
    case JournalChannel::Modem:
        return QByteArrayLiteral("modem");
    case JournalChannel::Web1:
        return QByteArrayLiteral("web1");
    case JournalChannel::Web2:
        return QByteArrayLiteral("web2");
    case JournalChannel::Database:
        return QByteArrayLiteral("database");
    case JournalChannel::Rest:
        return QByteArrayLiteral("rest");
    }
    // A value outside the listed ones gives an empty code, and JournalChannelFromCode matches no
    // channel to it.
    return {};
}

bool JournalChannelFromCode(QByteArrayView code, JournalChannel *channel)
{
    // Matches through JournalChannelCode, so a channel missing from this list is never recognised
    // when read back.
    for (JournalChannel c : {JournalChannel::Modem, JournalChannel::Web1, JournalChannel::Web2,
                             JournalChannel::Database, JournalChannel::Rest}) {
        if (code == JournalChannelCode(c)) {
            *channel = c;
            return true;
        }
    }
    return false;
}

JournalChannel JournalChannelOf(BatchChannel channel, bool rest)
{
    // rest wins over the batch channel: a REST batch is journaled as Rest whatever channel was
    // checked.
    if (rest)
        return JournalChannel::Rest;
    switch (channel) {
    case BatchChannel::Modem:
        return JournalChannel::Modem;
    case BatchChannel::Web1:
        return JournalChannel::Web1;
    case BatchChannel::Web2:
        return JournalChannel::Web2;
    case BatchChannel::Database:
        return JournalChannel::Database;
    }
    return JournalChannel::Modem;
}

BatchChannel BatchChannelOf(JournalChannel channel)
{
    switch (channel) {
    case JournalChannel::Modem:
        return BatchChannel::Modem;
    case JournalChannel::Web1:
        return BatchChannel::Web1;
    case JournalChannel::Web2:
        return BatchChannel::Web2;
    case JournalChannel::Database:
        return BatchChannel::Database;
    case JournalChannel::Rest:
        return BatchChannel::Modem; // the REST batch goes by the text, whatever channel is checked
    }
    return BatchChannel::Modem;
}

QByteArray EscapeJournalText(QStringView text)
{
    QByteArray utf8 = text.toUtf8();
    // Text without any of the four special bytes is returned as plain UTF-8.
    if (!utf8.contains('\\') && !utf8.contains('\n') && !utf8.contains('\r') && !utf8.contains('\0'))
        return utf8;
    QByteArray out;
    // Each escape adds one byte: "a\nb" (3 bytes) becomes 4.
    out.reserve(utf8.size() + 8);
    for (char c : std::as_const(utf8)) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\0':
            out += "\\0";
            break;
        default:
            out += c;
        }
    }
    return out;
}

bool UnescapeJournalText(QByteArrayView bytes, QString *text)
{
    // Without a backslash there is no escape, so the bytes decode as they are.
    if (!bytes.contains('\\')) {
        *text = QString::fromUtf8(bytes);
        return true;
    }
    QByteArray out;
    out.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c != '\\') {
            out += c;
            continue;
        }
        // A lone backslash at the end is an incomplete escape and fails the whole text.
        if (++i == bytes.size())
            return false;
        switch (bytes[i]) {
        case '\\':
            out += '\\';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case '0':
            out += '\0';
            break;
        // Any other escape fails; "\t" is only known to SplitJournalValues, not here.
        default:
            return false;
        }
    }
    *text = QString::fromUtf8(out);
    return true;
}

QString JoinJournalValues(const QStringList &values)
{
    QString out;
    for (qsizetype i = 0; i < values.size(); ++i) {
        // A raw TAB separates values, and a TAB inside a value becomes "\t", so {"a<TAB>b", "c"}
        // becomes "a\tb<TAB>c".
        if (i > 0)
            out += u'\t';
        for (const QChar c : values.at(i)) {
            if (c == u'\\')
                out += QStringLiteral("\\\\");
            else if (c == u'\t')
                out += QStringLiteral("\\t");
            else
                out += c;
        }
    }
    return out;
}

bool SplitJournalValues(QStringView text, int count, QStringList *values)
{
    values->clear();
    QString value;
    // Only "\\" and "\t" are accepted as escapes.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\t') {
            values->append(std::move(value));
            value.clear();
        } else if (c != u'\\') {
            value += c;
        } else if (i + 1 < text.size() && (text[i + 1] == u'\\' || text[i + 1] == u't')) {
            value += text[++i] == u't' ? u'\t' : u'\\';
        } else {
            return false;
        }
    }
    // The last value has no TAB after it, so it is appended here; an empty text gives one empty
    // value.
    values->append(std::move(value));
    // Pads or cuts to count: "x<TAB>y" with count 3 gives {"x", "y", ""}, and with count 1 gives
    // {"x"}.
    while (values->size() < count)
        values->append(QString());
    if (values->size() > count)
        values->resize(count);
    return true;
}
