// Linked into every Qt test program when Qt is static and its CMake files do
// not import linked plugins themselves (before Qt 5.15): a static Qt loads no
// plugins from disk, so the offscreen platform the tests run on and the ICO
// reader the icon checks use are linked in and registered before main runs.
#include <QtPlugin>

Q_IMPORT_PLUGIN(QOffscreenIntegrationPlugin)
Q_IMPORT_PLUGIN(QICOPlugin)
