#pragma once

#include "batch/listbatch.h"

#include <memory>

class TQelSMS;

// The REST batch: when the message text is a JSON object, every number of the
// list gets the whole text through TQelSMS::sendPhoneMsg, one request after
// the other with PumpWait(10) between them. It pauses like the other
// channels: before the next number at the Pause button, at a number that
// could not go out (Continue retries it), after a number that may have gone
// out without an answer (it fails as "可能已发送", Continue goes on with the
// next). A refusal or an unreadable reply fails that number and the batch goes
// on. A message text no request can be built from ends the batch there.
class RestBatch : public ListBatch
{
public:
    // client: the process's REST client, owned by the batch from now on.
    explicit RestBatch(std::unique_ptr<TQelSMS> client);
    ~RestBatch() override;

    void run(const QString &text, BatchContext &context) override;
    [[nodiscard]] bool resumable() const override { return true; }

    [[nodiscard]] TQelSMS &client() { return *m_client; }

private:
    std::unique_ptr<TQelSMS> m_client;
};
