/*
 * Loads the slower details of listed items, measures folders, and turns attributes into the texts
 * and ranks a list shows. Requests collect in a queue that is emptied once per turn of the event
 * loop; batches are then read on pool threads and stored in the items on the main thread. Folder
 * sizes take the same route, with a shared flag that lets a job be cancelled between and during
 * folders. The text functions are static and work from values already at hand, keeping the costly
 * results in caches, one behind a mutex and one per thread.
 */
#include "ZKItemDetails.h"

#include "ZKFileAttrs.h"
#include "ZKFileMetadata.h"
#include "ZKFolderListing.h"
#include "ZKLaunchServices.h"
#include "ZKListingPool.h"
#include "ZKLocalizedString.h"
#include "ZKPerform.h"
#include "ZKSizeWalker.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QLocale>
#include <QMimeDatabase>
#include <QPointer>
#include <QSet>
#include <QStandardPaths>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Items whose details one job reads.
constexpr int kDetailBatch = 256;

QMimeDatabase &mimeDb()
{
    static QMimeDatabase db;   // thread-safe
    return db;
}

} // namespace

ZKItemDetails &ZKItemDetails::sharedInstance()
{
    // Created on first use and never deleted, so no destructor runs at exit while jobs may still
    // be under way.
    static ZKItemDetails *d = new ZKItemDetails;
    return *d;
}

ZKItemDetails::ZKItemDetails() = default;

void ZKItemDetails::request(const ZKFileServerItemPtr &item)
{
    // No lock guards the queue or the flag, so requests must come from the thread that runs
    // flush(). An item queued twice is read twice.
    m_queue.append(item);
    if (m_flushPending)
        return;
    m_flushPending = true;
    ZKPerform::nextTurn(this, [this] { flush(); });
}

void ZKItemDetails::flush()
{
    // Cleared before the queue is taken, so a later request schedules a flush of its own.
    m_flushPending = false;
    ZKFileServerItemList all;
    all.swap(m_queue);
    // 600 items make three jobs of 256, 256 and 88; mid() stops at the end of the list.
    for (qsizetype start = 0; start < all.size(); start += kDetailBatch) {
        const ZKFileServerItemList batch = all.mid(start, kDetailBatch);
        ZKListingPool::run([batch] {
            auto results = std::make_shared<QList<ZKFileServerItem::Details>>();
            results->reserve(batch.size());
            for (const auto &item : batch)
                results->append(read(item->desc()));
            // Results were appended in batch order, so index i means the same item in both lists.
            // All details are stored before the listings are told, once per batch.
            ZKPerform::onMainThread([batch, results] {
                for (qsizetype i = 0; i < batch.size(); ++i)
                    batch[i]->setDetails(std::move((*results)[i]));
                ZKFolderListing::itemsDidChange(batch);
            });
        });
    }
}

ZKFileServerItem::Details ZKItemDetails::read(const ZKFileDescPtr &desc)
{
    ZKFileServerItem::Details d;
    if (!desc || desc->isComputer())
        return d;
    const QByteArray &p = desc->nativePath();
    d.tags = QOTags::tags(p);
    d.comment = ZKFileMetadata::comment(p);
    d.rating = ZKFileMetadata::rating(p);
    if (desc->isDirectory()) {
        qint64 n = 0;
        // The count is set only if the folder opens; otherwise childCount keeps its default.
        if (DIR *dir = ::opendir(p.constData())) {
            // Skips just "." and ".."; other dot names, such as ".git" or "..a", are counted.
            while (const dirent *e = ::readdir(dir))
                if (!(e->d_name[0] == '.' && (e->d_name[1] == 0 || (e->d_name[1] == '.' && e->d_name[2] == 0))))
                    ++n;
            ::closedir(dir);
            d.childCount = n;
        }
    } else {
        const ZKDesktopEntryPtr app = ZKLaunchServices::defaultApplicationForItem(desc);
        d.application = app ? app->name() : QString();
    }
    return d;
}

QString ZKItemDetails::applicationNameForMimeType(const QString &mimeType)
{
    const ZKDesktopEntryPtr app = ZKLaunchServices::defaultApplicationForMimeType(mimeType);
    return app ? app->name() : QString();
}

