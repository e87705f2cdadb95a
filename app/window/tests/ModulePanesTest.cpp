// Module panes in a browser window's shelves, over the test module Probepane and a real settings
// store: restoring and saving layouts with modules and "Not installed" panes, inserting and
// removing panes, the change-module menu, the empty pane, and the header (its colours, the
// hidden header shown with Alt, the drag slop and the lock).

#include "OpenDocument.h"
#include "QOCoreDataManager.h"
#include "QOModuleViewController.h"
#include "QOModulePluginWrapper.h"
#include "QOModuleDragViewController.h"
#include "QOModuleSettingsViewController.h"
#include "QOPluginLoader.h"
#include "QOPluginSettings.h"
#include "ShelfLayouts.h"
#include "TestDir.h"
#include "ZKAppearanceMgr.h"
#include "ZKDefaultDirectory.h"
#include "ZKFileBrowsersManager.h"
#include "ZKShelvesController.h"
#include "ZKNotificationCenter.h"
#include "ZKUserDefaults.h"

#include <QAbstractAnimation>
#include <QCheckBox>
#include <QToolButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListView>
#include <QMimeData>
#include <QUrl>
#include <QVBoxLayout>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>
#include <QVariantAnimation>

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace {

using Shelf = QOWindowSettings::Shelf;
using Edge = QOModulesController::Edge;
// SetUpTestSuite links the bundle into the user's plug-in folder, and SetUp stops a test whose
// loader does not know this identifier.
const QString kProbe = QStringLiteral("org.ombrix.tests.Probepane");
// A module that is never installed (the sidebar and the terminal ship with the program).
const QString kMissing = QStringLiteral("org.ombrix.tests.Absentpane");
const QString kEmpty = QStringLiteral("00000000-0000-0000-0000-000000000000");


// The panes of a split as a tree: names for the given identifiers ("E" for the empty pane),
// a nested split in brackets with its arrangement ("|" side by side, "-" stacked).
QString tree(QOSplitViewController *controller, const QHash<QString, QString> &names)
{
    QStringList out;
    for (const QOSplitViewItemPtr &item : controller->splitViewItems()) {
        // A nested split is looked for first and walked by recursion. A pane whose identifier is
        // not in the given names becomes "N", which is how the tests spot a pane made during the
        // test; an item with neither kind of controller adds nothing.
        if (auto *nested = qobject_cast<QOSplitViewController *>(item->viewController()))
            out << QStringLiteral("[%1]").arg(tree(nested, names));
        else if (auto *pane = qobject_cast<QOModuleViewController *>(item->viewController()))
            out << (pane->isPlaceholder() ? QStringLiteral("E") : names.value(pane->identifier(), QStringLiteral("N")));
    }
    // isVertical() refers to the dividers, so a vertical split has its panes side by side. A over
    // N beside B gives "[A-N]|B". A split with one pane yields the bare letter, so its arrangement
    // has to be checked separately.
    return out.join(controller->splitView()->isVertical() ? QLatin1Char('|') : QLatin1Char('-'));
}

// Looks at the outer split alone: the result is null past the end and also where a nested split
// sits at the index. Use findPane for a pane that may be nested.
QOModuleViewController *paneAt(QOSplitViewController *controller, int index)
{
    const auto items = controller->splitViewItems();
    return index < items.size() ? qobject_cast<QOModuleViewController *>(items.at(index)->viewController()) : nullptr;
}

// The identifiers of a split's panes, nested ones included, in order.
QStringList names(QOSplitViewController *controller)
{
    QStringList out;
    for (QOModuleViewController *pane : ZKShelvesController::modulePanesOf(controller))
        out << pane->identifier();
    return out;
}

// Every pane identifier a layout names, nested ones included.
QStringList identifiersIn(const QVariantMap &layout)
{
    QStringList out;
    // Key "3" of a saved layout holds the split's entries in order: a string is a pane's
    // identifier, a map is a nested split of the same form. A layout without the key gives an
    // empty list, so the size of the result is the number of panes saved.
    for (const QVariant &entry : layout.value("3").toList())
        out << (entry.metaType().id() == QMetaType::QVariantMap ? identifiersIn(entry.toMap()) : QStringList{entry.toString()});
    return out;
}

// The pane of that identifier anywhere in the split tree.
QOModuleViewController *findPane(QOSplitViewController *controller, const QString &identifier)
{
    // Searches nested splits as well and returns null when no pane has the identifier, so callers
    // assert on the result before they use it.
    for (QOModuleViewController *pane : ZKShelvesController::modulePanesOf(controller))
        if (pane->identifier() == identifier)
            return pane;
    return nullptr;
}

// The fixture shares one loaded set of modules between its tests, but gives each test its own
// settings store and an empty list of documents to open. Tests first create records and a window
// record, then construct the OpenDocument, then let it settle before they read the split tree.
class ModulePanes : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The test module is installed for the user: the shared loader finds it beside the
        // program's own modules.
        const QString plugins = ZKDefaultDirectory::userApplicationSupportPluginsPath();
        // The folder has to exist before a link can be made in it.
        QDir().mkpath(plugins);
        // QFile::link does not overwrite: if the name is already there from an earlier run it
        // returns false and the existing link stays in use. A stale link shows up as the failing
        // hasModule() check in SetUp.
        QFile::link(QStringLiteral(PROBEPANE_BUNDLE), plugins + QStringLiteral("/Probepane.plugin"));
        // This has to follow the link, because the test module must be in the folder when the
        // loader looks through it. It runs once for the whole suite.
        QOPluginLoader::sharedLoader().loadPlugins();
    }
    void SetUp() override
    {
        // A fatal failure here skips the test's body, so no test runs against a loader that lacks
        // the module; TearDown still runs.
        ASSERT_TRUE(QOPluginLoader::sharedLoader().hasModule(kProbe));
        // Store errors go to a function that ignores them. It is set before create(), so that an
        // error while the store is being made goes there too.
        QOCoreDataManager::setAlertPresenter([](const QOError &) {});
        QOCoreDataManager::Configuration c;
        c.folderPath = dir.abs(QStringLiteral("Settings"));
        QOCoreDataManager::setSharedManager(QOCoreDataManager::create(c));
        ASSERT_NE(QOCoreDataManager::sharedManager(), nullptr);
        ZKFileBrowsersManager &windows = ZKFileBrowsersManager::sharedInstance();
        // The manager is one object for the whole process, and windowRecord appends to its list.
        // Without this reset, options left over from an earlier test could be picked up by the
        // next OpenDocument.
        windows.clearDocumentOptions();
        windows.setCurrentDocumentOptions(std::nullopt);
        windows.setPreviousDocumentOptions(std::nullopt);
    }
    void TearDown() override
    {
        // Objects given to deleteLater() are destroyed here, while the settings store is still in
        // place; after the next statement a destructor that touches its record would find no
        // shared store. The event type is named because processEvents() alone does not run
        // deferred deletions outside an event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QOCoreDataManager::setSharedManager(nullptr);
        QOCoreDataManager::setAlertPresenter({});
    }

    // A window whose left shelf shows the layout (open, 400 wide), the other shelves closed.
    static QOWindowSettingsPtr windowRecord(const QVariantMap &left)
    {
        QOWindowSettingsPtr r = QOWindowSettings::create();
        r->setIdentifier(newIdentifier());
        r->setShelfCollapsed(Shelf::Left, false);
        r->setShelfPosition(Shelf::Left, 400);
        r->setShelfLayout(Shelf::Left, left);
        for (Shelf s : {Shelf::Right, Shelf::Top, Shelf::Bottom})
            r->setShelfCollapsed(s, true);
        // Where the closed shelves open (the window is 1200 by 800).
        r->setShelfPosition(Shelf::Right, 900);
        r->setShelfPosition(Shelf::Top, 150);
        r->setShelfPosition(Shelf::Bottom, 550);
        // The record is queued by its identifier, which ties it to the document that opens it.
        // That is why a test calls windowRecord before it constructs its OpenDocument.
        ZKFileBrowsersManager::sharedInstance().appendDocumentOptions({ZKBrowserOptionsModel::create(), r->identifier()});
        return r;
    }
    static void showAndSettle(OpenDocument &d)
    {
        // The size is set before the window shows, since the shelf positions in windowRecord are
        // meant for 1200 by 800. The ASSERT macros below leave only this helper, not the calling
        // test, which goes on after a failure here.
        d.window->resize(1200, 800);
        d.window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(d.window));
        // The shelves are laid out some time after the window is exposed. Reading panes before
        // isUpdated() could find a split that does not have its restored contents yet.
        ASSERT_TRUE(QTest::qWaitFor([&] { return d.doc->shelves()->isUpdated(); }));
        settle(d);
    }
    static void settle(OpenDocument &d)
    {
        // Polls for at most five seconds until no animation below the window is running. Property
        // animations count too, as QPropertyAnimation derives from QVariantAnimation.
        EXPECT_TRUE(QTest::qWaitFor([&] {
            for (QVariantAnimation *a : d.window->findChildren<QVariantAnimation *>())
                if (a->state() == QAbstractAnimation::Running)
                    return false;
            return true;
        }, 5000));
        // Animations outside the window (header and preview animations) end as well.
        QTest::qWait(400);
        QCoreApplication::processEvents();
        // Panes and controllers handed to deleteLater() during the step are destroyed now, so that
        // the checks after settle() see the final state.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    static QOSplitViewController *left(OpenDocument &d) { return d.doc->shelves()->shelfController(Shelf::Left); }

    // The fixture is destroyed after TearDown, so the store is given up before this directory
    // object goes.
    TestDir dir;
};

} // namespace

