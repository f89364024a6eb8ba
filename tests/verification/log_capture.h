#pragma once

#include <QString>
#include <QStringList>

// Reads back what the process's log facility wrote. Open() starts the facility
// once per process on a file in a private temporary folder; Take() returns the
// lines written since the previous Take() as "<level>|<text>", in order.
// spdlog writes on its own thread, so Take() logs a marker line and waits
// until the marker is in the file: every line logged before it is then there.
// GUI (test) thread only; needs the application object, whose end closes it.
class LogCapture {
public:
    static void Open();
    static QStringList Take();
};
