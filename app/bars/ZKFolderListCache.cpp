/*
 * Reads a folder's subfolders on a pool thread and hands them to the main thread as rows already
 * folded, keyed and ranked. A request is answered at once from the cache or starts a job; the
 * worker lists the directory and posts its results through the application's event queue. Back on
 * the main thread, only the job still held as current may report, and only its whole list is
 * cached. Worker and cache share the job object, whose atomic flag is how the main thread tells a
 * listing to give up.
 */
#include "ZKFolderListCache.h"

#include "ZKDefaultDirectory.h"
#include "ZKImageStore.h"
#include "ZKNaturalSort.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <dirent.h>
#include <numeric>
#include <sys/stat.h>

std::shared_ptr<ZKGotoFolder> ZKGotoFolder::folder(const ZKFileDescPtr &desc)
{
    auto row = std::make_shared<ZKGotoFolder>();
    row->directory = desc;
    row->name = desc->name();
    row->path = desc->path();
    row->foldedName = fold(row->name);
    const QByteArray &path = desc->nativePath();
    // The key comes from the bytes after the last slash: "/home/Docs" gives "Docs". Without a
    // slash lastIndexOf is -1, so the slice starts at 0 and takes the whole path; "/" gives an
    // empty key.
    row->sortKey = ZKNaturalSort::key(QByteArrayView(path).sliced(path.lastIndexOf('/') + 1));
    row->isPackage = desc->isPackage();
    row->iconKey = desc->isNetwork() ? kZKGotoFolderSharedIconKey : ZKImageStore::iconKey(desc);
    return row;
}

QString ZKGotoFolder::fold(const QString &text)
{
    bool ascii = true;
    for (QChar c : text)
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    // For plain ASCII, lowering equals folding and there are no marks to strip, so the costly
    // decomposition is skipped. Other text goes the long way: "Été" decomposes, loses its two
    // accents and folds to "ete".
    if (ascii)
        return text.toLower();
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString out;
    out.reserve(decomposed.size());
    for (QChar c : decomposed)
        if (c.category() != QChar::Mark_NonSpacing && c.category() != QChar::Mark_SpacingCombining
            && c.category() != QChar::Mark_Enclosing)
            out.append(c);
    return out.toCaseFolded();
}

int ZKGotoFolder::compareByName(const ZKGotoFolder &other) const
{
    if (isPackage != other.isPackage)
        return isPackage ? 1 : -1;
    if (const int c = ZKNaturalSort::compare(sortKey, other.sortKey))
        return c;
    // Different names can share a sort key; comparing the names themselves keeps their order
    // definite.
    return QString::compare(name, other.name);
}

// ---------------------------------------------------------------------------------------------

struct ZKFolderListCache::Job {
    ZKFileDescPtr directory;
    ZKGotoFolderList list;
    std::atomic<bool> stopped{false};
};

ZKFolderListCache::ZKFolderListCache(Delegate delegate, QObject *parent) : QObject(parent), m_delegate(std::move(delegate)) {}

ZKFolderListCache::~ZKFolderListCache()
{
    if (m_job)
        m_job->stopped = true;
}

bool ZKFolderListCache::isCached(const ZKFileDescPtr &directory) const
{
    return directory && m_cache.contains(directory->dictionaryKey());
}

// Sorts indexes, not rows: the list keeps its order and each row only learns its place. Names b,
// c, a sort as indexes 2, 0, 1, so the rows get ranks 1, 2, 0. It writes to the rows, so call it
// before another thread can read them.
void ZKGotoFolder::rankByName(QList<std::shared_ptr<ZKGotoFolder>> &rows)
{
    std::vector<int> order(size_t(rows.size()));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&rows](int a, int b) { return rows[a]->compareByName(*rows[b]) < 0; });
    for (size_t i = 0; i < order.size(); ++i)
        rows[order[i]]->nameRank = int(i);
}

