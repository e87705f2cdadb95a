/*
 * Turns an item into a record of its path, device and inode, and finds the item again from that
 * record. nodeAt reads a node without following symbolic links, both when a record is made and
 * when it is checked, so a link is compared as itself and not as its target. resolve tries the
 * recorded path first and scans the old folder only when that fails. hasBeenRenamed, freshAlias
 * and the list helpers all go through resolve, so they read the disk too.
 */
#include "ZKAlias.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
ZKNodeID nodeAt(int dirFd, const char *name)
{
    struct stat st;
    if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return {};
    return {quint64(st.st_dev), quint64(st.st_ino)};
}

// The path of the entry of `folder` whose node is `node`, or empty.
QByteArray findInFolder(const QByteArray &folder, const ZKNodeID &node)
{
    const int fd = ::open(folder.isEmpty() ? "/" : folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return {};
    // fdopendir takes the descriptor over and closedir releases it, so it is closed by hand only
    // when fdopendir fails. nodeAt may use fd until then.
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return {};
    }
    QByteArray found;
    while (dirent *e = ::readdir(dir)) {
        // The inode number comes with the listing and saves a stat per entry. It is unique only
        // within one device, so nodeAt confirms the match.
        if (e->d_ino != node.ino)
            continue;
        if (nodeAt(fd, e->d_name) == node) {
            found = (folder.endsWith('/') ? folder : folder + '/') + e->d_name;
            break;
        }
    }
    ::closedir(dir);
    return found;
}
} // namespace

ZKAliasPtr ZKAlias::aliasWithDesc(const ZKFileDescPtr &desc)
{
    if (!desc || desc->isComputer())
        return nullptr;
    const ZKNodeID node = nodeAt(AT_FDCWD, desc->nativePath().constData());
    if (!node.isValid())
        return nullptr;
    return std::make_shared<const ZKAlias>(desc->nativePath(), node);
}

ZKAliasPtr ZKAlias::fromPropertyList(const QVariant &value)
{
    if (value.typeId() != QMetaType::QVariantMap)
        return nullptr;
    const QVariantMap map = value.toMap();
    const QVariant path = map.value(QStringLiteral("path"));
    const QVariant dev = map.value(QStringLiteral("device"));
    const QVariant ino = map.value(QStringLiteral("inode"));
    if (path.typeId() != QMetaType::QByteArray || !path.toByteArray().startsWith('/') || path.toByteArray().contains('\0'))
        return nullptr;
    bool okDev = false, okIno = false;
    const quint64 d = dev.toULongLong(&okDev), i = ino.toULongLong(&okIno);
    // toULongLong would also accept text such as "12", so strings are refused by their type.
    if (!okDev || !okIno || dev.typeId() == QMetaType::QString || ino.typeId() == QMetaType::QString)
        return nullptr;
    return std::make_shared<const ZKAlias>(path.toByteArray(), ZKNodeID{d, i});
}

QVariant ZKAlias::propertyList() const
{
    return QVariantMap{{QStringLiteral("path"), m_path},
                       {QStringLiteral("device"), QVariant::fromValue(qint64(m_node.dev))},
                       {QStringLiteral("inode"), QVariant::fromValue(qint64(m_node.ino))}};
}

ZKFileDescPtr ZKAlias::resolve() const
{
    if (nodeAt(AT_FDCWD, m_path.constData()) == m_node)
        return ZKFileDesc::descNoResolve(m_path);
    // Renamed in place: the node among the old folder's entries.
    const qsizetype slash = m_path.lastIndexOf('/');
    // For "/a.txt" the slash is at 0 and max keeps the folder "/"; for "/x/a.txt" it is at 2 and
    // the folder is "/x".
    const QByteArray found = m_node.isValid() ? findInFolder(m_path.left(std::max<qsizetype>(slash, 1)), m_node) : QByteArray();
    return ZKFileDesc::descNoResolve(found.isEmpty() ? m_path : found);
}

bool ZKAlias::hasBeenRenamed() const
{
    const ZKFileDescPtr now = resolve();
    return now && now->nativePath() != m_path;
}

ZKAliasPtr ZKAlias::freshAlias() const
{
    const ZKFileDescPtr now = resolve();
    if (!now || now->nativePath() == m_path)
        return std::make_shared<const ZKAlias>(m_path, m_node);
    return std::make_shared<const ZKAlias>(now->nativePath(), m_node);
}

// Null aliases are left out, so the result can be shorter than the input and positions need not
// match.
ZKFileDescList ZKAlias::aliasesToDescs(const ZKAliasList &aliases)
{
    ZKFileDescList out;
    for (const ZKAliasPtr &a : aliases)
        if (a)
            out << a->resolve();
    return out;
}

ZKAliasList ZKAlias::freshAliases(const ZKAliasList &aliases)
{
    ZKAliasList out;
    for (const ZKAliasPtr &a : aliases)
        if (a)
            out << a->freshAlias();
    return out;
}
