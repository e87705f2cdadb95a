// The tags popover over a stand-in tags module that each test installs as a bundle in the user's
// plug-in folder (the shared loader read again): the command shows disabled until a module of that
// identifier is there, and the popover shows the module over the selection, through an information
// host, on a settings record of its own.

#include "QOModulePlugin.h"
#include "QOModulePluginWrapper.h"
#include "QOPluginHost.h"
#include "QOPluginLoader.h"
#include "QOPluginSettings.h"
#include "StandInModules.h"
#include "TestDir.h"
#include "ZKDefaultDirectory.h"
#include "ZKSharedActionDelegate.h"
#include "ZKSharedActionHandler.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

QStringList paths(const ZKFileDescList &items)
{
    QStringList out;
    for (const ZKFileDescPtr &item : items)
        out << item->path();
    return out;
}

class Browser : public ZKSharedActionDelegate {
public:
    ZKFileDescPtr folder;
    ZKFileDescList selection;
    QWidget *window = nullptr;
    ZKFileServerRequestPtr serverRequest_SAD() const override { return nullptr; }
    ZKFileDescList selectedDescs_SAD(bool) const override { return selection; }
    ZKFileDescPtr firstSelectedDesc_SAD(bool) const override { return selection.value(0); }
    qsizetype numItemsSelected_SAD() const override { return selection.size(); }
    QWidget *window_SAD() const override { return window; }
    ZKFileDescPtr actionTargetDirectory_SAD() const override { return folder; }
    ZKFileDescPtr actionTargetInSelectedDirectory_SAD() const override { return folder; }
    bool treatPackagesAsFolders_SAD() const override { return false; }
    ZKFileDescPtr containingDirectory_SAD() const override { return folder; }
    void clearFileFilter_SAD() override {}
    QString modifyAttributeNotificationName_SAD() const override { return {}; }
    QRect screenRectForItemWithDesc_SAD(const ZKFileDescPtr &, QRect *iconRect) const override
    {
        if (iconRect)
            *iconRect = QRect(300, 100, 32, 32);
        return QRect(300, 100, 200, 40);
    }
    QWidget *view_SAD() const override { return window; }
};

// A bundle `name`.plugin of the stand-in tags module; `library` false leaves its library out.
StandInBundle tagsBundle(const QString &name, const QString &identifier, const QString &type = QOPluginTypeModule,
                         bool library = true)
{
    StandInBundle b = standInLabelpane();
    b.name = name;
    b.bundleIdentifier = identifier;
    b.type = type;
    if (!library)
        b.library.clear();
    return b;
}

// Installs the bundle in the user's plug-in folder (replacing one of that name); the shared loader
// reads its folders again.
void installBundle(const StandInBundle &b)
{
    const QString folder = ZKDefaultDirectory::userApplicationSupportPluginsPath();
    QDir(folder + QLatin1Char('/') + b.name + QStringLiteral(".plugin")).removeRecursively();
    EXPECT_TRUE(installStandInModule(folder, b)) << qPrintable(b.name);
    QOPluginLoader::sharedLoader().loadPlugins();
}

void removeBundles()
{
    QDir(ZKDefaultDirectory::userApplicationSupportPluginsPath()).removeRecursively();
    QOPluginLoader::sharedLoader().loadPlugins();
}

class TagsPopover : public ::testing::Test {
protected:
    void SetUp() override
    {
        store = std::make_unique<TemporarySettingsStore>(t.abs(QStringLiteral("Settings")));
        ASSERT_TRUE(store->started());
    }
    void TearDown() override
    {
        store.reset();
        removeBundles();
    }
    TestDir t;
    std::unique_ptr<TemporarySettingsStore> store;
};

bool enabled(ZKSharedActionHandler &handler)
{
    QAction item;
    bool handled = false;
    const bool on = handler.validateMenuItem(QStringLiteral("showTagsPopup:"), &item, &handled);
    EXPECT_TRUE(handled);
    return on;
}

} // namespace

TEST_F(TagsPopover, ShowsDisabledUntilATagsModuleIsInstalled)
{
    const QString file = t.file("a.txt", "a");
    Browser browser;
    browser.folder = ZKFileDesc::descNoResolve(t.path());
    browser.selection = {ZKFileDesc::descNoResolve(file)};
    ZKSharedActionHandler handler(&browser);
    const QString tags = ZKSharedActionHandler::tagsModuleIdentifier();

    struct Case { const char *what; std::function<void()> install; bool enabled; };
    const QList<Case> cases = {
        {"nothing installed", [] {}, false},
        {"another module", [] { installBundle(tagsBundle(QStringLiteral("Other"), QStringLiteral("com.example.Other"))); }, false},
        {"the identifier, but not a module", [&] { installBundle(tagsBundle(QStringLiteral("Tags"), tags, QStringLiteral("ZKMenuPlugin"))); }, false},
        {"the identifier, but no library", [&] { installBundle(tagsBundle(QStringLiteral("Tags"), tags, QOPluginTypeModule, false)); }, false},
        {"the tags module", [&] { installBundle(tagsBundle(QStringLiteral("Labels"), tags)); }, true},
    };
    for (const Case &c : cases) {
        removeBundles();
        c.install();
        EXPECT_EQ(enabled(handler), c.enabled) << c.what;
        EXPECT_EQ(QOPluginLoader::sharedLoader().hasModule(tags), c.enabled) << c.what;
    }
    // Installed, but nothing selected: nothing to tag.
    browser.selection.clear();
    EXPECT_FALSE(enabled(handler));
    // Removed again: disabled again.
    browser.selection = {ZKFileDesc::descNoResolve(file)};
    removeBundles();
    EXPECT_FALSE(enabled(handler));
}

