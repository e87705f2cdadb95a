// Module bundles found in plug-in folders and made into a pane's module from its settings record,
// with the stand-in modules of modules/.

#include "QOModulePlugin.h"
#include "QOModulePluginWrapper.h"
#include "QOPluginLoader.h"
#include "StandInModules.h"
#include "TestDir.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Builds small plug-in bundles in a temporary folder, points a loader at them and checks which
// ones can be turned into a pane's module. Each test installs its bundles first, then constructs
// the loader, then passes a settings record to the wrapper factory, which finds the bundle through
// the record's bundle identifier. The records live in a temporary settings store that is opened
// before each test and closed after it. The second test follows one record further, through
// browser changes, a copied module and the deletion of the copy's record.
class ModuleWrapper : public ::testing::Test {
protected:
    void SetUp() override
    {
        store = std::make_unique<TemporarySettingsStore>(dir.abs(QStringLiteral("Settings")));
        ASSERT_TRUE(store->started());
    }
    // Closes the store while its folder still exists, since the members are destroyed only after
    // TearDown has run.
    void TearDown() override { store.reset(); }
    QOPluginSettingsPtr record(const QString &bundleIdentifier, const QString &identifier)
    {
        QOPluginSettingsPtr r = QOPluginSettings::create();
        r->setIdentifier(identifier);
        r->setBundleIdentifier(bundleIdentifier);
        return r;
    }
    // The module reports the browser selections it received in a dynamic property of its view
    // controller. An unset property reads as an empty list, so "no selection yet" needs no special
    // case.
    QStringList events(QOModulePluginWrapper *w) { return w->mainViewController()->property("browserEvents").toStringList(); }

    TestDir dir;
    std::unique_ptr<TemporarySettingsStore> store;
};

} // namespace

TEST_F(ModuleWrapper, OnlyBundlesWithUsableCodeGiveModulesAndLaterFoldersWin)
{
    const QString first = dir.dir(QStringLiteral("first")), second = dir.dir(QStringLiteral("second"));
    struct Case {
        StandInBundle bundle;
        bool listed, hasModule, makesModule;
    };
    auto bundle = [](const char *name, const char *cls, const char *library, const char *type = "QOPluginTypeModule",
                     const char *executable = "") {
        return StandInBundle{QString::fromUtf8(name), QStringLiteral("org.test.") + QString::fromUtf8(name),
                             QString::fromUtf8(cls), QString::fromUtf8(library), QString::fromUtf8(type),
                             QString::fromUtf8(executable)};
    };
    // The three flags are independent steps: found by identifier, has a code file, and yields a
    // module. WrongClass is true, true, false because hasModule does not look for the class; that
    // shows only when a module is made.
    const QList<Case> cases = {
        {bundle("Usable", "QOPeekpane", "StandIn_PEEKPANE"), true, true, true},
        {bundle("NoLibrary", "QOPeekpane", ""), true, false, false},
        // The library is there but does not know the class.
        {bundle("WrongClass", "QONothing", "StandIn_PEEKPANE"), true, true, false},
        // An executable that would leave the bundle is never loaded.
        {bundle("Escaping", "QOPeekpane", "", "QOPluginTypeModule", "../../Usable.plugin/Contents/Linux/Usable"), true, false, false},
        // Menu plug-ins are listed but are no modules.
        {bundle("Menu", "QOPeekpane", "StandIn_PEEKPANE", "QOPluginTypeMenu"), true, false, false},
        // No type: not a plug-in of this loader.
        {bundle("Untyped", "QOPeekpane", "StandIn_PEEKPANE", ""), false, false, false},
    };
    for (const Case &c : cases)
        ASSERT_TRUE(installStandInModule(first, c.bundle)) << qPrintable(c.bundle.name);
    // The same identifier in the later folder takes the earlier one's place.
    ASSERT_TRUE(installStandInModule(first, bundle("Good", "QOPeekpane", "StandIn_PEEKPANE")));
    // Only the identifier is changed, so the bundle still sits in Later.plugin and shows the name
    // Later. That is how the checks below tell which of the two bundles was taken.
    StandInBundle later = bundle("Later", "QOFactsheet", "StandIn_FACTSHEET");
    later.bundleIdentifier = QStringLiteral("org.test.Good");
    ASSERT_TRUE(installStandInModule(second, later));

    // The order of the folders decides which bundle wins an identifier. The empty and the missing
    // path stand between the two real folders to show that neither stops the reading of second.
    const QOPluginLoader loader({first, QString(), dir.abs(QStringLiteral("missing")), second});
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(qPrintable(c.bundle.name));
        const QString id = c.bundle.bundleIdentifier;
        EXPECT_EQ(loader.pluginWithIdentifier(id) != nullptr, c.listed);
        EXPECT_EQ(loader.hasModule(id), c.hasModule);
        // Gives each case its own record identifier by padding the index to two digits, so case 3
        // ends in 03.
        const QString paneID = QStringLiteral("5A1E0B77-0000-4000-8000-0000000000%1").arg(i, 2, 10, QLatin1Char('0'));
        EXPECT_EQ(QOModulePluginWrapper::wrapper(record(id, paneID), nullptr, false, loader) != nullptr, c.makesModule);
    }
    const QOPluginSpecPtr good = loader.pluginWithIdentifier(QStringLiteral("org.test.Good"));
    ASSERT_NE(good, nullptr);
    EXPECT_EQ(good->bundleFolder(), second + QStringLiteral("/Later.plugin"));
    auto w = QOModulePluginWrapper::wrapper(record(QStringLiteral("org.test.Good"), QStringLiteral("5A1E0B77-0000-4000-8000-0000000000AA")),
                                            nullptr, false, loader);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->displayName(), QStringLiteral("Later"));
    EXPECT_EQ(w->mainViewController()->objectName(), QStringLiteral("standInFactsheet"));
    // Modules are listed by display name (both of a shared identifier).
    QStringList names;
    for (const QOPluginSpecPtr &spec : loader.modulePlugins())
        names << spec->displayName();
    // Good and Later share an identifier yet both appear, while Menu and Untyped do not. The
    // bundles were installed in another order, so this order comes from sorting.
    EXPECT_EQ(names, QStringList({"Escaping", "Good", "Later", "NoLibrary", "Usable", "WrongClass"}));
}

