/*
 * Posts a notification when the free space of a watched volume differs between two polls, and when
 * volumes are mounted or unmounted. Watches are counted per mount ID, and the timer runs while any
 * count is held. Each tick hands the statvfs calls to the thread pool, and the results return to
 * the application's thread for comparison. The bookkeeping has no lock, so adding and removing
 * watches belongs on that thread too.
 */
#include "ZKVolumeModifiedWatcher.h"

#include "ZKNotificationCenter.h"
#include "ZKVolume.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

ZKVolumeModifiedWatcher *ZKVolumeModifiedWatcher::sharedInstance()
{
    static ZKVolumeModifiedWatcher *watcher = new ZKVolumeModifiedWatcher;
    return watcher;
}

ZKVolumeModifiedWatcher::ZKVolumeModifiedWatcher() : QObject(QCoreApplication::instance())
{
    m_timer.setInterval(kPollIntervalMsec);
    connect(&m_timer, &QTimer::timeout, this, &ZKVolumeModifiedWatcher::poll);
    connect(ZKVolumeMonitor::sharedInstance(), &ZKVolumeMonitor::volumesChanged, this,
            [this](const QList<ZKVolumePtr> &mounted, const QList<ZKVolumePtr> &unmounted) {
                QList<quint64> ids;
                for (const ZKVolumePtr &v : mounted + unmounted)
                    ids << v->mountID;
                // Sent at once for all these mounts, whether or not they are being watched.
                post(ids);
            });
}

void ZKVolumeModifiedWatcher::addVolume(quint64 volumeRefNum)
{
    if (!volumeRefNum)
        return;
    ++m_counts[volumeRefNum];
    if (!m_timer.isActive())
        m_timer.start();
}

void ZKVolumeModifiedWatcher::removeVolume(quint64 volumeRefNum)
{
    auto it = m_counts.find(volumeRefNum);
    if (it == m_counts.end())
        return;
    if (--it.value() <= 0) {
        m_counts.erase(it);
        // Forgetting the figure gives a later watch a fresh baseline.
        m_lastFree.remove(volumeRefNum);
    }
    if (m_counts.isEmpty())
        m_timer.stop();
}

void ZKVolumeModifiedWatcher::poll()
{
    for (auto it = m_counts.cbegin(); it != m_counts.cend(); ++it) {
        const quint64 id = it.key();
        // A read on a stalled network volume can outlast the interval; skipping it keeps one
        // volume from tying up a pool thread per tick.
        if (m_polling.contains(id))
            continue;
        const ZKVolumePtr volume = ZKVolumeMgr::volumeForMountID(id);
        if (!volume)
            continue;
        m_polling.insert(id);
        QPointer<ZKVolumeModifiedWatcher> self(this);
        QThreadPool::globalInstance()->start([self, id, volume] {
            quint64 total = 0, freeBytes = 0, available = 0;
            // A failed read is passed on as 0, so pollResult still runs and clears the mark in
            // m_polling.
            if (!volume->spaceInfo(&total, &freeBytes, &available))
                available = 0;
            QMetaObject::invokeMethod(QCoreApplication::instance(), [self, id, available] {
                if (self)
                    self->pollResult(id, available);
            });
        });
    }
}

void ZKVolumeModifiedWatcher::pollResult(quint64 volumeRefNum, quint64 freeBytes)
{
    m_polling.remove(volumeRefNum);
    // The last watch may have ended while the read was under way.
    if (!m_counts.contains(volumeRefNum))
        return;
    auto it = m_lastFree.find(volumeRefNum);
    // The first result only sets the baseline: 500 posts nothing, a second 500 nothing, then 480
    // posts.
    const bool changed = it != m_lastFree.end() && it.value() != freeBytes;
    m_lastFree[volumeRefNum] = freeBytes;
    if (changed)
        post({volumeRefNum});
}

void ZKVolumeModifiedWatcher::post(const QList<quint64> &volumeRefNums)
{
    QVariantList ids;
    for (quint64 id : volumeRefNums)
        ids << QVariant::fromValue(id);
    ZKNotificationCenter::defaultCenter().post(kZKVolumeFreespaceModifiedNotification, this, {{kZKVolumeRefNumsKey, ids}});
}
