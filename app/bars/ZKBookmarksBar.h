#pragma once
// The row of bookmark buttons across the top of a browser window. What does not fit goes into the
// overflow menu at the right end. The bar asks its delegate for the buttons and hands it removals
// (a button's "Remove"), drops between buttons (with the index where they go, -1 for the end),
// drops onto a button, and whether a drag resting on a button springs it open. Main thread.

#include "ZKDragDropUtils.h"
#include "ZKDragInfo.h"
#include "ZKFileBookmarksBarItem.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class QToolButton;
class ZKBookmarksBar;
class ZKSpringLoadedHelper;

class ZKBookmarksBarDelegateProtocol {
public:
    virtual ~ZKBookmarksBarDelegateProtocol() = default;
    // The buttons to show, in order; the bar takes them as children.
    virtual QList<ZKFileBookmarksBarItem *> bookmarksBar_items(ZKBookmarksBar *bar) = 0;
    virtual void bookmarksBar_removeItem(ZKFileBookmarksBarItem *item) = 0;
    // Whether the drop between buttons was taken.
    virtual bool bookmarksBar_droppedOnBar(const ZKDragInfoPtr &info, int insertIndex) = 0;
    virtual void bookmarksBar_droppedOn(const ZKDragInfoPtr &info, ZKFileBookmarksBarItem *item) = 0;
    virtual ZKDragOperation bookmarksBar_validateDrop(const ZKDragInfoPtr &info, ZKFileBookmarksBarItem *item) = 0;
    virtual bool bookmarksBar_validateSpringLoad(const ZKDragInfoPtr &info, ZKFileBookmarksBarItem *item) = 0;
};

class ZKBookmarksBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSpacing = 2;
    // A drop on the outer fifth of a folder button goes between buttons.
    static constexpr double kBetweenMargin = 0.2;

    // The delegate is not owned; it calls clearDelegate() before it goes.
    explicit ZKBookmarksBar(ZKBookmarksBarDelegateProtocol *delegate, QWidget *parent = nullptr);
    static int defaultHeight();
    void clearDelegate() { m_delegate = nullptr; }
    void reloadData();

    QList<ZKFileBookmarksBarItem *> items() const;
    // The buttons that did not fit, shown in the overflow menu.
    QList<ZKFileBookmarksBarItem *> overflowItems() const;
    QToolButton *overflowButton() const { return m_overflow; }
    // Where a drop at `pos` goes: on a button (returned) or between buttons (*insertIndex).
    ZKFileBookmarksBarItem *dropTargetAt(const QPoint &pos, int *insertIndex) const;

protected:
    void resizeEvent(QResizeEvent *) override;
    void paintEvent(QPaintEvent *) override;
    void dragEnterEvent(QDragEnterEvent *e) override;
    void dragMoveEvent(QDragMoveEvent *e) override;
    void dragLeaveEvent(QDragLeaveEvent *e) override;
    void dropEvent(QDropEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void layoutItems();
    void fillOverflowMenu();
    void showItemMenu(ZKFileBookmarksBarItem *item, const QPoint &globalPos);

    ZKBookmarksBarDelegateProtocol *m_delegate = nullptr;
    QList<QPointer<ZKFileBookmarksBarItem>> m_items;
    QList<ZKFileBookmarksBarItem *> m_overflowItems;
    QToolButton *m_overflow = nullptr;
    ZKSpringLoadedHelper *m_spring = nullptr;
    QPointer<ZKFileBookmarksBarItem> m_springTarget;
    int m_insertMarker = -1;
};
