// The tab bar driven by real mouse events: clicks select, the close button and a middle click
// close, a double click on the empty bar asks for a tab, dragging along the bar reorders, a tab
// dragged to another bar moves there without counting as a close, a tab dropped outside every
// window asks for a new window, and files dropped on the bar or on a tab go where they should.
// Also the undo manager's grouping by event.

#include "TestDir.h"
#include "ZKDragDropUtils.h"
#include "ZKNotificationCenter.h"
#include "ZKResponder.h"
#include "ZKTabBarContainer.h"
#include "ZKUndoManager.h"

#include <QAction>
#include <QDrag>
#include <QMimeData>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// An owner of a few tabs, recording what the bar asked of it.
class FakeTabs : public ZKTabBarDelegateProtocol, public ZKTabBarItemDelegateProtocol {
public:
    explicit FakeTabs(QStringList titles) : titles(std::move(titles)) { mgr.setDelegate(this); }
    ~FakeTabs() override { mgr.clearDelegate(); }

    ZKTabBarDelegateMgr mgr;
    QStringList titles;
    int selected = 0;
    QStringList calls;
    QList<ZKFileDescList> droppedDescs;
    QVariant droppedTab;
    qsizetype droppedTabIndex = -2;
    ZKDragOperation fileOperation = ZKDragOperationCopy;

    qsizetype indexOf(ZKTabBarItem *item) const { return qsizetype(item->identifier()) - 1; }

    QList<ZKTabBarItemPtr> tabBar_itemArray(ZKTabBarItemPtr *sel) override
    {
        QList<ZKTabBarItemPtr> items;
        for (qsizetype i = 0; i < titles.size(); ++i)
            items << ZKTabBarItem::itemWithIdentifier(quint64(i + 1), this);
        if (sel && selected < items.size())
            *sel = items[selected];
        return items;
    }
    void tabBar_performDrop(const ZKFileDescList &descs, qsizetype) override { droppedDescs << descs; calls << "dropFiles"; }
    void tabBar_performDrop(const QVariant &object, qsizetype index) override
    {
        droppedTab = object;
        droppedTabIndex = index;
        titles.insert(index, object.toString());
        calls << "dropTab";
        mgr.reloadTabBar();
    }
    void tabBar_doubleClickOnBar() override { calls << "doubleClickOnBar"; }
    void tabBar_activateOnMouseDown() override { calls << "activate"; }
    void tabBar_reorder(qsizetype from, qsizetype to) override
    {
        calls << QStringLiteral("reorder %1 %2").arg(from).arg(to);
        const QString t = titles.takeAt(from);
        titles.insert(to > from ? to - 1 : to, t);
    }
    void tabBar_removeMovedItem(ZKTabBarItem *item) override
    {
        calls << "movedAway";
        if (titles.size() > 1)
            titles.removeAt(indexOf(item));
        mgr.reloadTabBar();
    }
    bool tabBar_buttonBarDrawInactive() override { return false; }

    void tabbItem_itemWasClicked(ZKTabBarItem *item) override { selected = int(indexOf(item)); calls << "clicked " + titles[selected]; }
    bool tabbItem_itemIsRemovable(ZKTabBarItem *) override { return titles.size() > 1; }
    void tabbItem_itemWasRemoved(ZKTabBarItem *item) override
    {
        calls << "removed " + titles[indexOf(item)];
        titles.removeAt(indexOf(item));
        mgr.reloadTabBar();
    }
    void tabbItem_removedOtherItems(ZKTabBarItem *) override {}
    QString tabbItem_titleForItem(ZKTabBarItem *item) override { return titles.value(indexOf(item)); }
    QString tabbItem_tooltipForItem(ZKTabBarItem *item) override { return titles.value(indexOf(item)); }
    QMenu *tabbItem_contextualMenuForItem(ZKTabBarItem *) override { return nullptr; }
    ZKDragOperation tabbItem_dragOperation(const ZKDragInfoPtr &, ZKTabBarItem *) override { return fileOperation; }
    void tabbItem_handleDrop(const ZKDragInfoPtr &drag, ZKTabBarItem *item) override
    {
        calls << "dropOn " + titles[indexOf(item)];
        droppedDescs << drag->descs();
    }
    bool tabbItem_canSpringLoad(const ZKDragInfoPtr &, ZKTabBarItem *) override { return true; }
    QVariant tabbItem_dragObject(ZKTabBarItem *item) override { return titles.value(indexOf(item)); }
};

