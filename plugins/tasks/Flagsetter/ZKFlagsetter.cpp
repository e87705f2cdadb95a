// Flagsetter: changes file attributes in a task process, as the user or, asked again, as root.
//   1  sets one attribute ("key_fileAttributeID", "key_fileAttributeValue") on every target; a
//      failing target does not stop the others, the first failure is reported;
//   2  gives every item inside each target folder the folder's mode, owner and group;
//   3  the same and the folder's access-control lists.
// Nothing follows links. Nothing is sent on success; a failure sends the parameters with
// "key_error". When commands 2 and 3 are refused permission the run completes asking to be run
// again as root; refused as root already, that is an error too.
#include "QOFileOpSupport.h"
#include "QOFileOperationKeys.h"
#include "QOTaskWork.h"
#include "ZKBasePlugin.h"
#include "ZKFileAttributeID.h"
#include "ZKFolderAttributes.h"
#include "ZKLog.h"

#include <QFile>
#include <acl/libacl.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/acl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum : int {
    kHiddenID = 5,
    kLockedID = 8,
    kACLID = 22,
};

// The attributes the engine library sets as the file actions do.
bool setByEngine(int id)
{
    return id == kZKFileAttributeLabel || id == kZKFileAttributeLength || id == kZKFileAttributeModificationDate
        || (id >= kZKFileAttributeOwner && id <= kZKFileAttributeRating);
}

// Attributes of the other platform's file system that Linux keeps no place for.
bool unsupported(int id)
{
    return (id >= 1 && id <= 4) || (id >= 9 && id <= 12) || id == 14;
}

int openNoFollow(const QByteArray &path, int flags)
{
    const int fd = ::open(path.constData(), flags | O_NOFOLLOW | O_CLOEXEC);
    return fd >= 0 ? fd : -errno;
}

// Hidden: the name in (or out of) the ".hidden" list of its folder, which file managers read;
// the item itself is never renamed.
int setHidden(const QByteArray &path, bool hidden)
{
    const QByteArray folder = QOFileOp::parentOf(path), name = QOFileOp::nameOf(path);
    if (name.isEmpty() || name.contains('\n'))
        return -EINVAL;
    struct stat st;
    if (::lstat(path.constData(), &st) != 0)
        return -errno;
    const QByteArray list = folder + "/.hidden";
    QByteArray text;
    const int in = openNoFollow(list, O_RDONLY);
    if (in >= 0) {
        char buffer[4096];
        for (ssize_t n; (n = ::read(in, buffer, sizeof buffer)) > 0;)
            text.append(buffer, n);
        ::close(in);
    } else if (in != -ENOENT) {
        return in;
    }
    QList<QByteArray> names = text.split('\n');
    names.removeAll(QByteArray());
    const bool listed = names.contains(name);
    if (listed == hidden)
        return 0;
    if (hidden)
        names << name;
    else
        names.removeAll(name);
    // written beside it under a name of its own, then put in its place
    const QByteArray temporary = folder + "/.hidden.ombrix-" + QByteArray::number(::getpid());
    const int out = openNoFollow(temporary, O_WRONLY | O_CREAT | O_EXCL);
    if (out < 0)
        return out;
    const QByteArray content = names.isEmpty() ? QByteArray() : names.join('\n') + '\n';
    const bool written = ::write(out, content.constData(), size_t(content.size())) == content.size();
    const int err = written ? 0 : (errno ? errno : EIO);
    ::close(out);
    if (!written || ::rename(temporary.constData(), list.constData()) != 0) {
        const int failed = written ? errno : err;
        ::unlink(temporary.constData());
        return -failed;
    }
    return 0;
}

// Locked: the immutable flag.
int setLocked(const QByteArray &path, bool locked)
{
    const int fd = openNoFollow(path, O_RDONLY | O_NONBLOCK);
    if (fd < 0)
        return fd;
    int flags = 0;
    int r = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 ? 0 : -errno;
    if (r == 0) {
        flags = locked ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        r = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0 ? 0 : -errno;
    }
    ::close(fd);
    return r == -ENOTTY ? -ENOTSUP : r;
}

// The access ACL in its text form ("u::rw-,g::r--,o::---" and named entries).
int setACL(const QByteArray &path, const QVariant &value)
{
    if (value.typeId() != QMetaType::QString)
        return -EINVAL;
    acl_t acl = acl_from_text(value.toString().toUtf8().constData());
    if (!acl || acl_valid(acl) != 0) {
        if (acl)
            acl_free(acl);
        return -EINVAL;
    }
    const int fd = openNoFollow(path, O_PATH);
    int r = fd;
    if (fd >= 0) {
        struct stat st;
        r = ::fstat(fd, &st) != 0 ? -errno : S_ISLNK(st.st_mode) ? -ELOOP : 0;
        const QByteArray proc = "/proc/self/fd/" + QByteArray::number(fd);
        if (r == 0 && acl_set_file(proc.constData(), ACL_TYPE_ACCESS, acl) != 0)
            r = -errno;
        ::close(fd);
    }
    acl_free(acl);
    return r;
}

