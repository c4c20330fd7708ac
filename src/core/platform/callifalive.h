#pragma once

#include <QCoreApplication>
#include <QPointer>

#include <utility>

// Calls call(*object) later on the application's thread (the UI thread), if
// object still lives then. For work on another thread (the sender) that
// answers an object of the UI thread: whether that object lives can be asked
// only on its own thread, since it may die between a look on the sender
// thread and the call that follows it. So the call is posted to the
// application object, which outlives every window, and the pointer is looked
// at when the call runs.
template<typename T, typename Call> void CallIfAlive(QPointer<T> object, Call call)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [object = std::move(object), call = std::move(call)]() mutable {
            if (T *alive = object.data())
                call(*alive);
        },
        Qt::QueuedConnection);
}
