#pragma once

class QAction;
class QLabel;
class QMainWindow;
class QMenu;
class QMenuBar;
class QProgressBar;
class QStatusBar;
class QTextEdit;
class QToolBar;
class QVBoxLayout;
class QWidget;

namespace kelvoy {

// The main window's widget tree. Built once by Setup on the GUI thread; the
// widgets are owned by the window through Qt parenting.
struct KelvoyFrameForm {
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

    void Setup(QMainWindow *window);
    // The window's own texts (context "KelvoyFrame"), then the command texts
    // (context "QMessageBox"), looked up once.
    void SetTexts(QMainWindow *window);
};

} // namespace kelvoy
