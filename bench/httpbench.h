#pragma once

#include "platform/httpposter.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrl>

// The yardsticks of the HTTP channels' benchmarks: the same POSTs (the
// channel's own body and headers) in a bare QNetworkAccessManager loop, and
// through HttpPoster alone. Seconds for n POSTs.

inline double BarePostLoop(const QUrl &url, const HttpPoster::Headers &headers, const QByteArray &body, int n,
                           bool connectionClose)
{
    QNetworkAccessManager nam;
    QNetworkRequest request(url);
    for (const auto &h : headers)
        request.setRawHeader(h.first, h.second);
    if (connectionClose)
        request.setRawHeader("Connection", "close");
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
