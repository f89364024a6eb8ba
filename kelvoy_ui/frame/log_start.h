#pragma once

#include <QString>

namespace kelvoy {

// Opens the log facility for this run at the trace threshold: on
// "<exeDir>/log/kelvoy.log" (the folder made when missing), else, when that
// folder cannot be made or the file in it cannot be opened for writing (a
// link, a FIFO or a folder stands in its place among the causes), on
// "kelvoy.log" in the user's own log folder (UserLogDir; the folders
// made there are the user's alone), whose log then starts with a warning
// saying why. Returns the line the window shows first: empty when the folder
// beside the executable is used; otherwise where the log is and why, or that
// this run is not logged and why. GUI thread, before any other thread of ours
// starts (see LogManager::Init).
QString StartLog(const QString &exeDir);

} // namespace kelvoy
