/*
 * Walks a folder tree through open descriptors and collects the paths of files whose names map to
 * an image, video or audio type. findImagesAndMedia() checks the limits and opens the top folder;
 * Walk::folder() then takes over that descriptor, reads the entries and calls itself for
 * subfolders. Results and visited folders belong to one walk, while the cache of extensions is
 * shared between threads under its mutex.
 */
#include "ZKFileLocator.h"

#include <QFile>
#include <QHash>
#include <QMimeDatabase>
#include <QMutex>
#include <QSet>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Extension → answer, shared by every walk: a large folder repeats a handful of extensions.
class KindCache {
public:
    bool isMedia(const QString &fileName)
    {
        const qsizetype dot = fileName.lastIndexOf(u'.');
        // "a.JPG" gives "jpg" and "a.tar.gz" gives "gz"; "README" and "a." give an empty
        // extension, which is never found in the cache.
        const QString ext = dot > 0 ? fileName.mid(dot + 1).toLower() : QString();
        {
            QMutexLocker lock(&m_mutex);
            auto it = m_answers.constFind(ext);
            if (it != m_answers.cend())
                return *it;
        }
        bool media = false;
        for (const QMimeType &type : m_db.mimeTypesForFileName(fileName)) {
            const QString name = type.name();
            if (name.startsWith(QLatin1String("image/")) || name.startsWith(QLatin1String("video/"))
                || name.startsWith(QLatin1String("audio/"))) {
                media = true;
                break;
            }
        }
        // Names without an extension may match whole-name globs; only extensions are cached.
        if (!ext.isEmpty()) {
            // The lock is not held during the MIME look-up, so two threads may work out the same
            // extension; the later insert just replaces the earlier.
            QMutexLocker lock(&m_mutex);
            m_answers.insert(ext, media);
        }
        return media;
    }

private:
    QMimeDatabase m_db;
    QMutex m_mutex;
    QHash<QString, bool> m_answers;
};

KindCache &kinds()
{
    // Never deleted, so a walk still running while the process ends keeps a live cache.
    static KindCache *cache = new KindCache;
    return *cache;
}

struct Walk {
    int maxCount;
    int maxLevel;
    const std::atomic<bool> *stop;
    QList<QString> found;
    QSet<QPair<dev_t, ino_t>> seen;

    bool stopped() const { return (stop && stop->load(std::memory_order_relaxed)) || found.size() >= maxCount; }

    void folder(int dirfd, const QByteArray &path, int level)
    {
        struct stat st;
        if (fstat(dirfd, &st) != 0 || seen.contains({st.st_dev, st.st_ino})) {
            close(dirfd);
            return;
        }
        // Marked before descending, so a folder that turns up again below itself ends there.
        seen.insert({st.st_dev, st.st_ino});
        // On success the stream owns the descriptor and closedir() closes it; only a failure
        // leaves it to close() here.
        DIR *dir = fdopendir(dirfd);
        if (!dir) {
            close(dirfd);
            return;
        }
        QList<QByteArray> subfolders;
        while (!stopped()) {
            errno = 0;
            const dirent *e = readdir(dir);
            if (!e)
                break;
            const char *name = e->d_name;
            // This also drops "." and "..", the latter of which would lead the walk up out of the
            // folder.
            if (name[0] == '.')
                continue;
            unsigned char type = e->d_type;
            if (type == DT_UNKNOWN) {
                struct stat est;
                if (fstatat(dirfd, name, &est, AT_SYMLINK_NOFOLLOW) != 0)
                    continue;
                // DT_LNK stands here for whatever is neither folder nor regular file; neither
                // branch below takes it.
                type = S_ISDIR(est.st_mode) ? DT_DIR : S_ISREG(est.st_mode) ? DT_REG : DT_LNK;
            }
            if (type == DT_DIR) {
                // With maxLevel 2, the top folder (level 1) queues its subfolders, and those
                // (level 2) queue none.
                if (level < maxLevel)
                    subfolders.append(QByteArray(name));
            } else if (type == DT_REG) {
                const QString fileName = QFile::decodeName(name);
                if (kinds().isMedia(fileName))
                    found.append(QFile::decodeName(path + '/' + name));
            }
        }
        for (const QByteArray &sub : std::as_const(subfolders)) {
            if (stopped())
                break;
            // Opened relative to dirfd, so the stream must stay open until this loop ends.
            // O_NOFOLLOW refuses a name that has become a link since it was listed.
            const int fd = openat(dirfd, sub.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd >= 0)
                folder(fd, path + '/' + sub, level + 1);
        }
        closedir(dir);
    }
};

} // namespace

QList<QString> ZKFileLocator::findImagesAndMedia(const QString &folder, int maxCount, int maximumSearchLevel,
                                                 const std::atomic<bool> *stop)
{
    if (maxCount <= 0 || maximumSearchLevel < 1 || (stop && stop->load()))
        return {};
    Walk walk{maxCount, maximumSearchLevel, stop, {}, {}};
    QByteArray path = QFile::encodeName(folder);
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    const int fd = open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return {};
    // The root is passed as an empty path, so that joining gives "/a.png" and not "//a.png".
    walk.folder(fd, path == "/" ? QByteArray() : path, 1);
    return walk.found;
}