TEST_F(ModulePanes, ARestoredLayoutShowsItsModulesAndKeepsUninstalledOnesAfterTheWindowCloses)
{
    const QOPluginSettingsPtr probe = moduleRecord(kProbe), missing = moduleRecord(kMissing);
    // layout() takes the arrangement (true for side by side), a holding priority for each pane,
    // running totals of the pane sizes, and the entries. Totals of 300 and 600 therefore give each
    // of the two stacked panes 300.
    const QOWindowSettingsPtr r = windowRecord(layout(false, {380.0, 380.0}, {300.0, 600.0}, {probe->identifier(), missing->identifier()}));
    const QString windowId = r->identifier();
    for (int round = 0; round < 2; ++round) {
        // The second round queues the same record by identifier alone, so what opens then is what
        // the first round saved and left behind on closing. This is what proves that the
        // uninstalled module outlives its window.
        if (round == 1)
            ZKFileBrowsersManager::sharedInstance().appendDocumentOptions({ZKBrowserOptionsModel::create(), windowId});
        OpenDocument d;
        showAndSettle(d);
        QOModuleViewController *shown = paneAt(left(d), 0);
        QOModuleViewController *absent = paneAt(left(d), 1);
        ASSERT_TRUE(shown && absent) << round;
        EXPECT_EQ(shown->identifier(), probe->identifier());
        EXPECT_TRUE(shown->showsModule());
        ASSERT_TRUE(shown->plugin());
        // A shown module is also registered with the window's plug-in host; other tests rely on
        // this list to tell whether a pane's module is active.
        EXPECT_TRUE(d.doc->pluginHost()->modulePlugins().contains(shown->plugin()));
        EXPECT_EQ(shown->contentView()->findChild<QLabel *>(QStringLiteral("probepane"))->isVisible(), true);
        EXPECT_EQ(shown->titleButton()->text(), QStringLiteral("Probepane"));
        EXPECT_GT(shown->headerHeight(), 0);

        // The uninstalled module keeps its record and its place, and says so under its header.
        EXPECT_EQ(absent->identifier(), missing->identifier());
        EXPECT_FALSE(absent->showsModule());
        EXPECT_FALSE(absent->plugin());
        // The notice is found by its object name. TheTitleMenuSwitchesTheModuleKeepingTheRecord
        // uses the same name to check that the notice goes once a real module is chosen.
        auto *notice = absent->contentView()->findChild<QLabel *>(QStringLiteral("moduleNotInstalled"));
        ASSERT_TRUE(notice);
        EXPECT_EQ(notice->text(), QStringLiteral("Not installed"));
        // No bundle can supply a display name here; the expected title is the last part of the
        // bundle identifier.
        EXPECT_EQ(absent->titleButton()->text(), QStringLiteral("Absentpane"));
        EXPECT_GT(absent->headerHeight(), 0);

        d.doc->shelves()->saveShelves();
        // Both identifiers must be saved in their old order. If a pane without a module were left
        // out, one session without the plug-in would cost the user its place in the shelf.
        EXPECT_EQ(r->shelfLayout(Shelf::Left).value("3").toList(), (QVariantList{probe->identifier(), missing->identifier()})) << round;
        d.close();
        // Closing a window must leave the pane's record in the store, unlike removeModule(), which
        // deletes it.
        EXPECT_TRUE(QOPluginSettings::settingsWithIdentifier(missing->identifier())) << round;
    }
}

TEST_F(ModulePanes, TheEmptyPaneHasNoHeaderAndKeepsItsLeftEdge)
{
    // The default constructor takes no record and no host, and it makes the placeholder that
    // stands in an empty shelf.
    QOModuleViewController empty;
    EXPECT_EQ(empty.identifier(), kEmpty);
    EXPECT_TRUE(empty.isPlaceholder());
    EXPECT_EQ(empty.headerHeight(), 0);
    EXPECT_EQ(empty.headerView(), nullptr);
    // The placeholder ignores setAffectedEdge(): Right, None and Top in turn all leave it at Left.
    // ADropOnTheEmptyPaneReplacesIt sees the effect, as its split ends up side by side.
    EXPECT_EQ(empty.affectedEdge(), Edge::EdgeLeft);
    for (Edge e : {Edge::EdgeRight, Edge::EdgeNone, Edge::EdgeTop})
        empty.setAffectedEdge(e);
    EXPECT_EQ(empty.affectedEdge(), Edge::EdgeLeft);
    // It shows an empty split view.
    auto *split = empty.contentView()->findChild<QOSplitView *>();
    ASSERT_TRUE(split);
    EXPECT_TRUE(split->items().isEmpty());
}