TEST_F(TagsPopover, ShowsTheModuleOverTheSelectionAndReplacesItNextTime)
{
    const QString a = t.file("a b.txt", "a"), b = t.file("c.txt", "c");
    installBundle(tagsBundle(QStringLiteral("Labels"), ZKSharedActionHandler::tagsModuleIdentifier()));
    QWidget window;
    window.resize(600, 400);
    window.show();
    Browser browser;
    browser.folder = ZKFileDesc::descNoResolve(t.path());
    browser.selection = {ZKFileDesc::descNoResolve(a), ZKFileDesc::descNoResolve(b)};
    ZKSharedActionHandler handler(&browser);

    // Without a window nothing is made but the popover itself.
    browser.window = nullptr;
    ASSERT_TRUE(handler.performAction(QStringLiteral("showTagsPopup:"), nullptr));
    ASSERT_NE(handler.tagsPopover(), nullptr);
    EXPECT_FALSE(handler.tagsPopover()->isVisible());
    EXPECT_EQ(handler.tagsModule(), nullptr);

    browser.window = &window;
    ASSERT_TRUE(handler.performAction(QStringLiteral("showTagsPopup:"), nullptr));
    QWidget *popover = handler.tagsPopover();
    ASSERT_NE(handler.tagsModule(), nullptr);
    EXPECT_TRUE(popover->isVisible());
    EXPECT_EQ(popover->size(), QSize(260, 140));
    EXPECT_TRUE(popover->windowFlags().testFlag(Qt::Popup));
    // Under the item's icon (300,100 32×32), centred on it (give or take the window frame).
    EXPECT_NEAR(popover->x(), 315 - 130, 4);
    EXPECT_NEAR(popover->y(), 131, 4);
    QOPluginHost *host = handler.tagsPluginHost();
    ASSERT_NE(host, nullptr);
    EXPECT_TRUE(host->hostsInfoModules());
    EXPECT_EQ(host->window(), &window);
    EXPECT_EQ(paths(host->selectedItemsInWindow(nullptr, 0)), (QStringList{a, b}));
    ASSERT_EQ(host->modulePlugins().size(), 1);
    EXPECT_EQ(host->modulePlugins().first()->pluginInstance(), handler.tagsModule());
    QPointer<QWidget> view = handler.tagsModule()->mainViewController();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->parentWidget(), popover);
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(view->property("selection").toStringList(), (QStringList{a, b}));
    EXPECT_TRUE(view->property("hostsInfoModules").toBool());
    // The module works on a record of its own, naming the tags module.
    const QString firstID = handler.tagsModule()->identifier();
    const QOPluginSettingsPtr record = QOPluginSettings::settingsWithIdentifier(firstID);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->bundleIdentifier(), ZKSharedActionHandler::tagsModuleIdentifier());

    // The next time: the same popover, a new host and module over the new selection; the old
    // module's view is gone.
    browser.selection = {ZKFileDesc::descNoResolve(b)};
    ASSERT_TRUE(handler.performAction(QStringLiteral("showTagsPopup:"), nullptr));
    EXPECT_EQ(handler.tagsPopover(), popover);
    EXPECT_FALSE(view);
    ASSERT_NE(handler.tagsModule(), nullptr);
    EXPECT_EQ(paths(handler.tagsPluginHost()->selectedItemsInWindow(nullptr, 0)), QStringList{b});
    EXPECT_EQ(popover->findChildren<QLabel *>(QStringLiteral("StandInTagsView")).size(), 1);
    // The old module's record went with it; the new module has its own.
    EXPECT_TRUE(record->isDeleted());
    EXPECT_EQ(QOPluginSettings::settingsWithIdentifier(firstID), nullptr);
    EXPECT_NE(handler.tagsModule()->identifier(), firstID);
    EXPECT_NE(QOPluginSettings::settingsWithIdentifier(handler.tagsModule()->identifier()), nullptr);
}

// A tags bundle whose library is missing: nothing is shown, and nothing is left half made.
TEST_F(TagsPopover, ABrokenBundleShowsNothing)
{
    const QString a = t.file("a.txt", "a");
    installBundle(tagsBundle(QStringLiteral("Labels"), ZKSharedActionHandler::tagsModuleIdentifier(), QOPluginTypeModule, false));
    QWidget window;
    Browser browser;
    browser.window = &window;
    browser.folder = ZKFileDesc::descNoResolve(t.path());
    browser.selection = {ZKFileDesc::descNoResolve(a)};
    ZKSharedActionHandler handler(&browser);
    ASSERT_TRUE(handler.performAction(QStringLiteral("showTagsPopup:"), nullptr));
    EXPECT_EQ(handler.tagsModule(), nullptr);
    EXPECT_EQ(handler.tagsPluginHost(), nullptr);
    ASSERT_NE(handler.tagsPopover(), nullptr);
    EXPECT_FALSE(handler.tagsPopover()->isVisible());
}
