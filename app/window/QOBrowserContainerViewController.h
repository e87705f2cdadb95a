#pragma once
// The middle of a browser window: a bookmarks strip across the top and, under it, a two-item split
// with one pane (QOBrowserViewController) per item. It shows one pane or two, side by side or one
// above the other, swaps them, remembers the divider, gives the focused pane the larger share of
// window resizes and falls back to one pane when the user drags a pane shut. It follows the
// window's options model: showDualBrowser, verticalDualBrowser and showBookmarksBar are changed by
// commands, and the container rebuilds itself from the model's change notification.
//
// Browser identifiers: the left pane is made with 1 and the right one with 2, or 2 and 1 when the
// options' dualBrowserSwapped is set. A pane keeps its identifier for life; swapping moves the two
// panes to the other side and flips dualBrowserSwapped. The pane with identifier 2 keeps its tabs
// in the options' altTabModels/altSelectedTab, any other in tabModels/selectedTab.
//
// Lookup by identifier: with two panes the left pane's identifier gives the left pane and every
// other identifier the right pane; with one pane every identifier gives the shown pane. 0 (the
// window's current browser) is resolved by the window's document before it asks.
//
// The user default "QOPreserveCollapsedPane" decides what one pane means: YES keeps the hidden pane
// as it was, to come back when two panes show again; NO moves the single pane into the left item
// and makes the second pane afresh, as a copy of the first, each time two panes show.
//
// Commands (responder actions, so the container takes them while the focus is inside it; the
// window's document passes them on otherwise): "toggleDualBrowser:" (while allowsDualBrowser),
// "swapPanes:" (with two panes shown) and "changeDualBrowserLayout:" (a menu item's tag: 0 side
// by side, any other stacked); their validation sets the items' check marks.
// Main thread only.

#include "QOBrowserViewController.h"
#include "QOSplitView.h"
#include "ZKBrowserOptionsModel.h"
#include "ZKDocumentOptionsNotification.h"
#include "ZKResponder.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class Browser;
class QOBarSlot;
class QOBrowserSplitViewController;
struct ZKNotification;

inline const QString kQOPreserveCollapsedPane = QStringLiteral("QOPreserveCollapsedPane");

class QOBrowserContainerViewController : public QWidget, public ZKResponder {
    Q_OBJECT
public:
    static constexpr int kPaneMinimumThickness = 20;
    static constexpr float kHoldingPriority = 8;          // both panes alike
    static constexpr float kFocusedHoldingPriority = 7;   // the focused pane takes resizes
    static constexpr float kOtherHoldingPriority = 9;
    static constexpr double kEqualExtentSlack = 2;        // panes this close count as equal
    static constexpr double kBookmarksAnimation = 0.15;   // seconds
    static constexpr int kStateChangedDelay = 1000;       // ms after an appearance

    // The pane shown first (the left one, or the right one when it is shown alone) starts on
    // `firstRequest` when the options hold no tabs for it.
    explicit QOBrowserContainerViewController(ZKBrowserOptionsModelPtr options, QWidget *parent = nullptr,
                                              const ZKFileServerRequestPtr &firstRequest = nullptr);
    ~QOBrowserContainerViewController() override;

    const ZKBrowserOptionsModelPtr &browserOptions() const { return m_options; }

    // Lookups.
    Browser *browser() const;
    Browser *browserWithID(quint16 browserID) const;
    QList<Browser *> activeBrowsers() const;
    QList<Browser *> browsersWithID(quint16 browserID) const;
    QList<Browser *> leftBrowsers() const;
    QList<Browser *> rightBrowsers() const;
    // The pane holding the focus, else the one that last held it while it is still shown, else
    // the first shown pane.
    QOBrowserViewController *activeBrowserViewController() const;
    bool altBrowserIsCurrent() const;
    bool dualBrowserMode() const { return m_options->showDualBrowser(); }
    qsizetype numberOfTabsTotal() const;

    // Passed to the active pane.
    qsizetype numberOfTabs() const;
    QList<ZKBrowserTabModelPtr> browserTabModels(qint64 *selectedTab = nullptr) const;
    ZKTabSetPtr tabSet(const QString &name) const;
    void setTabSet(const ZKTabSetPtr &set);
    void setPathBarEditable(bool editable);

