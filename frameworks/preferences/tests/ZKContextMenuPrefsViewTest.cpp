// The contextual-menu editor: drags into the edited list and inside it (delivered as drop events
// to the real list), drops that change nothing or carry bad data, Delete and Backspace, a row let
// go outside the window, Restore Default per menu, and the lists the menus read afterwards.

#include "ZKContextMenuPrefsView.h"
#include "ZKContextualMenuItemMgr.h"
#include "ZKPropertyList.h"
#include "PerTestReset.h"
#include "ZKUserDefaults.h"

#include <QApplication>
#include <QComboBox>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

namespace {
// Both keys are cleared because the tests edit both menus through one shared manager, and the last
// test compares the action menu with its factory list.
const PerTestReset factoryLists([] {
    for (const QString &key : {ZKContextualMenuItemMgr::kContextualMenuItemsKey, ZKContextualMenuItemMgr::kActionMenuItemsKey})
        ZKUserDefaults::standardUserDefaults().removeObjectForKey(key);
});

// The inverse of idsOf(): wraps each id in the record form the manager stores, so that the tests
// can be written with plain names.
QVariantList listOf(const QStringList &ids)
{
    QVariantList out;
    for (const QString &id : ids)
        out << QVariantMap{{QStringLiteral("id"), id}};
    return out;
}

QStringList idsOf(const QVariantList &list)
{
    // A record without an id yields an empty string rather than being skipped, so positions in the
    // result match positions in the list.
    QStringList out;
    for (const QVariant &item : list)
        out << item.toMap().value(QStringLiteral("id")).toString();
    return out;
}

// Rows 0 to 6, hence gaps 0 to 7. The ids are all different, which lets the tests find a moved
// command with indexOf().
const QStringList kStart = {"open", "separator", "copy", "cut", "rename", "duplicate", "moveToTrash"};

// Gives each test a shown editor over kStart and plays drags against it. drag() builds what a row
// carries, drop() sends it to the edited list as Qt events, and edited() and stored() then read
// the view and the manager separately, so a change that is shown but not saved fails.
class ContextMenuEditor : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before the view is created, so that the editor opens with kStart and not with the
        // factory list.
        ZKContextualMenuItemMgr::sharedInstance().setContextualMenuItemIDs(listOf(kStart));
        view = std::make_unique<ZKContextMenuPrefsView>();
        view->show();
        // drop() works out its points from the item rectangles, which need a window that is laid
        // out and on screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }
    QStringList edited() const { return idsOf(view->arrayForTable(view->menuTable())); }
    QStringList stored() const { return idsOf(ZKContextualMenuItemMgr::sharedInstance().contextualMenuItemIDs()); }
    int rowOf(ZKContextMenuTable *table, const QString &id) const
    {
        // Rows of the table and entries of its array correspond one to one, so the index is the
        // row; -1 if the id is absent.
        return int(idsOf(view->arrayForTable(table)).indexOf(id));
    }
    // What a drag of the row carries.
    std::unique_ptr<QMimeData> drag(ZKContextMenuTable *from, int row)
    {
        std::unique_ptr<QMimeData> data(view->tableView_writeRow(from, row));
        // The token tells the list which table a drag came from. It is added here because the data
        // from tableView_writeRow() is used directly, without the table's own drag start.
        if (data)
            data->setData(ZKContextMenuTable::kSourceType, from->sourceToken());
        return data;
    }
    // Drops `data` into the gap before `row` of the edited list; answers whether the drop was taken.
    bool drop(const QMimeData *data, int row)
    {
        ZKContextMenuTable *table = view->menuTable();
        // A point 2 pixels below the top of a row means the gap before it. The gap after the last
        // row has no row of its own, so the point is 2 pixels above the bottom of the last one;
        // the list must therefore not be empty.
        QPoint at;
        if (row < table->count())
            at = table->visualItemRect(table->item(row)).topLeft() + QPoint(4, 2);
        else
            at = table->visualItemRect(table->item(table->count() - 1)).bottomLeft() + QPoint(4, -2);
        // Confirms that the point means the intended gap. Otherwise a refusal could come from a
        // wrong position and not from the data.
        EXPECT_EQ(table->dropRowAt(at), row);
        // Entering makes the list the drag's target, which the move and the drop then go to.
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, {});
        // Item views receive drag events through their viewport, so the events go there and not to
        // the table itself.
        QCoreApplication::sendEvent(table->viewport(), &enter);
        QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(table->viewport(), &move);
        QDropEvent dropped(QPointF(at), Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(table->viewport(), &dropped);
        // Both are asked because an event can be accepted while its action is still IgnoreAction,
        // which tells the source that nothing was taken.
        return dropped.isAccepted() && dropped.dropAction() != Qt::IgnoreAction;
    }
    std::unique_ptr<ZKContextMenuPrefsView> view;
};
} // namespace

