#pragma once

#include <QString>

namespace kelvoy {

// Shows the log file "kelvoy.log" of the given folder in the desktop's file
// manager, started detached with its arguments passed as arguments (never
// through a shell). Windows: explorer /select,<file>; elsewhere: xdg-open on
// the folder. True when the file manager could be started. GUI thread.
bool ShowLogFileInFileManager(const QString &logFolder);

} // namespace kelvoy
