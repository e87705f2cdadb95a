#pragma once
// ZKFileDesc: the descriptor of one item of the file system, the unit of selection, drag and drop
// and file operations everywhere in Ombrix.
//
// Handles. A descriptor is shared and never changes what it names: callers hold a
// `ZKFileDescPtr` (std::shared_ptr<const ZKFileDesc>) and pass it around freely, across threads
// too. Two descriptors made from the same path are different objects; compare them with
// isEqualToDesc(), never by pointer.
//
// The path is the truth. It is kept as the raw bytes the file system uses (nativePath()), because a
// name may be invalid UTF-8 or hold a newline; every system call takes nativePath(). path() and
// name() decode it for Qt and are exact only when pathIsUtf8(); displayName() escapes what cannot
// be shown and is for people, never for opening files.
//
// Cost. Making a descriptor reads nothing from the disk: it normalises the path and allocates one
// small object. The attributes (one statx) are read on the first question that needs them and
// cached; refresh() reads them again. To read many at once off the main thread, use
// ZKFileAttributeLoader. Questions marked "reads the disk" below do a system call each time they
// are asked; ask them on a worker when they concern many items.
//
// Linux mapping. An alias is a symbolic link. Invisible is a name that begins with "." or is listed
// in its folder's ".hidden" file. A package is never a folder's kind here. A volume is a mount
// point. Identity is the pair (st_dev, st_ino), see ZKNodeID.

#include "ZKFileAttrsPtr.h"
#include "ZKNodeID.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMimeType>
#include <QString>
#include <QUrl>
#include <atomic>
#include <memory>

class ZKFileDesc;
class ZKFileAttrsPass;
class ZKVolume;
using ZKFileDescPtr = std::shared_ptr<const ZKFileDesc>;
using ZKFileDescList = QList<ZKFileDescPtr>;

class ZKFileDesc : public std::enable_shared_from_this<ZKFileDesc> {
    struct Private {};

public:
    // ---- Making descriptors -------------------------------------------------------------------
    // The path as given (a symbolic link stays a link). A relative path is taken from the current
    // folder; "//", "/./", "/../" and a trailing "/" are folded away by name. Null for an empty
    // path and for one holding a NUL byte (no item can have it; a system call would stop there).
    static ZKFileDescPtr descNoResolve(const QByteArray &nativePath);
    static ZKFileDescPtr descNoResolve(const QString &path);
    // The path with symbolic links of its last component followed to their end (reads the disk).
    // A broken link or a loop gives null and sets *error (ENOENT, ELOOP…) when asked.
    static ZKFileDescPtr descResolve(const QByteArray &nativePath, int *error = nullptr);
    static ZKFileDescPtr descResolve(const QString &path, int *error = nullptr);
    // A "file:" URL (percent-encoded bytes kept exactly); null for other schemes.
    static ZKFileDescPtr descWithURL(const QUrl &url);
    static ZKFileDescList pathsToDescs(const QStringList &paths);
    static ZKFileDescList nativePathsToDescs(const QList<QByteArray> &paths);
    static ZKFileDescList urlsToDescs(const QList<QUrl> &urls);
    // The virtual root above every volume ("Computer"); its contents are the mounted volumes
    // (ZKDefaultDirectory::computerContents()). It has no path.
    static ZKFileDescPtr computer();

    // The target of an alias (symbolic link), followed to its end; this descriptor itself when it
    // is not an alias; null for a broken link or a loop (*error says which). Reads the disk.
    ZKFileDescPtr descResolveIfAlias(int *error = nullptr) const;
    ZKFileDescPtr resolvedDesc(int *error = nullptr) const { return descResolveIfAlias(error); }
    // A new descriptor of the same path with nothing cached.
    ZKFileDescPtr freshDesc() const;

    // ---- Names and paths (no disk access) -----------------------------------------------------
    const QByteArray &nativePath() const { return m_path; }
    QByteArray nativeName() const;
    bool pathIsUtf8() const;
    QString path() const;                  // decoded; exact when pathIsUtf8()
    QString name() const;                  // last component, decoded
    QString displayName() const;           // escaped for showing (see ZKPathUtilities::displayString)
    QString displayNameForRename() const;  // what the rename editor starts with
    // The name the item had when this descriptor was made. A descriptor keeps its path, so this is
    // its name even after the item was renamed: two descriptors of one node made before and after
    // a rename are equal (isEqualToDesc) and differ here.
    QString nameWhenCreated() const { return name(); }
    QString extension() const;             // after the last "." of the name, "" when none
    bool hidesExtension() const { return false; }  // Linux has no per-file flag for it
    QUrl URL() const;
    // A stable string key for this path, usable as a property-list key: the path itself when it
    // is UTF-8, else "raw:" and the percent-encoded bytes (a path never starts with "r").
    QString dictionaryKey() const;
    ZKFileDescPtr parentDesc() const;      // null for "/" and for the computer root
    QByteArray parentPath() const;
    // Components from the outermost ("/") to this item.
    ZKFileDescList pathComponents() const;
    // Whether this item is a folder that encloses `other`, at any depth (an ancestor test on whole
    // components of the canonical paths; reads the disk to resolve links).
    bool isParentOfDesc(const ZKFileDescPtr &other) const;
    bool isInsidePackage() const { return false; }
    bool isComputer() const { return m_path.isEmpty(); }

