// The preview column over two stand-in modules installed in a temporary plug-in folder: its
// heights, collapsing, settings popovers, browser assignment, host registration and records, and
// when the column view shows it.

#include "ColumnBrowser.h"
#include "QOColumnViewController.h"
#include "QOModuleSettingsViewController.h"
#include "QOCoreDataManager.h"
#include "QOModulePlugin.h"
#include "QOPluginHost.h"
#include "QOPluginLoader.h"
#include "StandInModules.h"
#include "TestDir.h"
#include "ZKColumnViewOptionsModel.h"
#include "ZKDefaultDirectory.h"
#include "ZKFileDesc.h"
#include "ZKNSBViewController.h"
#include "ZKNotificationCenter.h"
#include "ZKResponder.h"
#include "ZKRevealParameters.h"
#include "ZKUserDefaults.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

namespace {

constexpr int kInfoRows = 3 * 18;   // the stand-in info table: three rows of 18 points

class PreviewColumn : public ::testing::Test {
protected:
    void SetUp() override
    {
        store = std::make_unique<TemporarySettingsStore>(dir.abs(QStringLiteral("Settings")));
        ASSERT_TRUE(store->started());
        ZKUserDefaults::standardUserDefaults().removeObjectForKey(kColumnPreviewCollapsedKey);
        ZKUserDefaults::standardUserDefaults().removeObjectForKey(kColumnInfoCollapsedKey);
    }
    void TearDown() override
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        store.reset();
        // The other tests of the column view find no modules, as a fresh process would.
        install(false, false);
    }
    // Puts exactly these stand-in modules in the user's plug-in folder and has the loader read it
    // again (it reads it once per process, and an earlier test may have had it read already).
    static void install(bool peekpane, bool factsheet)
    {
        const QString folder = ZKDefaultDirectory::userApplicationSupportPluginsPath();
        for (const auto &[wanted, bundle] : {std::pair{peekpane, standInPeekpane()}, std::pair{factsheet, standInFactsheet()}}) {
            const QString path = folder + QLatin1Char('/') + bundle.name + QStringLiteral(".plugin");
            ASSERT_TRUE(QDir(path).removeRecursively()) << path.toStdString();
            if (wanted)
                ASSERT_TRUE(installStandInModule(folder, bundle)) << path.toStdString();
        }
        // Only these: the program's own modules (the preview among them) stay out.
        QOPluginLoader::sharedLoader().setFolders({folder});
        QOPluginLoader::sharedLoader().loadPlugins();
    }
    static QTableView *infoTable(QOColumnViewController &c) { return c.infoTableView(); }
    static void setInfoRows(QOColumnViewController &c, int rows)
    {
        static_cast<QStandardItemModel *>(infoTable(c)->model())->setRowCount(rows);
        // The module tells of each update with its first tab's view.
        auto *tabs = qobject_cast<QTabWidget *>(c.factsheet()->mainViewController());
        ZKNotificationCenter::defaultCenter().post(kQOFactsheetEventNotification, tabs->widget(0));
    }
    static bool settled(QOColumnViewController &c)
    {
        return QTest::qWaitFor([&] { return !c.isCollapsing(); }, 5000);
    }

    TestDir dir;
    std::unique_ptr<TemporarySettingsStore> store;
};

} // namespace

TEST_F(PreviewColumn, HeightsFollowThePanesCollapsedStates)
{
    ASSERT_NO_FATAL_FAILURE(install(true, true));
    struct Case {
        bool previewCollapsed, infoCollapsed;
        int preview, info;
    };
    const Case cases[] = {
        {false, false, 200, kInfoRows},
        {true, false, 0, kInfoRows},
        {false, true, 200, 0},
        {true, true, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(c.previewCollapsed).arg(c.infoCollapsed).toStdString());
        ZKUserDefaults::standardUserDefaults().setBool(kColumnPreviewCollapsedKey, c.previewCollapsed);
        ZKUserDefaults::standardUserDefaults().setBool(kColumnInfoCollapsedKey, c.infoCollapsed);
        QOColumnViewController column(1, nullptr, nullptr);
        ASSERT_TRUE(column.hasModules());
        QWidget *view = column.view();
        EXPECT_EQ(column.previewConstant(), c.preview);
        EXPECT_EQ(column.infoConstant(), c.info);
        EXPECT_EQ(column.infoHeight(), kInfoRows) << "measured even while collapsed";
        // Both collapsed: 68 points of headers and margins.
        EXPECT_EQ(view->height(), c.preview + c.info + 68);
        EXPECT_EQ(column.previewDisclosureButton()->isChecked(), !c.previewCollapsed);
        EXPECT_EQ(column.infoDisclosureButton()->isChecked(), !c.infoCollapsed);
    }
}