// Insertion: the arrangement before, the pane dropped on and its edge, the tree after and the
// divider that placed the new pane.
TEST_F(ModulePanes, InsertionByEdge)
{
    // A drop along the split's own arrangement adds a sibling, and a drop across it wraps the
    // target and the new pane in a nested split. A split with one pane turns to suit the drop
    // instead of nesting. EdgeNone acts as a left drop, but with a fixed offset.
    struct Case {
        const char *name;
        bool sideBySide;
        int count;      // panes A, B, ... in the left shelf
        int target;     // the pane dropped on
        Edge edge;
        QString after;  // the tree afterwards
        // The divider that placed the new pane: its split ("outer" the shelf, "nested") and index,
        // and where it is expected relative to the target's slot (share of the slot's extent).
        const char *split;
        int divider;
        // The new pane gets three tenths of the target's slot: at its right or bottom the divider
        // stands at 0.7, at its left or top at 0.3.
        double share;   // < 0: 200 px from the slot's origin
    };
    const Case cases[] = {
        {"right in a side-by-side split", true, 2, 0, Edge::EdgeRight, "A|N|B", "outer", 0, 0.7},
        {"left in a side-by-side split", true, 2, 1, Edge::EdgeLeft, "A|N|B", "outer", 1, 0.3},
        {"top in a stacked split", false, 2, 1, Edge::EdgeTop, "A-N-B", "outer", 1, 0.3},
        {"bottom in a side-by-side split nests", true, 2, 0, Edge::EdgeBottom, "[A-N]|B", "nested", 0, 0.7},
        {"left in a stacked split nests", false, 2, 1, Edge::EdgeLeft, "A-[N|B]", "nested", 0, 0.3},
        {"a one-pane split takes the drop's arrangement", false, 1, 0, Edge::EdgeRight, "A|N", "outer", 0, 0.7},
        {"no edge goes left, 200 from the origin", true, 2, 1, Edge::EdgeNone, "A|N|B", "outer", 1, -1},
    };
    for (const Case &c : cases) {
        QHash<QString, QString> names;
        QVariantList entries, priorities, totals;
        for (int i = 0; i < c.count; ++i) {
            const QOPluginSettingsPtr p = moduleRecord(kProbe);
            names.insert(p->identifier(), QString(QChar('A' + i)));
            entries << p->identifier();
            priorities << 380.0;
            // The running totals grow in steps of 150, for example 150 and 300 for two panes.
            totals << 150.0 * (i + 1);
        }
        windowRecord(layout(c.sideBySide, priorities, totals, entries));
        OpenDocument d;
        showAndSettle(d);
        QOModuleViewController *target = paneAt(left(d), c.target);
        ASSERT_TRUE(target) << c.name;
        // addModuleWithSettings() takes the edge from the target pane, where a drag would have
        // left it, so it has to be set first.
        target->setAffectedEdge(c.edge);
        settle(d);
        // The slot is measured after the edge is set and before the insertion, which takes part of
        // it away from the target. It is read from the view because the saved totals, 300 for two
        // panes, need not match the shelf, which is 400 wide.
        const QRect slot = target->view()->geometry();
        const int hostsBefore = int(d.doc->pluginHost()->modulePlugins().size());
        QOModuleViewController *made = target->addModuleWithSettings(moduleRecord(kProbe), false);
        ASSERT_TRUE(made) << c.name;
        settle(d);
        EXPECT_EQ(tree(left(d), names), c.after) << c.name;
        EXPECT_TRUE(made->showsModule()) << c.name;
        EXPECT_EQ(d.doc->pluginHost()->modulePlugins().size(), hostsBefore + 1) << c.name;
        // The insertion has to undo what the drag left on the target: its edge, its border and the
        // insets of its content. A leftover edge would steer the next insertion.
        EXPECT_EQ(target->affectedEdge(), Edge::EdgeNone) << c.name;
        EXPECT_FALSE(target->contentView()->hasBorder()) << c.name;
        EXPECT_EQ(target->contentConstants(), (QList<int>{-1, -1, -1, -1})) << c.name;
        // The layout is saved with the new pane.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !d.doc->shelves()->isSaveScheduled(); })) << c.name;
        EXPECT_TRUE(identifiersIn(d.doc->shelves()->windowSettings()->shelfLayout(Shelf::Left)).contains(made->identifier())) << c.name;

        QOSplitView *split = left(d)->splitView();
        // The arrangement is read after the insertion because a split with one pane may have
        // turned. A stacked split holding A, with a drop on the right, becomes "A|N" and is
        // measured across its width.
        int origin = split->isVertical() ? slot.x() : slot.y();
        bool alongWidth = split->isVertical();
        if (QString::fromLatin1(c.split) == QStringLiteral("nested")) {
            QOSplitViewController *nested = made->parentSplitViewController();
            // A nested split takes over the target's whole slot, so its divider positions count
            // from 0 and not from the slot's place in the shelf. For "[A-N]|B" the nested split is
            // stacked, and the extent becomes the slot's height.
            ASSERT_NE(nested, left(d)) << c.name;
            split = nested->splitView();
            origin = 0;
            alongWidth = split->isVertical();
        }
        const int extent = alongWidth ? slot.width() : slot.height();
        // For a slot at 0 that is 151 wide, a share of 0.7 gives 105.7, rounded up to 106; for a
        // slot at 200 of the same width, 0.3 gives 200 + 46 = 246. A negative share stands for the
        // fixed 200 px.
        const double expected = c.share < 0 ? origin + 200 : origin + std::ceil(c.share * extent);
        EXPECT_NEAR(split->positionOfDividerAtIndex(c.divider), expected, 1.5) << c.name;
    }
}

TEST_F(ModulePanes, ADropOnTheEmptyPaneReplacesIt)
{
    // A layout without entries brings up the placeholder as the shelf's one pane.
    QOWindowSettingsPtr r = windowRecord(layout(false, {}, {}, {}));
    r->setShelfCollapsed(Shelf::Left, false);
    OpenDocument d;
    showAndSettle(d);
    // An empty shelf stays closed; the drag opens it.
    QOModuleViewController *empty = paneAt(left(d), 0);
    ASSERT_TRUE(empty && empty->isPlaceholder());
    d.doc->shelves()->splitViewItem(Shelf::Left)->setCollapsed(false);
    settle(d);
    const QOPluginSettingsPtr p = moduleRecord(kProbe);
    QOModuleViewController *made = empty->addModuleWithSettings(p, false);
    ASSERT_TRUE(made);
    settle(d);
    EXPECT_EQ(tree(left(d), {{p->identifier(), "P"}}), QStringLiteral("P"));
    // The saved layout was stacked. The placeholder's edge is Left, so the drop leaves the split
    // side by side even though it holds a single pane.
    EXPECT_TRUE(left(d)->splitView()->isVertical());
    d.doc->shelves()->saveShelves();
    // The placeholder must leave no trace in the saved layout: the list holds the new pane and
    // nothing else.
    EXPECT_EQ(r->shelfLayout(Shelf::Left).value("3").toList(), QVariantList{p->identifier()});
}

// Removal: the tree before (from a layout), the pane removed, the tree after.
TEST_F(ModulePanes, RemovalMendsTheSplitTree)
{
    struct Case {
        const char *name;
        // The layout is built by a function because the identifiers exist only once the loop has
        // made the records for the case.
        std::function<QVariantMap(const QStringList &ids)> layout;
        int panes;
        QString removed;
        QString after;
        bool shelfCloses;
    };
    // Wraps an identifier as a QVariant so that one entry list can mix panes with nested layouts,
    // which are maps.
    const auto p = [](const QStringList &ids, int i) { return QVariant(ids.at(i)); };
    const Case cases[] = {
        {"one of three in a row", [&](const QStringList &ids) { return layout(false, {380.0, 380.0, 380.0}, {200.0, 400.0, 600.0}, {p(ids, 0), p(ids, 1), p(ids, 2)}); },
         3, "B", "A-C", false},
        {"one of two in a nested split dissolves it",
         [&](const QStringList &ids) {
             // Starts as "[A|B]-C". Without B the nested split would hold one pane, so A takes its
             // place in the outer split.
             return layout(false, {380.0, 380.0}, {300.0, 600.0},
                           {layout(true, {380.0, 380.0}, {150.0, 300.0}, {p(ids, 0), p(ids, 1)}), p(ids, 2)});
         },
         3, "B", "A-C", false},
        {"a remaining split of the outer arrangement joins it",
         [&](const QStringList &ids) {
             // Starts as "[A|[B-C]]-D". Without A the side-by-side split holds just "[B-C]", which
             // is stacked like the outermost split, so B and C become its direct members. Left
             // nested, the tree would read "[B-C]-D".
             return layout(false, {380.0, 380.0}, {300.0, 600.0},
                           {layout(true, {380.0, 380.0}, {150.0, 300.0},
                                   {p(ids, 0), layout(false, {380.0, 380.0}, {100.0, 300.0}, {p(ids, 1), p(ids, 2)})}),
                            p(ids, 3)});
         },
         4, "A", "B-C-D", false},
        {"the last pane of the shelf leaves the empty pane", [&](const QStringList &ids) { return layout(false, {380.0}, {600.0}, {p(ids, 0)}); },
         1, "A", "E", true},
    };
    for (const Case &c : cases) {
        QStringList ids;
        QHash<QString, QString> names;
        for (int i = 0; i < c.panes; ++i) {
            const QOPluginSettingsPtr r = moduleRecord(kProbe);
            ids << r->identifier();
            names.insert(r->identifier(), QString(QChar('A' + i)));
        }
        windowRecord(c.layout(ids));
        OpenDocument d;
        showAndSettle(d);
        // A reverse lookup from letter to identifier; it works because each letter is given once
        // per case.
        const QString removedId = names.key(c.removed);
        QOModuleViewController *pane = findPane(left(d), removedId);
        ASSERT_TRUE(pane) << c.name;
        // Kept for comparison only: removing the pane may destroy the wrapper, so the pointer must
        // not be followed afterwards.
        QOModulePluginWrapper *wrapper = pane->plugin();
        pane->removeModule();
        settle(d);
        EXPECT_EQ(tree(left(d), names), c.after) << c.name;
        EXPECT_FALSE(d.doc->pluginHost()->modulePlugins().contains(wrapper)) << c.name;
        // Removal deletes the settings record along with the pane. Closing the window or switching
        // the module keeps it.
        EXPECT_FALSE(QOPluginSettings::settingsWithIdentifier(removedId)) << c.name;
        EXPECT_EQ(d.doc->shelves()->splitViewItem(Shelf::Left)->isCollapsed(), c.shelfCloses) << c.name;
        ASSERT_TRUE(QTest::qWaitFor([&] { return !d.doc->shelves()->isSaveScheduled(); })) << c.name;
        const QStringList saved = identifiersIn(d.doc->shelves()->windowSettings()->shelfLayout(Shelf::Left));
        EXPECT_FALSE(saved.contains(removedId)) << c.name;
        // One pane fewer than before must be saved. For the last pane that means 1 - 1 = 0, so the
        // placeholder shown as "E" is not counted as an entry.
        EXPECT_EQ(saved.size(), c.panes - 1) << c.name;
    }
}

