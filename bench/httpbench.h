#pragma once

#include "platform/httpposter.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrl>

#include <algorithm>
#include <functional>

// The yardsticks of the HTTP channels' benchmarks: the same POSTs (the
// channel's own body and headers) in a bare QNetworkAccessManager loop, and
// through HttpPoster alone. Seconds for n POSTs.

inline QNetworkRequest PostRequest(const QUrl &url, const HttpPoster::Headers &headers, bool connectionClose)
{
    QNetworkRequest request(url);
    for (const auto &h : headers)
        request.setRawHeader(h.first, h.second);
    if (connectionClose)
        request.setRawHeader("Connection", "close");
    return request;
}

inline double BarePostLoop(const QUrl &url, const HttpPoster::Headers &headers, const QByteArray &body, int n,
                           bool connectionClose)
{
    QNetworkAccessManager nam;
    const QNetworkRequest request = PostRequest(url, headers, connectionClose);
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < n; ++i) {
        QNetworkReply *reply = nam.post(request, body);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        if (!reply->isFinished())
            loop.exec();
        (void)reply->readAll();
        reply->deleteLater();
    }
    return double(clock.nsecsElapsed()) / 1e9;
}

inline double PosterPostLoop(const QUrl &url, const HttpPoster::Headers &headers, const QByteArray &body, int n)
{
    HttpPoster poster(30000);
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < n; ++i)
        (void)poster.post(url, headers, body);
    return double(clock.nsecsElapsed()) / 1e9;
}

// The same POSTs with inFlight of them open at once (a fresh connection
// each): what several requests in flight would gain against a slow peer.
inline double ConcurrentPostLoop(const QUrl &url, const HttpPoster::Headers &headers, const QByteArray &body, int n,
                                 int inFlight)
{
    QNetworkAccessManager nam;
    const QNetworkRequest request = PostRequest(url, headers, true);
    QEventLoop loop;
    int started = 0, finished = 0;
    std::function<void()> startOne = [&] {
        QNetworkReply *reply = nam.post(request, body);
        ++started;
        QObject::connect(reply, &QNetworkReply::finished, &loop, [&, reply] {
            (void)reply->readAll();
            reply->deleteLater();
            if (++finished == n)
                loop.quit();
            else if (started < n)
                startOne();
        });
    };
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < std::min(n, inFlight); ++i)
        startOne();
    loop.exec();
    return double(clock.nsecsElapsed()) / 1e9;
}
