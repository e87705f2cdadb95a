#pragma once
// Deleting for good (not to the trash): whole trees, links removed and never followed.
//
// Security level 0 unlinks. Level 1 and above first overwrite each file's data once with zeros
// and write it to the disk, then unlink; on journaling or copy-on-write file systems and on
// flash disks that does not guarantee the old data is unreadable, and the panel that offers it
// says so.
//
// A failure is put to the error question (retry, skip, abort); the done dictionary lists what
// was removed under "key_resultURLs" and failures under "key_error" / "key_errorArray".

#include "QOFileIO.h"
#include "QOOperationControl.h"

#include <QByteArray>
#include <QList>
#include <QVariantMap>
#include <memory>

class QODelete {
public:
    QODelete(QList<QByteArray> sources, int securityLevel, std::shared_ptr<QOOperationControl> control,
             std::shared_ptr<QOFileIO> io = QOFileIO::system());
    QVariantMap run();
    bool performedWork() const { return m_performedWork; }
    bool stoppedByUser() const { return m_stopped; }

    // Items named `name` anywhere below `folder` (links not followed into); removed unless
    // `displayOnly`. Answers the items found.
    static QList<QByteArray> deleteMatchingItems(const QByteArray &folder, const QByteArray &name, bool displayOnly,
                                                 QString *error = nullptr);

private:
    int overwrite(int dirfd, const char *name);
    int removeItem(int dirfd, const char *name);
    QList<QByteArray> m_sources;
    int m_level;
    std::shared_ptr<QOOperationControl> m_control;
    std::shared_ptr<QOFileIO> m_io;
    bool m_performedWork = false;
    bool m_stopped = false;
};
