#pragma once

#include <atomic>

#include <QMainWindow>

#include "game_res_catalogue.h"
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
    // A window whose worker checks the parts against catalogue.
    explicit KelvoyFrame(const GameResCatalogue &catalogue, QWidget *parent = nullptr);
    ~KelvoyFrame() override;

    // Adds text to the log pane as a line of its own; before the first show
    // it is the pane's first line.
    void ShowNotice(const QString &text);

    GameResWorker *Worker() const { return worker_; }
    const KelvoyFrameForm &Form() const { return form_; }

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
    // Asks the worker to stop and waits until its thread has ended. The run
    // clears the worker's flag as its first step, so a request made before
    // that step would be lost: the run's Begin signal asks again once
    // stopping_ is set (see the constructor), and the request is repeated
    // while waiting, in case the flag is cleared at any later point. The
    // repeat alone would not do: a stop before the thread has started ends
    // the wait at once, and a short run ends before the first repeat.
    void StopWorker();

    KelvoyFrameForm form_;
    GameResWorker *worker_ = nullptr;
    ProgressRelay *relay_ = nullptr;
    bool completed_ = false;
    // Set by the GUI thread when a stop is asked for and never cleared; read
    // by the worker's thread when its run begins.
    std::atomic<bool> stopping_{false};
};