TEST_F(ModulePanes, TheTitleMenuSwitchesTheModuleKeepingTheRecord)
{
    const QOPluginSettingsPtr missing = moduleRecord(kMissing);
    windowRecord(layout(false, {380.0}, {600.0}, {missing->identifier()}));
    OpenDocument d;
    showAndSettle(d);
    QOModuleViewController *pane = paneAt(left(d), 0);
    ASSERT_TRUE(pane && !pane->showsModule());
    // Fills the menu as it would be filled on opening. The menu is not kept up to date by itself
    // in this test, so it is refreshed again after the switch.
    pane->menuNeedsUpdate();
    QStringList listed;
    QAction *probeItem = nullptr;
    for (QAction *a : pane->titleMenu()->actions()) {
        // Each action carries a bundle identifier as its data. QIcon has no equality operator, so
        // the images are compared by cacheKey(), which matches only when menuItemImage() hands out
        // copies of one icon.
        listed << a->data().toString();
        // No module of the list is the pane's own yet: every image is the empty one.
        EXPECT_EQ(a->icon().cacheKey(), QOModuleViewController::menuItemImage(false).cacheKey()) << a->text().toStdString();
        if (a->data().toString() == kProbe)
            probeItem = a;
    }
    ASSERT_TRUE(probeItem);
    EXPECT_TRUE(listed.contains(QStringLiteral("com.velnor.Ombrix.Shellpane")));
    probeItem->trigger();
    // The module may be replaced after trigger() has returned, hence the wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane->showsModule(); }));
    // The record stays the same object with the same identifier, and only its bundle identifier
    // changes. Saved layouts name panes by record, so they still find this pane after the switch.
    EXPECT_EQ(pane->identifier(), missing->identifier());
    EXPECT_EQ(missing->bundleIdentifier(), kProbe);
    EXPECT_EQ(pane->titleButton()->text(), QStringLiteral("Probepane"));
    EXPECT_FALSE(pane->contentView()->findChild<QLabel *>(QStringLiteral("moduleNotInstalled")));
    EXPECT_TRUE(d.doc->pluginHost()->modulePlugins().contains(pane->plugin()));
    pane->menuNeedsUpdate();
    for (QAction *a : pane->titleMenu()->actions())
        EXPECT_EQ(a->icon().cacheKey(), QOModuleViewController::menuItemImage(a->data().toString() == kProbe).cacheKey());
    // The pane's own module again: nothing changes.
    QOModulePluginWrapper *wrapper = pane->plugin();
    // An unchanged wrapper pointer shows that the module was not torn down and loaded again, which
    // would lose its state.
    pane->changePlugin(kProbe);
    EXPECT_EQ(pane->plugin(), wrapper);
}

TEST_F(ModulePanes, AnInfoHostsMenuListsOnlyInfoModules)
{
    QWidget window;
    const QOPluginSettingsPtr p = moduleRecord(kProbe);
    // The list of files makes this a host for info modules, even when the list is empty; a host
    // built from the window alone takes ordinary modules.
    QOPluginHost host(&window, ZKFileDescList{});
    ASSERT_TRUE(host.hostsInfoModules());
    // Declared after the window and the host, so it is destroyed before them; the pane refers to
    // its host for as long as it lives.
    QOModuleViewController pane(p, &host, false);
    EXPECT_TRUE(pane.acceptsOnlyInfoModules());
    EXPECT_EQ(pane.headerHeight(), QOModuleViewController::kInfoHeaderHeight);
    pane.menuNeedsUpdate();
    QStringList listed;
    for (QAction *a : pane.titleMenu()->actions())
        listed << a->data().toString();
    // The test module and the program's own info modules (the preview), not the terminal.
    EXPECT_TRUE(listed.contains(kProbe));
    EXPECT_FALSE(listed.contains(QStringLiteral("com.velnor.Ombrix.Shellpane")));
    for (const QString &listedModule : listed) {
        // Checks the list against the loader itself, so the test also holds when further info
        // modules are installed.
        const QOPluginSpecPtr spec = QOPluginLoader::sharedLoader().pluginWithIdentifier(listedModule);
        ASSERT_TRUE(spec) << listedModule.toStdString();
        EXPECT_TRUE(spec->infoModulePlugin()) << listedModule.toStdString();
    }
}

TEST(ModuleHeader, ImagesAndTitleFollowTheBackgroundsBrightness)
{
    // Other tests of the process may have registered the default on.
    ZKUserDefaults::standardUserDefaults().setBool(kQOUseSystemColors, false);
    struct Case {
        QColor background;
        // Brightness is a weighted sum of the channels. Pure red gives 0.299 × 255 = 76.245 and
        // pure green 0.587 × 255 = 149.685; a grey gives its own value, so the weights add up to 1
        // and blue is left with about 0.114. Above 90 the images are dark, at 90 or below they are
        // light.
        double brightness;
        bool darkImages;
    };
    const Case cases[] = {
        {Qt::white, 255, true},
        {Qt::black, 0, false},
        {QColor(100, 100, 100), 100, true},
        {QColor(90, 90, 90), 90, false},          // not brighter than 90
        {QColor(255, 0, 0), 76.245, false},       // red weighs 0.299
        {QColor(0, 255, 0), 149.685, true},       // green weighs 0.587
    };
    QOModuleHeaderView header;
    for (const Case &c : cases) {
        EXPECT_NEAR(QOModuleHeaderView::brightness(c.background), c.brightness, 0.01) << c.background.name().toStdString();
        header.setBackgroundColor(c.background);
        header.setDrawsBackground(true);
        // QColor compares exactly, so the expected tint is built with setAlphaF() to get the same
        // rounding as a tint made that way. The colour is plain black or white at 57% opacity.
        QColor tint = c.darkImages ? QColor(0, 0, 0) : QColor(255, 255, 255);
        tint.setAlphaF(0.57);
        EXPECT_EQ(header.buttonTint(), tint) << c.background.name().toStdString();
        const double white = c.darkImages ? 0.15 : 0.87;
        EXPECT_EQ(header.titleColor(), QColor::fromRgbF(white, white, white)) << c.background.name().toStdString();
    }
    // The user's system colours: the images stay as the style draws them.
    ZKUserDefaults::standardUserDefaults().setBool(kQOUseSystemColors, true);
    header.setBackgroundColor(Qt::white);
    // An invalid colour is the sign for "do not tint".
    EXPECT_FALSE(header.buttonTint().isValid());
    // The default belongs to the whole process, so it is turned off again for the tests that
    // follow.
    ZKUserDefaults::standardUserDefaults().setBool(kQOUseSystemColors, false);
}

TEST_F(ModulePanes, TheHeaderTakesItsLookFromTheModulesList)
{
    ZKUserDefaults::standardUserDefaults().setBool(kQOUseSystemColors, false);
    QWidget window;
    QOPluginHost host(&window);
    QOModuleViewController pane(moduleRecord(kProbe), &host, false);
    ASSERT_TRUE(pane.showsModule());
    // The list joins the module's view after the pane was built, so the header has to notice it
    // later; the checks therefore wait instead of reading at once.
    auto *list = new QListView(pane.plugin()->mainViewController());
    QPalette palette = list->palette();
    palette.setColor(QPalette::Base, QColor(10, 20, 30));
    list->setPalette(palette);
    // A list in the module's view: the header takes its base colour, and light images over it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane.headerView()->drawsBackground(); }));
    // The weights of ImagesAndTitleFollowTheBackgroundsBrightness give 2.99 + 11.74 + 3.42 = 18.15
    // for this colour. That is not above 90, so the title must be the light 0.87 grey.
    EXPECT_EQ(pane.headerView()->backgroundColor(), QColor(10, 20, 30));
    EXPECT_EQ(pane.headerView()->titleColor(), QColor::fromRgbF(0.87, 0.87, 0.87));
    // A source list: the window's colour instead, and the list's style.
    list->setProperty("selectionHighlightStyle", 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pane.headerView()->drawsBackground(); }));
    EXPECT_EQ(pane.headerView()->selectionHighlightStyle(), 1);
    // A regular list again; its new colour is followed.
    list->setProperty("selectionHighlightStyle", 0);
    // The new grey has brightness 250, so the title has to turn from light to dark as well. This
    // shows that the header keeps following the list after the first match.
    palette.setColor(QPalette::Base, QColor(250, 250, 250));
    list->setPalette(palette);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane.headerView()->backgroundColor() == QColor(250, 250, 250); }));
    EXPECT_TRUE(pane.headerView()->drawsBackground());
    EXPECT_EQ(pane.headerView()->titleColor(), QColor::fromRgbF(0.15, 0.15, 0.15));
}

