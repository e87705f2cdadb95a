#pragma once
// The folder synchronisation engine: one call, run on a worker thread, answers the done
// dictionary.
//
// - Each source is copied into its destination folder (sources and destinations in step). An
//   item of the same name there is replaced without a question and goes to the trash, as a
//   replaced item does in a copy; the same item already in place is left as it is.
// - Items to leave alone are never copied, also when they lie inside a copied folder, and never
//   deleted, also when they lie inside a folder to delete: that folder then stays, and only its
//   other items go.
// - Items to delete go to the trash, never away for good.
// - A request that cannot be carried out as given (lists out of step, a path that is not absolute
//   or holds "." or "..", a destination that is its source or lies inside it) changes nothing and
//   answers "key_error".
//
// The done dictionary: that of the copy ("ZKFOPluginCopy" YES, "ZKFOPluginOriginalURLs" and
// "ZKFOPluginNewURLs" for what was copied), "key_resultURLs" (the items trashed, where they were),
// and on failures "key_error" (the first) and "key_errorArray" ({"key_fileURL", "key_error"}).

#include "QOFileIO.h"
#include "QOOperationControl.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QVariantMap>
#include <functional>
#include <memory>

struct QOSyncRequest {
    QList<QByteArray> sources;        // absolute paths
    QList<QByteArray> destinations;   // the folder each source is copied into
    QList<QByteArray> deletes;
    QList<QByteArray> ignores;        // items to leave alone
    bool verify = false;              // read every copy back and compare
};

class QOSync {
public:
    QOSync(QOSyncRequest request, std::shared_ptr<QOOperationControl> control,
           std::shared_ptr<QOFileIO> io = QOFileIO::system());

    // Why the request cannot be carried out; empty when it can.
    static QString check(const QOSyncRequest &request);

    // Does the whole operation; blocks (worker thread). Checks the request first.
    QVariantMap run();
    bool performedWork() const { return m_performedWork; }
    bool stoppedByUser() const { return m_stopped; }

    // Sends an item to the trash; 0 or -errno. Default: QOTrash.
    void setTrash(std::function<int(const QByteArray &path)> trash) { m_trash = std::move(trash); }

private:
    bool ignored(const QByteArray &path) const { return m_ignores.contains(path); }
    bool holdsIgnored(const QByteArray &folder) const;
    void trashLeavingIgnored(const QByteArray &path, int depth);

    QOSyncRequest m_request;
    std::shared_ptr<QOOperationControl> m_control;
    std::shared_ptr<QOFileIO> m_io;
    std::function<int(const QByteArray &)> m_trash;
    QSet<QByteArray> m_ignores;
    QList<QByteArray> m_trashed;
    QVariantList m_errors;
    bool m_performedWork = false;
    bool m_stopped = false;
};
