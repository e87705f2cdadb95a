#pragma once
// Tells status bars when the free space of a volume may have changed: posts
// "ZKVolumeFreespaceModifiedNotification" (object: the watcher) with "volumeRefNums", the list of
// the kernel's mount ids concerned (ZKFileDesc::volumeRefNum).
//
// - When volumes are mounted or unmounted (ZKVolumeMonitor), for those volumes.
// - Every kPollIntervalMsec it reads the free space (statvfs) of the volumes that shown bars
//   registered (addVolume/removeVolume, counted), each on its own worker job, so a hung volume
//   holds up only its own poll; it posts for the volumes whose free space changed since the last
//   poll.
// Main thread.

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

inline const QString kZKVolumeFreespaceModifiedNotification = QStringLiteral("ZKVolumeFreespaceModifiedNotification");
inline const QString kZKVolumeRefNumsKey = QStringLiteral("volumeRefNums");

class ZKVolumeModifiedWatcher : public QObject {
    Q_OBJECT
public:
    static constexpr int kPollIntervalMsec = 5000;

    static ZKVolumeModifiedWatcher *sharedInstance();

    // A shown bar follows the volume with this mount id (counted: each add needs a remove).
    void addVolume(quint64 volumeRefNum);
    void removeVolume(quint64 volumeRefNum);
    // Reads the registered volumes' free space now (also run by the timer).
    void poll();
    void post(const QList<quint64> &volumeRefNums);

private:
    ZKVolumeModifiedWatcher();
    void pollResult(quint64 volumeRefNum, quint64 freeBytes);

    QHash<quint64, int> m_counts;
    QHash<quint64, quint64> m_lastFree;
    QSet<quint64> m_polling;   // polls still running (a hung volume is not asked again meanwhile)
    QTimer m_timer;
};