TEST_F(ModulePanes, AHiddenHeaderShowsWithAltAloneOverItsStrip)
{
    QWidget window;
    QOPluginHost host(&window);
    const QOPluginSettingsPtr p = moduleRecord(kProbe);
    // Set before the pane is built, so the header is hidden from the start and the height is 0
    // without any animation.
    p->setHidesHeader(true);
    QOModuleViewController pane(p, &host, false);
    pane.view()->resize(300, 200);
    EXPECT_EQ(pane.headerHeight(), 0);
    const int full = int(ZKAppearanceMgr::sharedInstance().headerHeight());
    struct Case {
        QPoint at;
        Qt::KeyboardModifiers modifiers;
        bool shows;
    };
    // The one case that shows the header comes last. The others expect a height of 0 and would
    // fail with a header already out. Alt together with Shift does not count, and neither does Alt
    // below the strip.
    const Case cases[] = {
        {{50, 3}, Qt::AltModifier | Qt::ShiftModifier, false},
        {{50, 3}, Qt::NoModifier, false},
        {{50, full + 5}, Qt::AltModifier, false},   // below the strip
        {{50, 3}, Qt::AltModifier, true},
    };
    for (const Case &c : cases) {
        // Position and modifiers are passed in directly, so the result does not depend on the real
        // pointer or keyboard.
        pane.mouseEntered(c.at, c.modifiers);
        if (c.shows)
            EXPECT_TRUE(QTest::qWaitFor([&] { return pane.headerHeight() == full; })) << c.at.y();
        else
            EXPECT_EQ(pane.headerHeight(), 0) << c.at.y() << int(c.modifiers);
    }
    // Leaving the header hides it again.
    QEvent leave(QEvent::Leave);
    // The event goes to the header, not to the pane's view: it is leaving the header that hides
    // it.
    QCoreApplication::sendEvent(pane.headerView(), &leave);
    EXPECT_TRUE(QTest::qWaitFor([&] { return pane.headerHeight() == 0; }));
    // Shown for good when the record stops hiding it.
    p->setHidesHeader(false);
    // The open pane follows its record, with no new mouse event and without being rebuilt.
    EXPECT_TRUE(QTest::qWaitFor([&] { return pane.headerHeight() == full; }));
}

TEST_F(ModulePanes, TheHeaderStartsADragBeyondItsSlopUnlessLocked)
{
    QWidget window;
    QOPluginHost host(&window);
    const QOPluginSettingsPtr p = moduleRecord(kProbe);
    QOModuleViewController pane(p, &host, false);
    pane.view()->resize(300, 200);
    QOModuleHeaderView *header = pane.headerView();
    QSignalSpy drags(&pane, &QOModuleViewController::dragRequested);
    struct Case {
        int moved;
        bool locked;
        int drags;
    };
    // The moves are purely horizontal, so the number is the distance from the press. At 15 the
    // header still treats it as a click, at 16 it asks for a drag, and a locked module does not
    // ask even at 40.
    const Case cases[] = {{10, false, 0}, {15, false, 0}, {16, false, 1}, {40, true, 0}};
    for (const Case &c : cases) {
        drags.clear();
        p->setLocksModule(c.locked);
        const QPoint start(60, 5);
        QTest::mousePress(header, Qt::LeftButton, Qt::NoModifier, start);
        // The event is built by hand so that it reports the left button as held; its own button is
        // NoButton, as a move is not caused by one.
        QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(c.moved, 0)), header->mapToGlobal(QPointF(start + QPoint(c.moved, 0))),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(header, &move);
        // The release ends the press, so the next case measures its distance from a new starting
        // point.
        QTest::mouseRelease(header, Qt::LeftButton, Qt::NoModifier, start + QPoint(c.moved, 0));
        EXPECT_EQ(drags.count(), c.drags) << c.moved << c.locked;
    }
}

TEST_F(ModulePanes, TheSettingsButtonOpensAndClosesThePanesPopover)
{
    QWidget window;
    QOPluginHost host(&window);
    QOModuleViewController pane(moduleRecord(kProbe), &host, false);
    pane.view()->resize(300, 200);
    pane.view()->show();
    QToolButton *button = pane.headerView()->preferencesButton();
    button->click();
    // The popover belongs to the plug-in wrapper and not to the pane, so it can be asked for only
    // while a module is loaded.
    QOModuleSettingsViewController *popover = pane.plugin()->settingsPopover();
    ASSERT_TRUE(popover);
    EXPECT_TRUE(popover->isVisible());
    // The module's own options are in it, with the presets.
    EXPECT_TRUE(popover->findChild<QCheckBox *>() != nullptr);
    EXPECT_TRUE(popover->settingsButton());
    // The same button closes the popover it opened.
    button->click();
    EXPECT_FALSE(popover->isVisible());
    // A pane whose module is not installed has no popover to show.
    QOModuleViewController absent(moduleRecord(kMissing), &host, false);
    // The button exists although there is no module behind it. The click has to end without
    // reaching for the missing plug-in.
    absent.headerView()->preferencesButton()->click();
    EXPECT_FALSE(absent.plugin());
}

TEST(ModuleDrag, TheDragImageKeepsItsLargerSideWithin256)
{
    struct Case {
        QSize in, out;
    };
    // The smaller side is rounded up.
    const Case cases[] = {{{400, 100}, {256, 64}}, {{200, 100}, {200, 100}}, {{100, 400}, {64, 256}}, {{300, 299}, {256, 256}}};
    // For 400 by 100 the factor is 256 / 400 = 0.64, which gives 256 by 64. For 300 by 299 the
    // height works out at about 255.1 and becomes 256. At 200 by 100 both sides are within the
    // limit and the image keeps its size.
    for (const Case &c : cases) {
        QImage snapshot(c.in, QImage::Format_ARGB32_Premultiplied);
        snapshot.fill(Qt::black);
        const QImage image = QOModuleViewController::dragImage(snapshot);
        EXPECT_EQ(image.size(), c.out) << c.in.width() << "x" << c.in.height();
        // Drawn at 65% opacity.
        EXPECT_NEAR(qAlpha(image.pixel(image.width() / 2, image.height() / 2)), 0.65 * 255, 2);
    }
}

TEST(ModuleDrag, EdgesOfPanesAndWindows)
{
    using C = QOModuleDragViewController;
    // The nearest edge within the pane's outer bands wins, and on a tie the left or right edge
    // does: (20, 90) is 10 from the bottom and 20 from the left, so Bottom; (10, 90) is 10 from
    // both, so Left. With infoOnly the sides are ignored, so (5, 10) gives Top and (5, 50) gives
    // nothing.
    struct Case {
        QPoint at;   // top-down, in a 100 by 100 pane
        bool infoOnly;
        Edge edge;
    };
    const Case cases[] = {
        {{10, 50}, false, Edge::EdgeLeft},   {{20, 90}, false, Edge::EdgeBottom}, {{10, 90}, false, Edge::EdgeLeft},
        {{95, 5}, false, Edge::EdgeRight},   {{50, 15}, false, Edge::EdgeTop},    {{50, 50}, false, Edge::EdgeNone},
        {{25, 5}, false, Edge::EdgeTop},     {{5, 50}, true, Edge::EdgeNone},     {{5, 10}, true, Edge::EdgeTop},
        {{5, 95}, true, Edge::EdgeBottom},
    };
    for (const Case &c : cases)
        EXPECT_EQ(C::paneEdge(QSize(100, 100), c.at, c.infoOnly), c.edge) << c.at.x() << "," << c.at.y() << " " << c.infoOnly;
    // The window's quarter bands: 200 of 800 offers the left shelf, 201 nothing.
    EXPECT_EQ(C::windowEdge(QSize(800, 600), QPoint(200, 300)), Edge::EdgeLeft);
    // A quarter of the width is 200, so the band includes its last pixel and ends right after it.
    EXPECT_EQ(C::windowEdge(QSize(800, 600), QPoint(201, 300)), Edge::EdgeNone);
    EXPECT_EQ(C::windowEdge(QSize(800, 600), QPoint(400, 590)), Edge::EdgeBottom);
    EXPECT_EQ(C::windowEdge(QSize(800, 600), QPoint(790, 300)), Edge::EdgeRight);
    // In a corner the nearer edge: 10 from the top beats 100 from the right.
    EXPECT_EQ(C::windowEdge(QSize(800, 600), QPoint(700, 10)), Edge::EdgeTop);
}

