#include "kelvoy_ui_frame.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QMessageBox>
#include <QProgressBar>
#include <QTextEdit>
#include <QTimer>

#include "file_manager.h"
#include "first_show.h"
#include "game_res_worker.h"
#include "log_line.h"
#include "log_manager.h"
#include "progress_relay.h"
#include "run_texts.h"

namespace kelvoy {

KelvoyFrame::KelvoyFrame(QWidget *parent) : KelvoyFrame(GameResCatalogue::Compiled(), parent)
{}

KelvoyFrame::KelvoyFrame(const GameResCatalogue &catalogue, QWidget *parent) : QMainWindow(parent)
{
    form_.Setup(this);
    form_.SetTexts(this);

    connect(form_.actionExit, &QAction::triggered, this, &KelvoyFrame::OnExit);
    connect(form_.actionAbout, &QAction::triggered, this, &KelvoyFrame::OnAbout);
    connect(form_.actionOpenLogFolder, &QAction::triggered, this, &KelvoyFrame::OnOpenLogFolder);

    worker_ = new GameResWorker(catalogue, this);
    connect(
        worker_, &QThread::started, this, [this] { workerStarted_.store(true); }, Qt::DirectConnection);
    connect(worker_, &QThread::finished, this, [this] {
        LOG_INFO << "[repair res issues] finished";
        indicators_.End();
        QTimer::singleShot(0, this, [this] { ShowCompletion(); });
    });

    // Progress goes through the relay: the worker emits one signal per hashed
    // chunk, and a queued delivery (a GUI wake-up) for each would slow
    // hashing down and let the event queue grow without bound.
    relay_ = new ProgressRelay(this);
    connect(worker_, &GameResWorker::RepairLauncherGameResBegin, this, &KelvoyFrame::OnRepairBegin);
    connect(worker_, &GameResWorker::RepairLauncherGameResProgress, relay_, &ProgressRelay::Post, Qt::DirectConnection);
    connect(relay_, &ProgressRelay::Delivered, this, &KelvoyFrame::OnRepairProgress);
    connect(worker_, &GameResWorker::RepairLauncherGameResSummary, this, &KelvoyFrame::OnRepairSummary);
    connect(worker_, &GameResWorker::RepairLauncherGameResPartDecided, this,
            [this](PartOutcome outcome) { indicators_.PartDecided(outcome); });
    connect(worker_, &GameResWorker::RepairLauncherGameResEnd, this, &KelvoyFrame::OnRepairEnd);
}

KelvoyFrame::~KelvoyFrame()
{
    StopWorker();
}

void KelvoyFrame::ShowNotice(const QString &text)
{
    form_.outputEdit->append(text);
}

void KelvoyFrame::showEvent(QShowEvent *)
{
    if (first_show::IsSet()) {
        LOG_INFO << "[repair res issues] to start";
        indicators_.Begin(this);
        StartWorker();
    }
    first_show::Clear();
}

void KelvoyFrame::StartWorker()
{
    worker_->start(QThread::InheritPriority);
    // Not running and never started: no thread was made. A finished thread
    // cannot tell, as Qt marks a thread it could not make finished on
    // Windows (not on Linux), and emits no finished signal for it either.
    if (worker_->isRunning() || workerStarted_.load())
        return;
    const QString reason = QStringLiteral("the check could not start: the system refused a thread for it");
    LOG_ERROR << "[repair res issues] not started: the system refused a thread for the worker";
    form_.outputEdit->append(QLatin1String(runtext::kRepairTag) + reason);
    summary_ = QStringList{reason};
    completed_ = true;
    indicators_.End();
    QTimer::singleShot(0, this, [this] { ShowCompletion(); });
}

void KelvoyFrame::closeEvent(QCloseEvent *event)
{
    StopWorker();
    event->accept();
}

void KelvoyFrame::StopWorker()
{
    stopped_ = true;
    worker_->RequestExit();
    worker_->wait();
    indicators_.Dismissed();
}

void KelvoyFrame::OnRepairBegin()
{
    form_.progressBar->setValue(0);
    runClock_.start();
}

void KelvoyFrame::OnRepairProgress(double percent, const QString &msg)
{
    // Truncation toward zero; values the bar cannot show leave it where it is.
    if (percent > -1.0 && percent < 101.0)
        form_.progressBar->setValue(static_cast<int>(percent));
    // Read at each delivery the relay makes anyway: no wake-up of its own.
    const HashMeter &meter = worker_->Meter();
    progressText_.Sample(runClock_.elapsed(), meter.bytes.load(std::memory_order_relaxed),
                         meter.total.load(std::memory_order_relaxed), meter.active.load(std::memory_order_relaxed));
    form_.progressBar->setFormat(progressText_.Format());
    if (!msg.isEmpty())
        form_.outputEdit->append(msg);
    indicators_.Progress(form_.progressBar->value());
}

void KelvoyFrame::OnRepairEnd()
{
    form_.progressBar->setValue(100);
    progressText_.Sample(runClock_.elapsed(), 0, 0, false);
    form_.progressBar->setFormat(progressText_.Format());
    completed_ = true;
}

void KelvoyFrame::OnRepairSummary(const QStringList &lines)
{
    summary_ = lines;
    for (const QString &line : lines)
        form_.outputEdit->append(line);
}

void KelvoyFrame::ShowCompletion()
{
    // A run cut short by close or Exit still ends with its End signal.
    if (!completed_ || stopped_)
        return;
    // The box's title and sentence as always; the summary below them.
    QMessageBox box(QMessageBox::Information, QMessageBox::tr("help title"), QMessageBox::tr("check finished"),
                    QMessageBox::Ok, this);
    box.setInformativeText(summary_.join(QLatin1Char('\n')));
    box.exec();
    indicators_.Dismissed();
}

void KelvoyFrame::OnExit()
{
    StopWorker();
    QCoreApplication::quit();
}

void KelvoyFrame::OnAbout()
{
    QMessageBox::information(this, QMessageBox::tr("help title"), QMessageBox::tr("help content"), QMessageBox::Ok,
                             QMessageBox::NoButton);
}

void KelvoyFrame::OnOpenLogFolder()
{
    const QString folder = QString::fromUtf8(LogManager::Instance().GetLogDir().c_str());
    if (ShowLogFileInFileManager(folder))
        LOG_INFO << "open log folder success";
    else
        LOG_WARNING << "open log folder failed";
}

} // namespace kelvoy