TEST_F(PreviewColumn, TogglesAnimateToTheirHeightsAndOnlyTheLastQuickClickCounts)
{
    ASSERT_NO_FATAL_FAILURE(install(true, true));
    QOColumnViewController column(1, nullptr, nullptr);
    QWidget *view = column.view();
    view->show();
    ZKUserDefaults &defaults = ZKUserDefaults::standardUserDefaults();

    // Collapsing the preview: the pane shrinks, then the column.
    column.previewDisclosureButton()->click();
    EXPECT_FALSE(column.isCollapsing()) << "the click acts a moment later";
    EXPECT_TRUE(QTest::qWaitFor([&] { return column.isCollapsing(); }, 5000));
    ASSERT_TRUE(settled(column));
    EXPECT_TRUE(defaults.boolForKey(kColumnPreviewCollapsedKey));
    EXPECT_EQ(column.previewConstant(), 0);
    EXPECT_EQ(view->height(), kInfoRows + 68);

    // The info table changes while its pane is collapsed: measured, but the pane stays shut.
    column.infoDisclosureButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return column.isCollapsing(); }, 5000));
    ASSERT_TRUE(settled(column));
    EXPECT_TRUE(defaults.boolForKey(kColumnInfoCollapsedKey));
    setInfoRows(column, 5);
    EXPECT_EQ(column.infoHeight(), 5 * 18);
    EXPECT_EQ(column.infoConstant(), 0);
    EXPECT_EQ(view->height(), 68);

    // Expanding: the preview is 200 again, the info as tall as its last measure.
    column.previewDisclosureButton()->click();
    column.infoDisclosureButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return column.previewConstant() == 200 && column.infoConstant() == 5 * 18; }, 5000));
    ASSERT_TRUE(settled(column));
    EXPECT_EQ(view->height(), 200 + 5 * 18 + 68);
    EXPECT_FALSE(defaults.boolForKey(kColumnPreviewCollapsedKey));
    EXPECT_FALSE(defaults.boolForKey(kColumnInfoCollapsedKey));

    // Two clicks in a row: only the last one acts, and it leaves the pane as it was.
    column.previewDisclosureButton()->click();
    column.previewDisclosureButton()->click();
    QTest::qWait(QOColumnViewController::kToggleDelay * 3);
    ASSERT_TRUE(settled(column));
    EXPECT_EQ(column.previewConstant(), 200);
    EXPECT_FALSE(defaults.boolForKey(kColumnPreviewCollapsedKey));
}

TEST_F(PreviewColumn, SettingsOpenInOnePopoverAtATime)
{
    ASSERT_NO_FATAL_FAILURE(install(true, true));
    QOColumnViewController column(1, nullptr, nullptr);
    QWidget *view = column.view();
    view->resize(240, view->height());
    view->show();
    ASSERT_TRUE(column.previewSettingsButton()->isEnabled());
    QWidget *previewSettings = column.peekpane()->settingsViewController();
    QWidget *infoSettings = column.factsheet()->settingsViewController();

    // The settings popover in its column form: the module's options and its presets, no pane
    // controls.
    column.showPreviewPreferences(column.previewSettingsButton());
    QWidget *shown = column.presentedViewController();
    ASSERT_TRUE(shown);
    auto *popover = qobject_cast<QOModuleSettingsViewController *>(shown);
    ASSERT_TRUE(popover);
    EXPECT_EQ(popover, column.peekpane()->settingsPopover());
    EXPECT_TRUE(popover->isAncestorOf(previewSettings));
    EXPECT_TRUE(previewSettings->isVisible());
    EXPECT_TRUE(popover->settingsButton());
    EXPECT_FALSE(popover->hideHeaderButton());
    EXPECT_FALSE(popover->lockButton());
    EXPECT_FALSE(popover->isAssignable());
    // The other button while one is open: nothing, never a second popover.
    column.showInfoPreferences(column.infoSettingsButton());
    EXPECT_EQ(column.presentedViewController(), popover);
    EXPECT_FALSE(infoSettings->isVisible());
    // Its own button closes it; the module keeps its settings view.
    column.showPreviewPreferences(column.previewSettingsButton());
    EXPECT_TRUE(QTest::qWaitFor([&] { return column.presentedViewController() == nullptr; }, 5000));
    EXPECT_FALSE(previewSettings->isVisible());
    EXPECT_EQ(column.peekpane()->settingsViewController(), previewSettings);
    column.showInfoPreferences(column.infoSettingsButton());
    ASSERT_TRUE(column.presentedViewController());
    EXPECT_TRUE(column.presentedViewController()->isAncestorOf(infoSettings));
}

