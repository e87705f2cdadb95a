#pragma once
// The listing of a search: the items a walk below the search's locations finds, published as the
// snapshots of a folder's listing are, so a server sorts, filters, groups and delivers them the
// same way.
//
// The walk runs on threads of its own (ZKTreeWalker). The first item found is published at once;
// what is found after it every ZKFolderListing::kBatchIntervalMs, each snapshot the one before
// with the new items after it (the server merges them into the list shown); the complete snapshot
// when the walk ends. stopReading() ends the listing at once with what was found: the walk is
// told to stop and its late findings are dropped, so a walker stuck in a read on a dead mount
// holds nothing. reload() searches again.
//
// A location that cannot be read makes the search incomplete: failure() names it and its errno
// (the items found elsewhere are listed all the same). A malformed query (a regular expression
// that does not compile) finds nothing and is told as EINVAL.
//
// Search listings are not shared: each server request has its own. Main thread, except the
// snapshots.

#include "ZKFileServerRequest.h"
#include "ZKFolderListing.h"
#include "ZKTreeWalker.h"

#include <QTimer>
#include <functional>
#include <mutex>

class ZKSearchListing : public ZKFolderListing {
public:
    static std::shared_ptr<ZKSearchListing> listingFor(const ZKFileServerRequestPtr &request);

    struct Failure {
        QByteArray path;   // the location that could not be read (empty: the query was refused)
        int error = 0;
        QString detail;    // what was wrong with the query
    };
    // The first location that could not be read in the last complete walk.
    const Failure &failure() const { return m_failure; }

    void stopReading() override;

    explicit ZKSearchListing(ZKFileServerRequestPtr request);
    ~ZKSearchListing() override;

    // Options of the walk (tests): the number of threads, 0 for the default; a call made for every
    // entry the walk reads, before it is looked at (a test holds a walker in it as a read on a
    // dead mount would hold it).
    static void setWalkThreads(int threads);
    static void setEntryHook(std::function<void()> hook);

protected:
    void startLoad() override;

private:
    struct Run;
    void publishFound(quint64 generation);
    void walkFinished(quint64 generation, Failure failure);

    ZKFileServerRequestPtr m_request;
    std::weak_ptr<ZKSearchListing> m_self;
    std::shared_ptr<Run> m_run;
    QTimer m_batchTimer;
    Failure m_failure;
};
