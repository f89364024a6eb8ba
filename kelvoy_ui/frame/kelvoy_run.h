#pragma once

// Everything from the start notice to the end of the event loop: language,
// translator, main window, event loop. Returns the loop's result. GUI thread,
// with the QApplication and the log facility already set up.
int KelvoyRun(int argc, char *argv[]);
