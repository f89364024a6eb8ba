#pragma once

#include <QEvent>
#include <QObject>

// Counts the queued calls posted to one object: each is one wake-up of the
// thread that object lives in. Construct and read it on that thread.
class WakeUpCounter : public QObject {
public:
    explicit WakeUpCounter(QObject *watched) { watched->installEventFilter(this); }

    long count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MetaCall)
            ++count;
        return false;
    }
};