    // ---- Identity ------------------------------------------------------------------------------
    // Same path, or both exist and are the same node (dev, ino). Reads the attributes when the
    // paths differ.
    bool isEqualToDesc(const ZKFileDescPtr &other) const;
    static bool isEqualToDescs(const ZKFileDescList &a, const ZKFileDescList &b, bool matchOrder);
    ZKNodeID nodeID() const;              // invalid when the item does not exist

    // ---- Kind (from the cached attributes) ----------------------------------------------------
    bool isValid() const;                 // the item existed when its attributes were read
    bool stillExists() const;             // asks the disk again, caches nothing
    bool isFile() const;                  // anything that exists and is not a folder
    bool isRegularFile() const;
    bool isDirectory() const;
    bool isPackage() const { return false; }
    bool isApplication() const;           // a ".desktop" launcher file
    bool isVolume() const;                // a mount point
    bool isAlias() const;                 // a symbolic link
    bool isSymbolicLink() const { return isAlias(); }
    bool isCarbonAlias() const { return false; }
    bool isBrokenAlias() const;           // a link whose target is missing or loops (reads the disk)
    bool isSpecialFile() const;           // FIFO, socket or device: never opened by Ombrix
    bool isInvisible() const;             // leading "." or listed in the folder's ".hidden"
    bool isHomeDirectory() const;

    // ---- Access (cached after the first question) ----------------------------------------------
    bool isReadable() const;
    bool isWritable() const;
    bool isExecutable() const;
    bool canListDirContents() const;
    // On a read-only volume, or marked immutable.
    bool isReadOnly() const;

    // ---- Attributes ------------------------------------------------------------------------------
    quint32 mode() const;                 // st_mode: type and permission bits
    quint32 permissions() const { return mode() & 07777; }
    quint32 ownerID() const;
    quint32 groupID() const;
    QString ownerName() const;            // user name, or the number when unknown
    QString groupName() const;
    quint64 size() const;                 // st_size (a link's size is its target text's length)
    quint64 allocatedSize() const;        // blocks on disk, in bytes
    quint32 linkCount() const;
    QDateTime modificationDate() const;   // invalid when the item does not exist
    QDateTime creationDate() const;       // invalid where the file system keeps no birth time
    QDateTime accessDate() const;
    QDateTime changeDate() const;         // inode change (status) time
    int error() const;                    // errno of the last attribute read, 0 when it worked
    // Reads the attributes again (and the folder's ".hidden").
    void refresh() const;

    // ---- Type ------------------------------------------------------------------------------------
    // By name only (never by content, so it is safe on the main thread); folders are
    // "inode/directory", FIFOs, sockets and devices their inode types.
    QMimeType mimeType() const;
    QString typeIdentifier() const { return mimeType().name(); }
    // By name and, for regular files only, by content (reads the disk: workers only).
    QMimeType mimeTypeByContent() const;
    bool isImage() const;
    bool isMovie() const;
    bool isAudio() const;
    bool isText() const;
    bool isPDF() const;

    // ---- Volume ----------------------------------------------------------------------------------
    quint64 volumeRefNum() const;         // the kernel's mount id, 0 when unknown
    std::shared_ptr<const ZKVolume> volume() const;
    ZKFileDescPtr volumeDesc() const;     // the mount point holding this item
    bool isEjectable() const;
    bool isNetwork() const;

    // ---- Metadata in extended attributes (reads the disk each time) ----------------------------
    QStringList tags() const;
    QList<int> displayLabels() const;     // label numbers 1–7, in the label order
    QString comment() const;
    int rating() const;                   // 0–10, 0 when none

    // Internal: use the static makers above.
    ZKFileDesc(Private, QByteArray path);
    ~ZKFileDesc();
    ZKFileDesc(const ZKFileDesc &) = delete;
    ZKFileDesc &operator=(const ZKFileDesc &) = delete;

    // The attribute loader stores what it read here. The replaced block is parked until no pass
    // that may still read it runs (ZKFileAttrsPass.h).
    void setAttrs(ZKFileAttrsPtr attrs) const;
    ZKFileAttrsPtr attrsIfLoaded() const;
    ZKFileAttrsPtr attrs() const;   // loads them when needed
    // Inside a pass, without a count: the block stays valid until the pass ends, as long as this
    // descriptor is held. For passes over many items.
    const ZKFileAttrs *attrsIfLoaded(const ZKFileAttrsPass &pass) const;
    const ZKFileAttrs *attrs(const ZKFileAttrsPass &pass) const;
    // Counts the times any descriptor's known attributes went to another node, to or from an
    // error, or away: an index of nodes taken while this stayed the same still holds.
    static quint64 nodeChangeStamp();

private:
    quint32 lazyAccess(int bit) const;

    QByteArray m_path;
    // Nothing else: a listing holds one descriptor per item, and one byte more here would cost
    // sixteen per item in the allocator. The slot holds one reference to the block it names.
    mutable std::atomic<const ZKFileAttrs *> m_attrs{nullptr};
};
