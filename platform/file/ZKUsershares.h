#pragma once
// Folders shared with Samba usershares ("net usershare add"). Each usershare is a file in the
// usershare folder, the one smb.conf's "usershare path" names in its [global] section (by default
// /var/lib/samba/usershares); its "path=" line names the shared folder. No such folder means
// nothing is shared.
//
// Files that cannot be read, are not regular files (links included), are bigger than
// kMaxDefinitionSize or hold no usable "path=" line are ignored. The lookup reads the disk: call
// it off the main thread. Thread-safe.

#include "ZKFileDesc.h"

#include <QString>

class ZKUsershares {
public:
    static constexpr qint64 kMaxDefinitionSize = 64 * 1024;
    static constexpr qint64 kMaxConfigSize = 1024 * 1024;
    static inline const QString kDefaultUsersharePath = QStringLiteral("/var/lib/samba/usershares");
    static inline const QString kSambaConfigPath = QStringLiteral("/etc/samba/smb.conf");

    // Whether a usershare names the folder (its path or, for a link, the folder it leads to).
    static bool isSharedDirectory(const ZKFileDescPtr &dir);
    static bool isSharedPath(const QString &path);

    // The folder of usershare definitions: the override when set, else smb.conf's "usershare path",
    // else the default.
    static QString usersharePath();
    // The "usershare path" of an smb.conf text, empty when it names none.
    static QString usersharePathFromConfig(const QByteArray &config);
    // Points the lookup at another folder (tests); an empty string goes back to smb.conf.
    static void setUsersharePathOverride(const QString &path);
};