namespace {
// A window whose left shelf stacks panes A and B of the test module, with its drag overlay.
struct DragWindow {
    // Holds just the two records and their letters; the caller builds the window from them. The
    // members are initialised in the order they are declared, so the names, which read both
    // records, must stay below them.
    QOPluginSettingsPtr a = moduleRecord(kProbe), b = moduleRecord(kProbe);
    QHash<QString, QString> names{{a->identifier(), "A"}, {b->identifier(), "B"}};
};
} // namespace

// A point of the drop view over a pane, at a share of its width and height.
static QPoint over(QOModuleDragViewController *overlay, QOModuleViewController *pane, double x, double y)
{
    // The drop view and the pane have their own coordinates, so the point goes through global
    // ones. A share of 0.9 of a pane 300 high is a point 270 down, which lies in the bottom band.
    const QPoint local(int(pane->view()->width() * x), int(pane->view()->height() * y));
    return overlay->dropView()->mapFromGlobal(pane->view()->mapToGlobal(local));
}

TEST_F(ModulePanes, DraggingAPaneMovesCopiesOrPutsItBack)
{
    // The ways a drag can end. In the last two the drop is accepted, but the record or the window
    // is gone before the delayed insertion takes place.
    enum class End { Escape, Nowhere, MoveBelowB, CopyAboveB, OtherProgram, RecordDeleted, WindowCloses };
    struct Case {
        const char *name;
        End end;
        bool copy;
        QString after;       // the left shelf afterwards
        bool recordKept;
    };
    const Case cases[] = {
        {"Escape puts the pane back", End::Escape, false, "A-B", true},
        {"a drop nobody takes removes the pane", End::Nowhere, false, "B", false},
        {"a move within the window", End::MoveBelowB, false, "B-A", true},
        {"a copy leaves the pane", End::CopyAboveB, true, "A-N-B", true},
        {"a drop from another program is refused", End::OtherProgram, false, "A-B", true},
        {"a record deleted during the drag inserts nothing", End::RecordDeleted, false, "B", false},
        {"a window closed before the insertion", End::WindowCloses, false, "", true},
    };
    for (const Case &c : cases) {
        DragWindow w;
        windowRecord(layout(false, {380.0, 380.0}, {300.0, 600.0}, {w.a->identifier(), w.b->identifier()}));
        auto d = std::make_unique<OpenDocument>();
        showAndSettle(*d);
        QOModuleViewController *a = findPane(left(*d), w.a->identifier());
        QOModuleViewController *b = findPane(left(*d), w.b->identifier());
        ASSERT_TRUE(a && b) << c.name;
        // Noted before the drag so that the end of the test can show that the same module came
        // back, not a fresh one.
        QOModulePluginWrapper *wrapper = a->plugin();
        QWidget *moduleView = wrapper->mainViewController();

        // Starts the session and returns the data a real drag would carry. No system drag runs
        // here: the test calls the overlay and the end of the session itself, in the order a drag
        // would.
        std::unique_ptr<QMimeData> data = a->draggingSessionWillBegin(c.copy);
        EXPECT_EQ(data->hasFormat(kQOModuleCopyPasteboardType), c.copy) << c.name;
        // The windows lay out their overlays 50 ms later.
        ASSERT_TRUE(QTest::qWaitFor([&] { return d->doc->shelves()->moduleDragViewController() != nullptr; })) << c.name;
        QOModuleDragViewController *overlay = d->doc->shelves()->moduleDragViewController();
        if (!c.copy) {
            // A move takes the pane out at once: it is hidden and its module leaves the host while
            // the drag lasts. A copy leaves the original pane as it was.
            EXPECT_TRUE(a->isMoving()) << c.name;
            EXPECT_FALSE(a->view()->isVisible()) << c.name;
            EXPECT_FALSE(d->doc->pluginHost()->modulePlugins().contains(wrapper)) << c.name;
        }
        Qt::DropAction action = Qt::IgnoreAction;
        bool cancelled = false;
        switch (c.end) {
        case End::Escape:
            cancelled = true;
            break;
        case End::Nowhere:
            break;
        case End::MoveBelowB:
        case End::CopyAboveB:
        case End::RecordDeleted:
        case End::WindowCloses: {
            // Near the top of B the new pane goes above it, near the bottom below it.
            const double y = c.end == End::CopyAboveB ? 0.1 : 0.9;
            // The last argument says whether the drag comes from this program; the OtherProgram
            // case passes false and is refused with the same data.
            const auto op = overlay->draggingEntered(data.get(), over(overlay, b, 0.5, y), true);
            EXPECT_EQ(op, c.copy ? QOModuleDragViewController::Copy : QOModuleDragViewController::Move) << c.name;
            EXPECT_EQ(overlay->targetViewController(), b) << c.name;
            EXPECT_NE(overlay->draggingUpdated(data.get(), over(overlay, b, 0.5, y)), QOModuleDragViewController::None) << c.name;
            EXPECT_EQ(b->affectedEdge(), c.end == End::CopyAboveB ? Edge::EdgeTop : Edge::EdgeBottom) << c.name;
            // The record goes after the overlay has accepted the drag but before the drop. The
            // drop itself still succeeds, and it is the later insertion that has to cope with the
            // missing record.
            if (c.end == End::RecordDeleted)
                w.a->deleteSettings();
            // This accepts the drop and schedules the insertion, which follows after
            // kInsertionDelayMsec. The tree is therefore not looked at yet.
            ASSERT_TRUE(overlay->performDragOperation(data.get())) << c.name;
            action = c.copy ? Qt::CopyAction : Qt::MoveAction;
            break;
        }
        case End::OtherProgram:
            EXPECT_EQ(overlay->draggingEntered(data.get(), over(overlay, b, 0.5, 0.9), false), QOModuleDragViewController::None) << c.name;
            EXPECT_EQ(overlay->draggingUpdated(data.get(), over(overlay, b, 0.5, 0.9)), QOModuleDragViewController::None) << c.name;
            EXPECT_FALSE(overlay->performDragOperation(data.get())) << c.name;
            cancelled = true;   // the person gives up
            break;
        }
        // Ends the session after the drop, as a real drag does. The action tells the pane whether
        // anyone took it: IgnoreAction without a cancel means dropped nowhere, and the pane and
        // its record go. With a cancel the pane returns to its place.
        a->draggingSessionEnded(action, cancelled);
        EXPECT_FALSE(d->doc->shelves()->moduleDragViewController()) << c.name;
        // Only a pane dropped nowhere goes in a puff of its image.
        const auto poofs = [] {
            int n = 0;
            // The puff is a window of its own, so it is searched for among the top-level widgets
            // and not below the document's window.
            for (QWidget *top : QApplication::topLevelWidgets())
                n += top->isVisible() && top->objectName() == QLatin1String("ZKPoofAnimation");
            return n;
        };
        EXPECT_EQ(poofs(), c.end == End::Nowhere ? 1 : 0) << c.name;
        if (c.end == End::WindowCloses) {
            // The document goes while the insertion is still pending, and the wait then runs past
            // the moment it was due. The record must survive, because the pane it belongs to was
            // moved, not removed.
            d.reset();
            QTest::qWait(QOModuleDragViewController::kInsertionDelayMsec + 100);
            EXPECT_TRUE(QOPluginSettings::settingsWithIdentifier(w.a->identifier())) << c.name;
            continue;
        }
        // The extra 100 ms give the timer room to fire before the tree is read.
        QTest::qWait(QOModuleDragViewController::kInsertionDelayMsec + 100);
        settle(*d);
        EXPECT_EQ(tree(left(*d), w.names), c.after) << c.name;
        EXPECT_EQ(bool(QOPluginSettings::settingsWithIdentifier(w.a->identifier())), c.recordKept) << c.name;
        // The moved pane is kept for the whole process, so one left behind would reach into the
        // next case and into other windows.
        EXPECT_FALSE(QOModuleViewController::movedPane()) << c.name;
        if (c.end == End::MoveBelowB || c.end == End::Escape) {
            // The module lives on: the same wrapper and view, registered with the host again.
            QOModuleViewController *moved = findPane(left(*d), w.a->identifier());
            ASSERT_TRUE(moved) << c.name;
            EXPECT_EQ(moved->plugin(), wrapper) << c.name;
            EXPECT_EQ(moved->plugin()->mainViewController(), moduleView) << c.name;
            EXPECT_TRUE(d->doc->pluginHost()->modulePlugins().contains(wrapper)) << c.name;
            EXPECT_TRUE(moved->view()->isVisible()) << c.name;
        }
        if (c.end == End::CopyAboveB) {
            // The copy was dropped above B in "A-B", so it stands second, at index 1. It must have
            // a record of its own, or both panes would share and overwrite one set of settings.
            const QString copyId = names(left(*d)).value(1);
            EXPECT_NE(copyId, w.a->identifier()) << c.name;
            EXPECT_EQ(QOPluginSettings::settingsWithIdentifier(copyId)->bundleIdentifier(), kProbe) << c.name;
        }
        // The layout follows.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !d->doc->shelves()->isSaveScheduled(); })) << c.name;
        // Each dash separates two panes: "A-N-B" has two dashes and so three saved entries, while
        // "B" has none and so one.
        EXPECT_EQ(identifiersIn(d->doc->shelves()->windowSettings()->shelfLayout(Shelf::Left)).size(), c.after.count('-') + 1) << c.name;
    }
}

