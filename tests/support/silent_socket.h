#pragma once

#include <QString>

// A stand-in for a system bus that accepts and never answers: listens on a
// unix socket at path; the system takes connections into the backlog, and
// nothing reads or writes them. The listening descriptor (close it when
// done), or -1 when it cannot. Linux only.
int ListenSilently(const QString &path);