// A bar whose drag ends where the test says: on another bar (a drop there) or nowhere.
class TestBar : public ZKTabBarContainer {
public:
    using ZKTabBarContainer::ZKTabBarContainer;
    QWidget *dropTarget = nullptr;
    QPoint dropPos;
    int drags = 0;

protected:
    Qt::DropAction beginDraggingSession(QDrag *drag) override
    {
        ++drags;
        if (!dropTarget)
            return Qt::IgnoreAction;
        QDragEnterEvent enter(dropPos, Qt::MoveAction, drag->mimeData(), Qt::LeftButton, {});
        QCoreApplication::sendEvent(dropTarget, &enter);
        QDropEvent drop(dropPos, Qt::MoveAction, drag->mimeData(), Qt::LeftButton, {});
        QCoreApplication::sendEvent(dropTarget, &drop);
        return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
    }
};

struct Bar {
    explicit Bar(QStringList titles) : tabs(std::move(titles)), bar(&tabs.mgr)
    {
        bar.resize(600, ZKTabBarContainer::kTabBarHeight);
        bar.show();
    }
    QPoint centre(qsizetype i) const { return bar.tabRect(i).center(); }
    FakeTabs tabs;
    TestBar bar;
};

} // namespace

TEST(TabBar, ClicksSelectCloseAndAskForTabs)
{
    Bar b({"alpha", "beta", "a very long folder name that cannot fit in one tab at all"});
    ASSERT_EQ(b.bar.items().size(), 3);
    EXPECT_EQ(b.bar.titleAt(1), QStringLiteral("beta"));

    QTest::mouseClick(&b.bar, Qt::LeftButton, {}, b.centre(1));
    EXPECT_EQ(b.tabs.calls, (QStringList{"activate", "clicked beta"}));

    // The close button closes its tab, a middle click closes the tab under it.
    b.tabs.calls.clear();
    QTest::mouseClick(&b.bar, Qt::LeftButton, {}, b.bar.closeButtonRect(0).center());
    EXPECT_EQ(b.tabs.calls, (QStringList{"activate", "removed alpha"}));
    b.tabs.calls.clear();
    QTest::mouseClick(&b.bar, Qt::MiddleButton, {}, b.centre(0));
    EXPECT_EQ(b.tabs.calls, (QStringList{"activate", "removed beta"}));
    // The last tab has no close button and a middle click leaves it.
    EXPECT_TRUE(b.bar.closeButtonRect(0).isEmpty());
    b.tabs.calls.clear();
    QTest::mouseClick(&b.bar, Qt::MiddleButton, {}, b.centre(0));
    EXPECT_EQ(b.tabs.calls, (QStringList{"activate"}));

    // A double click on the empty bar asks for a new tab; on a tab it does not.
    b.tabs.calls.clear();
    QTest::mouseDClick(&b.bar, Qt::LeftButton, {}, QPoint(590, 10));
    EXPECT_TRUE(b.tabs.calls.contains("doubleClickOnBar"));
    b.tabs.calls.clear();
    QTest::mouseDClick(&b.bar, Qt::LeftButton, {}, b.centre(0));
    EXPECT_FALSE(b.tabs.calls.contains("doubleClickOnBar"));
}

TEST(TabBar, DraggingAlongTheBarReorders)
{
    struct Case {
        int from;
        QPoint to;   // relative to the tab at index `toTab`'s centre
        int toTab;
        QStringList order;
    };
    const Case cases[] = {
        {0, {40, 0}, 2, {"b", "c", "a", "d"}},    // just past c's middle
        {3, {-40, 0}, 0, {"d", "a", "b", "c"}},   // before a's middle
        {1, {40, 0}, 3, {"a", "c", "d", "b"}},    // past the last: the end
    };
    for (const Case &c : cases) {
        Bar b({"a", "b", "c", "d"});
        const QPoint start = b.centre(c.from);
        const QPoint end = b.centre(c.toTab) + c.to;
        QTest::mousePress(&b.bar, Qt::LeftButton, {}, start);
        QTest::mouseMove(&b.bar, start + QPoint(10, 0));
        QTest::mouseMove(&b.bar, end);
        QTest::mouseRelease(&b.bar, Qt::LeftButton, {}, end);
        EXPECT_EQ(b.tabs.titles, c.order) << c.from << " " << b.tabs.calls.join('|').toStdString();
        EXPECT_EQ(b.bar.titleAt(0), c.order.first());
        EXPECT_FALSE(b.tabs.calls.join('|').contains("clicked"));
        EXPECT_EQ(b.bar.drags, 0);
    }
    // A short wobble is a click, not a move.
    Bar b({"a", "b"});
    QTest::mousePress(&b.bar, Qt::LeftButton, {}, b.centre(1));
    QTest::mouseMove(&b.bar, b.centre(1) + QPoint(2, 1));
    QTest::mouseRelease(&b.bar, Qt::LeftButton, {}, b.centre(1) + QPoint(2, 1));
    EXPECT_EQ(b.tabs.titles, (QStringList{"a", "b"}));
    EXPECT_TRUE(b.tabs.calls.contains("clicked b"));
}

