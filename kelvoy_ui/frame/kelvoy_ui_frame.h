#pragma once

#include <atomic>

#include <QElapsedTimer>
#include <QMainWindow>
#include <QStringList>

#include "game_res_catalogue.h"
#include "kelvoy_frame_form.h"
#include "progress_text.h"
#include "run_indicators.h"

namespace kelvoy {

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
    void OnRepairSummary(const QStringList &lines);
    void ShowCompletion();
    // Starts the worker's thread. When the system refuses one (QThread only
    // warns on stderr then), says so in the log and the pane and ends the
    // run as the worker's end would, so the completion box and Exit follow
    // as after any run.
    void StartWorker();
    // Asks the worker to stop, then waits until its thread has ended. The
    // worker never clears the request, so one asked for before its run has
    // begun holds through the whole run.
    void StopWorker();

    KelvoyFrameForm form_;
    GameResWorker *worker_ = nullptr;
    // Set on the worker's thread as it starts: a thread was made for it.
    std::atomic<bool> workerStarted_{false};
    ProgressRelay *relay_ = nullptr;
    // The bar's speed and time left, from the worker's meter at each delivery.
    ProgressText progressText_;
    QElapsedTimer runClock_;
    bool completed_ = false;
    // The run's summary, shown in the pane and again in the completion box.
    QStringList summary_;
    // A close or Exit was asked for: the run's end shows no completion box.
    bool stopped_ = false;
    // The run outside the window: no sleep, the taskbar's progress.
    RunIndicators indicators_;
};

} // namespace kelvoy