TEST_F(PreviewColumn, PanesFollowTheirBrowserOrTheOtherWhileThePanesAreSwapped)
{
    ASSERT_NO_FATAL_FAILURE(install(true, true));
    struct Case {
        quint16 browserID;
        bool swapped;
        quint16 expected;
    };
    const Case cases[] = {{1, false, 1}, {2, false, 2}, {0, false, 2}, {1, true, 2}, {2, true, 1}, {0, true, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(c.browserID).arg(c.swapped).toStdString());
        const ZKBrowserOptionsModelPtr options = ZKBrowserOptionsModel::create();
        QOColumnViewController column(c.browserID, nullptr, options);
        // Swapping while the column exists.
        options->setDualBrowserSwapped(c.swapped);
        EXPECT_EQ(column.peekpane()->settings()->browserID(), c.expected);
        EXPECT_EQ(column.factsheet()->settings()->browserID(), c.expected);
        options->setDualBrowserSwapped(!c.swapped);
        EXPECT_EQ(column.peekpane()->settings()->browserID(), c.expected == 1 ? 2 : 1);
    }
}

TEST_F(PreviewColumn, ModulesAreRegisteredWhileShownAndThePaneRecordsGoAtQuit)
{
    ASSERT_NO_FATAL_FAILURE(install(true, true));
    QWidget window;
    QOPluginHost host(&window);
    auto column = std::make_unique<QOColumnViewController>(2, &host, nullptr);
    // The modules keep their own settings under one identifier in every column; the pane records
    // have identifiers of their own.
    EXPECT_EQ(column->peekpane()->pluginInstance()->identifier(), QOColumnViewController::moduleSettingsIdentifier());
    EXPECT_EQ(QOColumnViewController::moduleSettingsIdentifier(), QStringLiteral("01000000-0000-0000-0000-000000000000"));
    const QString paneID = column->peekpane()->settings()->identifier();
    EXPECT_NE(paneID, QOColumnViewController::moduleSettingsIdentifier());
    EXPECT_NE(column->factsheet()->settings()->identifier(), paneID);
    EXPECT_NE(column->factsheet()->settings()->identifier(), QOColumnViewController::moduleSettingsIdentifier());
    EXPECT_TRUE(column->peekpane()->settings()->isColumn());

    QWidget *view = column->view();
    view->setParent(&window);
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(host.modulePlugins(), QList<QOModulePluginWrapper *>({column->peekpane(), column->factsheet()}));
    view->hide();
    EXPECT_TRUE(host.modulePlugins().isEmpty());
    view->show();
    EXPECT_EQ(host.modulePlugins().size(), 2);

    EXPECT_EQ(QOCoreDataManager::sharedManager()->objectsWithClass(QStringLiteral("QOPluginSettings")).size(), 2);
    column->applicationWillTerminate();
    EXPECT_TRUE(QOCoreDataManager::sharedManager()->objectsWithClass(QStringLiteral("QOPluginSettings")).empty());
    column.reset();
    EXPECT_TRUE(host.modulePlugins().isEmpty());

    // A column that goes without a quit takes its records with it too.
    column = std::make_unique<QOColumnViewController>(2, &host, nullptr);
    EXPECT_EQ(QOCoreDataManager::sharedManager()->objectsWithClass(QStringLiteral("QOPluginSettings")).size(), 2);
    column.reset();
    EXPECT_TRUE(QOCoreDataManager::sharedManager()->objectsWithClass(QStringLiteral("QOPluginSettings")).empty());
}