TEST_F(ModuleWrapper, ModulesGetTheirPanesBrowserAfterTheTurnAndCopiesGetTheirOwnRecord)
{
    ASSERT_TRUE(installStandInModule(dir.abs(QStringLiteral("plugins")), standInPeekpane()));
    const QOPluginLoader loader({dir.abs(QStringLiteral("plugins"))});
    const QString id = QStringLiteral("2F1C0A56-0000-4000-8000-00000000ABCD");
    QOPluginSettingsPtr pane = record(QStringLiteral("com.velnor.Ombrix.Peekpane"), id);
    // Set before the wrapper exists, so the module has to pick the value up from the record and
    // not from a change signal.
    pane->setBrowserID(2);

    auto w = QOModulePluginWrapper::wrapper(pane, nullptr, false, loader);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->settings(), pane);
    EXPECT_EQ(w->pluginInstance()->identifier(), id);
    // Must run before anything turns the event loop; the wait below is what lets the first
    // selection arrive.
    EXPECT_TRUE(events(w.get()).isEmpty()) << "the first selection waits for the next turn";
    EXPECT_TRUE(QTest::qWaitFor([&] { return events(w.get()) == QStringList{"7:2"}; }, 5000));
    pane->setBrowserID(1);
    pane->setBundleIdentifier(QStringLiteral("com.velnor.Ombrix.Peekpane"));   // not the browser: nothing
    pane->setBrowserID(1);
    // Four setter calls on the record gave two entries: the number after the colon is the browser
    // ID, first 2, then 1. Setting 1 a second time and setting the bundle identifier added none.
    EXPECT_EQ(events(w.get()), QStringList({"7:2", "7:1"}));

    // A copy: a record of its own under the module's new identifier, with the pane's values.
    auto copy = QOModulePluginWrapper::wrapper(pane, nullptr, true, loader);
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy->settings(), pane);
    EXPECT_NE(copy->settings()->identifier(), id);
    EXPECT_EQ(copy->settings()->identifier(), copy->pluginInstance()->identifier());
    EXPECT_EQ(copy->settings()->bundleIdentifier(), pane->bundleIdentifier());
    // The value 1 was set on the pane after its own module was made, so the copy takes the
    // record's present values.
    EXPECT_EQ(copy->settings()->browserID(), 1);
    EXPECT_EQ(pane->identifier(), id);
    // Kept in a local because the record it comes from is deleted on the next line and is then
    // looked up by this identifier.
    const QString copyID = copy->settings()->identifier();
    copy->deleteSettings();
    EXPECT_EQ(QOPluginSettings::settingsWithIdentifier(copyID), nullptr);
    EXPECT_NE(QOPluginSettings::settingsWithIdentifier(id), nullptr);
}