    // The pane chosen by the identifier (with one pane: the shown one) takes the focus.
    void switchFirstResponder(quint16 browserID);
    // Exchanges the sides of the two shown panes; nothing with one pane.
    void swapBrowserPanes();
    void saveTabModels(const QList<ZKBrowserTabModelPtr> &tabModels, qint64 selectedTab, bool alternateBrowser);

    // The commands.
    void toggleDualBrowser();
    void changeDualBrowserLayout(int tag);

    QOBrowserViewController *leftBrowserViewController() const { return m_left; }
    QOBrowserViewController *rightBrowserViewController() const { return m_right; }
    // The pane that stayed when the window last fell back to one pane; null before the first time.
    QOBrowserViewController *browserViewController() const { return m_browserViewController; }
    const QOSplitViewItemPtr &leftSplitViewItem() const { return m_leftItem; }
    const QOSplitViewItemPtr &rightSplitViewItem() const { return m_rightItem; }
    QOBrowserSplitViewController *splitViewController() const { return m_splitViewController; }
    QOSplitView *splitView() const;
    bool isInitialized() const { return m_initialized; }
    // The room of the panes changed before anyone could move the divider (a shelf found empty
    // closed as the window was first shown): the divider goes where the first appearance put it,
    // the stored position or the centre of the new room.
    void placeDividerAgain();
    bool isDividerDragged() const { return m_dividerDragged; }
    // Whether both items are in the split view.
    bool showsTwoPanes() const;

    // The bookmarks strip; it takes its height only while a bar is set and showBookmarksBar is on.
    QOBarSlot *bookmarksBarSlot() const { return m_bookmarksSlot; }
    void setBookmarksBar(QWidget *bar);
    // What every new container runs at the end of its making: the application sets the window's
    // bookmarks bar into its strip through it. Null leaves the strip empty.
    using BookmarksBarMaker = std::function<QWidget *()>;
    static void setBookmarksBarMaker(BookmarksBarMaker maker);

Q_SIGNALS:
    // The two panes changed sides (swapBrowserPanes).
    void panesSwapped();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QOSplitViewItemPtr makeItem(QOBrowserViewController *pane, const QOSplitViewItem *settingsFrom = nullptr) const;
    QOBrowserViewController *paneOf(const QOSplitViewItemPtr &item) const;
    QOBrowserViewController *paneWithID(quint16 browserID) const;
    bool inSplit(const QOSplitViewItemPtr &item) const;
    bool holdsFocus(const QWidget *pane) const;
    double axisExtent(const QWidget *w) const;
    double storedDividerPosition() const;
    void storeDividerPosition(double position);
    double centredDividerPosition() const;

    void firstAppearance();
    void browserOptionsChanged(const ZKNotification &n);
    void showSecondPane();
    void hidePane();
    void fallBackToOnePane(QOBrowserViewController *staying);
    void dualPaneResized(const QOSplitViewResize &report);
    void dualPaneDragEnded();
    void windowFirstResponderChanged();
    void setHoldingPriorities(bool leftFocused, bool rightFocused);
    void documentOptionsChanged();
    void updateBookmarksHeight(bool animate);
    void postStateChanged(quint16 browserID);

    ZKBrowserOptionsModelPtr m_options;
    QOBarSlot *m_bookmarksSlot = nullptr;
    QOBrowserSplitViewController *m_splitViewController = nullptr;
    QOSplitViewItemPtr m_leftItem;
    QOSplitViewItemPtr m_rightItem;
    QPointer<QOBrowserViewController> m_left;
    QPointer<QOBrowserViewController> m_right;
    QPointer<QOBrowserViewController> m_browserViewController;
    mutable QPointer<QOBrowserViewController> m_lastActive;
    QPointer<QOBrowserViewController> m_firstFocus;
    bool m_initialized = false;
    bool m_dividerDragged = false;
    bool m_leftBrowserDraggingDividerResponder = false;
    bool m_rightBrowserDraggingDividerResponder = false;
};
