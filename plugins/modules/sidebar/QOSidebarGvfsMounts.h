#pragma once
// The mounts of GVfs (Windows and SSH shares, phones, cameras, archives: whatever GIO's volume
// monitor lists whose root is no local path), as the sidebar shows them: by the path gvfsd-fuse
// gives them, identified by their root URI. The monitor starts when first asked, and only with a
// session bus (GVfs lives there); GIO's signals arrive through Qt's GLib event loop. A mount
// without a local path (no gvfsd-fuse) is not listed: nothing could show it.
// Main thread, except the lookups by path, which any thread may make.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>

typedef struct _GIcon GIcon;

class QOSidebarGvfsMounts : public QObject {
    Q_OBJECT
public:
    struct Mount {
        QString uri;        // the root's URI: "smb://nas/data/", "mtp://phone/"
        QString name;       // the name GIO gives it
        QByteArray path;    // its gvfsd-fuse path
        QString iconName;   // its symbolic icon's first name
        bool canUnmount = false;
    };

    static QOSidebarGvfsMounts &sharedInstance();
    // Whether GVfs can be reached: a session bus is set.
    static bool sessionBusAvailable();
    // The first name of a themed icon; empty for any other icon or none.
    static QString themedIconName(GIcon *icon);

    // Starts the monitor (once; nothing without a session bus).
    void start();
    bool isStarted() const { return m_monitor != nullptr; }
    QList<Mount> mounts() const;
    // The mount whose fuse path is `path` (any thread).
    bool mountForPath(const QByteArray &path, Mount *out) const;
    // Unmounts the mount of that root URI; the change comes back through mountsChanged().
    bool unmount(const QString &uri);

Q_SIGNALS:
    void mountsChanged();

private:
    QOSidebarGvfsMounts() = default;
    void reload();

    void *m_monitor = nullptr;  // GVolumeMonitor
    mutable QMutex m_lock;
    QList<Mount> m_mounts;
    QHash<QByteArray, int> m_byPath;
};
