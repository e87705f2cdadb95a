/*
 * Shows the path of the browsed folder as a fixed row of items and reveals the folder of a clicked
 * one; it acts as delegate of both the bar and its items.
 */
#include "ZKSizeBrowserPathBar.h"

#include "ZKRevealer.h"

#include <QIcon>

ZKSizeBrowserPathBar::ZKSizeBrowserPathBar(const ZKFileDescPtr &folder, QWidget *parent) : ZKPathBar(parent)
{
    const QPixmap icon = QIcon::fromTheme(QStringLiteral("folder")).pixmap(kIconSize, kIconSize);
    // Walks from the folder up to the top, so each item is prepended to put the topmost first.
    for (ZKFileDescPtr d = folder; d; d = d->parentDesc()) {
        ZKPathBarItemPtr item = ZKPathBarItem::itemWithContent(d, this);
        item->setTitle(d->nativePath() == "/" ? QStringLiteral("/") : d->displayName());
        item->setIcon(icon);
        m_items.prepend(item);
    }
    setEditable(false);
    setDelegate(this);
    reloadData();
}

ZKSizeBrowserPathBar::~ZKSizeBrowserPathBar()
{
    // Items and bar point back to this object, so both links are cut before the base class is
    // destroyed.
    for (const ZKPathBarItemPtr &item : m_items)
        item->clearDelegate();
    setDelegate(nullptr);
}

ZKPathBarItemList ZKSizeBrowserPathBar::buttonBarItemArray(ZKPathBar *, ZKPathBarItem **selectedItem)
{
    if (selectedItem)
        *selectedItem = m_items.isEmpty() ? nullptr : m_items.last().get();
    return m_items;
}

void ZKSizeBrowserPathBar::buttonItemWasClicked(ZKPathBarItem *item)
{
    if (item && item->desc())
        ZKRevealer::revealItem(item->desc(), nullptr, ZKRevealer::behaviorFromUserDefaults());
}
