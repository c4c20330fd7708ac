// Web channel 2 against a SOAP peer on 127.0.0.1 that answers at once, tick 0:
// SendByWeb in groups of 300 through the batch engine, against a bare loop of
// the same POSTs with QNetworkAccessManager to the same peer in the same run
// (goal: at least 0.8 of the bare loop's rate); then 1,000,000 numbers in
// groups of 300 end to end.

#include "benchutil.h"
#include "httpbench.h"
#include "scriptedhttpserver.h"

#include "batch/batchengine.h"
#include "platform/httpposter.h"
#include "platform/pumpwait.h"
#include "websvc/webchannels.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

QStringList numbers(int n)
{
    QStringList lines;
    lines.reserve(n);
    for (int i = 0; i < n; ++i)
        lines << QString::number(13800000000LL + i);
    return lines;
}

class SummaryObserver : public BatchObserver
{
public:
    QString summary;
    void summaryShown(const QString &text) override { summary = text; }
};

WebChannel2 &channelFor(ScriptedHttpServer &server, long long *logLines)
{
    static WebChannel2 channel([logLines](const QString &) { ++*logLines; },
                               [] {
                                   WebServiceSettings settings;
                                   settings.service2Namespace = QStringLiteral("http://sms.tavrel.cn");
                                   return settings;
                               }());
    channel.setAccount({QStringLiteral("user"), QStringLiteral("pw"), server.url("/CASServer/services/SmsAPI")});
    return channel;
}

// SendByWeb called in a loop without the engine; returns seconds.
double channelLoop(ScriptedHttpServer &server, const QStringList &lines, long long *logLines)
{
    WebChannel2 &channel = channelFor(server, logLines);
    QElapsedTimer clock;
    clock.start();
    for (qsizetype i = 0; i + kWebGroupSize <= lines.size(); i += kWebGroupSize)
        (void)channel.send(lines.mid(i, kWebGroupSize).join(u';'), QStringLiteral("会议通知：明天上午九点开会。"));
    return clock.nsecsElapsed() / 1e9;
}

// The batch through the engine and WebChannel2 (which lives as long as the
// program, as on the sender thread); returns seconds.
double engineRun(ScriptedHttpServer &server, const QStringList &lines, long long *logLines, QString *summary,
                 int groupSize = kWebGroupSize)
{
    static WebChannel2 channel([logLines](const QString &) { ++*logLines; },
                               [] {
                                   WebServiceSettings settings;
                                   settings.service2Namespace = QStringLiteral("http://sms.tavrel.cn");
                                   return settings;
                               }());
    channel.setAccount({QStringLiteral("user"), QStringLiteral("pw"), server.url("/CASServer/services/SmsAPI")});
    SummaryObserver observer;
    BatchRoutes routes;
    routes.web2 = &channel;
    BatchEngine engine(routes, &observer);
    BatchSnapshot snapshot;
    snapshot.lines = lines;
    snapshot.text = QStringLiteral("会议通知：明天上午九点开会。");
    snapshot.channel = BatchChannel::Web2;
    snapshot.groupSize = groupSize;
    snapshot.autoMode = false;
    QElapsedTimer clock;
    clock.start();
    (void)engine.send(snapshot);
    const double seconds = clock.nsecsElapsed() / 1e9;
    *summary = observer.summary;
    return seconds;
}

const HttpPoster::Headers kSoapHeaders{{"Content-Type", "text/xml; charset=utf-8"}, {"SOAPAction", "\"\""}};

} // namespace

