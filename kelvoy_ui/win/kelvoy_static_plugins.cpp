// Compiled into kelvoy_ui when Qt is linked statically and its CMake files do
// not import linked plugins themselves (before Qt 5.15; see CMakeLists.txt): a
// static Qt cannot load plugins from disk, so the ones the program needs are
// linked in and registered here before main runs.
#include <QtPlugin>

Q_IMPORT_PLUGIN(QWindowsIntegrationPlugin)   // the Windows platform integration
Q_IMPORT_PLUGIN(QWindowsVistaStylePlugin)    // the native widget style
Q_IMPORT_PLUGIN(QICOPlugin)                  // reads :/kelvoy_app_logo.ico