TEST(TabBar, ATabDraggedToAnotherBarMovesThereOrAsksForAWindow)
{
    Bar left({"l1", "l2"});
    Bar right({"r1", "r2"});
    QStringList dragEvents;
    ZKObservation o = ZKNotificationCenter::defaultCenter().addObserver(
        ZKTabBarDragEventNotification, nullptr,
        [&](const ZKNotification &n) { dragEvents << (n.userInfo.value("started").toBool() ? "start" : "end"); });

    left.bar.dropTarget = &right.bar;
    left.bar.dropPos = right.centre(1) + QPoint(40, 0);
    const QPoint start = left.centre(1);
    QTest::mousePress(&left.bar, Qt::LeftButton, {}, start);
    QTest::mouseMove(&left.bar, start + QPoint(0, 10));
    QTest::mouseMove(&left.bar, start + QPoint(0, 200));   // out of the bar
    QTest::mouseRelease(&left.bar, Qt::LeftButton, {}, start + QPoint(0, 200));
    EXPECT_EQ(left.bar.drags, 1);
    EXPECT_EQ(dragEvents, (QStringList{"start", "end"}));
    EXPECT_EQ(right.tabs.titles, (QStringList{"r1", "r2", "l2"}));
    EXPECT_EQ(right.tabs.droppedTabIndex, 2);
    EXPECT_EQ(left.tabs.titles, (QStringList{"l1"}));
    EXPECT_TRUE(left.tabs.calls.contains("movedAway"));
    EXPECT_FALSE(left.tabs.calls.join('|').contains("removed"));   // not a close

    // Dropped outside every window: the responder chain is asked for a new window.
    struct Window : QWidget, ZKResponder {} window;
    QVariantMap asked;
    window.registerAction(QStringLiteral("newWindowFromTabDropAction:"),
                          [&](QObject *sender) { asked = qobject_cast<QAction *>(sender)->data().toMap(); });
    Bar lone({"x", "y"});
    lone.bar.setParent(&window);
    ZKResponderChain::setWindowDocument(&window, &window);
    window.setGeometry(0, 0, 600, 40);
    window.show();
    QCursor::setPos(5000, 5000);
    lone.bar.dropTarget = nullptr;
    QTest::mousePress(&lone.bar, Qt::LeftButton, {}, lone.centre(0));
    QTest::mouseMove(&lone.bar, lone.centre(0) + QPoint(0, 10));
    QTest::mouseMove(&lone.bar, lone.centre(0) + QPoint(0, 300));
    QTest::mouseRelease(&lone.bar, Qt::LeftButton, {}, lone.centre(0) + QPoint(0, 300));
    ZKResponderChain::setWindowDocument(&window, nullptr);
    EXPECT_EQ(asked.value("dragObject").toString(), QStringLiteral("x"));
    EXPECT_TRUE(asked.contains("image"));
    EXPECT_TRUE(asked.contains("startRect"));
}

TEST(TabBar, AMovedTabWhoseBarHasGoneIsIgnored)
{
    Bar right({"r1"});
    auto left = std::make_unique<Bar>(QStringList{"l1", "l2"});
    QMimeData *carried = nullptr;
    struct Capture : TestBar {
        using TestBar::TestBar;
        std::function<void(QDrag *)> during;
        Qt::DropAction beginDraggingSession(QDrag *drag) override { during(drag); return Qt::IgnoreAction; }
    };
    // While the drag runs, the data is a tab; once its bar has gone it is nothing.
    Capture bar(&left->tabs.mgr);
    bar.resize(600, 26);
    QVariant during;
    bar.during = [&](QDrag *drag) {
        carried = drag->mimeData();
        during = ZKTabBarContainer::dragObjectForMimeData(carried);
    };
    QTest::mousePress(&bar, Qt::LeftButton, {}, bar.tabRect(0).center());
    QTest::mouseMove(&bar, bar.tabRect(0).center() + QPoint(0, 10));
    QTest::mouseMove(&bar, bar.tabRect(0).center() + QPoint(0, 200));
    EXPECT_EQ(during.toString(), QStringLiteral("l1"));

    QMimeData stale;
    stale.setData(kZKTabBarTabMimeType, "999999");
    QDragEnterEvent enter(right.centre(0), Qt::MoveAction, &stale, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&right.bar, &enter);
    EXPECT_FALSE(enter.isAccepted());
    QDropEvent drop(right.centre(0), Qt::MoveAction, &stale, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&right.bar, &drop);
    EXPECT_FALSE(drop.isAccepted());
    EXPECT_EQ(right.tabs.titles, (QStringList{"r1"}));
}