TEST_F(ContextMenuEditor, DragsIntoAndInsideTheEditedList)
{
    // The separator, three times from the list of all commands.
    const int separator = rowOf(view->commandsTable(), QStringLiteral("separator"));
    // The separator is the one command that may be repeated. The temporary data lives until the
    // end of the full expression, so the raw pointer is valid for the whole drop.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(drop(drag(view->commandsTable(), separator).get(), 0));
    EXPECT_EQ(edited().mid(0, 3), (QStringList{"separator", "separator", "separator"}));
    EXPECT_EQ(edited().mid(3), kStart);
    EXPECT_EQ(stored(), edited());

    struct Move {
        int from, gap;
        int landsAt;
    };
    // The gap counts the moved row too. Moving 2 down to gap 5 lands at 4, since taking the row
    // out shifts the rest up by one; moving 5 up to gap 2 lands at 2; and 0 to the end gap 7 lands
    // at 6.
    for (const Move &m : {Move{2, 5, 4}, Move{5, 2, 2}, Move{0, 7, 6}}) {
        SCOPED_TRACE(m.from);
        ZKContextualMenuItemMgr::sharedInstance().setContextualMenuItemIDs(listOf(kStart));
        // Each move starts from a new view over kStart, so the numbers do not depend on the move
        // before.
        view = std::make_unique<ZKContextMenuPrefsView>();
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        const QString moved = kStart.at(m.from);
        EXPECT_TRUE(drop(drag(view->menuTable(), m.from).get(), m.gap));
        EXPECT_EQ(edited().indexOf(moved), m.landsAt);
        // An unchanged size shows that the row was moved and not copied.
        EXPECT_EQ(edited().size(), kStart.size());
        EXPECT_EQ(stored(), edited());
    }
}

