// The REST batch against a service on 127.0.0.1 that answers at once, with
// the tick at 0: requests per second of the whole batch (message text parsed,
// account and template files read, body built, POST, reply read, log lines)
// against a bare loop of the same POSTs with QNetworkAccessManager to the
// same peer in the same run. The bare loop runs twice: with the batch's
// "Connection: close" (a fresh connection per request, as the batch sends)
// and with a kept-alive connection. The batch runs with one request in flight
// (RestInFlight=1) for that comparison.
//
// Then against a peer that answers after 50 ms: requests per second with 1,
// 4, 8 and 16 in flight, and the cap RestMaxPerSecond=40 (the most requests
// that arrived at the peer within any one second).

#include "benchutil.h"
#include "scriptedhttpserver.h"
#include "tempfolder.h"

#include "batch/batchengine.h"
#include "platform/codec.h"
#include "platform/httpposter.h"
#include "platform/options.h"
#include "platform/pumpwait.h"
#include "rest/qelsms.h"
#include "rest/restaccountfile.h"
#include "rest/restbatch.h"

#include "httpbench.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <vector>

namespace {

const QString kMessage =
    QStringLiteral("{\"template_type\":\"通知\",\"SMSTYPE\":\"充值\",\"cardid\":\"[卡号]\",\"date\":\"[日期]\"}");

// With records, the batch keeps its journal and report in that folder.
double restBatch(const QStringList &numbers, int *successes, const QString &records = {})
{
    BatchEngine engine;
    if (!records.isEmpty())
        engine.setRecordsFolder(records);
    RestBatch batch(std::make_unique<TQelSMS>(Options(), [](const QString &, const QStringList &) {}));
    BatchRoutes routes;
    routes.rest = &batch;
    engine.setRoutes(routes);
    BatchSnapshot snapshot;
    snapshot.lines = numbers;
    snapshot.text = kMessage;
    QElapsedTimer timer;
    timer.start();
    engine.send(snapshot);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    *successes = engine.sendSuccNum();
    return seconds;
}

const HttpPoster::Headers kJsonHeaders{{"Content-Type", "application/json"}};

double clientLoop(const QStringList &numbers)
{
    TQelSMS client(Options(), [](const QString &, const QStringList &) {});
    QElapsedTimer timer;
    timer.start();
    for (const QString &number : numbers)
        (void)client.sendPhoneMsg(number, kMessage);
    return double(timer.nsecsElapsed()) / 1e9;
}

} // namespace