TEST(TabBar, FilesDropOnATabsFolderOrOpenAsTabs)
{
    TestDir d;
    const QString file = d.file("f.txt", "x");
    Bar b({"a", "b"});
    b.bar.resize(600, ZKTabBarContainer::kTabBarHeight);
    QMimeData data;
    ZKDragDropUtils::writeDescs({ZKFileDesc::descNoResolve(file)}, &data);

    struct Case {
        QPoint pos;
        ZKDragOperation op;
        bool accepted;
        QString call;
    };
    const Case cases[] = {
        {b.centre(1), ZKDragOperationCopy, true, "dropOn b"},
        {b.centre(0), ZKDragOperationNone, false, ""},
        {QPoint(590, 10), ZKDragOperationNone, true, "dropFiles"},   // the empty bar
    };
    for (const Case &c : cases) {
        b.tabs.calls.clear();
        b.tabs.fileOperation = c.op;
        QDragEnterEvent enter(c.pos, Qt::CopyAction | Qt::MoveAction, &data, Qt::NoButton, {});
        QCoreApplication::sendEvent(&b.bar, &enter);
        QDragMoveEvent move(c.pos, Qt::CopyAction | Qt::MoveAction, &data, Qt::NoButton, {});
        QCoreApplication::sendEvent(&b.bar, &move);
        EXPECT_EQ(move.isAccepted(), c.accepted) << c.call.toStdString();
        if (!move.isAccepted())
            continue;
        QDropEvent drop(c.pos, Qt::CopyAction | Qt::MoveAction, &data, Qt::NoButton, {});
        QCoreApplication::sendEvent(&b.bar, &drop);
        EXPECT_EQ(b.tabs.calls, QStringList{c.call});
        EXPECT_EQ(b.tabs.droppedDescs.last().first()->path(), file);
    }

    // A file drag resting on a tab springs it open.
    b.tabs.calls.clear();
    b.tabs.fileOperation = ZKDragOperationCopy;
    QDragEnterEvent enter(b.centre(1), Qt::CopyAction, &data, Qt::NoButton, {});
    QCoreApplication::sendEvent(&b.bar, &enter);
    EXPECT_TRUE(QTest::qWaitFor([&] { return b.tabs.calls.contains("clicked b"); }, 5000));
    // The drag leaves before the bar goes: Qt keeps the target of a drag until it drops or leaves.
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(&b.bar, &leave);
}

TEST(UndoManager, RegistrationsOfOneEventFormOneStepUndoneNewestFirst)
{
    ZKUndoManager undo;
    QObject target;
    QStringList ran;
    undo.registerUndo(&target, [&] { ran << "1"; });
    undo.registerUndo(&target, [&] { ran << "2"; });
    undo.setActionName("Close Tab");
    QCoreApplication::processEvents();
    undo.registerUndo(&target, [&] { ran << "3"; });
    EXPECT_EQ(undo.numberOfSteps(), 2);
    EXPECT_EQ(undo.undoMenuItemTitle(), QStringLiteral("Undo"));
    undo.undo();
    EXPECT_EQ(ran, QStringList{"3"});
    EXPECT_EQ(undo.undoMenuItemTitle(), QStringLiteral("Undo Close Tab"));
    undo.undo();
    EXPECT_EQ(ran, (QStringList{"3", "2", "1"}));
    EXPECT_FALSE(undo.canUndo());
    EXPECT_FALSE(undo.canRedo());

    // A step whose targets have all gone is no step.
    {
        QObject gone;
        undo.registerUndo(&gone, [&] { ran << "gone"; });
    }
    EXPECT_FALSE(undo.canUndo());
    QAction item;
    EXPECT_FALSE(ZKUndoManager::validateUndoItem(&item, &undo));
    EXPECT_EQ(item.text(), QStringLiteral("Undo"));
}
