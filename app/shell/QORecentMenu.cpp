/*
 * Fills a submenu with recent documents, folders, servers or applications in two stages. reload()
 * gathers the entries on a pool thread and hands them to the main thread, which stores them and
 * sets m_needsRebuild; menuNeedsUpdate() turns them into actions when the submenu is about to
 * show. The tag picks the list, the notification that causes another reload, the icon and what
 * choosing an entry does.
 */
#include "QORecentMenu.h"

#include "OmbrixAppController.h"
#include "QOFileHistoryMgr.h"
#include "ZKLog.h"
#include "ZKMainMenu.h"
#include "ZKResponder.h"
#include "ZKMenu.h"
#include "ZKPerform.h"
#include "ZKRevealParameters.h"
#include "ZKRevealer.h"
#include "ZKUserDefaults.h"
#include "ZKVolumeMountMgr.h"

#include <QIcon>
#include <QMenu>
#include <QThreadPool>
#include <QUrl>

namespace {
// An empty name marks a tag that has no list; installWithTag() relies on this to reject the tag
// before an object is made.
QString notificationForTag(int tag)
{
    switch (tag) {
    case QORecentMenu::kDocuments: return QORecentDocumentsChangedNotification;
    case QORecentMenu::kFolders: return QORecentFoldersChangedNotification;
    case QORecentMenu::kServers: return QORecentServersChangedNotification;
    case QORecentMenu::kApplications: return QORecentApplicationsChangedNotification;
    default: return {};
    }
}

QString iconForTag(int tag)
{
    switch (tag) {
    case QORecentMenu::kDocuments: return QStringLiteral("folder-documents");
    case QORecentMenu::kFolders: return QStringLiteral("folder");
    case QORecentMenu::kServers: return QStringLiteral("network-server");
    default: return QStringLiteral("applications-other");
    }
}
} // namespace

QORecentMenu *QORecentMenu::installWithTag(int tag, QMenu *supermenu)
{
    if (notificationForTag(tag).isEmpty()) {
        ZKLog("QORecentMenu", "installWithTag", QStringLiteral("no recent list has the tag %1").arg(tag));
        return nullptr;
    }
    // The object is returned even when install() finds no item; menu() is then null.
    auto *recent = new QORecentMenu(tag, supermenu);
    recent->install();
    return recent;
}

QORecentMenu::QORecentMenu(int tag, QMenu *supermenu) : QObject(supermenu), m_tag(tag), m_supermenu(supermenu)
{
    QOFileHistoryMgr::sharedInstance().startWatching();
    m_observation = ZKNotificationCenter::defaultCenter().addObserver(notificationForTag(tag), nullptr, [this](const ZKNotification &) { reload(); });
    reload();
}

QORecentMenu::~QORecentMenu() = default;

bool QORecentMenu::install()
{
    QAction *item = m_supermenu ? ZKMainMenu::itemWithTag(m_supermenu, m_tag) : nullptr;
    if (!item)
        return false;
    // A repeated call reuses the submenu, so aboutToShow stays connected once.
    if (!m_menu) {
        m_menu = new QMenu(m_supermenu);
        connect(m_menu, &QMenu::aboutToShow, this, &QORecentMenu::menuNeedsUpdate);
    }
    item->setIcon(QIcon::fromTheme(iconForTag(m_tag)));
    item->setMenu(m_menu);
    return true;
}

void QORecentMenu::reload(std::function<void()> done)
{
    const int tag = m_tag;
    // Reads can finish out of order. If read 4 is still running when read 5 starts, m_generation
    // is 5 and the result of 4 is dropped, however late it arrives.
    const quint64 generation = ++m_generation;
    // The servers are a preference; the other lists are read from their files.
    QStringList servers;
    if (tag == kServers)
        servers = ZKUserDefaults::standardUserDefaults().stringArrayForKey(kQOConnectToServerURLs);
    // The worker merely carries this pointer; it is tested back on the main thread, since the menu
    // may be destroyed during the read. `done` runs even if the menu is gone or the result is
    // stale, so it must not count on either.
    QPointer<QORecentMenu> self(this);
    QThreadPool::globalInstance()->start([self, tag, generation, servers, done = std::move(done)] {
        ZKFileDescList descs;
        QOFileHistoryMgr &history = QOFileHistoryMgr::sharedInstance();
        if (tag == kDocuments)
            descs = history.recentDocuments();
        else if (tag == kFolders)
            descs = history.recentFolders();
        else if (tag == kApplications)
            descs = history.recentApplications();
        // For servers descs stays empty and the entries are the addresses; for the other lists
        // they are the paths, in the order of descs.
        QStringList entries = servers;
        for (const ZKFileDescPtr &d : std::as_const(descs))
            entries << d->path();
        ZKPerform::onMainThread([self, generation, descs, entries, done] {
            if (self && generation == self->m_generation) {
                self->m_descs = descs;
                self->m_entries = entries;
                self->m_needsRebuild = true;
            }
            if (done)
                done();
        });
    });
}

void QORecentMenu::menuNeedsUpdate()
{
    // The flag starts out true, so an opening before the first read has finished builds from empty
    // lists and shows "No Items". The finished read sets the flag again, and the next opening
    // shows the entries.
    if (!m_needsRebuild || !m_menu)
        return;
    m_needsRebuild = false;
    m_menu->clear();
    if (m_tag == kServers) {
        for (const QString &address : std::as_const(m_entries))
            m_menu->addAction(QIcon::fromTheme(QStringLiteral("network-server")), address, this,
                              [address] { ZKVolumeMountMgr::sharedInstance().mountVolumeWithURL(QUrl(address)); });
    } else {
        const int tag = m_tag;
        ZKMenu::menuWithArray(m_descs)->addToMenu(m_menu, [tag](const ZKMenuItem &item) {
            if (!item.desc)
                return;
            // The command handler opens it as a menu's item (a running application comes forward).
            QAction carrier;
            // The carrier lives on the stack until this callback returns, so a handler has to take
            // the descriptor out of it during the call.
            carrier.setData(QVariant::fromValue(item.desc));
            if (ZKResponderChain::tryToPerform(QStringLiteral("fileMenuAction:"), &carrier))
                return;
            // Reached when nothing in the responder chain took the action.
            if (tag == kFolders)
                ZKRevealer::revealItem(item.desc, ZKRevealParameters::params(false), ZKRevealer::behaviorFromUserDefaults());
            else
                ZKRevealer::openItems({item.desc}, ZKRevealParameters::params(false), nullptr, ZKRevealer::behaviorFromUserDefaults());
        }, true);
    }
    if (m_menu->isEmpty())
        m_menu->addAction(tr("No Items"))->setEnabled(false);
}
