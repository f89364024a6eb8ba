#pragma once

#include <functional>

#include <QMessageBox>
#include <QObject>
#include <QVector>

// Watches every QMessageBox that is shown in the process (GUI thread),
// records what it shows and then accepts it from inside its own event loop.
// A hook set with WhileOpen runs once, in the next box's event loop, before
// that box is accepted: the place to look at the window behind a modal box.
class MessageBoxWatcher : public QObject {
public:
    struct Box {
        QString title;
        QString text;
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons buttons;
        QWidget *parent;
    };

    MessageBoxWatcher();
    ~MessageBoxWatcher() override;

    void WhileOpen(std::function<void(QMessageBox *)> hook) { hook_ = std::move(hook); }
    const QVector<Box> &Boxes() const { return boxes_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QVector<Box> boxes_;
    std::function<void(QMessageBox *)> hook_;
};