QString ZKItemDetails::kindText(const ZKFileDesc &desc)
{
    static std::mutex m;
    static QHash<QString, QString> cache;
    if (desc.isComputer())
        return ZKLocalizedString(QStringLiteral("Computer"));
    const auto a = desc.attrsIfLoaded();
    QString mime;
    if (a && S_ISLNK(a->mode))
        mime = QStringLiteral("inode/symlink");
    else if (a && S_ISDIR(a->mode))
        return ZKLocalizedString(QStringLiteral("Folder"));
    else
        mime = desc.mimeType().name();
    {
        // The lock is let go before the MIME look-up below, so a slow look-up holds up no other
        // thread. Two threads may then work out the same text, and the second insert replaces the
        // first harmlessly.
        std::lock_guard lock(m);
        const auto it = cache.constFind(mime);
        if (it != cache.constEnd())
            return *it;
    }
    QString text = mimeDb().mimeTypeForName(mime).comment();
    if (text.isEmpty())
        text = ZKLocalizedString(QStringLiteral("Document"));
    std::lock_guard lock(m);
    cache.insert(mime, text);
    return text;
}

// Only the first class that matches counts, as in the kernel: owner, then group, then others. With
// mode 0640 the owner gets bits 6 and rank 3, a group member bits 4 and rank 2, anyone else 0.
// Attributes not yet loaded also give 0.
int ZKItemDetails::accessRank(const ZKFileDesc &desc)
{
    const auto a = desc.attrsIfLoaded();
    if (!a || a->error)
        return 0;
    if (S_ISLNK(a->mode))
        return 3;
    // User and groups are read once per process; a later change of identity is not noticed.
    static const uid_t uid = ::geteuid();
    static const QSet<gid_t> groups = [] {
        // getgroups() may leave out the effective group, so it goes in first. If the call fails, n
        // is −1 and the loop adds nothing.
        QSet<gid_t> s{::getegid()};
        gid_t list[256];
        const int n = ::getgroups(256, list);
        for (int i = 0; i < n; ++i)
            s.insert(list[i]);
        return s;
    }();
    quint32 bits;
    if (uid == 0)
        bits = 06;   // root reads and writes everything
    else if (a->uid == uid)
        bits = (a->mode >> 6) & 7;
    else if (groups.contains(a->gid))
        bits = (a->mode >> 3) & 7;
    else
        bits = a->mode & 7;
    const bool r = bits & 4, w = bits & 2;
    return (r ? 2 : 0) + (w ? 1 : 0);
}

QString ZKItemDetails::accessText(const ZKFileDesc &desc)
{
    switch (accessRank(desc)) {
    case 3: return ZKLocalizedString(QStringLiteral("Read & Write"));
    case 2: return ZKLocalizedString(QStringLiteral("Read only"));
    case 1: return ZKLocalizedString(QStringLiteral("Write only"));
    default: return ZKLocalizedString(QStringLiteral("No Access"));
    }
}

QString ZKItemDetails::dateText(const QDateTime &date, bool relative)
{
    if (!date.isValid())
        return {};
    // Formatting with the locale costs about 10 µs, and a list shows the same minutes again and
    // again (the texts show no seconds): each thread keeps the texts of the minutes it formatted
    // today (relative texts change at midnight).
    // Asking for today's date reads the time zone again (tens of microseconds, a good share of a
    // list's paint when every row shows a date), so it is asked once a second: the day can only
    // change as a new second starts.
    struct MinuteTexts {
        QDate today;
        std::time_t todayAsked = -1;
        // Indexed by `relative`: 0 holds plain texts, 1 those with "Today" and "Yesterday".
        QHash<qint64, QString> texts[2];
    };
    static constexpr qsizetype kMaxMinuteTexts = 4096;
    thread_local MinuteTexts cache;
    const std::time_t second = std::time(nullptr);
    // Must come before todayAsked is overwritten, since it compares with the second of the
    // previous call.
    const QDate today = second == cache.todayAsked ? cache.today : QDate::currentDate();
    cache.todayAsked = second;
    if (cache.today != today) {
        cache.today = today;
        cache.texts[0].clear();
        cache.texts[1].clear();
    }
    QHash<qint64, QString> &texts = cache.texts[relative ? 1 : 0];
    const qint64 secs = date.toSecsSinceEpoch();
    // Division truncates towards zero: −30 s gives 0 with remainder −30, hence minute −1, while 90
    // s gives 1.
    const qint64 minute = secs / 60 - (secs % 60 < 0 ? 1 : 0);   // rounded down before 1970 too
    if (auto it = texts.constFind(minute); it != texts.constEnd())
        return *it;
    // A full table is emptied whole, which bounds the memory without tracking the age of entries.
    if (texts.size() >= kMaxMinuteTexts)
        texts.clear();
    return *texts.insert(minute, formatDate(date, relative));
}

