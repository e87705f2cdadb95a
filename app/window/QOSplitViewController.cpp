/*
 * Makes a split view with this controller as its delegate, passes item calls on to it for as long
 * as it exists, and hides a divider while an item beside it is collapsed.
 */
#include "QOSplitViewController.h"

QOSplitViewController::QOSplitViewController(QObject *parent) : QObject(parent), m_splitView(new QOSplitView)
{
    m_splitView->setDelegate(this);
}

QOSplitViewController::~QOSplitViewController()
{
    // Null once the widget tree that took the split view has destroyed it.
    if (!m_splitView)
        return;
    QObject::disconnect(m_splitView, nullptr, this, nullptr);
    // A split view that stays in a widget tree outlives this object, so it must not keep it as its
    // delegate.
    m_splitView->setDelegate(nullptr);
    if (!m_splitView->parent())
        delete m_splitView.data();
}

QList<QOSplitViewItemPtr> QOSplitViewController::splitViewItems() const
{
    return m_splitView ? m_splitView->items() : QList<QOSplitViewItemPtr>();
}

void QOSplitViewController::addSplitViewItem(const QOSplitViewItemPtr &item)
{
    if (m_splitView)
        m_splitView->addItem(item);
}

void QOSplitViewController::insertSplitViewItem(const QOSplitViewItemPtr &item, int index)
{
    if (m_splitView)
        m_splitView->insertItem(item, index);
}

void QOSplitViewController::removeSplitViewItem(QOSplitViewItem *item)
{
    if (m_splitView)
        m_splitView->removeItem(item);
}

QOSplitViewItemPtr QOSplitViewController::splitViewItemForViewController(const QObject *viewController) const
{
    for (const auto &item : splitViewItems())
        if (item->viewController() == viewController)
            return item;
    return nullptr;
}

QOSplitViewItemPtr QOSplitViewController::splitViewItemWithViewController(QOSplitViewController *child)
{
    return std::make_shared<QOSplitViewItem>(child->splitView(), child);
}

bool QOSplitViewController::shouldHideDividerAtIndex(QOSplitView *splitView, int dividerIndex)
{
    const auto items = splitView->items();
    // Divider i lies between items i and i + 1: with 3 items, index 2 has no item after it (3 >=
    // 3), so the answer is false.
    if (dividerIndex < 0 || dividerIndex + 1 >= items.size())
        return false;
    return items.at(dividerIndex)->isCollapsed() || items.at(dividerIndex + 1)->isCollapsed();
}
