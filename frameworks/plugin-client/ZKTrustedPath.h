#pragma once
// Opens a file only when nobody but its trusted owners could have put it there: every component
// of the absolute path, "/" included, is opened without following links, and each must be owned
// by root or by `owner` and writable by nobody else (a sticky folder, like /tmp, may be writable
// by others: they cannot swap what a trusted owner keeps in it). The answer is a descriptor of the
// checked file (O_PATH, close-on-exec), so what is used later is what was checked.

#include <QByteArray>
#include <QString>
#include <sys/types.h>

namespace ZKTrustedPath {

// The checked file's descriptor, or -1 and why.
int open(const QByteArray &absolutePath, uid_t owner, QString *why = nullptr);
// The same for an executable found through links: the links are resolved first, then the
// resolved path is checked; answers the resolved path to run (empty and why when refused).
QByteArray trustedTool(const QByteArray &path, uid_t owner, QString *why = nullptr);

} // namespace ZKTrustedPath