// Covers drops that would have no effect and data that cannot be trusted to name one command and
// its row. The list must refuse the event, not just stay the same, since the source acts on the
// answer.
TEST_F(ContextMenuEditor, DropsThatChangeNothingAreRefused)
{
    struct Case {
        const char *what;
        // A function and not the data itself, because a drag has to be built from the view while
        // the case runs.
        std::function<std::unique_ptr<QMimeData>()> data;
        int gap;
    };
    // Sets the two types the editor reads but no source token, so these cases differ from a drag
    // started in one of the tables.
    auto raw = [](const QByteArray &commands, const QByteArray &indexes) {
        auto data = std::make_unique<QMimeData>();
        data->setData(ZKContextMenuPrefsView::kCommandsType, commands);
        data->setData(ZKContextMenuPrefsView::kIndexesType, indexes);
        return data;
    };
    auto plist = [](const QVariant &v) { return ZKPropertyList::toData(v); };
    // Row 2 dropped in gap 2 or gap 3 ends up at 2 either way, because taking it out moves gap 3
    // up by one. Both count as no change.
    const QList<Case> cases = {
        {"a row dropped where it was", [&] { return drag(view->menuTable(), 2); }, 2},
        {"a row dropped just below itself", [&] { return drag(view->menuTable(), 2); }, 3},
        {"a command the list has", [&] { return drag(view->commandsTable(), rowOf(view->commandsTable(), "copy")); }, 0},
        {"no property list", [&] { return raw("garbage", "more garbage"); }, 0},
        {"no index", [&] { return raw(plist(QVariantList{"touch"}), {}); }, 0},
        {"an unknown command", [&] { return raw(plist(QVariantList{"bogus"}), plist(QVariantList{"0"})); }, 0},
        {"two commands", [&] { return raw(plist(QVariantList{"touch", "cut"}), plist(QVariantList{"0", "1"})); }, 0},
        {"a command as a number", [&] { return raw(plist(QVariantList{7}), plist(QVariantList{"0"})); }, 0},
        {"a dictionary", [&] { return raw(plist(QVariantMap{{"id", "touch"}}), plist(QVariantList{"0"})); }, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::unique_ptr<QMimeData> data = c.data();
        EXPECT_FALSE(drop(data.get(), c.gap));
        EXPECT_EQ(edited(), kStart);
    }
    // Moves whose index does not hold the command, or holds nothing.
    for (const char *index : {"3", "99", "-1", "x", "02"}) {
        SCOPED_TRACE(index);
        std::unique_ptr<QMimeData> data = drag(view->menuTable(), 2);
        data->setData(ZKContextMenuPrefsView::kIndexesType, plist(QVariantList{QString::fromLatin1(index)}));
        // Gap 6 would be a real move for row 2, landing at 5, so only the index can cause the
        // refusal.
        EXPECT_FALSE(drop(data.get(), 6));
        EXPECT_EQ(edited(), kStart);
    }
    EXPECT_EQ(stored(), kStart);
}

// Three ways to remove a row: Delete, Backspace and a drag let go outside. The last needs all its
// conditions at once: the edited list as source, no target that took the row, and a release
// outside the window.
TEST_F(ContextMenuEditor, DeleteBackspaceAndADragOut)
{
    ZKContextMenuTable *table = view->menuTable();
    table->item(1)->setSelected(true);
    table->item(3)->setSelected(true);
    // Rows 1 and 3 go in one key press. Removing them one after the other by their old numbers
    // would hit the wrong second row, as the old row 3 becomes row 2.
    QTest::keyClick(table, Qt::Key_Delete);
    EXPECT_EQ(edited(), (QStringList{"open", "copy", "rename", "duplicate", "moveToTrash"}));
    table->item(0)->setSelected(true);
    QTest::keyClick(table, Qt::Key_Backspace);
    EXPECT_EQ(edited(), (QStringList{"copy", "rename", "duplicate", "moveToTrash"}));

    // Let go inside the window, or from the list of all commands: nothing goes.
    std::unique_ptr<QMimeData> data = drag(table, 1);
    view->tableView_draggingEnded(table, data.get(), Qt::IgnoreAction, false);
    view->tableView_draggingEnded(view->commandsTable(), drag(view->commandsTable(), 0).get(), Qt::IgnoreAction, true);
    // Released outside, but with MoveAction: a target took the drag, so this is not a removal.
    view->tableView_draggingEnded(table, data.get(), Qt::MoveAction, true);
    EXPECT_EQ(edited().size(), 4);
    // Outside, where nothing took it: the row goes, with a poof.
    view->tableView_draggingEnded(table, data.get(), Qt::IgnoreAction, true);
    EXPECT_EQ(edited(), (QStringList{"copy", "duplicate", "moveToTrash"}));
    bool poof = false;
    // The animation is a top-level window of its own, so it is looked for among the application's
    // windows and not among the view's children.
    for (QWidget *w : QApplication::topLevelWidgets())
        poof = poof || (w->objectName() == QLatin1String("ZKPoofAnimation") && w->isVisible());
    EXPECT_TRUE(poof);
    EXPECT_EQ(stored(), edited());
}

// Switches between the two menus of one editor and checks that an edit or a restore reaches only
// the menu shown. The greyed commands have to follow the switch as well.
TEST_F(ContextMenuEditor, EachMenuItsOwnListAndRestoreDefault)
{
    ZKContextualMenuItemMgr &mgr = ZKContextualMenuItemMgr::sharedInstance();
    QComboBox *popUp = view->menuPopup();
    auto choose = [&](int menu) {
        // Looks the menu up by its item data, so the test does not depend on the order of the
        // pop-up's rows, and then signals the choice as a user would.
        popUp->setCurrentIndex(popUp->findData(menu));
        Q_EMIT popUp->activated(popUp->currentIndex());
    };
    // Collects the commands that cannot be dragged in because the edited list has them. Rows and
    // entries of the array share their numbering, which makes all.at(row) the right record.
    auto greyed = [&] {
        QStringList out;
        const QVariantList all = view->arrayForTable(view->commandsTable());
        for (int row = 0; row < view->commandsTable()->count(); ++row)
            if (!(view->commandsTable()->item(row)->flags() & Qt::ItemIsEnabled))
                out << all.at(row).toMap().value("id").toString();
        return out;
    };
    // The ids come in the order of the list of all commands, not of kStart. The separator is in
    // kStart but not greyed, since it may be added again.
    EXPECT_EQ(greyed(), (QStringList{"open", "rename", "duplicate", "moveToTrash", "copy", "cut"}));

    choose(ZKContextMenuPrefsView::ActionMenu);
    EXPECT_EQ(edited(), idsOf(ZKContextualMenuItemMgr::factoryActionMenuItemIDs()));
    EXPECT_EQ(view->menuTable()->count(), ZKContextualMenuItemMgr::factoryActionMenuItemIDs().size());
    EXPECT_TRUE(greyed().contains("newFolder"));
    // An edit of the action menu, then its factory list back: the contextual list stays.
    view->menuTable()->item(0)->setSelected(true);
    QTest::keyClick(view->menuTable(), Qt::Key_Delete);
    // Exactly one entry less, and already in the manager: an edit is saved at once, with no
    // separate step.
    EXPECT_EQ(idsOf(mgr.actionMenuItemIDs()).size(), ZKContextualMenuItemMgr::factoryActionMenuItemIDs().size() - 1);
    QTest::mouseClick(view->restoreDefaultButton(), Qt::LeftButton);
    EXPECT_EQ(idsOf(mgr.actionMenuItemIDs()), idsOf(ZKContextualMenuItemMgr::factoryActionMenuItemIDs()));
    // Neither the deletion nor the restore may touch the contextual list, which still holds kStart
    // and not its own factory list.
    EXPECT_EQ(stored(), kStart);

    choose(ZKContextMenuPrefsView::ContextualMenu);
    // Switching back shows the list as saved, so the edits of the other menu did not leak into the
    // view.
    EXPECT_EQ(edited(), kStart);
    EXPECT_FALSE(greyed().contains("newFolder"));
}