TEST_F(PreviewColumn, AMissingModuleLeavesItsPaneOut)
{
    ASSERT_NO_FATAL_FAILURE(install(false, true));
    QOColumnViewController column(1, nullptr, nullptr);
    ASSERT_TRUE(column.hasModules());
    EXPECT_EQ(column.peekpane(), nullptr);
    EXPECT_EQ(column.previewDisclosureButton(), nullptr);
    EXPECT_EQ(column.view()->height(), kInfoRows + QOColumnViewController::kPaneChromeHeight);
    // No record is left behind for the missing one.
    EXPECT_EQ(QOCoreDataManager::sharedManager()->objectsWithClass(QStringLiteral("QOPluginSettings")).size(), 1);
}

// ---- In the column view ----

namespace {

// A folder with a file and a subfolder shown in a column view; `select` picks a row by name.
struct ColumnsWithFile {
    ColumnsWithFile()
    {
        d.file(QStringLiteral("notes.txt"), "x");
        d.file(QStringLiteral("sub/inner.txt"));
        c = std::make_unique<ZKNSBViewController>(1);
        c->containingView()->resize(900, 400);
        c->containingView()->show();
        c->setServerRequest(ZKFileServerRequest::requestWithDirectory(ZKFileDesc::descNoResolve(d.path())),
                            ZKRevealParameters::params(false, {}));
    }
    bool loaded() { return QTest::qWaitFor([&] { return c->nsbView()->numberOfRowsInColumn(0) == 2; }, 10000); }
    void select(const QString &name)
    {
        for (qsizetype r = 0; r < c->nsbView()->numberOfRowsInColumn(0); ++r)
            if (c->nsbView()->nodeAtRow(r, 0)->displayName() == name)
                c->nsbView()->selectRow(r, 0);
    }
    TestDir d;
    std::unique_ptr<ZKNSBViewController> c;
};

} // namespace

TEST_F(PreviewColumn, ASelectedFileShowsTheColumnAfterTheLastOne)
{
    ASSERT_NO_FATAL_FAILURE(install(true, true));
    ColumnsWithFile t;
    ASSERT_TRUE(t.loaded());
    ZKNSBView *view = t.c->nsbView();
    t.select(QStringLiteral("notes.txt"));
    QOColumnViewController *preview = t.c->previewController();
    ASSERT_NE(preview, nullptr);
    ASSERT_EQ(view->previewWidget(), preview->view());
    EXPECT_TRUE(preview->view()->isVisible());
    const QRect frame = view->frameOfPreviewColumn();
    EXPECT_EQ(frame.left(), view->frameOfColumn(0).right() + 1);
    EXPECT_EQ(frame.width(), ZKNSBView::kPreviewColumnWidth);
    EXPECT_EQ(preview->view()->height(), 200 + kInfoRows + 68);

    // A folder: its column instead, and no preview; the same preview comes back for a file.
    t.select(QStringLiteral("sub"));
    EXPECT_EQ(view->previewWidget(), nullptr);
    EXPECT_FALSE(preview->view()->isVisible());
    EXPECT_EQ(view->numberOfColumns(), 2);
    t.select(QStringLiteral("notes.txt"));
    EXPECT_EQ(t.c->previewController(), preview);
    EXPECT_EQ(view->previewWidget(), preview->view());

    // The column options can hide it.
    t.c->columnViewOptionsModel()->setShowPreviewColumn(false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->previewWidget() == nullptr; }, 5000));
    t.c->columnViewOptionsModel()->setShowPreviewColumn(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->previewWidget() == preview->view(); }, 5000));
}

TEST_F(PreviewColumn, WithoutTheModulesASelectedFileShowsNoEmptyColumn)
{
    ASSERT_NO_FATAL_FAILURE(install(false, false));
    ColumnsWithFile t;
    ASSERT_TRUE(t.loaded());
    t.select(QStringLiteral("notes.txt"));
    EXPECT_EQ(t.c->nsbView()->previewWidget(), nullptr);
    EXPECT_EQ(t.c->previewController(), nullptr);
    EXPECT_TRUE(QOCoreDataManager::sharedManager()->objectsWithClass(QStringLiteral("QOPluginSettings")).empty());
}