bool isFlag(const QVariant &v)
{
    return v.typeId() == QMetaType::Bool || v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int;
}

class ZKFlagsetter : public ZKBasePlugin {
protected:
    void start() override
    {
        bool asRoot = false;
        switch (commandID()) {
        case 1: asRoot = setAttribute(); break;
        case 2: asRoot = applyDirectoryAttributesToContents(); break;
        case 3: asRoot = propagateAttributesOfDirectory(); break;
        default: break;
        }
        if (asRoot && runningSetUID()) {
            ZKLog("ZKFlagsetter", "start", QStringLiteral("already running setuid"));
            fail(QOFileOp::errorText(-m_refusal, QOFileOp::fromNative(m_refusedPath)));
            asRoot = false;
        }
        pluginCompleted(asRoot);
    }

private:
    void fail(const QString &error)
    {
        QVariantMap message = parameters();
        message.remove(kZKPluginKey_bundleURL);
        message.insert(kZKPluginKey_error, error);
        sendOutput(message);
    }

    // The targets as paths; empty (and the error sent) when there are none or they are no file URLs.
    QList<QByteArray> targets()
    {
        QList<QByteArray> paths;
        const auto urls = targetURLs();
        for (const QUrl &u : urls.value_or(QList<QUrl>()))
            paths << QOFileOp::pathOfUrl(u);
        if (paths.isEmpty() || paths.contains(QByteArray()))
            return fail(QStringLiteral("No items to change were given.")), QList<QByteArray>();
        return paths;
    }

    bool setAttribute()
    {
        const QVariantMap p = parameters();
        const QList<QByteArray> items = targets();
        if (items.isEmpty())
            return false;
        const QVariant idValue = p.value(kKeyFileAttributeID);
        const int id = idValue.toInt();
        if (setByEngine(id)) {
            const QVariantMap result = QOTaskWork::attributes(p);
            if (result.contains(kZKPluginKey_error))
                fail(result.value(kZKPluginKey_error).toString());
            return false;
        }
        if (unsupported(id))
            return fail(QStringLiteral("Setting this attribute is not supported.")), false;
        if (id != kHiddenID && id != kLockedID && id != kACLID)
            return fail(QStringLiteral("Unknown attribute %1.").arg(idValue.toString())), false;
        const QVariant value = p.value(kKeyFileAttributeValue);
        if (id != kACLID && !isFlag(value))
            return fail(QStringLiteral("The value for the attribute is missing or not valid.")), false;
        int first = 0;
        QByteArray firstPath;
        for (const QByteArray &item : items) {
            const int r = id == kHiddenID ? setHidden(item, value.toBool())
                        : id == kLockedID ? setLocked(item, value.toBool())
                                          : setACL(item, value);
            if (r < 0 && !first) {
                first = r;
                firstPath = item;
            }
        }
        if (first == -EINVAL)
            fail(QStringLiteral("The value for the attribute is missing or not valid."));
        else if (first == -ENOTSUP)
            fail(QStringLiteral("Setting this attribute is not supported here: %1").arg(QOFileOp::fromNative(firstPath)));
        else if (first)
            fail(QOFileOp::errorText(first, QOFileOp::fromNative(firstPath)));
        return false;
    }

    bool applyDirectoryAttributesToContents() { return applyToFolders(false); }
    bool propagateAttributesOfDirectory() { return applyToFolders(true); }

    bool applyToFolders(bool withACLs)
    {
        for (const QByteArray &folder : targets()) {
            QByteArray failed;
            const int r = ZKFolderAttributes::applyToContents(folder, withACLs, &failed);
            if (r == -EACCES || r == -EPERM) {
                m_refusal = r;
                m_refusedPath = failed;
                return true;
            }
            if (r < 0) {
                fail(QOFileOp::errorText(r, QOFileOp::fromNative(failed)));
                return false;
            }
        }
        return false;
    }

    int m_refusal = 0;
    QByteArray m_refusedPath;
};

} // namespace

ZK_PLUGIN_EXPORT ZKPluginObject *ombrix_plugin_create(const char *className)
{
    return std::strcmp(className, "ZKFlagsetter") == 0 ? new ZKFlagsetter : nullptr;
}
