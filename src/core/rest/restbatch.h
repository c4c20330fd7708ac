#pragma once

#include "batch/listbatch.h"

#include <memory>

class TQelSMS;

// The REST batch: when the message text is a JSON object, every number of the
// list gets the whole text in a request of its own (TQelSMS). Up to
// RestInFlight requests are open at once, and no more than RestMaxPerSecond
// start in any one second (0: no cap). Each number's journal record is
// written before its request goes out, and no number goes out twice.
//
// It pauses like the other channels: at the Pause button nothing new starts
// and the open requests finish; at a number that could not go out (Continue
// retries it) and after a number that may have gone out without an answer (it
// fails as "可能已发送", Continue goes on with the next) nothing new starts and
// the open requests settle. A refusal or an unreadable reply fails that number
// and the batch goes on. A service too busy to take a number (HTTP 429, or 503
// with Retry-After) gets it again after the wait it asks for (without one 1 s,
// doubling up to 60 s); after five such answers in a row for one number the
// batch pauses at it. A message text no request can be built from ends the
// batch there. Outcomes reach the screen in list order.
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
