#pragma once
// Mounting a network volume from its address (smb://, sftp://, dav://, ftp://, …) through GVfs:
// `gio mount` runs detached from the caller, with no password given and no terminal to ask one
// on (its standard input is closed). A password in the address is dropped before the address
// goes to the command line, where every user of the machine could read it. A mount that fails is
// told through the failure reporter with gio's own message; a mount that succeeds shows up where
// the volumes are watched. Main thread.

#include "ZKSingleton.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>

class ZKVolumeMountMgr : public QObject, public ZKSingleton<ZKVolumeMountMgr> {
    Q_OBJECT
public:
    // Told of a mount that failed: the address (without its password) and gio's message.
    using FailureReporter = std::function<void(const QString &url, const QString &message)>;
    // An empty reporter puts the standard one back (a log line).
    static void setFailureReporter(FailureReporter reporter);

    // The program run for a mount; tests put a stand-in in its place. Empty: "gio".
    static void setMountProgram(const QString &program);

    // Starts the mount. False when the address is not one that can be mounted (no scheme, a local
    // file, or not a valid URL); that is reported too.
    bool mountVolumeWithURL(const QUrl &url);

    // The address as it may be shown or stored: without its password.
    static QUrl urlWithoutPassword(const QUrl &url);

Q_SIGNALS:
    void mountFinished(const QString &url, bool succeeded);

private:
    friend ZKSingleton;
    ZKVolumeMountMgr() = default;
    static void reportFailure(const QString &url, const QString &message);
};
