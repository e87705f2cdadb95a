// The toolbar item catalogue: every identifier made, each with an icon of the icon theme, copies
// independent of each other and of the prototype, path items made on request for existing items
// only, and the palette order.

#include "ActiveToolbarItem.h"
#include "TestDir.h"
#include "Unprivileged.h"
#include "ZKBrowserToolbarItemCache.h"
#include "ZKResponder.h"
#include "ZKSimpleToolbarButtonCache.h"
#include "ZKToolbarImageCache.h"
#include "ZKToolbarItemIdentifiers.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <gtest/gtest.h>
#include <memory>

namespace {
ZKBrowserToolbarItemCache &cache() { return ZKBrowserToolbarItemCache::sharedInstance(); }
std::unique_ptr<ZKToolbarItem> item(const QString &id, ZKResponder *target = nullptr)
{
    return std::unique_ptr<ZKToolbarItem>(cache().itemForIdentifier(id, nullptr, target));
}
struct Delegate : ZKResponder {};
}

TEST(ZKBrowserToolbarItemCache, CataloguesEveryItemUnderItsEnglishLabelInPaletteOrder)
{
    // The catalogue as it is made, before the other parts of the program add their items (the other
    // tests of this executable add some to the one the process keeps).
    runInFreshProcess([] {
        const QStringList keys = cache().allKeys();
        // 46 items; back, shelves, search and progress join from their own parts.
        const QStringList joinLater = {ZKBackToolbarItemIdentifier, QOShelfsToolbarItemIdentifier,
                                       ZKSearchToolbarItemIdentifier, ZKProgressToolbarItemIdentifier};
        EXPECT_EQ(keys.size() + joinLater.size(), 46);
        for (const QString &id : joinLater)
            EXPECT_FALSE(keys.contains(id)) << id.toStdString();
        EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()).size(), keys.size());
        for (const QString &id : keys) {
            EXPECT_FALSE(id.startsWith(QLatin1Char('/')));
            auto it = item(id);
            ASSERT_TRUE(it) << id.toStdString();
            EXPECT_EQ(it->itemIdentifier(), id);
            EXPECT_EQ(it->label(), id);   // the identifier is the English label
            EXPECT_EQ(it->paletteLabel(), id);
            EXPECT_EQ(it->toolTip(), id);
            EXPECT_TRUE(it->hasView() || !it->image().isNull()) << id.toStdString();
        }
        // Palette order: by label as people read it.
        const QStringList expectedStart = {QStringLiteral("Action"), QStringLiteral("Applications"), QStringLiteral("Arrange By"),
                                           QStringLiteral("Burn"), QStringLiteral("Compress")};
        EXPECT_EQ(keys.mid(0, 5), expectedStart);
        EXPECT_EQ(keys.last(), QStringLiteral("View"));

        // An item added later takes its place in the order; a path identifier is never catalogued.
        auto *back = new ZKToolbarItem(ZKBackToolbarItemIdentifier);
        back->setAllLabels(ZKBackToolbarItemIdentifier);
        cache().addToolbarItem(back);
        cache().addToolbarItem(new ZKToolbarItem(QStringLiteral("/tmp")));
        const QStringList after = cache().allKeys();
        EXPECT_EQ(after.indexOf(ZKBackToolbarItemIdentifier), after.indexOf(QStringLiteral("Arrange By")) + 1);
        EXPECT_FALSE(after.contains(QStringLiteral("/tmp")));
    });
}

TEST(ZKBrowserToolbarItemCache, EveryItemHasAnIconOfTheIconTheme)
{
    QStringList identifiers = cache().allKeys();
    identifiers << ZKBackToolbarItemIdentifier << QOShelfsToolbarItemIdentifier << ZKSearchToolbarItemIdentifier
                << ZKProgressToolbarItemIdentifier << ZKParentToolbarItemIdentifier;
    // A drawn stand-in has no theme name.
    for (const QString &id : identifiers) {
        const QIcon icon = ZKToolbarImageCache::sharedInstance().toolBarImage(id);
        EXPECT_FALSE(icon.name().isEmpty()) << id.toStdString();
        EXPECT_FALSE(icon.pixmap(24).isNull()) << id.toStdString();
    }
    // Quick Look with Alt down: the slide show.
    const QIcon slideShow = ZKSimpleToolbarButtonCache::sharedInstance().buttonImage(ZKQuickLookToolbarItemIdentifier, true);
    EXPECT_FALSE(slideShow.name().isEmpty());
    EXPECT_FALSE(slideShow.pixmap(24).isNull());
}

