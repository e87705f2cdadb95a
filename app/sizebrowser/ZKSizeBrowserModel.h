#pragma once
// The data side of a size browser window: the walk under one folder (ZKSizeWalker), the window's
// title, the order the columns show (largest first) and the texts of a node's size.
//
// Taking an item out (trash, delete, secure delete) drops its share from every folder above it at
// once; the item stays out when its action token reports success and comes back, with its share,
// when the token reports a failure. Main thread.

#include "ZKActionToken.h"
#include "ZKFileDesc.h"
#include "ZKNotificationCenter.h"
#include "ZKSizeWalker.h"

#include <QHash>
#include <QObject>
#include <functional>
#include <memory>
#include <vector>

class ZKSizeBrowserModel : public QObject {
    Q_OBJECT
public:
    explicit ZKSizeBrowserModel(const ZKFileDescPtr &folder, QObject *parent = nullptr);
    ~ZKSizeBrowserModel() override;

    const ZKFileDescPtr &folder() const { return m_folder; }
    // Size Browser: "name"
    QString windowTitle() const;
    ZKSizeWalker &walker() { return *m_walker; }
    ZKSizeNode *root() const { return m_walker->root(); }

    // Starts the walk; `batch` runs on the main thread as soon as the root is listed and then,
    // while anything changed, at most every kBatchInterval; `finished` once when the walk ended.
    // Nothing runs after the model is gone.
    void start(std::function<void()> batch, std::function<void()> finished, int threads = 0);
    // Results reach the window at most this often.
    static constexpr int kBatchIntervalMs = 500;

    // The node's children still in the tree, largest first: sizes not known yet first, then by
    // bytes, equal sizes by name (descending, as the column has always shown them).
    static void sortedChildren(const ZKSizeNode *folder, std::vector<ZKSizeNode *> &out);
    // "--" while unknown, else "12 KB"…; "other volume" for a mount point.
    static QString sizeText(const ZKSizeNode *node);
    // "12 KB (12,345 bytes)" for the status line.
    static QString infoText(const ZKSizeNode *node);
    static ZKFileDescPtr descOf(const ZKSizeNode *node);

    // Takes `node` out of the tree while `token`'s action runs; the model observes the token and
    // puts the node back when it fails. Answers false when the node cannot be taken out.
    bool removeWhile(ZKSizeNode *node, const ZKActionTokenPtr &token);
    bool isPending(const ZKSizeNode *node) const;

Q_SIGNALS:
    // A removal ended (kept out or put back); the window shows the new state.
    void treeChanged();

private:
    void tokenEnded(const ZKActionTokenPtr &token, bool failed);
    void pollBatch();

    ZKFileDescPtr m_folder;
    std::unique_ptr<ZKSizeWalker> m_walker;
    QHash<ZKActionToken *, std::pair<ZKActionTokenPtr, ZKSizeNode *>> m_pending;
    ZKObservation m_ok, m_failed;
    std::function<void()> m_batch;
    class QTimer *m_timer = nullptr;
    quint64 m_shownGeneration = ~0ull;
};
