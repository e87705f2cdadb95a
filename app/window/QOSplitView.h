#pragma once
// The split view of every window: items side by side (vertical) or stacked, separated by dividers
// the user drags.
//
// Items. Each item holds one view and says how it takes part in the layout:
// - collapsed: a collapsed item's view is hidden and takes no room; collapsedChanged reports each
//   change, whoever made it;
// - canCollapse: whether moving a divider onto the item's edge collapses it (an item collapses
//   when a divider leaves it no more than half its minimum thickness);
// - minimumThickness: the smallest extent along the split axis a divider may leave it;
//   maximumThickness (-1: none) the largest a divider or a growing split view gives it (when every
//   open item is at its largest, the lowest priority takes the rest all the same);
// - holdingPriority: when the split view grows or shrinks, the open items of the lowest priority
//   take the change, shared alike among equal ones; higher ones change only once the lower have
//   reached their minimum thickness.
// A collapsed item opens again by setCollapsed(false) (back to the extent it had), or when
// setPosition moves its divider off its edge. A user's drag never opens one by itself: the
// controller decides that (QOBrowserSplitViewController opens a pane dragged away from its edge).
//
// Positions. The position of divider i is the coordinate along the split axis of its leading edge,
// measured from the split view's left edge (vertical) or top edge (stacked). setPosition moves the
// divider, clamped to the two items beside it and their minimum thicknesses; positions beyond
// the split are clamped, never refused.
//
// Divider keys. "dividerPosition" followed by a decimal divider index names that divider's
// position as a value (valueForKey / setValueForKey); the index is the leading digits of the rest
// (none: 0). The keys of dividers 0 to 15 animate (animateValueForKey, setPosition with animate)
// inside the current ZKAnimationContext group; any other key is set at once. A key that names no
// divider, or a value that is not a number, does nothing and answers nothing.
//
// Reports. didResizeSubviews follows every layout change, with the divider index and the user
// flag while the user drags a divider. "QOSplitViewFinishedDraggingDivider" (object: the split view)
// is posted on the default notification centre at every release of a divider, a single click
// without a move included; the second click of a double click posts nothing.
//
// Main thread only.

#include <QHash>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <memory>
#include <utility>

class QOSplitView;
class QVariantAnimation;

inline const QString kQOSplitViewFinishedDraggingDivider = QStringLiteral("QOSplitViewFinishedDraggingDivider");

class QOSplitViewItem : public QObject {
    Q_OBJECT
public:
    static constexpr float kDefaultHoldingPriority = 250;

    // `viewController`, when given, becomes the item's child (its owner). The item owns its view
    // whenever the view is in no split view.
    explicit QOSplitViewItem(QWidget *view, QObject *viewController = nullptr);
    ~QOSplitViewItem() override;

    QWidget *view() const { return m_view; }
    QObject *viewController() const { return m_viewController; }
    QOSplitView *splitView() const { return m_splitView; }

    bool isCollapsed() const { return m_collapsed; }
    void setCollapsed(bool collapsed);
    bool canCollapse() const { return m_canCollapse; }
    void setCanCollapse(bool can) { m_canCollapse = can; }
    int minimumThickness() const { return m_minimumThickness; }
    void setMinimumThickness(int thickness) { m_minimumThickness = qMax(0, thickness); }
    // The largest extent the item takes when the split view grows or a divider moves; -1: none.
    int maximumThickness() const { return m_maximumThickness; }
    void setMaximumThickness(int thickness) { m_maximumThickness = thickness < 0 ? -1 : thickness; }
    float holdingPriority() const { return m_holdingPriority; }
    void setHoldingPriority(float priority) { m_holdingPriority = priority; }

Q_SIGNALS:
    void collapsedChanged(bool collapsed);

private:
    friend class QOSplitView;
    QPointer<QWidget> m_view;
    QPointer<QObject> m_viewController;
    QPointer<QOSplitView> m_splitView;
    bool m_collapsed = false;
    bool m_canCollapse = false;
    int m_minimumThickness = 0;
    int m_maximumThickness = -1;
    float m_holdingPriority = kDefaultHoldingPriority;
    int m_extent = 0;       // along the split axis while open
    int m_openExtent = 0;   // the extent to return to when opened again
};

using QOSplitViewItemPtr = std::shared_ptr<QOSplitViewItem>;

// What a layout change was: the divider moved (or -1) and whether the user moved it.
struct QOSplitViewResize {
    int dividerIndex = -1;
    bool userResize = false;
};

