#pragma once

#include <QMainWindow>

#include "kelvoy_frame_form.h"

class GameResWorker;
class ProgressRelay;

// The program's only window: progress bar, log pane, About / Open Log Folder /
// Exit. Owns the repair worker and starts it on the process's first show.
// GUI thread only.
class KelvoyFrame : public QMainWindow {
    Q_OBJECT

public:
    explicit KelvoyFrame(QWidget *parent = nullptr);
    ~KelvoyFrame() override;

    GameResWorker *Worker() const { return worker_; }
    const KelvoyFrameForm &Form() const { return form_; }

    // Tests only: lets one process show more than one window that runs.
    static void ResetFirstShowForTesting();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private slots:
    void OnExit();
    void OnAbout();
    void OnOpenLogFolder();

private:
    void OnRepairBegin();
    void OnRepairProgress(double percent, const QString &msg);
    void OnRepairEnd();
    void ShowCompletion();
    // Asks the worker to stop and waits for it at its next checkpoint.
    void StopWorker();

    KelvoyFrameForm form_;
    GameResWorker *worker_ = nullptr;
    ProgressRelay *relay_ = nullptr;
    bool completed_ = false;
    bool closing_ = false;
};
