#pragma once

#include "jsonpair.h"
#include "platform/httpposter.h"
#include "platform/options.h"
#include "restaccountfile.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// Resource paths under the service's base address (option RestBaseUrl).
inline const QString kAccountCheckResource = QStringLiteral("api/account/sms/");
inline const QString kSendResource = QStringLiteral("sms/");

// What became of one message to one number, in the terms of the batch's
// breakdown rule.
enum class RestOutcome {
    Sent,       // the service accepted it ("success" "true")
    Failed,     // an answer about this number: a refusal, an unreadable reply
    NotSent,    // nothing went out (no connection): safe to send again
    MaybeSent,  // it went out and no usable answer came (time limit, dropped
                // connection, HTTP 500 or above): never to be sent again automatically
    BadMessage, // no request could be built (the message object is malformed, the
                // stored password cannot be deciphered): nothing went out, and no
                // other number can fare better
    Busy,       // the service did not take it and says when to ask again (HTTP 429, or
                // 503 with Retry-After): the same number goes again after a wait
};

struct RestSendResult
{
    RestOutcome outcome = RestOutcome::Failed;
    QString message;          // the reason of a failure ("msg" of a refusal), empty on success
    qint64 retryAfterMs = -1; // Busy: the wait the service asked for; -1 none (or unreadable)
};

// A Retry-After value (RFC 9110, 10.2.3): seconds, or an HTTP date, as the
// milliseconds from now (0 for a date gone by); nullopt when it is neither.
[[nodiscard]] std::optional<qint64> RetryAfterMs(const QString &value, const QDateTime &now);

// One send request, built before it goes out.
struct RestRequest
{
    QUrl url;
    QByteArray body;
    JsonPairs members; // the body's members, for the log of an unreadable reply
};

// The result of an account check, and the five lines shown for it.
struct AccountCheckResult
{
    bool ok = false;
    QString amount;
    QString lastSendDate;
    QString sendAmount;
    QString totalAmount;
    QString message; // why the check failed, empty on success

    // The five lines of the result box, one a line.
    [[nodiscard]] QString boxText() const;
};

// The message text of a REST send, taken apart.
struct RestMessage
{
    QString templateType; // "template_type"
    QString smsType;      // "SMSTYPE": the template's name
    QByteArray smsParam;  // the remaining members as compact JSON text
};

// Parses the message text (CR LF pairs count as one blank) into its parts, or
// says why it cannot: not a JSON object, "template_type" or "SMSTYPE" missing
// or not a text.
[[nodiscard]] std::optional<RestMessage> ParseRestMessage(const QString &aContent, QString *error);

// The account of the send body: "TavrelSMS.ini" as stored, the password
// deciphered.
struct RestAccount
{
    QString userName;
    QString password;
};

// The send body, member by member in the service's order. Without an account
// file the two account members are left out; without a template of that name
// "sms_template_code" is left out.
[[nodiscard]] JsonPairs SendBodyMembers(const RestMessage &message, const QString &aPhoneNum,
                                        const std::optional<RestAccount> &account,
                                        const std::optional<QString> &templateCode);
// The body of the account check: "username" and "password", both trimmed.
[[nodiscard]] QByteArray AccountCheckBody(const QString &aUser, const QString &aPass);

// Replies, read by the service's rules ("success" as the text "true" or
// "false", exact case; HTTP 500 or above and transport failures as errors).
[[nodiscard]] AccountCheckResult ReadAccountCheckReply(const HttpAnswer &answer);
// unreadable: set when the reply was answered but is not a JSON object.
[[nodiscard]] RestSendResult ReadSendReply(const HttpAnswer &answer, bool *unreadable = nullptr);

// "lastSendDate": milliseconds since 1970-01-01 00:00:00 as text. The last
// three characters are dropped, the rest read as a whole number whose lower
// 32 bits count seconds, without a time-zone shift. nullopt when the text is
// not a number.
[[nodiscard]] std::optional<QDateTime> LastSendDateTime(const QString &millis);
// A date and time in the system locale's short date and long time format
// (without a time zone: the times shown here carry none).
[[nodiscard]] QString ShortDateLongTime(const QDateTime &dateTime);

// The template code of a template of the template file at path: key
// "TemplateID" of the section of that name, or nullopt when the file has no
// such section.
[[nodiscard]] std::optional<QString> RestTemplateCode(const QString &path, const QString &templateName);

// The client of the REST SMS service: one for the process, created before any
// window and used only on the sender thread, where it creates its HTTP client
// with the first request. Every request is a POST of one JSON object to the
// base address followed by a resource path; nothing is kept between calls.
class TQelSMS
{
public:
    using ErrorLogFmt = std::function<void(const QString &format, const QStringList &args)>;

    // options: RestBaseUrl, HttpTimeoutMs and StoredValueKey, read at every
    // request. errorLog: the run log's error entry (WriteErrorLogFmt).
    explicit TQelSMS(Options options = Options(), ErrorLogFmt errorLog = {});
    ~TQelSMS();
    TQelSMS(const TQelSMS &) = delete;
    TQelSMS &operator=(const TQelSMS &) = delete;

    [[nodiscard]] static JsonPair CreatePair(const QString &aKey, const QString &aValue);

    // Checks the account typed in the window and shows the result box itself.
    bool SendAccountCheck(const QString &aUser, const QString &aPass);
    // The check without the box.
    [[nodiscard]] AccountCheckResult CheckAccount(const QString &aUser, const QString &aPass);

    // Sends the message text to one number. True when the service accepted
    // it; otherwise oMessage says why.
    bool SendPhoneMsg(const QString &aPhoneNum, const QString &aContent, QString &oMessage);
    // The same with the outcome the batch needs to tell a breakdown from a refusal.
    [[nodiscard]] RestSendResult sendPhoneMsg(const QString &aPhoneNum, const QString &aContent);

    // The send request of one number, or nullopt with *refusal set when none
    // can go out: BadMessage, or NotSent for an address that is no HTTP address.
    [[nodiscard]] std::optional<RestRequest> sendRequest(const QString &aPhoneNum, const QString &aContent,
                                                         RestSendResult *refusal);
    // The answer to such a request, read; an unreadable reply goes to the run log.
    [[nodiscard]] RestSendResult sendReply(const RestRequest &request, const HttpAnswer &answer);
    // The HTTP client, created on the calling thread (the sender) with its
    // first use; its time limit is that of the options now.
    [[nodiscard]] HttpPoster &poster();
    [[nodiscard]] static const HttpPoster::Headers &JsonHeaders();
    [[nodiscard]] const Options &options() const { return m_options; }

    // Base address with a closing "/", so that resource paths go under it.
    [[nodiscard]] QString baseUrl() const;

private:
    struct Cache;
    [[nodiscard]] HttpAnswer post(const QString &resource, const QByteArray &body);
    // The address of a resource, or an invalid one with *error set.
    [[nodiscard]] QUrl resourceUrl(const QString &resource, QString *error);
    // The options, the account and the template codes as the files hold them
    // now: each file is read again when its size, modification time or
    // identity changed since the last read, so a batch of thousands does not
    // parse three files per number and still sees every change at once.
    void refreshOptions();
    [[nodiscard]] std::optional<RestAccountFileContents> storedAccount();
    [[nodiscard]] std::optional<QString> templateCode(const QString &templateName);

    Options m_options;
    ErrorLogFmt m_errorLog;
    std::unique_ptr<HttpPoster> m_poster;
    std::unique_ptr<Cache> m_cache;
};
