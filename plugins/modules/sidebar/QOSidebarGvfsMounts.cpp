/*
 * Keeps a snapshot of the GVfs mounts GIO reports and unmounts them on request. Starting connects
 * three GIO signals to reload(), which builds a new list without the lock, swaps it in together
 * with a path index, then emits mountsChanged(). Readers take copies under the same lock, so they
 * see the list and its index in step. Unmounting asks GIO again instead of using the snapshot, and
 * the result reaches the snapshot through the signals.
 */
#include "QOSidebarGvfsMounts.h"

#include "ZKLog.h"

#include <QDir>
#include <QFileInfo>

#include <gio/gio.h>

namespace {
// Drops one GObject reference at scope end, for GIO getters that hand over ownership. A copy would
// drop the same reference twice, so instances stay where they are made.
template <class T> struct GUnref {
    T *p;
    ~GUnref()
    {
        if (p)
            g_object_unref(p);
    }
};
struct GFree {
    char *p;
    ~GFree() { g_free(p); }
};
} // namespace

QString QOSidebarGvfsMounts::themedIconName(GIcon *icon)
{
    if (!icon || !G_IS_THEMED_ICON(icon))
        return {};
    const gchar *const *names = g_themed_icon_get_names(G_THEMED_ICON(icon));
    return names && names[0] ? QString::fromUtf8(names[0]) : QString();
}

QOSidebarGvfsMounts &QOSidebarGvfsMounts::sharedInstance()
{
    static QOSidebarGvfsMounts *mounts = new QOSidebarGvfsMounts;
    return *mounts;
}

bool QOSidebarGvfsMounts::sessionBusAvailable()
{
    if (!qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS").isEmpty())
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo(runtime + QStringLiteral("/bus")).exists();
}

void QOSidebarGvfsMounts::start()
{
    if (m_monitor || !sessionBusAvailable())
        return;
    GVolumeMonitor *monitor = g_volume_monitor_get();
    m_monitor = monitor;
    // The swapped connection passes `this` as the first argument, which lets a captureless lambda
    // serve as the C callback. Whichever signal fires, the whole list is read again.
    for (const char *signal : {"mount-added", "mount-removed", "mount-changed"})
        g_signal_connect_swapped(monitor, signal, G_CALLBACK(+[](QOSidebarGvfsMounts *self, GVolumeMonitor *, GMount *) { self->reload(); }), this);
    reload();
}

void QOSidebarGvfsMounts::reload()
{
    QList<Mount> mounts;
    GList *list = g_volume_monitor_get_mounts(static_cast<GVolumeMonitor *>(m_monitor));
    for (GList *l = list; l; l = l->next) {
        GMount *mount = G_MOUNT(l->data);
        // A shadowed mount is covered by another mount that stands for it, so listing both would
        // show one place twice.
        if (g_mount_is_shadowed(mount))
            continue;
        GUnref<GFile> root{g_mount_get_root(mount)};
        GFree uri{g_file_get_uri(root.p)};
        // Local volumes come from the mount table.
        if (!uri.p || g_file_has_uri_scheme(root.p, "file"))
            continue;
        GFree path{g_file_get_path(root.p)};
        if (!path.p)
            continue;
        GFree name{g_mount_get_name(mount)};
        GUnref<GIcon> icon{g_mount_get_symbolic_icon(mount)};
        mounts << Mount{QString::fromUtf8(uri.p), QString::fromUtf8(name.p), QByteArray(path.p), themedIconName(icon.p),
                        bool(g_mount_can_unmount(mount))};
    }
    g_list_free_full(list, g_object_unref);
    {
        // The lock covers just the swap and ends before mountsChanged(). A slot that calls
        // mounts() or mountForPath() takes this non-recursive mutex itself and would deadlock if
        // it were still held.
        QMutexLocker locker(&m_lock);
        m_mounts = mounts;
        // The index holds positions in m_mounts, so it has to be rebuilt with each new list under
        // the same lock.
        m_byPath.clear();
        for (int i = 0; i < mounts.size(); ++i)
            m_byPath.insert(mounts.at(i).path, i);
    }
    Q_EMIT mountsChanged();
}

QList<QOSidebarGvfsMounts::Mount> QOSidebarGvfsMounts::mounts() const
{
    QMutexLocker locker(&m_lock);
    return m_mounts;
}

bool QOSidebarGvfsMounts::mountForPath(const QByteArray &path, Mount *out) const
{
    QMutexLocker locker(&m_lock);
    const auto it = m_byPath.constFind(path);
    if (it == m_byPath.cend())
        return false;
    if (out)
        *out = m_mounts.at(*it);
    return true;
}

bool QOSidebarGvfsMounts::unmount(const QString &uri)
{
    if (!m_monitor)
        return false;
    GList *list = g_volume_monitor_get_mounts(static_cast<GVolumeMonitor *>(m_monitor));
    // True means an unmount was started, not that it succeeded: it ends later in the callback,
    // which logs a failure. The first mount that matches the URI and can be unmounted ends the
    // loop.
    bool started = false;
    for (GList *l = list; l && !started; l = l->next) {
        GMount *mount = G_MOUNT(l->data);
        GUnref<GFile> root{g_mount_get_root(mount)};
        GFree rootURI{g_file_get_uri(root.p)};
        if (!rootURI.p || QString::fromUtf8(rootURI.p) != uri || !g_mount_can_unmount(mount))
            continue;
        GMountOperation *operation = g_mount_operation_new();
        g_mount_unmount_with_operation(mount, G_MOUNT_UNMOUNT_NONE, operation, nullptr,
                                       +[](GObject *source, GAsyncResult *result, gpointer) {
                                           GError *error = nullptr;
                                           if (!g_mount_unmount_with_operation_finish(G_MOUNT(source), result, &error)) {
                                               ZKLog("QOSidebarGvfsMounts", "unmount", QString::fromUtf8(error ? error->message : "failed"));
                                               g_clear_error(&error);
                                           }
                                       },
                                       nullptr);
        g_object_unref(operation);
        started = true;
    }
    g_list_free_full(list, g_object_unref);
    return started;
}
