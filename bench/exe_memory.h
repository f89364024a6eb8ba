#pragma once

#include <QString>

#include <functional>

// Peak memory of the built kelvoy_ui on a real X server. Linux only; the
// calling thread blocks throughout.
namespace bench {

struct ExeMemory {
    bool ok = false;
    QString error;
    long peakKiB = 0;        // VmHWM once the run has finished
    long residentKiB = 0;    // VmRSS at the same moment
    bool mesaDriver = false; // Mesa's GLX driver (libGLX_mesa, a *_dri.so) is mapped
    double seconds = 0;      // from start to the "finished" line in the log
};

// Starts an Xvfb of its own on a free display (-displayfd), runs a copy of
// exe (in a fresh folder, since the tool logs beside itself) with an empty
// APPDATA (so its one run finds no game) unless prepare fills it, waits for the run's "finished" log
// line and the completion dialog, reads VmHWM and VmRSS from
// /proc/<pid>/status, then kills the tool and the server.
// glIntegration: the QT_XCB_GL_INTEGRATION to set, or empty to leave it unset
// (the tool then chooses its own). prepare, when given, fills the APPDATA
// folder first (a launcher's store naming a game to check); false stops.
ExeMemory MeasureExeMemory(const QString &exe, const QString &glIntegration,
                           const std::function<bool(const QString &appData)> &prepare = {});

} // namespace bench