TEST_F(ModulePanes, ADragOutsideThePanesOffersTheShelfOfTheNearEdge)
{
    DragWindow w;
    windowRecord(layout(false, {380.0}, {600.0}, {w.a->identifier()}));
    OpenDocument d;
    showAndSettle(d);
    QOModuleViewController *a = findPane(left(d), w.a->identifier());
    // Begun as a copy, so the pane stays visible in the shelf and can itself be aimed at.
    std::unique_ptr<QMimeData> data = a->draggingSessionWillBegin(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.doc->shelves()->moduleDragViewController() != nullptr; }));
    QOModuleDragViewController *overlay = d.doc->shelves()->moduleDragViewController();
    const QSize content = overlay->dropView()->size();
    // Entering over the pane, then on over the browser near the right edge: the pane is no longer
    // aimed at, and the right shelf opens for the drag.
    EXPECT_EQ(overlay->draggingEntered(data.get(), over(overlay, a, 0.5, 0.9), true), QOModuleDragViewController::Copy);
    EXPECT_EQ(overlay->targetViewController(), a);
    // 20 px from the right edge at half height: inside the window's right band and far from the
    // top and bottom.
    const QPoint nearRight(content.width() - 20, content.height() / 2);
    overlay->draggingUpdated(data.get(), nearRight);
    EXPECT_NE(overlay->targetViewController(), a);
    EXPECT_EQ(a->affectedEdge(), Edge::EdgeNone);
    EXPECT_EQ(d.doc->shelves()->affectedEdge(), Edge::EdgeRight);
    // The shelf may open with an animation, so its state is read once things are still.
    settle(d);
    EXPECT_FALSE(d.doc->shelves()->splitViewItem(Shelf::Right)->isCollapsed());
    // Over the right shelf's empty pane, then back over the browser: the empty pane is left too.
    overlay->draggingUpdated(data.get(), nearRight);
    // The pointer has not moved, but the shelf has opened beneath it, so the same point now hits
    // the shelf's placeholder.
    ASSERT_TRUE(overlay->targetViewController());
    EXPECT_TRUE(overlay->targetViewController()->isPlaceholder());
    overlay->draggingUpdated(data.get(), QPoint(content.width() / 2, content.height() / 2));
    EXPECT_EQ(overlay->targetViewController(), nullptr);
    // Leaving the window closes it again.
    overlay->draggingExited();
    settle(d);
    EXPECT_TRUE(d.doc->shelves()->splitViewItem(Shelf::Right)->isCollapsed());
    // Files dragged over the window: the overlay steps aside until the next mouse button.
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp"))});
    // Files are no module data, so the overlay must get out of the way and let the views below
    // receive the drop.
    EXPECT_EQ(overlay->draggingEntered(&files, QPoint(10, 10), true), QOModuleDragViewController::None);
    EXPECT_TRUE(overlay->hasSteppedAside());
    EXPECT_FALSE(overlay->dropView()->isVisible());
    QTest::mouseClick(d.window, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !overlay->hasSteppedAside(); }));
    EXPECT_TRUE(overlay->dropView()->isVisible());
    // The session from the start of the test is still open; it is ended as cancelled so that no
    // drag state reaches the next test.
    a->draggingSessionEnded(Qt::IgnoreAction, true);
}

// The drop stack's collapse notice, by the pane's place and the notice's two flags.
TEST_F(ModulePanes, TheDropStacksCollapseNotice)
{
    enum class Place { Middle, Last, SideBySide };
    struct Case {
        const char *name;
        Place place;
        bool collapsed;        // the state the notice reports
        bool followsSize;      // "QODropStackActionCollapsed"
        bool startCollapsed;   // the pane's priority is 390 before
        double savedHeight;
        bool hidesHeader;
        // Afterwards: the pane's priority, its saved height, and divider positions (index → where;
        // "above" stays where it was when -2).
        float priority;
        double height;
        double aboveDivider;   // -1: not checked, -2: unchanged
        double belowDivider;   // relative to the divider above (middle) or the split's height (last); NaN: unchanged
    };
    // NaN marks a divider that must not move. It is unequal even to itself, so the checks below
    // have to use std::isnan().
    const double unchanged = std::numeric_limits<double>::quiet_NaN();
    // A notice that follows the size records the new state without moving a divider; a saved
    // height of 0 is then filled in with the pane's present 200. The stack's own command does move
    // dividers: a collapsed pane keeps 38, or 22 without its header, and a saved height of 30 is
    // raised to 70 on expanding. A pane beside others, or one already in the reported state, is
    // left alone.
    const Case cases[] = {
        {"side by side: nothing", Place::SideBySide, true, false, false, 0, false, 380, 0, -2, unchanged},
        {"the state it is in: nothing", Place::Middle, true, false, true, 120, false, 390, 120, -2, unchanged},
        {"following the size, saved height 0", Place::Middle, true, true, false, 0, false, 390, 200, -2, unchanged},
        {"following the size back open", Place::Middle, false, true, true, 150, false, 380, 150, -2, unchanged},
        {"its own command collapses the last pane", Place::Last, true, false, false, 0, false, 390, -1, -1, 38},
        {"without its header, to 22", Place::Last, true, false, false, 0, true, 390, -1, -1, 22},
        {"its own command collapses a middle pane; the divider above stays", Place::Middle, true, false, false, 0, false, 390, -1, -2, 38},
        {"expanding a middle pane of saved height 30 gives 70", Place::Middle, false, false, true, 30, false, 380, 70, -2, 70},
    };
    for (const Case &c : cases) {
        QOPluginSettingsPtr x = moduleRecord(kProbe), stack = moduleRecord(kProbe), y = moduleRecord(kProbe);
        stack->setHeight(c.savedHeight);
        stack->setHidesHeader(c.hidesHeader);
        QVariantList entries{x->identifier(), stack->identifier()};
        if (c.place != Place::Last)
            entries << y->identifier();
        const QVariantList priorities(entries.size(), 380.0);
        QVariantList totals;
        for (int i = 0; i < entries.size(); ++i)
            totals << 200.0 * (i + 1);
        windowRecord(layout(c.place == Place::SideBySide, priorities, totals, entries));
        OpenDocument d;
        showAndSettle(d);
        QOModuleViewController *pane = findPane(left(d), stack->identifier());
        ASSERT_TRUE(pane) << c.name;
        QOSplitView *split = left(d)->splitView();
        const QOSplitViewItemPtr item = left(d)->splitViewItemForViewController(pane);
        // 390 is the holding priority of a collapsed pane and 380 that of an open one. Only the
        // live item is changed, which is enough for the pane to count as collapsed.
        if (c.startCollapsed)
            item->setHoldingPriority(390);
        const double above = split->positionOfDividerAtIndex(0);
        // The second divider is read only where the stack has a pane below it; with the stack last
        // there is none.
        const double below = c.place == Place::Middle ? split->positionOfDividerAtIndex(1) : 0;
        // The module's own view is the sender, which is how the notice reaches the right one of
        // three panes showing the same module.
        ZKNotificationCenter::defaultCenter().post(QStringLiteral("QODropStackCollapseAction"), pane->plugin()->mainViewController(),
                                                   {{"QODropStackCollapsed", c.collapsed}, {"QODropStackActionCollapsed", c.followsSize}});
        settle(d);
        EXPECT_EQ(item->holdingPriority(), c.priority) << c.name;
        if (c.height >= 0)
            EXPECT_EQ(stack->height(), c.height) << c.name;
        // A divider that does not move stays exactly where it was.
        if (c.aboveDivider == -2)
            EXPECT_EQ(split->positionOfDividerAtIndex(0), above) << c.name;
        // With the stack last there are two panes and one divider, the one above the stack. In a
        // split 700 high, collapsing to 38 puts it at 662.
        if (c.place == Place::Last && !std::isnan(c.belowDivider))
            EXPECT_NEAR(split->positionOfDividerAtIndex(0), split->height() - c.belowDivider, 1.5) << c.name;
        if (c.place == Place::Middle) {
            if (std::isnan(c.belowDivider))
                EXPECT_EQ(split->positionOfDividerAtIndex(1), below) << c.name;
            else
                EXPECT_NEAR(split->positionOfDividerAtIndex(1), above + c.belowDivider, 1.5) << c.name;
        }
    }
}

