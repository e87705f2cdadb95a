// The Arrange and Sort menus (codes, order, directions) and the Trash submenu, rebuilt only after
// the trash changed.

#include "QOTrash.h"
#include "QOTrashMenuManager.h"
#include "ZKMenuItem.h"
#include "ZKStandardMenus.h"

#include <QAction>
#include <QMenu>
#include <gtest/gtest.h>

namespace {
// Keeps, in menu order, the actions that carry an action name, so separators and the header fall
// out and the counts and indexes in the tests are of commands alone.
QList<QAction *> commands(const QMenu *menu)
{
    QList<QAction *> out;
    for (QAction *a : menu->actions())
        if (!ZKMenuItemAction(a).isEmpty())
            out.append(a);
    return out;
}
} // namespace

TEST(ZKStandardMenus, FieldsCarryTheirCodesInNameOrder)
{
    struct Case {
        QMenu *(*make)(QWidget *);
        const char *action;
        int count;
        int dateModified;
        bool none;
    };
    // The count takes in None where the menu has it, so arrange-by offers 14 fields and None. The
    // codes belong to their menu: Date Modified is 23 in one and 2 in the other.
    for (const Case &c : {Case{&ZKStandardMenus::arrangeByMenu, "arrangeByAction:", 15, 23, true},
                          Case{&ZKStandardMenus::sortByMenu, "sortByAction:", 20, 2, false}}) {
        std::unique_ptr<QMenu> menu(c.make(nullptr));
        const QList<QAction *> items = commands(menu.get());
        ASSERT_EQ(items.size(), c.count) << c.action;
        QStringList titles;
        for (QAction *a : items) {
            EXPECT_EQ(ZKMenuItemAction(a), QLatin1String(c.action));
            titles.append(a->text());
            if (a->text() == QLatin1String("Date Modified")) {
                EXPECT_EQ(a->data().toInt(), c.dateModified) << c.action;
            }
        }
        // None comes last, after a separator; the rest is alphabetical.
        if (c.none) {
            // Taking None off the list here leaves only the fields for the alphabetical check
            // below.
            EXPECT_EQ(titles.takeLast(), QStringLiteral("None"));
            EXPECT_EQ(items.last()->data().toInt(), 0);
            EXPECT_TRUE(menu->actions().at(menu->actions().size() - 2)->isSeparator());
        }
        QStringList sorted = titles;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(titles, sorted) << c.action;
    }
    std::unique_ptr<QMenu> arrange(ZKStandardMenus::arrangeMenu(nullptr));
    const QList<QAction *> items = commands(arrange.get());
    // Two more than the 15 of the arrange-by menu: the direction commands lead, the first carrying
    // true and the second false.
    ASSERT_EQ(items.size(), 17);
    EXPECT_EQ(ZKMenuItemAction(items[0]), QStringLiteral("arrangeAscendingAction:"));
    EXPECT_EQ(items[0]->data(), QVariant(true));
    EXPECT_EQ(items[1]->data(), QVariant(false));
    EXPECT_FALSE(arrange->actions().first()->isEnabled());   // the header
}

TEST(ZKMenuBarTrashMenu, RebuiltOnlyAfterTheTrashChanged)
{
    QMenu go;
    QAction *placeholder = go.addAction(QStringLiteral("Trash"));
    ZKMenuBarTrashMenu trashMenu(placeholder);
    // The object hangs its own menu on the placeholder action as soon as it is made.
    ASSERT_EQ(placeholder->menu(), trashMenu.trashMenu());
    auto &service = QOTrashMenuManager::sharedManager();
    service.setNonEmptyTrashes({QOTrash::homeTrash()});
    trashMenu.menuNeedsUpdate();
    trashMenu.menuNeedsUpdate();
    // The second update found the same trashes, so it must not have rebuilt.
    EXPECT_EQ(trashMenu.rebuildCount(), 1);
    QStringList got;
    for (QAction *a : commands(trashMenu.trashMenu()))
        got.append(ZKMenuItemAction(a));
    EXPECT_EQ(got, QStringList({"emptyTrashAction:", "emptyTrashAtPathAction:", "menuItemAction:"}));
    service.setNonEmptyTrashes({QOTrash::homeTrash(), QByteArrayLiteral("/media/usb/.Trash-1000")});
    trashMenu.menuNeedsUpdate();
    EXPECT_EQ(trashMenu.rebuildCount(), 2);
    // The second trash adds a single command: three become four, and the new one stands at index
    // 2, after the command for the home trash. Its title must tell the volume apart.
    EXPECT_EQ(commands(trashMenu.trashMenu()).size(), 4);
    EXPECT_TRUE(commands(trashMenu.trashMenu()).at(2)->text().contains(QStringLiteral("usb")));
    // No placeholder: nothing attached, nothing breaks.
    ZKMenuBarTrashMenu detached(nullptr);
    detached.menuNeedsUpdate();
    EXPECT_EQ(detached.trashMenu(), nullptr);
}
