#pragma once

#include <QString>

namespace kelvoy {

// Everything from the start notice to the end of the event loop: language,
// translator, main window, event loop. logNotice, when not empty, is the log
// pane's first line, there before the run starts (StartLog's answer), and is
// printed with the start notice. Returns the loop's result. GUI thread, with
// the QApplication and the log facility already set up.
int KelvoyRun(int argc, char *argv[], const QString &logNotice = QString());

// Called by main once the log is closed, with the result it is about to
// return. Returns, unless a thread of the process still waits for the system
// bus (LogindSleepBlock): QtDBus's own thread may then be connecting still,
// and its static destructor would hold the exit until it is done, for good on
// a bus that never answers. Then the process ends here with result, without
// static destructors. GUI thread.
void EndUnlessBusWaiting(int result);

} // namespace kelvoy
