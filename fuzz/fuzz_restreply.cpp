// libFuzzer harness: the REST service's replies (send and account check)
// and the message text the operator types, as JSON readers see them. Built
// with -DSMS_FUZZ=ON under clang; see the README ("Fuzzing").

#include "platform/httpposter.h"
#include "rest/qelsms.h"
#include "rest/restjson.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char *>(data), qsizetype(size));
    (void)ParseRestObject(body);
    HttpAnswer answer;
    answer.outcome = HttpAnswer::Outcome::Answered;
    answer.status = 200;
    answer.body = body;
    bool unreadable = false;
    (void)ReadSendReply(answer, &unreadable);
    (void)ReadAccountCheckReply(answer);
    QString error;
    (void)ParseRestMessage(QString::fromUtf8(body), &error);
    return 0;
}
