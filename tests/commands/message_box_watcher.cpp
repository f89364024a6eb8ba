/*
 * Filters the whole application's events to catch message boxes as they appear, copies what each
 * shows, and queues a call that runs the pending hook and then accepts the box.
 */
#include "message_box_watcher.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QVariant>

MessageBoxWatcher::MessageBoxWatcher()
{
    QCoreApplication::instance()->installEventFilter(this);
}

MessageBoxWatcher::~MessageBoxWatcher()
{
    QCoreApplication::instance()->removeEventFilter(this);
}

bool MessageBoxWatcher::eventFilter(QObject *watched, QEvent *event)
{
    auto *box = qobject_cast<QMessageBox *>(watched);
    if (box && event->type() == QEvent::Show && !box->property("kelvoyWatched").toBool()) {
        box->setProperty("kelvoyWatched", true);
        boxes_.append({box->windowTitle(), box->text(), box->icon(), box->standardButtons(), box->parentWidget()});
        // Posted now, delivered by the box's own event loop once exec() runs.
        std::function<void(QMessageBox *)> hook = std::move(hook_);
        // A moved-from std::function is left in an unspecified state; clearing it keeps the hook
        // to one box.
        hook_ = nullptr;
        QTimer::singleShot(0, box, [box, hook] {
            if (hook)
                hook(box);
            box->accept();
        });
    }
    return QObject::eventFilter(watched, event);
}