TEST(ZKBrowserToolbarItemCache, CopiesAreIndependentAndTargetsFollowTheSpec)
{
    Delegate delegate;
    auto a = item(ZKNewFolderToolbarItemIdentifier, &delegate);
    auto b = item(ZKNewFolderToolbarItemIdentifier, &delegate);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a.get(), b.get());
    EXPECT_NE(a->view(), b->view());
    ASSERT_TRUE(a->menuFormRepresentation() && b->menuFormRepresentation());
    EXPECT_NE(a->menuFormRepresentation(), b->menuFormRepresentation());
    EXPECT_EQ(a->menuFormRepresentation()->text(), ZKNewFolderToolbarItemIdentifier);
    EXPECT_EQ(a->menuFormRepresentation()->property("ZKAction").toString(), QStringLiteral("newFolderAction:"));
    a->setEnabled(false);
    a->setState(1);
    EXPECT_TRUE(b->isEnabled());
    EXPECT_EQ(b->state(), 0);
    EXPECT_FALSE(a->view()->isEnabled());
    EXPECT_TRUE(b->view()->isEnabled());
    auto c = item(ZKNewFolderToolbarItemIdentifier);
    EXPECT_TRUE(c->isEnabled());
    EXPECT_EQ(c->state(), 0);

    // Catalogued buttons send up the responder chain; the trash takes the delegate.
    EXPECT_EQ(a->target(), nullptr);
    auto trash = item(ZKTrashToolbarItemIdentifier, &delegate);
    ASSERT_TRUE(trash);
    EXPECT_TRUE(dynamic_cast<TrashToolbarItem *>(trash.get()));
    EXPECT_EQ(trash->target(), &delegate);
    EXPECT_EQ(trash->action(), QStringLiteral("activeToolbarItemClicked:"));

    // The view item offers the three styles in text-only mode.
    auto view = item(ZKViewToolbarItemIdentifier);
    ASSERT_TRUE(view->menuFormRepresentation() && view->menuFormRepresentation()->menu());
    QStringList actions;
    for (QAction *a : view->menuFormRepresentation()->menu()->actions())
        actions << a->property("ZKAction").toString();
    EXPECT_EQ(actions, (QStringList{"showIconsView:", "showListView:", "showColumnsView:"}));
}

TEST(ZKBrowserToolbarItemCache, PathItemsAreMadeForExistingItemsOnly)
{
    TestDir d;
    d.dir("Projects");
    d.file("apps/org.example.VeryLongApplicationName.desktop", "[Desktop Entry]\nType=Application\nName=Long\nExec=true\n");
    d.link("launcher.desktop", d.abs("apps/org.example.VeryLongApplicationName.desktop"));
    d.link("A link to a long-named application.desktop", d.abs("apps/org.example.VeryLongApplicationName.desktop"));
    d.link("dangling", d.abs("gone"));
    Delegate delegate;

    struct Case {
        const char *rel;
        bool made;
        const char *label;
        const char *dropAction;
        const char *resolvedRel;
    } cases[] = {
        {"Projects", true, "Projects", "moveDropAction:", "Projects"},
        {"launcher.desktop", true, "launcher", "applicationDropAction:", "apps/org.example.VeryLongApplicationName.desktop"},
        {"A link to a long-named application.desktop", true, "A link to a long", "applicationDropAction:",
         "apps/org.example.VeryLongApplicationName.desktop"},
        {"dangling", false, "", "", ""},
        {"missing", false, "", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rel);
        const QString id = d.abs(QLatin1String(c.rel));
        auto first = item(id, &delegate);
        ASSERT_EQ(bool(first), c.made);
        if (!c.made)
            continue;
        auto *active = dynamic_cast<ActiveToolbarItem *>(first.get());
        ASSERT_TRUE(active);
        EXPECT_EQ(active->label(), QLatin1String(c.label));
        EXPECT_EQ(active->dropAction(), QLatin1String(c.dropAction));
        EXPECT_EQ(active->path(), d.abs(QLatin1String(c.resolvedRel)));
        EXPECT_EQ(active->target(), &delegate);
        EXPECT_EQ(active->itemIdentifier(), id);
        auto second = item(id, &delegate);
        EXPECT_NE(second.get(), first.get());
        EXPECT_NE(second->view(), first->view());
        EXPECT_FALSE(cache().allKeys().contains(id));
    }
    EXPECT_FALSE(item(QStringLiteral("No Such Item")));
    EXPECT_FALSE(item(QString()));
}