ZKGotoFolderList ZKFolderListCache::listSubfolders(const ZKFileDescPtr &directory, const std::atomic<bool> *stopped,
                                                   const std::function<void(const ZKGotoFolderList &)> &firstRows)
{
    QList<std::shared_ptr<ZKGotoFolder>> rows;
    const auto done = [&rows] {
        ZKGotoFolder::rankByName(rows);
        return ZKGotoFolderList(rows.begin(), rows.end());
    };
    if (!directory)
        return {};
    if (directory->isComputer()) {
        for (const ZKFileDescPtr &volume : ZKDefaultDirectory::computerContents())
            rows.append(ZKGotoFolder::folder(volume));
        return done();
    }
    const QByteArray base = directory->nativePath();
    DIR *dir = ::opendir(base.constData());
    if (!dir)
        return {};
    // Keeps the root from doubling its slash: "/" stays as it is, while "/usr" becomes "/usr/".
    const QByteArray prefix = base.endsWith('/') ? base : base + '/';
    while (struct dirent *entry = ::readdir(dir)) {
        // Stopping leaves a partial list that is still ranked and returned; a caller that passes a
        // flag must check it before using the result.
        if (stopped && stopped->load(std::memory_order_relaxed))
            break;
        const char *name = entry->d_name;
        // Skips just "." and ".."; other names that begin with a dot are listed.
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        bool isDir = entry->d_type == DT_DIR;
        const QByteArray path = prefix + name;
        // Some file systems report no entry type, and a link's type says nothing of its target, so
        // these two cases pay for a stat, which follows links.
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            // Links to folders count as folders; a loop or a dangling link fails here and is left out.
            struct stat st;
            isDir = ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
        }
        if (!isDir)
            continue;
        if (ZKFileDescPtr desc = ZKFileDesc::descNoResolve(path))
            rows.append(ZKGotoFolder::folder(desc));
        // The 257th row proves that there are more than 256; a folder of exactly 256 subfolders is
        // told once, as a whole.
        if (firstRows && rows.size() == kFirstRows + 1) {
            // More are coming: the first ones show meanwhile. They are copies, so that ranking the
            // whole list later never touches rows the main thread reads.
            QList<std::shared_ptr<ZKGotoFolder>> first;
            first.reserve(kFirstRows);
            for (qsizetype i = 0; i < kFirstRows; ++i)
                first.append(std::make_shared<ZKGotoFolder>(*rows[i]));
            ZKGotoFolder::rankByName(first);
            firstRows(ZKGotoFolderList(first.begin(), first.end()));
        }
    }
    ::closedir(dir);
    return done();
}

void ZKFolderListCache::requestList(const ZKFileDescPtr &directory)
{
    if (!directory || (!directory->isComputer() && !directory->isValid()))
        return;
    // A cached answer reaches the delegate before this call returns. It does not stop a listing
    // under way for another folder, which can still report later, so the delegate must look at the
    // directory it is told.
    const auto it = m_cache.constFind(directory->dictionaryKey());
    if (it != m_cache.constEnd()) {
        if (m_delegate)
            m_delegate(*it, directory);
        return;
    }
    if (m_job)
        m_job->stopped = true;   // not waited for; its report is dropped
    auto job = std::make_shared<Job>();
    job->directory = directory;
    m_job = job;
    ++m_started;
    QPointer<ZKFolderListCache> self(this);
    QThreadPool::globalInstance()->start([job, self] {
        const auto firstRows = [job, self](const ZKGotoFolderList &rows) {
            // The application object is the context because it lives on the main thread and the
            // cache may be destroyed while the worker runs. The guarded pointer is tested only
            // there, on the thread that destroys the cache.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [job, self, rows] {
                    if (self)
                        self->firstRowsArrived(job, rows);
                },
                Qt::QueuedConnection);
        };
        job->list = listSubfolders(job->directory, &job->stopped, firstRows);
        if (job->stopped)
            return;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [job, self] {
                if (self)
                    self->jobFinished(job);
            },
            Qt::QueuedConnection);
    });
}

void ZKFolderListCache::jobFinished(const std::shared_ptr<Job> &job)
{
    // Checked again here because a newer request may have come after the worker's own check, while
    // this call was queued.
    if (job != m_job || job->stopped)
        return;
    // The job is released and the list cached before the delegate runs, so a delegate that asks
    // for the same folder again gets it from the cache.
    m_job.reset();
    m_cache.insert(job->directory->dictionaryKey(), job->list);
    if (m_delegate)
        m_delegate(job->list, job->directory);
}

void ZKFolderListCache::firstRowsArrived(const std::shared_ptr<Job> &job, const ZKGotoFolderList &rows)
{
    // Dropped once the whole list came, or for a listing no longer current.
    if (job != m_job || job->stopped)
        return;
    if (m_delegate)
        m_delegate(rows, job->directory);
}
