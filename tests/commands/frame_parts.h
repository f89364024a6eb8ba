#pragma once

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QStatusBar>
#include <QTextEdit>
#include <QToolBar>
#include <QVBoxLayout>

namespace kelvoy {
class GameResWorker;
class KelvoyFrame;
} // namespace kelvoy

// The parts of a window that tests look at, found under it by object name
// (and the worker by its type), as a user's tools would find them: the
// window offers no accessors of its own. A part that is missing is null.
// GUI thread only.
struct FrameParts {
    QAction *actionExit = nullptr;
    QAction *actionAbout = nullptr;
    QAction *actionOpenLogFolder = nullptr;
    QWidget *centralwidget = nullptr;
    QVBoxLayout *verticalLayout = nullptr;
    QVBoxLayout *outputLayout = nullptr;
    QProgressBar *progressBar = nullptr;
    QLabel *outputLabel = nullptr;
    QTextEdit *outputEdit = nullptr;
    QMenuBar *menuBar = nullptr;
    QMenu *menuHelp = nullptr;
    QToolBar *mainToolBar = nullptr;
    QStatusBar *statusbar = nullptr;
    kelvoy::GameResWorker *worker = nullptr;

    static FrameParts Of(const kelvoy::KelvoyFrame &frame);
};

// Shows the window so that its worker runs: the process's first show starts
// it, as in the tool; in a test process that has shown a window before, the
// worker is started here.
void ShowAndRun(kelvoy::KelvoyFrame &frame);