// An info pane collapses to its header by its record's flag (its header's collapse button), and
// its window shrinks by as much, keeping its top edge; the other pane keeps its height.
TEST_F(ModulePanes, AnInfoPaneCollapsesToItsHeaderAndTheWindowFollows)
{
    QWidget window;
    // The file list makes this an info host, whose panes have the collapse button that the test
    // clicks.
    QOPluginHost host(&window, ZKFileDescList{});
    ASSERT_TRUE(host.hostsInfoModules());
    auto *split = new QOSplitViewController(&window);
    split->splitView()->setVertical(false);
    split->splitView()->setParent(&window);
    auto *layoutBox = new QVBoxLayout(&window);
    layoutBox->setContentsMargins(0, 0, 0, 0);
    layoutBox->addWidget(split->splitView());
    const QOPluginSettingsPtr top = moduleRecord(kProbe), bottom = moduleRecord(kProbe);
    auto *upper = new QOModuleViewController(top, &host, false);
    auto *lower = new QOModuleViewController(bottom, &host, false);
    for (QOModuleViewController *pane : {upper, lower}) {
        auto item = std::make_shared<QOSplitViewItem>(pane->view(), pane);
        item->setHoldingPriority(380);
        split->addSplitViewItem(item);
    }
    window.setGeometry(100, 100, 300, 401);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    split->splitView()->setPosition(200, 0);
    QCoreApplication::processEvents();
    ASSERT_TRUE(lower->collapseButton());
    EXPECT_TRUE(upper->collapseButton());
    // The heights are measured after the divider is placed and are not assumed, since the
    // divider's own thickness takes part of the window.
    const int lowerHeight = lower->view()->height();
    const int upperHeight = upper->view()->height();
    const QRect before = window.geometry();
    const QOSplitViewItemPtr item = split->splitViewItemForViewController(lower);

    lower->collapseButton()->click();
    EXPECT_TRUE(bottom->collapsed());
    // The click sets the record's flag at once, while the layout follows later; the priority of
    // 390 shows that it has.
    ASSERT_TRUE(QTest::qWaitFor([&] { return item->holdingPriority() == 390; }));
    EXPECT_EQ(window.geometry().top(), before.top());
    // The window gives up what the pane loses: with a lower pane of 200 it goes from 401 to 401 -
    // (200 - 16) = 217.
    EXPECT_EQ(window.height(), before.height() - (lowerHeight - 16));
    // The old height is stored in the record, which is where expanding gets it back from.
    EXPECT_EQ(bottom->height(), lowerHeight);
    // Equal minimum and maximum pin the pane to its header, so that dragging the divider or
    // resizing the window cannot open it.
    EXPECT_EQ(item->minimumThickness(), 16);
    EXPECT_EQ(item->maximumThickness(), 16);
    EXPECT_TRUE(lower->headerView()->isCollapsed());
    EXPECT_EQ(upper->view()->height(), upperHeight);

    lower->collapseButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return item->holdingPriority() == 380; }));
    EXPECT_EQ(window.geometry().top(), before.top());
    EXPECT_EQ(window.height(), before.height());
    EXPECT_FALSE(lower->headerView()->isCollapsed());
    EXPECT_EQ(upper->view()->height(), upperHeight);
    EXPECT_NEAR(lower->view()->height(), lowerHeight, 1);
}

namespace {
// The modules of a plain test window, as the drop overlay asks for them.
class TestModules : public QOModulesController {
public:
    QList<QOModuleViewController *> panes;
    Edge edge = EdgeNone;
    void saveModulesConfiguration() override {}
    QRectF targetFrame() const override { return {}; }
    QOPluginHost *pluginHost() const override { return nullptr; }
    QWidget *window() const override { return nullptr; }
    QImage draggingImage() const override { return {}; }
    void setDraggingImage(const QImage &) override {}
    Edge affectedEdge() const override { return edge; }
    void setAffectedEdge(Edge e) override { edge = e; }
    Edge uncollapsedEdge() const override { return EdgeNone; }
    void setUncollapsedEdge(Edge) override {}
    QList<QOModuleViewController *> allModulePanes() const override { return panes; }
};
} // namespace

// A pane of a host that takes only info modules refuses other modules, and takes info modules by
// the top and bottom bands alone.
TEST_F(ModulePanes, AnInfoPaneTakesOnlyInfoModules)
{
    QWidget window;
    window.resize(300, 300);
    QOPluginHost host(&window, ZKFileDescList{});
    auto *pane = new QOModuleViewController(moduleRecord(kProbe), &host, false);
    pane->setParent(&window);
    pane->view()->setParent(&window);
    pane->view()->setGeometry(0, 0, 300, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(pane->acceptsOnlyInfoModules());
    TestModules modules;
    modules.panes = {pane};
    // The drop view covers the window just as the pane does, so a case's point means the same
    // place in both.
    auto *drop = new QOModuleDropView(window.rect(), &window);
    drop->show();
    QOModuleDragViewController overlay(&modules);
    // Handed over directly, because no shelves controller is there to set up the overlay.
    overlay.setDropView(drop);
    struct Case {
        QString bundle;
        QPoint at;
        QOModuleDragViewController::Operation operation;
    };
    // The first two cases share one point, 20 px above the bottom, so that only the kind of module
    // decides. The third lies 10 px from the left edge, which an ordinary pane would accept.
    const Case cases[] = {
        {QStringLiteral("com.velnor.Ombrix.Shellpane"), {150, 280}, QOModuleDragViewController::None},   // no info module
        {kProbe, {150, 280}, QOModuleDragViewController::Move},                                        // bottom band
        {kProbe, {10, 150}, QOModuleDragViewController::None},                                         // left: not here
    };
    for (const Case &c : cases) {
        QMimeData data;
        moduleRecord(c.bundle)->writeToDragData(&data);
        overlay.draggingEntered(&data, c.at, true);
        // The verdict is taken from the update, not from the entry, as this is the call that
        // repeats while the pointer moves.
        EXPECT_EQ(overlay.draggingUpdated(&data, c.at), c.operation) << c.bundle.toStdString() << " " << c.at.x();
        // Clears the target and its edge so that the next case starts without them.
        overlay.draggingExited();
    }
}
