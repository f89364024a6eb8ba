// Linked into every Qt test program when Qt is static (the Windows builds):
// a static Qt loads no plugins from disk, so the offscreen platform the tests
// run on and the ICO reader the icon checks use are linked in and registered
// before main runs.
#include <QtPlugin>

Q_IMPORT_PLUGIN(QOffscreenIntegrationPlugin)
Q_IMPORT_PLUGIN(QICOPlugin)
