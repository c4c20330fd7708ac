// The peers of "scripts/run.sh --demo": the modem simulator on a
// pseudo-terminal and a REST SMS service on 127.0.0.1, the same ones the
// tests use, so that the console can send without hardware or an account.
//   sms_demo_peers INFO-FILE
// Writes "modem=<device>" and "rest=<base address>" lines to INFO-FILE once
// both answer, then serves until SIGINT or SIGTERM.

#include "modemsimulator.h"
#include "scriptedhttpserver.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <csignal>
#include <cstdio>

namespace {

using Reply = ScriptedHttpServer::Reply;

Reply json(const char *body)
{
    return Reply::ok(QByteArray(body), "application/json;charset=UTF-8");
}

// Accepts every message and tells the balance of a generous demo account.
Reply restAnswer(const ScriptedHttpServer::Request &request)
{
    if (request.target.endsWith("/api/account/sms/"))
        return json(R"({"success":true,"amount":10000,"lastSendDate":null,"sendAmount":"0","totalAmount":"10000"})");
    if (request.target.endsWith("/sms/"))
        return json(R"({"success":true,"msg":"演示服务已收下"})");
    return Reply::withStatus(404, "not found");
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: sms_demo_peers INFO-FILE\n");
        return 2;
    }
    // The signals are taken by sigwait below, on this thread only: block them
    // before the peers start their threads, which inherit the mask.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    ModemSimulator modem;
    if (!modem.isValid()) {
        std::fprintf(stderr, "sms_demo_peers: no pseudo-terminal: %s\n", qPrintable(modem.setupError()));
        return 1;
    }
    ScriptedHttpServer rest;
    rest.setResponder(restAnswer);

    QFile info(QString::fromLocal8Bit(argv[1]));
    if (!info.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "sms_demo_peers: %s: %s\n", argv[1], qPrintable(info.errorString()));
        return 1;
    }
    QTextStream(&info) << "modem=" << modem.devicePath() << "\nrest=" << rest.url(QStringLiteral("/sms-rest/")) << "\n";
    info.close();

    int signal = 0;
    sigwait(&stop, &signal);
    return 0;
}
