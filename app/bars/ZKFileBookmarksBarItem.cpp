/*
 * Shows a bookmark as a tool button at once and adds what needs the disk later. The constructor
 * sets a name and a blank icon; the attributes are then read on the item's own queue, and
 * applyAttributes brings the real icon and, for a folder, a menu. That menu is read anew through
 * the same queue each time it opens. Clicks and menu picks both end in sendAction, which passes on
 * the object they came from.
 */
#include "ZKFileBookmarksBarItem.h"

#include "QODispatch.h"
#include "ZKImageStore.h"

#include <QMenu>
#include <QThreadPool>

#include <dirent.h>

ZKFileBookmarksBarItem *ZKFileBookmarksBarItem::itemWithAlias(const ZKAliasPtr &alias, const ZKFileDescPtr &resolved,
                                                              QWidget *parent)
{
    return alias ? new ZKFileBookmarksBarItem(alias, resolved, parent) : nullptr;
}

ZKFileBookmarksBarItem::ZKFileBookmarksBarItem(const ZKAliasPtr &alias, const ZKFileDescPtr &resolved, QWidget *parent)
    : QToolButton(parent), m_alias(alias), m_desc(resolved ? resolved : ZKFileDesc::descNoResolve(alias->path())),
      m_queue(std::make_unique<QODispatch>(QStringLiteral("com.velnor.Ombrix.BookmarkMenu")))
{
    setObjectName(QStringLiteral("bookmark"));
    // The name needs no disk; the attributes do.
    setText(m_desc ? m_desc->displayName() : QString());
    setToolTip(m_desc ? m_desc->path() : QString());
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setAutoRaise(true);
    setIconSize(QSize(kIconSize, kIconSize));
    // A transparent icon of the final size holds the room until the real one arrives.
    QPixmap blank(kIconSize, kIconSize);
    blank.fill(Qt::transparent);
    setIcon(blank);
    connect(this, &QToolButton::clicked, this, [this] { sendAction(this); });
    if (!m_desc)
        return;
    // With attributes at hand no queue is needed, but attributesChanged is then emitted inside the
    // constructor, before a caller can connect to it.
    if (resolved) {
        applyAttributes(resolved);
        return;
    }
    // The background block captures only this copy of the descriptor, not the item; the widget is
    // touched in the second block alone.
    const ZKFileDescPtr desc = m_desc;
    m_queue->dispatchHandler([desc] { (void)desc->isValid(); }, [this, desc] { applyAttributes(desc); }, this);
}

void ZKFileBookmarksBarItem::applyAttributes(const ZKFileDescPtr &desc)
{
    m_desc = desc;
    m_attributesRead = true;
    m_isFolder = desc->isDirectory();
    setText(desc->displayName());
    setIcon(ZKImageStore::sharedInstance().iconImage(desc, kIconSize));
    // A folder's contents as a menu: held down or the arrow.
    if (m_isFolder && !menu()) {
        auto *m = new QMenu(this);
        connect(m, &QMenu::aboutToShow, this, &ZKFileBookmarksBarItem::fillMenu);
        setMenu(m);
        setPopupMode(QToolButton::MenuButtonPopup);
    }
    updateGeometry();
    Q_EMIT attributesChanged();
}

ZKFileBookmarksBarItem::~ZKFileBookmarksBarItem()
{
    m_queue->setStopped(true);
    // Ownership moves into an empty pool task, so the queue is destroyed with that task and not
    // here. The shared pointer keeps the closure copyable, as a std::function requires.
    QThreadPool::globalInstance()->start([queue = std::shared_ptr<QODispatch>(std::move(m_queue))] {});
}

void ZKFileBookmarksBarItem::sendAction(QObject *sender)
{
    if (m_action)
        m_action(sender);
}

void ZKFileBookmarksBarItem::fillMenu()
{
    QMenu *m = menu();
    m->clear();
    m->addAction(tr("Loading…"))->setEnabled(false);
    const QByteArray folder = m_desc->nativePath();
    // Shared by both blocks: the first fills the list, the second reads it once the first is done.
    auto entries = std::make_shared<ZKFileDescList>();
    m_queue->dispatchHandler(
        [folder, entries] {
            // A folder that can't be opened leaves the list empty, and the menu then shows "No
            // Items".
            DIR *dir = ::opendir(folder.constData());
            if (!dir)
                return;
            while (dirent *e = ::readdir(dir)) {
                const QByteArray name(e->d_name);
                // Skips hidden files as well as the "." and ".." entries.
                if (name.startsWith('.'))
                    continue;
                const ZKFileDescPtr d = ZKFileDesc::descNoResolve(folder + '/' + name);
                (void)d->isDirectory();   // the attributes, for the icons
                *entries << d;
                // The limit counts entries in the order the directory yields them, before the
                // sort.
                if (entries->size() >= kMaximumMenuItems)
                    break;
            }
            ::closedir(dir);
            std::sort(entries->begin(), entries->end(),
                      [](const ZKFileDescPtr &a, const ZKFileDescPtr &b) { return a->displayName().localeAwareCompare(b->displayName()) < 0; });
        },
        [this, m, entries] {
            m->clear();
            if (entries->isEmpty())
                m->addAction(tr("No Items"))->setEnabled(false);
            for (const ZKFileDescPtr &d : std::as_const(*entries)) {
                QAction *item = m->addAction(QIcon(ZKImageStore::sharedInstance().iconImage(d, kIconSize)), d->displayName());
                item->setData(QVariant::fromValue(d));
                // The receiver gets the action, not the button, and finds the chosen file in its
                // data.
                connect(item, &QAction::triggered, this, [this, item] { sendAction(item); });
            }
        },
        this);
}
