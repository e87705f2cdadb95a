#pragma once
// One item of a size walk (ZKSizeWalker): a file, a folder, or a folder of another volume that the
// walk shows but does not enter. Nodes are compact: the name points into a block shared by the
// folder's children, and a folder's children are one array, handed out whole by the worker that
// listed it. The walker owns every node; a node lives as long as its walker.
//
// Threads. Workers write a node before they publish the array that holds it (children(), with
// release and acquire ordering); bytes() and the flags may change afterwards and are read at any
// time on any thread. Everything else is fixed once the node is visible.

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <atomic>
#include <span>

class ZKSizeNode {
public:
    enum Kind : quint8 {
        File,          // anything that is not a folder: counted with its own size (lstat)
        Folder,        // walked
        OtherVolume,   // a mount point below the root: shown, not walked, counted 0
        SeenFolder,    // a folder met a second time in the same run (through a bind mount): counted 0
    };

    ZKSizeNode() = default;
    ZKSizeNode(const ZKSizeNode &) = delete;
    ZKSizeNode &operator=(const ZKSizeNode &) = delete;

    ZKSizeNode *parent() const { return m_parent; }
    Kind kind() const { return m_kind; }
    bool isFolder() const { return m_kind != File; }
    // The name's bytes as the file system gives them (the root's is its whole path).
    const char *nameBytes() const { return m_name; }
    // The name for display; invalid UTF-8 decodes as the file-name codec does.
    QString name() const;
    bool isHidden() const { return m_name && m_name[0] == '.'; }
    // The full path, built from the names up to the root.
    QByteArray path() const;

    // Bytes under the node so far (its own size for a file). A folder's total grows while the walk
    // lists below it.
    quint64 bytes() const { return m_bytes.load(std::memory_order_relaxed); }

    // A folder is "counted" once it has been listed (or found unreadable); until then its size is
    // unknown. Files are counted from the start.
    bool isCounted() const { return m_kind != Folder || (flags() & Listed); }
    // Listed and still being added up below.
    bool isCalculating() const { return m_kind == Folder && (flags() & (Listed | Finished)) == Listed; }
    bool isFinished() const { return m_kind != Folder || (flags() & Finished); }
    // Something below could not be read: the total is what was readable.
    bool isPartial() const { return flags() & Partial; }
    // Taken out of the tree by ZKSizeWalker::remove (its share no longer counts above it).
    bool isRemoved() const { return flags() & Removed; }

    // The children in listing order; empty until the worker published them.
    std::span<ZKSizeNode> children() const
    {
        ZKSizeNode *c = m_children.load(std::memory_order_acquire);
        return c ? std::span<ZKSizeNode>(c, m_childCount) : std::span<ZKSizeNode>();
    }

    // The child with that name, or null (a scan of the children).
    ZKSizeNode *childNamed(const char *name) const;

private:
    friend class ZKSizeWalker;
    enum Flag : quint8 { Listed = 1, Finished = 2, Partial = 4, Removed = 8 };
    quint8 flags() const { return m_flags.load(std::memory_order_acquire); }

    ZKSizeNode *m_parent = nullptr;
    const char *m_name = nullptr;
    std::atomic<quint64> m_bytes{0};
    std::atomic<ZKSizeNode *> m_children{nullptr};
    quint32 m_childCount = 0;
    // Subfolders not finished yet, plus one while the folder's own listing runs.
    std::atomic<quint32> m_pending{0};
    std::atomic<quint8> m_flags{0};
    Kind m_kind = File;
};
