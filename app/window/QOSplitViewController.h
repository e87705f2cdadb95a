#pragma once
// The controller of a split view: it makes its QOSplitView, holds its items and answers for it
// as its delegate. Items are shared: whoever keeps an item (a window keeping a removed pane's
// item, say) may put it back later with its view and settings.
//
// A split view controller is itself the view controller of an item of another split view when
// splits nest (splitViewItemWithViewController).
//
// By default a divider beside a collapsed item hides (it takes no room and cannot be dragged);
// the split view's positions follow the items that are open (positionOfDividerAtIndex).
//
// The controller owns its split view while the split view has no parent widget; once placed in a
// widget tree the tree owns it. Main thread only.

#include "QOSplitView.h"

#include <QObject>
#include <QPointer>

class QOSplitViewController : public QObject, public QOSplitViewDelegate {
    Q_OBJECT
public:
    explicit QOSplitViewController(QObject *parent = nullptr);
    ~QOSplitViewController() override;

    QOSplitView *splitView() const { return m_splitView; }
    QWidget *view() const { return m_splitView; }

    QList<QOSplitViewItemPtr> splitViewItems() const;
    void addSplitViewItem(const QOSplitViewItemPtr &item);
    void insertSplitViewItem(const QOSplitViewItemPtr &item, int index);
    void removeSplitViewItem(QOSplitViewItem *item);
    // The item whose view controller is `viewController`, or null.
    QOSplitViewItemPtr splitViewItemForViewController(const QObject *viewController) const;

    // An item for a nested split: the child controller's split view as its view, the child as its
    // view controller (owned by the item).
    static QOSplitViewItemPtr splitViewItemWithViewController(QOSplitViewController *child);

    bool shouldHideDividerAtIndex(QOSplitView *splitView, int dividerIndex) override;

private:
    QPointer<QOSplitView> m_splitView;
};