// The child run of a memory figure: a web batch of n numbers in groups of
// groupSize against the peer the parent serves at url.
int peakRun(int n, int groupSize, const QString &url)
{
    SetTickMs(0);
    WebChannel2 channel([](const QString &) {},
                        [] {
                            WebServiceSettings settings;
                            settings.service2Namespace = QStringLiteral("http://sms.tavrel.cn");
                            return settings;
                        }());
    channel.setAccount({QStringLiteral("user"), QStringLiteral("pw"), url});
    SummaryObserver observer;
    BatchRoutes routes;
    routes.web2 = &channel;
    BatchEngine engine(routes, &observer);
    BatchSnapshot snapshot;
    snapshot.lines = numbers(n);
    snapshot.text = QStringLiteral("会议通知：明天上午九点开会。");
    snapshot.channel = BatchChannel::Web2;
    snapshot.groupSize = groupSize;
    (void)engine.send(snapshot);
    std::printf("peak %.1f\n", PeakMemoryMb());
    return observer.summary.startsWith(QString::number(n) + QStringLiteral("个号码发送成功")) ? 0 : 1;
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc > 4 && QByteArrayView(argv[1]) == "--peak")
        return peakRun(std::max(1, atoi(argv[2])), std::max(1, atoi(argv[3])), QString::fromLocal8Bit(argv[4]));
    SetTickMs(0);
    ScriptedHttpServer server;
    const QByteArray answer = "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
                              "<ns1:SendMessageResponse xmlns:ns1=\"http://sms.tavrel.cn\"><ns1:out>"
                              "&lt;root return=\"0\" info=\"提交成功\"/&gt;</ns1:out></ns1:SendMessageResponse>"
                              "</soap:Body></soap:Envelope>";
    server.setResponder(
        [answer](const ScriptedHttpServer::Request &) { return ScriptedHttpServer::Reply::ok(answer); });

    // Rate: rounds of 100 groups of 300 numbers each way, taking turns, so
    // that both see the same load of the machine; medians of the rounds.
    const int groups = 100;
    const int rounds = 15;
    const QStringList lines = numbers(groups * kWebGroupSize);
    long long logLines = 0;
    QString summary;
    (void)engineRun(server, numbers(kWebGroupSize * 10), &logLines, &summary); // warm-up
    server.clearRequests();
    (void)engineRun(server, numbers(kWebGroupSize), &logLines, &summary);
    const QByteArray body = server.requests().first().body;
    std::vector<double> engine, bare, poster, direct, ratio;
    for (int round = 0; round < rounds; ++round) {
        engine.push_back(engineRun(server, lines, &logLines, &summary));
        bare.push_back(BarePostLoop(QUrl(server.url("/CASServer/services/SmsAPI")), kSoapHeaders, body, groups, true));
        poster.push_back(PosterPostLoop(QUrl(server.url("/CASServer/services/SmsAPI")), kSoapHeaders, body, groups));
        direct.push_back(channelLoop(server, lines, &logLines));
        ratio.push_back(bare.back() / engine.back());
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    server.clearRequests();
    std::printf("request body: %lld bytes for %d numbers; %d rounds of %d groups each way\n",
                static_cast<long long>(body.size()), kWebGroupSize, rounds, groups);
    std::printf("%-58s %9.1f groups/s\n", "SendByWeb through the engine (median)", groups / median(engine));
    std::printf("%-58s %9.1f groups/s\n", "bare QNetworkAccessManager loop, same POSTs (median)",
                groups / median(bare));
    std::printf("%-58s %9.1f groups/s\n", "HttpPoster alone, same POSTs (median)", groups / median(poster));
    std::printf("%-58s %9.1f groups/s\n", "SendByWeb in a loop without the engine (median)", groups / median(direct));
    std::printf("%-58s %9.2f      (goal >= 0.8)\n", "ratio engine / bare (median of the rounds)", median(ratio));

    // 1,000,000 numbers end to end.
    const QStringList million = numbers(1000000);
    logLines = 0;
    const double seconds = engineRun(server, million, &logLines, &summary);
    std::printf("%-58s %9.3f s   (%d POSTs, %.0f numbers/s)\n", "1,000,000 numbers in groups of 300", seconds,
                server.requestCount(), 1000000 / seconds);
    std::printf("summary: %s; log lines: %lld; peak memory %.0f MB (server and earlier rounds included)\n",
                qPrintable(summary), logLines, PeakMemoryMb());

    // One group at a time against a peer that answers after 50 ms: what the
    // batch reaches, and what the same POSTs reach with several open at once.
    {
        ScriptedHttpServer slow;
        slow.setRecording(false);
        slow.setResponder(
            [answer](const ScriptedHttpServer::Request &) { return ScriptedHttpServer::Reply::slow(50, answer); });
        const int slowGroups = 40;
        std::printf("\nagainst a peer that answers after 50 ms, %d calls each\n", slowGroups);
        const double grouped = engineRun(slow, numbers(slowGroups * kWebGroupSize), &logLines, &summary);
        std::printf("%-58s %9.1f calls/s, %7.0f numbers/s\n", "the batch, groups of 300, one at a time",
                    slowGroups / grouped, slowGroups * kWebGroupSize / grouped);
        const double single = engineRun(slow, numbers(slowGroups), &logLines, &summary, 1);
        std::printf("%-58s %9.1f calls/s, %7.0f numbers/s\n",
                    "the batch, one number a call (chkOneSend), one at a time", slowGroups / single,
                    slowGroups / single);
        const QUrl slowUrl(slow.url("/CASServer/services/SmsAPI"));
        for (int inFlight : {1, 2, 4, 8})
            std::printf(
                "%-58s %9.1f calls/s\n",
                QStringLiteral("bare loop of the same POSTs, %1 open at once").arg(inFlight).toUtf8().constData(),
                slowGroups / ConcurrentPostLoop(slowUrl, kSoapHeaders, body, slowGroups, inFlight));
    }

    // Memory, each figure in a child run of its own: groups of one number,
    // so that the number of requests grows and nothing else; then 1,000,000
    // numbers in groups of 300.
    server.setRecording(false);
    const QString url = server.url("/CASServer/services/SmsAPI");
    const auto peak = [&url](int n, int group) {
        return ChildPeakMemoryMb({QStringLiteral("--peak"), QString::number(n), QString::number(group), url});
    };
    const double peak10k = peak(10000, 1);
    const double peak100k = peak(100000, 1);
    const double peakMillion = peak(1000000, kWebGroupSize);
    std::printf("%-58s %9.1f MB\n", "peak memory, web batch of 10,000 requests", peak10k);
    std::printf("%-58s %9.1f MB\n", "peak memory, web batch of 100,000 requests", peak100k);
    std::printf("%-58s %9.1f MB  (goal <= 10)\n", "difference", peak100k - peak10k);
    std::printf("%-58s %9.1f MB  (goal <= 100)\n", "peak memory, 1,000,000 numbers in groups of 300", peakMillion);
    return peak10k > 0 && peak100k > 0 && peakMillion > 0 ? 0 : 1;
}
