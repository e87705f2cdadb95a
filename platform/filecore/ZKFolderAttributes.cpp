/*
 * Copies a folder's mode, owner, group and optionally its ACLs onto everything below it, leaving
 * the folder itself as it was. applyToContents reads these values once into a Walk, whose walk()
 * goes down depth first and calls change() on each item before entering it. The first failure
 * stores its path in the Walk and returns -errno through every level. Items changed before that
 * stay changed.
 */
#include "ZKFolderAttributes.h"

#include <acl/libacl.h>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ZKFolderAttributes {

namespace {

// fchmod refuses an O_PATH descriptor and the ACL calls used here want a path. This /proc link
// leads to the very object that was opened, even if its name has since been moved. It needs /proc
// to be mounted.
QByteArray procPath(int fd)
{
    return "/proc/self/fd/" + QByteArray::number(fd);
}

// Frees the ACL at scope end. Copying one would free the same ACL twice.
struct Acl {
    acl_t acl = nullptr;
    ~Acl()
    {
        if (acl)
            acl_free(acl);
    }
};

// The values given to each item. The ACL pointers are borrowed from the Acl objects in
// applyToContents, which must outlive the walk.
struct Walk {
    mode_t mode = 0;
    uid_t uid = 0;
    gid_t gid = 0;
    bool withACLs = false;
    acl_t access = nullptr;
    acl_t defaults = nullptr;   // null: the folder has none
    acl_t forFiles = nullptr;
    QByteArray failed;

    int failAt(const QByteArray &path, int err)
    {
        failed = path;
        return -err;
    }

    // One item, opened O_PATH without following; a folder's own descriptor for reading comes
    // in `dirFd` (opened before its mode changes).
    int change(int fd, const struct stat &st, const QByteArray &path)
    {
        // The empty path with AT_EMPTY_PATH acts on the descriptor itself. Returning here keeps
        // links away from the ACL and chmod calls below.
        if (S_ISLNK(st.st_mode))
            return ::fchownat(fd, "", uid, gid, AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW) == 0 ? 0 : failAt(path, errno);
        if (::fchownat(fd, "", uid, gid, AT_EMPTY_PATH) != 0)
            return failAt(path, errno);
        const QByteArray proc = procPath(fd);
        // Setting an access ACL also rewrites the permission bits, so this comes before the chmod,
        // which has the last word on the mode.
        if (withACLs) {
            const bool folder = S_ISDIR(st.st_mode);
            if (acl_set_file(proc.constData(), ACL_TYPE_ACCESS, folder ? access : forFiles) != 0)
                return failAt(path, errno);
            if (folder) {
                // Without a default ACL to copy, one the subfolder already has is removed, so new
                // items in it do not go on inheriting from it.
                const int r = defaults ? acl_set_file(proc.constData(), ACL_TYPE_DEFAULT, defaults)
                                       : acl_delete_def_file(proc.constData());
                if (r != 0)
                    return failAt(path, errno);
            }
        }
        // after the owner: a change of owner may clear set-id bits the mode must keep
        return ::chmod(proc.constData(), mode) == 0 ? 0 : failAt(path, errno);
    }

    // Takes over `dirFd`: it is closed on every way out, by closedir once fdopendir has succeeded.
    int walk(int dirFd, const QByteArray &dirPath)
    {
        DIR *dir = ::fdopendir(dirFd);
        if (!dir) {
            ::close(dirFd);
            return failAt(dirPath, errno);
        }
        int result = 0;
        for (;;) {
            // readdir returns null both at the end and on an error; only an errno cleared
            // beforehand tells them apart.
            errno = 0;
            const dirent *e = ::readdir(dir);
            if (!e) {
                if (errno)
                    result = failAt(dirPath, errno);
                break;
            }
            const QByteArray name(e->d_name);
            if (name == "." || name == "..")
                continue;
            const QByteArray path = dirPath + '/' + name;
            // Opening relative to the folder's descriptor keeps the walk in this folder even if a
            // parent is renamed; `path` only serves for reports. O_PATH needs no read permission
            // on the item and does not block on a FIFO.
            const int fd = ::openat(::dirfd(dir), e->d_name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0) {
                result = failAt(path, errno);
                break;
            }
            struct stat st;
            int r = ::fstat(fd, &st) == 0 ? 0 : failAt(path, errno);
            int childDir = -1;
            if (r == 0 && S_ISDIR(st.st_mode)) {
                // opened for reading before its mode changes: a mode that shuts out its owner
                // still lets the walk in
                childDir = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                if (childDir < 0)
                    r = failAt(path, errno);
            }
            if (r == 0)
                r = change(fd, st, path);
            ::close(fd);
            if (r == 0 && childDir >= 0) {
                // The nested walk now owns the descriptor, so -1 prevents a second close below.
                r = walk(childDir, path);
                childDir = -1;
            }
            if (childDir >= 0)
                ::close(childDir);
            if (r != 0) {
                result = r;
                break;
            }
        }
        ::closedir(dir);
        return result;
    }
};

} // namespace

int applyToContents(const QByteArray &folder, bool withACLs, QByteArray *failedPath)
{
    Walk w;
    auto done = [&](int r) {
        if (failedPath)
            *failedPath = r ? w.failed : QByteArray();
        return r;
    };
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return done(w.failAt(folder, errno));
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        // Saved first because close may overwrite errno.
        const int err = errno;
        ::close(fd);
        return done(w.failAt(folder, err));
    }
    // Drops the file type but keeps the set-id and sticky bits: 042755 becomes 02755.
    w.mode = st.st_mode & 07777;
    w.uid = st.st_uid;
    w.gid = st.st_gid;
    w.withACLs = withACLs;
    Acl access, defaults;
    if (withACLs) {
        const QByteArray proc = procPath(fd);
        access.acl = acl_get_file(proc.constData(), ACL_TYPE_ACCESS);
        defaults.acl = acl_get_file(proc.constData(), ACL_TYPE_DEFAULT);
        // A folder without a default ACL yields an empty ACL, not null, so null here is a real
        // error. It is reported before any item has been changed.
        if (!access.acl || !defaults.acl) {
            const int err = errno;
            ::close(fd);
            return done(w.failAt(folder, err));
        }
        w.access = access.acl;
        w.defaults = acl_entries(defaults.acl) > 0 ? defaults.acl : nullptr;
        w.forFiles = w.defaults ? w.defaults : w.access;
    }
    return done(w.walk(fd, folder));
}

} // namespace ZKFolderAttributes
