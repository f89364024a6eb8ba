#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "log_file.h"

// What the Open Log Folder tests read back: the starts their stand-in file
// manager recorded and the log's records of the command. Test thread only.

// One entry per start recorded in file: "cwd=<working folder>", then one line
// per argument. Empty when nothing was recorded.
QList<QStringList> RecordedStarts(const QString &file);

// The records of the log in logDir whose text contains text, in order.
QList<LogFile::Record> LogRecordsWith(const QString &logDir, const QString &text);