// The split view's delegate (its controller) shapes what the user does.
class QOSplitViewDelegate {
public:
    virtual ~QOSplitViewDelegate() = default;
    // The position a dragged divider goes to, given where the pointer proposes.
    virtual double constrainSplitPosition(QOSplitView *splitView, double proposed, int dividerIndex) { return proposed; }
    // A hidden divider takes no room and cannot be dragged.
    virtual bool shouldHideDividerAtIndex(QOSplitView *splitView, int dividerIndex) { return false; }
};

class QOSplitView : public QWidget {
    Q_OBJECT
public:
    enum class DividerStyle { Thick = 1, Thin = 2, PaneSplitter = 3 };
    static constexpr int kAnimatedDividerKeys = 16;

    explicit QOSplitView(QWidget *parent = nullptr);
    ~QOSplitView() override;

    bool isVertical() const { return m_vertical; }
    void setVertical(bool vertical);
    DividerStyle dividerStyle() const { return m_dividerStyle; }
    void setDividerStyle(DividerStyle style);
    int dividerThickness() const;

    QOSplitViewDelegate *delegate() const { return m_delegate; }
    void setDelegate(QOSplitViewDelegate *delegate);

    // Items, in order along the axis. An item is in at most one split view.
    QList<QOSplitViewItemPtr> items() const { return m_items; }
    void insertItem(const QOSplitViewItemPtr &item, int index);
    void addItem(const QOSplitViewItemPtr &item) { insertItem(item, int(m_items.size())); }
    // The view leaves the split view and belongs to the item again.
    void removeItem(QOSplitViewItem *item);
    // An item with the defaults for a view (no controller needed).
    QOSplitViewItemPtr addArrangedSubview(QWidget *view);
    int dividerCount() const { return qMax(0, int(m_items.size()) - 1); }

    void setPosition(double position, int dividerIndex);
    void setPosition(double position, int dividerIndex, bool animate);
    double positionOfDividerAtIndex(int dividerIndex) const;
    // The divider's own rectangle (its thickness wide), empty while it is hidden.
    QRect dividerRect(int dividerIndex) const;

    static QString dividerKey(int dividerIndex);
    static bool parseDividerIndex(int *dividerIndex, const QString &key);
    // Qt properties of the view first, then the undefined-key answers below.
    QVariant valueForKey(const QString &key) const;
    void setValueForKey(const QString &key, const QVariant &value);
    // As setValueForKey, moving from the current value through the key's animation when it has one.
    void animateValueForKey(const QString &key, const QVariant &value);
    bool hasAnimationForKey(const QString &key) const;
    virtual QVariant valueForUndefinedKey(const QString &key) const;
    virtual void setValueForUndefinedKey(const QString &key, const QVariant &value);

    // Where the mouse event being handled happened, in the split view's coordinates.
    QPointF currentEventLocation() const { return m_currentEventLocation; }

Q_SIGNALS:
    void didResizeSubviews(const QOSplitViewResize &report);

protected:
    // Paints divider `dividerIndex` in `rect` (the painter's coordinates).
    virtual void drawDivider(QPainter &painter, const QRect &rect, int dividerIndex);
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    class Divider;
    friend class Divider;
    friend class QOSplitViewItem;

    int axisExtent() const;
    int axisOf(const QPointF &p) const { return int(m_vertical ? p.x() : p.y()); }
    bool isDividerHidden(int index) const;
    int visibleThickness(int index) const;
    int itemStart(int index) const;
    void applyPosition(double position, int index, bool byUser);
    void setItemCollapsed(QOSplitViewItem *item, bool collapsed);
    void distribute(int delta, const QOSplitViewItem *exclude);
    void layoutItems(const QOSplitViewResize &report);
    void syncDividers();
    void placeDividers();
    void updateDividers();

    // Divider drags, from the divider widgets.
    void dividerPressed(int index, const QPointF &location, bool doubleClick);
    void dividerMoved(const QPointF &location);
    void dividerReleased(const QPointF &location);

    QList<QOSplitViewItemPtr> m_items;
    QList<Divider *> m_dividers;
    QList<bool> m_hidden;
    QOSplitViewDelegate *m_delegate = nullptr;
    bool m_vertical = true;
    DividerStyle m_dividerStyle = DividerStyle::Thin;
    QHash<QString, QPointer<QVariantAnimation>> m_animations;
    QPointF m_currentEventLocation;
    int m_dragIndex = -1;
    int m_dragOffset = 0;
    bool m_dragIsDoubleClick = false;
    bool m_reopenedDuringDrag = false;
    std::pair<int, int> m_dragStartExtents;   // the two items beside the dragged divider
};
