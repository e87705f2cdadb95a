/*
 * Keeps the list of trash folders that hold something and turns it into menu entries. refresh()
 * scans the folders on a pool thread and hands the result back to the main thread, where
 * setNonEmptyTrashes() stores it. entries() reads only that stored list and never scans for items,
 * so a menu can lag behind the disk until a refresh has landed.
 */
#include "QOTrashMenuManager.h"

#include "QOTrash.h"
#include "QOTrashManager.h"
#include "ZKNotificationCenter.h"
#include "ZKPerform.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QThreadPool>
#include <dirent.h>

namespace {

bool holdsItems(const QByteArray &trashDir)
{
    DIR *d = ::opendir((trashDir + "/files").constData());
    if (!d)
        return false;
    bool any = false;
    // Hidden files count as items too; only "." and ".." are skipped, and the first hit ends the
    // scan.
    while (const dirent *de = ::readdir(d)) {
        const QByteArray name(de->d_name);
        if (name != "." && name != "..") {
            any = true;
            break;
        }
    }
    ::closedir(d);
    return any;
}

QString tr(const char *text)
{
    return QCoreApplication::translate("menuBar", text);
}

} // namespace

QOTrashMenuManager::QOTrashMenuManager()
{
    ZKNotificationCenter::defaultCenter().addObserver(this, kQOTrashStatusChanged, nullptr,
                                                      [this](const ZKNotification &) { refresh(); });
    refresh();
}

void QOTrashMenuManager::refresh()
{
    // The object may be gone before the worker is done, so the pointer is only carried through the
    // worker and tested back on the main thread.
    QPointer<QOTrashMenuManager> self(this);
    QThreadPool::globalInstance()->start([self] {
        QList<QByteArray> found;
        for (const QByteArray &dir : QOTrash().trashDirectories())
            if (holdsItems(dir))
                found.append(dir);
        ZKPerform::onMainThread([self, found] {
            if (self)
                self->setNonEmptyTrashes(found);
        });
    });
}

void QOTrashMenuManager::setNonEmptyTrashes(const QList<QByteArray> &trashes)
{
    // The comparison includes order: the same folders in another order count as a change.
    if (trashes == m_trashes)
        return;
    m_trashes = trashes;
    ++m_buildID;
}

QList<QOTrashMenuManager::Entry> QOTrashMenuManager::entries() const
{
    QList<Entry> out;
    out.append({tr("Empty Trash"), QStringLiteral("emptyTrashAction:"), {}, false});
    const QByteArray home = QOTrash::homeTrash();
    bool first = true;
    for (const QByteArray &dir : m_trashes) {
        QString title;
        if (dir == home) {
            title = tr("Empty Home Trash");
        } else {
            // "<volume>/.Trash-1000" or "<volume>/.Trash/1000": named by the volume's folder.
            QByteArray top = dir.left(dir.lastIndexOf('/'));
            // "/media/usb/.Trash/1000" leaves "/media/usb/.Trash", and dropping 7 characters gives
            // "/media/usb"; "/media/usb/.Trash-1000" gives that directly. Both are titled "usb".
            if (top.endsWith("/.Trash"))
                top.chop(7);
            title = tr("Empty Trash on “%1”").arg(QFile::decodeName(top.mid(top.lastIndexOf('/') + 1)));
        }
        out.append({title, QStringLiteral("emptyTrashAtPathAction:"), dir, first});
        first = false;
    }
    out.append({tr("Show Trash"), QStringLiteral("menuItemAction:"), home + "/files", true});
    return out;
}