QString ZKItemDetails::formatDate(const QDateTime &date, bool relative)
{
    const QDateTime local = date.toLocalTime();
    const QLocale loc;
    if (relative) {
        // Counts calendar days, not spans of 24 hours: 23:59 seen at 00:01 is "Yesterday". A
        // future date gives a negative number and falls through to the plain format.
        const qint64 days = local.date().daysTo(QDate::currentDate());
        const QString time = loc.toString(local.time(), QLocale::ShortFormat);
        if (days == 0)
            return ZKStringWithFormat(ZKLocalizedString(QStringLiteral("Today, %@")), time);
        if (days == 1)
            return ZKStringWithFormat(ZKLocalizedString(QStringLiteral("Yesterday, %@")), time);
    }
    return loc.toString(local, QLocale::ShortFormat);
}

QString ZKItemDetails::sizeText(qint64 bytes)
{
    if (bytes < 0)
        return QStringLiteral("--");
    if (bytes == 0)
        return ZKLocalizedString(QStringLiteral("Zero bytes"));
    if (bytes < 1000)
        return bytes == 1 ? ZKLocalizedString(QStringLiteral("1 byte"))
                          : ZKStringWithFormat(ZKLocalizedString(QStringLiteral("%lld bytes")), bytes);
    const char *units[] = {"KB", "MB", "GB", "TB", "PB"};
    double v = bytes / 1000.0;
    int u = 0;
    // The limit is 999.5 because KB values are rounded to whole numbers: 999,600 bytes would read
    // "1000 KB" and becomes "1.0 MB" instead. The bound on u stops at the last unit.
    while (v >= 999.5 && u < 4) {
        v /= 1000.0;
        ++u;
    }
    const QLocale loc;
    // KB has no decimals, larger units have one below 10: 1,234,567 bytes give "1.2 MB",
    // 12,345,678 give "12 MB".
    const QString num = u == 0 ? loc.toString(qRound(v)) : loc.toString(v, 'f', v < 10 ? 1 : 0);
    return num + QLatin1Char(' ') + QLatin1String(units[u]);
}

void ZKItemDetails::folderSize(const QByteArray &root, const std::atomic<bool> &cancelled, qint64 *bytes, qint64 *items)
{
    ZKSizeWalker::folderSize(root, cancelled, bytes, items);
}

std::shared_ptr<ZKItemDetails::SizeJob> ZKItemDetails::computeFolderSizes(const ZKFileServerItemList &folders,
                                                                         QObject *context, SizeProgress progress)
{
    auto job = std::shared_ptr<SizeJob>(new SizeJob);
    // The worker shares ownership of the flag, so dropping the returned job neither cancels the
    // walk nor leaves a dangling flag.
    auto cancelled = job->m_cancelled;
    QPointer<QObject> guard(context);
    ZKListingPool::run([folders, cancelled, guard, progress] {
        QElapsedTimer since;
        since.start();
        auto pending = std::make_shared<ZKFileServerItemList>();
        auto sizes = std::make_shared<QList<QPair<qint64, qint64>>>();
        // Hands over what has finished in lists of its own, so the worker can go on filling
        // `pending` and `sizes` while the main thread reads the others.
        auto post = [&](bool done) {
            auto items = std::make_shared<ZKFileServerItemList>(std::move(*pending));
            auto values = std::make_shared<QList<QPair<qint64, qint64>>>(std::move(*sizes));
            pending->clear();
            sizes->clear();
            ZKPerform::onMainThread([items, values, cancelled, guard, progress, done] {
                // Tested again on the main thread, because the context may have gone or the job
                // been cancelled after posting.
                if (!guard || cancelled->load())
                    return;
                for (qsizetype i = 0; i < items->size(); ++i)
                    (*items)[i]->setFolderSize((*values)[i].first, (*values)[i].second);
                progress(*items, done);
            });
        };
        for (const auto &item : folders) {
            if (cancelled->load())
                return;
            qint64 bytes = 0, count = 0;
            folderSize(item->desc()->nativePath(), *cancelled, &bytes, &count);
            // A cancelled walk may have stopped halfway, so its figures are dropped. `done` is
            // then never reported.
            if (cancelled->load())
                return;
            pending->append(item);
            sizes->append({bytes, count});
            // Looked at only between folders, so one long walk delays the next report.
            if (since.elapsed() >= kSizeProgressIntervalMs) {
                post(false);
                since.restart();
            }
        }
        // Carries the folders left since the last report; the list may be empty, as it is when no
        // folders were given.
        post(true);
    });
    return job;
}
