#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

// The front doors' view of the replies: the modem channel on the sender
// thread emits through it, so connections to it arrive queued.
class ReplyBoard : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    // A reply was stored in the inbox.
    void replyStored(const QDateTime &time, const QString &number, const QString &text);
    // A sender was put on the opt-out list by the reply.
    void optedOut(const QString &number);
};
