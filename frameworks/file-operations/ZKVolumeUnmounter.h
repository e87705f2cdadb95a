#pragma once
// Ejecting volumes. Through udisks2 when the system bus and its client are there
// ("udisksctl unmount", and with the Option modifier also "power-off" of the drive, as "safely
// remove"), else "umount". Commands run as child processes with argument lists, never a shell;
// the main thread does not wait for them. The end is posted: "ZKVolumeEjectedNotification" or
// "ZKVolumeEjectFailedNotification" (user info "key_fileURL": the mount point, "key_error").

#include "ZKFileDesc.h"

#include <QList>
#include <QStringList>

inline const QString kZKVolumeEjectedNotification = QStringLiteral("ZKVolumeEjectedNotification");
inline const QString kZKVolumeEjectFailedNotification = QStringLiteral("ZKVolumeEjectFailedNotification");

class ZKVolumeUnmounter {
public:
    enum Modifier { OptionModifier = 1 << 19 };   // the Option key: power the drive off too

    // `volume`: a mount point.
    static void ejectVolumeWithModifiers(const ZKFileDescPtr &volume, int modifiers);
    static void ejectVolumesWithModifiers(const ZKFileDescList &volumes, int modifiers);

    // The command lines for one volume, in order; the first that fails ends the eject. Without
    // udisks: umount of the mount point.
    static QList<QStringList> commandsFor(const QByteArray &mountPoint, const QByteArray &device, int modifiers,
                                          const QString &udisksctl);
    // The udisks client when it can work (its program and the system bus are there); else empty.
    static QString udisksClient();
};
