#pragma once
// Pictures of files' contents for the icon views, shared with other desktop programs through the
// freedesktop thumbnail cache: $XDG_CACHE_HOME/thumbnails/{normal,large,x-large,xx-large} holds
// 128, 256, 512 and 1024 pixel PNGs named by the MD5 of the file's URI, each carrying the URI and
// the file's modification time ("Thumb::URI", "Thumb::MTime"). An entry of any program whose keys
// match is used as it is; one with other keys is made again. Files that cannot be read are never
// thumbnailed, nor files inside the cache; a file that failed gets a marker in
// fail/ombrix-<version>/ so that it is not tried again until it changes.
//
// Making runs on a bounded pool of threads below the program's priority, the items on screen
// first; work for items that left the screen before it started is dropped. Main thread for everything but the static helpers,
// which any thread may call.

#include "ZKFileServerItem.h"

#include <QCache>
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QObject>
#include <QPixmap>
#include <QSet>
#include <QThreadPool>

class ZKThumbnailCache : public QObject {
    Q_OBJECT
public:
    // The in-memory pictures are kept up to this many bytes.
    static constexpr qint64 kMemoryBytes = 96ll * 1024 * 1024;

    static ZKThumbnailCache &sharedInstance();
    explicit ZKThumbnailCache(QObject *parent = nullptr);
    ~ZKThumbnailCache() override;

    // ---- The cache's names (any thread) ----
    // The URI as GLib writes it for a raw path: unreserved characters and !$&'()*+,=:@/~ as they
    // are, every other byte %XX.
    static QByteArray uriForPath(const QByteArray &nativePath);
    // The MD5 of the URI in hex, with ".png".
    static QString fileNameForURI(const QByteArray &uri);
    // The size folder for a picture of that many pixels, and that folder's pixels.
    static QString folderForPixels(int pixels);
    static int pixelsForFolder(const QString &folder);
    // $XDG_CACHE_HOME/thumbnails.
    static QString cacheRoot();
    static QString failFolderName();
    // Whether the file's type is one we make pictures of.
    static bool canThumbnailMimeType(const QString &mimeType);

    // ---- Finding and making (any thread) ----
    struct Result {
        QImage image;        // null when there is none
        bool failed = false; // no picture can be made of the file (as it is now)
    };
    // The picture of the file at the size: the cache's entry when it is valid, else one made
    // now and stored. Opens nothing that is not a readable plain file outside the cache.
    static Result thumbnailForPath(const QByteArray &nativePath, int pixels);
    // A valid entry of the cache for the file, or a null image.
    static QImage cachedThumbnail(const QByteArray &nativePath, int pixels);
    // The cache's picture as the views draw it at that many pixels: no larger, in the screen's
    // pixel format.
    static QImage displayImage(const QImage &entry, int pixels);

    // ---- The views' side (main thread) ----
    // The picture when it is ready, at most `pixels` wide and high; otherwise null, and it is
    // asked for (when `request`).
    QPixmap thumbnail(const ZKFileServerItem &item, int pixels, bool request = true);
    // The files a view shows now: work queued for others is dropped.
    void setWanted(const QSet<QByteArray> &nativePaths);
    // Drops the pictures kept in memory (and the memory of failures).
    void clearMemory();
    int pendingCount() const;
    // For tests: the threads making pictures.
    QThreadPool &pool() { return m_pool; }

    // Finished pictures are taken in on the main thread for at most this long per event-loop
    // turn; the rest wait for the next turn.
    static constexpr int kTakeInMs = 4;
    // How much nicer than the program the threads making pictures run.
    static constexpr int kWorkerNiceness = 10;

Q_SIGNALS:
    // Pictures for the paths are ready (or could not be made): one signal per batch.
    void thumbnailsReady(const QList<QByteArray> &nativePaths);

private:
    struct Job {
        QByteArray path;
        int pixels = 0;
        QByteArray key;
    };
    static QByteArray keyFor(const QByteArray &path, int pixels, qint64 mtime);
    void schedule();
    // A worker's result; any thread.
    void finished(const Job &job, const QImage &image);
    // Takes finished pictures in, main thread.
    void takeFinished();

    QThreadPool m_pool;
    QCache<QByteArray, QPixmap> m_memory;
    QSet<QByteArray> m_failed;
    QSet<QByteArray> m_running;
    QList<Job> m_queue;        // asked for, not started; the last asked go first
    QSet<QByteArray> m_queued;
    struct Done {
        Job job;
        QImage image;
    };
    QMutex m_doneLock;
    QList<Done> m_done;        // made, not yet taken in (guarded by m_doneLock)
    bool m_takePosted = false; // a takeFinished is on its way (guarded by m_doneLock)
    bool m_schedulePosted = false; // a schedule is on its way (main thread)
};
