#include "ZKRenameWatcher.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <climits>

std::unique_ptr<ZKRenameWatcher> ZKRenameWatcher::watcher(const ZKFileDescPtr &desc, ZKRenameWatcherDelegate *delegate)
{
    if (!desc || desc->isComputer())
        return nullptr;
    const int fd = ::open(desc->nativePath().constData(), O_PATH | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return nullptr;
    std::unique_ptr<ZKRenameWatcher> w(new ZKRenameWatcher(desc, fd, delegate));
    if (!w->watch())
        return nullptr;
    return w;
}

ZKRenameWatcher::ZKRenameWatcher(const ZKFileDescPtr &desc, int fd, ZKRenameWatcherDelegate *delegate)
    : m_desc(desc), m_fd(fd), m_delegate(delegate)
{
}

ZKRenameWatcher::~ZKRenameWatcher()
{
    if (m_token)
        ZKFileWatcher::sharedInstance().unwatch(m_token);
    if (m_fd >= 0)
        ::close(m_fd);
}

bool ZKRenameWatcher::watch()
{
    if (m_token)
        ZKFileWatcher::sharedInstance().unwatch(m_token);
    // A rename or removal shows as an entry event of the item's folder.
    m_token = ZKFileWatcher::sharedInstance().watchItem(m_desc->nativePath(), this, [this](const QList<ZKFileChange> &) { check(); },
                                                        ZKFileWatcher::Needs::Entries);
    return m_token != 0;
}

QByteArray ZKRenameWatcher::currentNativePath() const
{
    if (m_fd < 0)
        return {};
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(m_fd);
    QByteArray target(PATH_MAX, Qt::Uninitialized);
    const ssize_t n = ::readlink(link.constData(), target.data(), target.size());
    if (n <= 0)
        return {};
    target.truncate(n);
    // The kernel marks an unlinked item so; a name that really ends so is told apart by the node.
    static const QByteArray kDeleted = " (deleted)";
    if (target.endsWith(kDeleted)) {
        const ZKFileDescPtr named = ZKFileDesc::descNoResolve(target);
        struct stat byFd {}, byName {};
        if (!named || ::fstat(m_fd, &byFd) != 0 || ::lstat(target.constData(), &byName) != 0 || byFd.st_ino != byName.st_ino ||
            byFd.st_dev != byName.st_dev)
            return {};
    }
    return target;
}

void ZKRenameWatcher::check()
{
    if (m_gone)
        return;
    const QByteArray now = currentNativePath();
    if (now == m_desc->nativePath())
        return;
    if (now.isEmpty()) {
        // Deleted: the delegate hears it once, with the last path.
        m_gone = true;
        if (m_token)
            ZKFileWatcher::sharedInstance().unwatch(m_token);
        m_token = 0;
        tell(m_desc->freshDesc());
        return;
    }
    const ZKFileDescPtr renamed = ZKFileDesc::descNoResolve(now);
    if (!renamed)
        return;
    m_desc = renamed;
    watch();
    tell(renamed);
}

void ZKRenameWatcher::tell(const ZKFileDescPtr &desc)
{
    // Later, from the event loop: the delegate may well delete this watcher when it hears.
    QMetaObject::invokeMethod(
        this,
        [this, desc] {
            if (m_delegate)
                m_delegate->renameWatcher_renamed(this, desc);
        },
        Qt::QueuedConnection);
}
