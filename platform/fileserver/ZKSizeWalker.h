#pragma once
// Where the space under a folder goes: a walk that lists the folder tree below a root on a bounded
// set of worker threads and builds a tree of compact nodes (ZKSizeNode) with running totals.
//
//  - Items are taken as lstat sees them: a symbolic link counts its own size and is never followed.
//  - Each (device, node) counts once per run: the second link of a hard-linked file counts 0, and so
//    does a folder met a second time.
//  - The walk stays on the root's volume: a mount point below the root (another file system or a
//    bind mount) is shown as OtherVolume and not entered.
//  - A folder that cannot be opened or read is counted as far as it was readable and marked
//    partial, with every folder above it.
//  - Hidden items count like any other.
//  - No recursion: workers take folders from a shared stack and open each through its parent's
//    descriptor, so nesting of any depth needs neither stack nor long paths.
//
// Sizes are the items' own sizes (st_size), the figure `find -printf %s` gives.
//
// The walker's state is shared with its workers: destroying the walker stops the walk and returns
// at once, and a worker stuck on a stalled mount finishes on its own later without calling back.

#include "ZKSizeNode.h"

#include <QByteArray>
#include <atomic>
#include <functional>
#include <memory>

class ZKSizeWalker {
public:
    // Called on a worker thread: `rootListed` once, as soon as the root's own listing is published;
    // `finished` once when the walk ends (not after stop()). Neither runs after stop() returned.
    struct Callbacks {
        std::function<void()> rootListed;
        std::function<void(bool complete)> finished;
    };

    explicit ZKSizeWalker(const QByteArray &rootPath);
    ~ZKSizeWalker();
    ZKSizeWalker(const ZKSizeWalker &) = delete;
    ZKSizeWalker &operator=(const ZKSizeWalker &) = delete;

    ZKSizeNode *root() const;

    // Starts the walk on `threads` workers (ZKCPUs::usable() when 0), niced like the listing
    // threads, and returns at once.
    void start(Callbacks callbacks, int threads = 0);
    // Walks on the calling thread and `threads - 1` helpers and returns when done; `stop` (may be
    // null) ends it early. Answers whether the walk went to the end.
    bool run(int threads, const std::atomic<bool> *stop = nullptr);
    // Ends the walk: workers take no more folders and no callback runs afterwards. Folders under way
    // keep their running totals and stay calculating.
    void stop();
    bool isDone() const;

    // Bumped by every change the workers make; a reader compares it with the value it saw last to
    // learn cheaply whether anything changed.
    quint64 generation() const;
    // Entries seen (files, links and folders below the root), for callers that show a count.
    quint64 itemCount() const;

    // Takes a node out of the totals of its ancestors: each loses the node's bytes as counted now
    // (0 while its size is unknown), and what the walk counts under the node later is not added
    // above it. Answers false for the root or a node already removed.
    bool remove(ZKSizeNode *node);
    // Puts a removed node back: its ancestors get its bytes as counted now.
    void restore(ZKSizeNode *node);

    // The folders below `root` with their totals as text, one a line, indented by depth and the
    // largest first: "  1234567  name", marked "(partial)" where something could not be read and
    // "(other volume)" for a mount point. Read once the walk is done.
    static QString folderTotals(const ZKSizeNode *root);

    // One folder's size and item count, walked on the calling thread (the list view's folder sizes).
    static void folderSize(const QByteArray &nativePath, const std::atomic<bool> &cancelled, qint64 *bytes, qint64 *items);

    struct State;

private:
    std::shared_ptr<State> m_state;
};
