#pragma once
// What a listing learns after its statx: tags, labels, comment, rating and the default application
// of listed items, and the sizes of folders. All of it is read on worker threads, a batch at a
// time, and stored in the items on the main thread; the listings that hold the items are then told
// (ZKFolderListing::itemsDidChange), and their servers report the items as needing refresh.
//
// Also the texts that need no disk: an item's kind (by name), access, dates and sizes.

#include "ZKFileServerItem.h"

#include <QDateTime>
#include <QObject>
#include <atomic>
#include <memory>

class ZKItemDetails : public QObject {
public:
    static ZKItemDetails &sharedInstance();

    // Queues an item whose details are missing; batches are read once per turn of the event loop.
    void request(const ZKFileServerItemPtr &item);
    // Reads the details of one item now (worker threads).
    static ZKFileServerItem::Details read(const ZKFileDescPtr &desc);

    // The localized name of the application that opens a MIME type by default ("" when none), as
    // the launch layer answers it (ZKLaunchServices). Any thread.
    static QString applicationNameForMimeType(const QString &mimeType);
    // The kind of an item ("Folder", "PNG image", …), by name only. Any thread.
    static QString kindText(const ZKFileDesc &desc);
    // "Read & Write", "Read only", "Write only", "No Access" for the calling user; and its rank
    // (0 none … 3 read and write) for sorting. From the mode bits, without a system call.
    static int accessRank(const ZKFileDesc &desc);
    static QString accessText(const ZKFileDesc &desc);
    // "Today, 10:32", "Yesterday, 10:32" or the locale's short date and time.
    static QString dateText(const QDateTime &date, bool relative);
    // "Zero bytes", "512 bytes", "12 KB", "1.2 MB" (decimal units); "--" for −1.
    static QString sizeText(qint64 bytes);

    // Sizes of folders, computed off the main thread. The walk counts each node once (hard links),
    // stays on the folder's device and can be cancelled; `progress` runs on the main thread with
    // the folders finished so far (batched), then once more with `done` true.
    class SizeJob {
    public:
        void cancel() { m_cancelled->store(true); }
        bool isCancelled() const { return m_cancelled->load(); }
    private:
        friend class ZKItemDetails;
        std::shared_ptr<std::atomic<bool>> m_cancelled = std::make_shared<std::atomic<bool>>(false);
    };
    using SizeProgress = std::function<void(const ZKFileServerItemList &finished, bool done)>;
    std::shared_ptr<SizeJob> computeFolderSizes(const ZKFileServerItemList &folders, QObject *context, SizeProgress progress);
    // One folder's size and item count, walking below it (worker threads).
    static void folderSize(const QByteArray &nativePath, const std::atomic<bool> &cancelled, qint64 *bytes, qint64 *items);

    // Results of a walk are handed to the main thread at most this often.
    static constexpr int kSizeProgressIntervalMs = 100;

private:
    static QString formatDate(const QDateTime &date, bool relative);
    ZKItemDetails();
    void flush();
    ZKFileServerItemList m_queue;
    bool m_flushPending = false;
};
