// libFuzzer harness: every reader of the web services' replies, fed bytes a
// service (or a man in the middle) could send. Built with -DSMS_FUZZ=ON under
// clang; see the README ("Fuzzing").

#include "websvc/netserver.h"
#include "websvc/soapenvelope.h"
#include "websvc/webreplies.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const RpcReply rpc = ReadRpcReply(body);
    if (rpc.error.kind == SoapReplyError::Kind::None) {
        (void)ReadSendMessageResponse(rpc.result);
        (void)ReadQueryMessageStateResponse(rpc.result);
    }
    const DocReply doc = ReadDocLiteralReply(body);
    if (doc.error.kind == SoapReplyError::Kind::None)
        (void)ReadSmsApiReplyDocument(doc.out);
    (void)ReadSmsApiReplyDocument(QString::fromUtf8(body));
    return 0;
}