// The child run of a memory figure: a REST batch of n numbers against the
// peer the parent serves (SMS_HOME and its files are the parent's), with its
// journal and report in a folder of its own.
int peakRun(int n)
{
    SetTickMs(0);
    QStringList numbers;
    numbers.reserve(n);
    for (int i = 0; i < n; ++i)
        numbers << QString::number(13800000000LL + i);
    int ok = 0;
    const QTemporaryDir records;
    (void)restBatch(numbers, &ok, records.path());
    std::printf("peak %.1f\n", PeakMemoryMb());
    return ok == n ? 0 : 1;
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc > 2 && QByteArrayView(argv[1]) == "--peak")
        return peakRun(std::max(1, atoi(argv[2])));
    const int n = argc > 1 ? std::max(1, atoi(argv[1])) : 2000;
    TempProgramFolder dir;
    ScriptedHttpServer server;
    server.setResponder([](const ScriptedHttpServer::Request &) {
        return ScriptedHttpServer::Reply::ok("{\"success\":true}", "application/json");
    });
    Options options;
    (void)options.setValue(Option::RestBaseUrl, server.url(QStringLiteral("/sms-rest/")));
    (void)options.setValue(Option::RestInFlight, QStringLiteral("1"));
    (void)RestAccountFile(QStringLiteral("mirtz")).save(QStringLiteral("shop"), QStringLiteral("password"));
    dir.write(QStringLiteral("TavrelTemplate.ini"),
              Codec::legacy().fromUnicode(QStringLiteral("[充值]\r\nTemplateID=SMS_1\r\n")));
    SetTickMs(0);

    QStringList numbers;
    for (int i = 0; i < n; ++i)
        numbers << QString::number(13800000000LL + i);
    // The body the batch sends for the first number, for the bare loops.
    const QByteArray body = CompactJsonObject(
        SendBodyMembers(*ParseRestMessage(kMessage, nullptr), numbers.first(),
                        RestAccount{QStringLiteral("shop"), QStringLiteral("password")}, QStringLiteral("SMS_1")));
    const QUrl url(server.url(QStringLiteral("/sms-rest/sms/")));

    // Warm up both paths once.
    int ok = 0;
    (void)restBatch(numbers.mid(0, 20), &ok);
    (void)BarePostLoop(url, kJsonHeaders, body, 20, true);
    server.clearRequests();

    // The machine is shared: the paths take turns, five rounds, and the
    // median of each is reported.
    constexpr int kRounds = 5;
    std::vector<double> batchRates, journalRates, closeRates, keepRates, posterRates, clientRates;
    int requests = 0;
    for (int round = 0; round < kRounds; ++round) {
        server.clearRequests();
        batchRates.push_back(n / restBatch(numbers, &ok));
        requests = server.requestCount();
        journalRates.push_back(n / restBatch(numbers, &ok, dir.path()));
        closeRates.push_back(n / BarePostLoop(url, kJsonHeaders, body, n, true));
        keepRates.push_back(n / BarePostLoop(url, kJsonHeaders, body, n, false));
        posterRates.push_back(n / PosterPostLoop(url, kJsonHeaders, body, n));
        clientRates.push_back(n / clientLoop(numbers));
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const double batchRate = median(batchRates);
    const double closeRate = median(closeRates);
    const double keepRate = median(keepRates);
    std::printf("REST batch, %d numbers, tick 0, median of %d rounds (%d requests, %d accepted per round)\n", n,
                kRounds, requests, ok);
    std::printf("%-52s %9.0f requests/s\n", "REST batch (fresh connection per request)", batchRate);
    std::printf("%-52s %9.0f requests/s\n", "bare QNetworkAccessManager loop, Connection: close", closeRate);
    std::printf("%-52s %9.0f requests/s\n", "bare QNetworkAccessManager loop, kept alive", keepRate);
    std::printf("%-52s %9.0f requests/s\n", "HttpPoster loop (the batch's HTTP layer alone)", median(posterRates));
    std::printf("%-52s %9.0f requests/s\n", "TQelSMS::sendPhoneMsg loop (no batch engine)", median(clientRates));
    std::printf("%-52s %9.2f x   (goal >= 0.90)\n", "batch / bare loop of the same POSTs", batchRate / closeRate);
    std::printf("%-52s %9.2f x\n", "batch / bare loop kept alive", batchRate / keepRate);
    std::printf("%-52s %9.0f requests/s\n", "REST batch with its journal and report", median(journalRates));
    std::printf("%-52s %9.2f x   (goal <= 1.2)\n", "time with the journal / without", batchRate / median(journalRates));

    // Several in flight against a peer that answers after 50 ms.
    {
        ScriptedHttpServer slow;
        std::mutex mutex;
        std::vector<qint64> arrivals;
        QElapsedTimer clock;
        clock.start();
        slow.setRecording(false);
        slow.setResponder([&](const ScriptedHttpServer::Request &) {
            {
                std::lock_guard lock(mutex);
                arrivals.push_back(clock.elapsed());
            }
            ScriptedHttpServer::Reply r = ScriptedHttpServer::Reply::slow(50, "{\"success\":true}");
            r.contentType = "application/json";
            return r;
        });
        (void)options.setValue(Option::RestBaseUrl, slow.url(QStringLiteral("/sms-rest/")));
        const int m = std::min(n, 400);
        std::printf("\nagainst a peer that answers after 50 ms, %d numbers\n", m);
        for (int inFlight : {1, 4, 8, 16}) {
            (void)options.setValue(Option::RestInFlight, QString::number(inFlight));
            const double rate = m / restBatch(numbers.mid(0, m), &ok);
            std::printf("%2d in flight %39s %9.0f requests/s  (%d accepted)%s\n", inFlight, "", rate, ok,
                        inFlight == 8 ? "  (goal >= 112)" : "");
        }
        (void)options.setValue(Option::RestInFlight, QStringLiteral("8"));
        (void)options.setValue(Option::RestMaxPerSecond, QStringLiteral("40"));
        {
            std::lock_guard lock(mutex);
            arrivals.clear();
        }
        const int capped = 200;
        const double seconds = restBatch(numbers.mid(0, capped), &ok);
        std::vector<qint64> at;
        {
            std::lock_guard lock(mutex);
            at = arrivals;
        }
        std::sort(at.begin(), at.end());
        size_t most = 0;
        for (size_t i = 0, j = 0; i < at.size(); ++i) {
            while (at[i] - at[j] >= 1000)
                ++j;
            most = std::max(most, i - j + 1);
        }
        std::printf("RestMaxPerSecond=40, 8 in flight, %d numbers: %.2f s, %.1f requests/s, most in any second: %zu "
                    "(goal <= 40)\n",
                    capped, seconds, capped / seconds, most);
        (void)options.setValue(Option::RestMaxPerSecond, QStringLiteral("0"));
        (void)options.setValue(Option::RestInFlight, QStringLiteral("1"));
        (void)options.setValue(Option::RestBaseUrl, server.url(QStringLiteral("/sms-rest/")));
    }

    // Memory: a batch's peak must not grow with the number of requests.
    server.setRecording(false);
    const double peak10k = ChildPeakMemoryMb({QStringLiteral("--peak"), QStringLiteral("10000")});
    const double peak100k = ChildPeakMemoryMb({QStringLiteral("--peak"), QStringLiteral("100000")});
    std::printf("%-52s %9.1f MB\n", "peak memory, REST batch of 10,000 requests", peak10k);
    std::printf("%-52s %9.1f MB\n", "peak memory, REST batch of 100,000 requests", peak100k);
    std::printf("%-52s %9.1f MB  (goal <= 10)\n", "difference", peak100k - peak10k);
    return ok == n && peak10k > 0 && peak100k > 0 ? 0 : 1;
}
