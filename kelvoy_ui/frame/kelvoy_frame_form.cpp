/*
 * Builds the main window's widgets and gives them their texts in two passes. Setup creates and
 * names the objects and nests them in the window's menu bar, tool bar, central layout and status
 * bar; SetTexts then fills in titles, tool tips and accessible names through the installed
 * translator. Setup has to run first, since SetTexts dereferences the pointers it stores. No
 * signal is connected here, so the actions do nothing until the window's class connects them.
 */
#include "kelvoy_frame_form.h"

#include <QAction>
#include <QCoreApplication>
#include <QIcon>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QStatusBar>
#include <QTextEdit>
#include <QToolBar>
#include <QVBoxLayout>

namespace kelvoy {

namespace {

// The window is the action's parent and deletes it, so the menu and the tool bar can show the same
// action without owning it. The action has no text until SetTexts runs.
QAction *MakeAction(QMainWindow *window, const char *objectName, const char *iconPath)
{
    auto *action = new QAction(window);
    action->setObjectName(QString::fromLatin1(objectName));
    QIcon icon;
    icon.addFile(QString::fromLatin1(iconPath), QSize(), QIcon::Normal, QIcon::Off);
    action->setIcon(icon);
    return action;
}

} // namespace

void KelvoyFrameForm::Setup(QMainWindow *window)
{
    // A name the caller has already given the window is kept.
    if (window->objectName().isEmpty())
        window->setObjectName(QStringLiteral("KelvoyFrame"));
    window->resize(800, 600);

    actionExit = MakeAction(window, "actionExit", ":/images/exit.png");
    actionAbout = MakeAction(window, "actionAbout", ":/images/info.png");
    actionOpenLogFolder = MakeAction(window, "actionOpenLogFolder", ":/images/open.png");

    centralwidget = new QWidget(window);
    centralwidget->setObjectName(QStringLiteral("centralwidget"));
    verticalLayout = new QVBoxLayout(centralwidget);
    verticalLayout->setSpacing(6);
    verticalLayout->setContentsMargins(11, 11, 11, 11);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    // Made without a parent: addLayout below hands it to verticalLayout. The widgets put in it are
    // children of centralwidget from the start.
    outputLayout = new QVBoxLayout();
    outputLayout->setSpacing(6);
    outputLayout->setObjectName(QStringLiteral("outputLayout"));

    progressBar = new QProgressBar(centralwidget);
    progressBar->setObjectName(QStringLiteral("progressBar"));
    // With this range the bar's value is the percentage itself: 37 shows as 37%.
    progressBar->setRange(0, 100);
    progressBar->setValue(0);
    outputLayout->addWidget(progressBar);

    outputLabel = new QLabel(centralwidget);
    outputLabel->setObjectName(QStringLiteral("outputLabel"));
    outputLayout->addWidget(outputLabel);

    outputEdit = new QTextEdit(centralwidget);
    outputEdit->setObjectName(QStringLiteral("outputEdit"));
    // Stops the user from editing only; append() from code still works.
    outputEdit->setReadOnly(true);
    outputLayout->addWidget(outputEdit);

    verticalLayout->addLayout(outputLayout);
    window->setCentralWidget(centralwidget);

    menuBar = new QMenuBar(window);
    menuBar->setObjectName(QStringLiteral("menuBar"));
    menuBar->setGeometry(QRect(0, 0, 800, 22));
    menuHelp = new QMenu(menuBar);
    menuHelp->setObjectName(QStringLiteral("menuHelp"));
    window->setMenuBar(menuBar);

    mainToolBar = new QToolBar(window);
    mainToolBar->setObjectName(QStringLiteral("mainToolBar"));
    window->addToolBar(Qt::TopToolBarArea, mainToolBar);

    statusbar = new QStatusBar(window);
    statusbar->setObjectName(QStringLiteral("statusbar"));
    window->setStatusBar(statusbar);

    // A menu appears in the bar through its menuAction; being the bar's child is not enough. About
    // and log go in both the menu and the tool bar as the same action, so a changed text or state
    // shows in both.
    menuBar->addAction(menuHelp->menuAction());
    menuHelp->addAction(actionAbout);
    menuHelp->addAction(actionOpenLogFolder);
    mainToolBar->addAction(actionAbout);
    mainToolBar->addAction(actionOpenLogFolder);
    mainToolBar->addSeparator();
    mainToolBar->addAction(actionExit);
}

void KelvoyFrameForm::SetTexts(QMainWindow *window)
{
    // Texts are looked up at the time of this call, so the translator has to be installed before
    // it; one installed later leaves them as they are.
    window->setWindowTitle(QCoreApplication::translate("KelvoyFrame", "Dunmarrow"));
    outputLabel->setText(QCoreApplication::translate("KelvoyFrame", "Log:"));

    // A key the catalogue lacks under this context comes back unchanged, so the menu would then
    // read "help".
    menuHelp->setTitle(QMessageBox::tr("help"));
    actionAbout->setText(QMessageBox::tr("about"));
    actionAbout->setToolTip(QMessageBox::tr("about the tool"));
    actionExit->setText(QMessageBox::tr("exit"));
    actionExit->setToolTip(QMessageBox::tr("exit the tool"));
    actionOpenLogFolder->setText(QMessageBox::tr("log"));
    actionOpenLogFolder->setToolTip(QMessageBox::tr("open log folder"));

    // For screen readers, so the progress and the summary can be announced.
    progressBar->setAccessibleName(QMessageBox::tr("accessible progress"));
    progressBar->setAccessibleDescription(QMessageBox::tr("accessible progress description"));
    outputEdit->setAccessibleName(QMessageBox::tr("accessible log"));
    outputEdit->setAccessibleDescription(QMessageBox::tr("accessible log description"));
}

} // namespace kelvoy
