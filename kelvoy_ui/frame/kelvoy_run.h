#pragma once

#include <QString>

// Everything from the start notice to the end of the event loop: language,
// translator, main window, event loop. logNotice, when not empty, is the log
// pane's first line, there before the run starts (StartLog's answer), and is
// printed with the start notice. Returns the loop's result. GUI thread, with
// the QApplication and the log facility already set up.
int KelvoyRun(int argc, char *argv[], const QString &logNotice = QString());
