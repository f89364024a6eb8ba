/*
 * Finds a window's actions, widgets and worker in its Qt object tree, and shows a window so that
 * its worker runs whether or not this process has shown one before.
 */
#include "frame_parts.h"

#include "first_show.h"
#include "game_res_worker.h"
#include "kelvoy_ui_frame.h"

using namespace kelvoy;

namespace {

template <typename T>
T *Part(const KelvoyFrame &frame, const char *name)
{
    // The search covers all descendants and matches class as well as name, so an object of another
    // class under that name gives null.
    return frame.findChild<T *>(QLatin1String(name));
}

} // namespace

FrameParts FrameParts::Of(const KelvoyFrame &frame)
{
    FrameParts parts;
    parts.actionExit = Part<QAction>(frame, "actionExit");
    parts.actionAbout = Part<QAction>(frame, "actionAbout");
    parts.actionOpenLogFolder = Part<QAction>(frame, "actionOpenLogFolder");
    parts.centralwidget = Part<QWidget>(frame, "centralwidget");
    parts.verticalLayout = Part<QVBoxLayout>(frame, "verticalLayout");
    parts.outputLayout = Part<QVBoxLayout>(frame, "outputLayout");
    parts.progressBar = Part<QProgressBar>(frame, "progressBar");
    parts.outputLabel = Part<QLabel>(frame, "outputLabel");
    parts.outputEdit = Part<QTextEdit>(frame, "outputEdit");
    parts.menuBar = Part<QMenuBar>(frame, "menuBar");
    parts.menuHelp = Part<QMenu>(frame, "menuHelp");
    parts.mainToolBar = Part<QToolBar>(frame, "mainToolBar");
    parts.statusbar = Part<QStatusBar>(frame, "statusbar");
    parts.worker = frame.findChild<GameResWorker *>();
    return parts;
}

void ShowAndRun(KelvoyFrame &frame)
{
    // Read before show(), which may change the answer; the wrong one would leave the worker idle
    // or start it twice.
    const bool first = first_show::IsSet();
    frame.show();
    if (!first)
        FrameParts::Of(frame).worker->start();
}
