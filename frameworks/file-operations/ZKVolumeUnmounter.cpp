/*
 * Ejects volumes by running external commands one after another and posting how it ended.
 * commandsFor() chooses the command lines, ejectVolumeWithModifiers() puts them in a shared list,
 * and runCommands() launches the first and calls itself again from the completion callback. The
 * emptied list ends the chain: with no error text it posts success, otherwise failure.
 */
#include "ZKVolumeUnmounter.h"

#include "QOFileOpSupport.h"
#include "QOFileOperationKeys.h"
#include "QOTask.h"
#include "ZKLocalizedString.h"
#include "ZKNotificationCenter.h"
#include "ZKVolume.h"

#include <QFile>
#include <QStandardPaths>
#include <memory>

namespace {
// Handles one step per call. The list is shared because the callbacks outlive the call that
// launched them and all consume the same list; `lastError` is looked at only once that list is
// empty.
void runCommands(std::shared_ptr<QList<QStringList>> commands, QByteArray mountPoint, QString lastError)
{
    if (commands->isEmpty()) {
        const QVariantMap info{{kKeyFileURL, QOFileOp::urlOf(mountPoint)}};
        if (lastError.isEmpty())
            ZKNotificationCenter::defaultCenter().post(kZKVolumeEjectedNotification, nullptr, info);
        else
            ZKNotificationCenter::defaultCenter().post(kZKVolumeEjectFailedNotification, nullptr,
                                                       QVariantMap{{kKeyFileURL, QOFileOp::urlOf(mountPoint)}, {kKeyError, lastError}});
        return;
    }
    const QStringList cmd = commands->takeFirst();
    QOTask::launchAsync(cmd.first(), cmd.mid(1), QString(), QString(), nullptr,
                        [commands, mountPoint](int status, const QString &, const QString &error) {
                            if (status != 0) {
                                // Dropping the remaining steps keeps a failed unmount from being
                                // followed by a power-off, and the empty list sends the next call
                                // straight to the failure post.
                                commands->clear();
                                // The text passed on must not be empty, since that would be read
                                // as success; a tool that failed without printing anything gets
                                // the stock message.
                                runCommands(commands, mountPoint,
                                            error.trimmed().isEmpty() ? ZKLocalizedString(QStringLiteral("The volume could not be ejected."))
                                                                      : error.trimmed());
                                return;
                            }
                            runCommands(commands, mountPoint, QString());
                        });
}
} // namespace

QString ZKVolumeUnmounter::udisksClient()
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("udisksctl"));
    if (tool.isEmpty())
        return {};
    // Finding the tool is not enough, as it reaches udisks over the system bus. An address in the
    // environment is accepted without a check; otherwise the usual socket must exist. An empty
    // return makes commandsFor() fall back to umount.
    QByteArray bus = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
    if (bus.isEmpty() && !QFile::exists(QStringLiteral("/run/dbus/system_bus_socket")))
        return {};
    return tool;
}

QList<QStringList> ZKVolumeUnmounter::commandsFor(const QByteArray &mountPoint, const QByteArray &device, int modifiers,
                                                  const QString &udisksctl)
{
    const QString mp = QOFileOp::fromNative(mountPoint);
    // udisks works on block devices; anything else (network, fuse) is unmounted by its mount point.
    if (!udisksctl.isEmpty() && device.startsWith("/dev/")) {
        const QString dev = QOFileOp::fromNative(device);
        // Unmounting has to come first, since powering off cuts the device from the system. For
        // "/dev/sdb1", OptionModifier gives unmount and then power-off; without it there is only
        // the unmount.
        QList<QStringList> c{{udisksctl, QStringLiteral("unmount"), QStringLiteral("--block-device"), dev}};
        if (modifiers & OptionModifier)
            c << QStringList{udisksctl, QStringLiteral("power-off"), QStringLiteral("--block-device"), dev};
        return c;
    }
    const QString umount = QStandardPaths::findExecutable(QStringLiteral("umount"));
    // The "--" ends the options, so a mount point starting with a dash is still taken as a path.
    // The fixed path serves when umount is not found on PATH.
    return {{umount.isEmpty() ? QStringLiteral("/bin/umount") : umount, QStringLiteral("--"), mp}};
}

void ZKVolumeUnmounter::ejectVolumeWithModifiers(const ZKFileDescPtr &volume, int modifiers)
{
    // A null volume is passed over without a notification.
    if (!volume)
        return;
    // If no volume is known for the path, the path itself serves as the mount point and the device
    // stays empty, which leads commandsFor() to umount.
    const ZKVolumePtr v = ZKVolumeMgr::volumeForPath(volume->nativePath());
    const QByteArray mountPoint = v ? v->mountPoint : volume->nativePath();
    const QByteArray device = v ? v->source : QByteArray();
    auto commands = std::make_shared<QList<QStringList>>(commandsFor(mountPoint, device, modifiers, udisksClient()));
    runCommands(commands, mountPoint, QString());
}

void ZKVolumeUnmounter::ejectVolumesWithModifiers(const ZKFileDescList &volumes, int modifiers)
{
    // Each volume gets its own command list and its own notification, so a failure on one does not
    // cancel the commands of the others.
    for (const ZKFileDescPtr &v : volumes)
        ejectVolumeWithModifiers(v, modifiers);
}
