// The terminal module loaded as module hosting will load it: from its bundle, through the factory
// its library exports, with the real settings store.

#include "QOModulePlugin.h"
#include "QOTerminalSettings.h"
#include "QOTerminalViewController.h"
#include "TerminalController.h"
#include "TerminalMacView.h"
#include "ZKPropertyList.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// The module's class as the loader makes it: through the bundle library's factory, checked to
// be a module class.
QOModulePluginClass *loadPrincipalClass()
{
    // Made once and kept until the process ends, so all the tests share one class object. If
    // loading fails it stays empty, and the next call tries again.
    static std::unique_ptr<ZKPluginObject> principal;
    if (!principal) {
        const auto bundle = ZKPluginBundle::bundleWithPath(QStringLiteral(SHELLPANE_BUNDLE));
        if (!bundle)
            return nullptr;
        principal = bundle->makePrincipalObject();
    }
    // Null if the object is missing or is not a module class. The static keeps ownership, so
    // callers must not delete the result.
    return dynamic_cast<QOModulePluginClass *>(principal.get());
}

} // namespace

TEST(ShellpaneTest, BundleDescribesAModuleWithItsPrincipalClass)
{
    // Read straight from the bundle's file, without loading the library.
    const QVariantMap info =
        ZKPropertyList::readFile(QStringLiteral(SHELLPANE_BUNDLE) + QStringLiteral("/Contents/Info.plist")).toMap();
    EXPECT_EQ(info.value(QStringLiteral("CFBundleIdentifier")).toString(), QStringLiteral("com.velnor.Ombrix.Shellpane"));
    EXPECT_EQ(info.value(QStringLiteral("NSPrincipalClass")).toString(), QStringLiteral("QOShellpane"));
    EXPECT_EQ(info.value(QOPluginTypeKey).toString(), QStringLiteral("QOPluginTypeModule"));
    // A failure has to stop the test here, since the class is dereferenced just below.
    ASSERT_NE(loadPrincipalClass(), nullptr);
    // What the pane may ask of it: its options, their presets, what runs in it; no browser events.
    std::unique_ptr<QOModulePlugin> module =
        loadPrincipalClass()->pluginWithIdentifier(QStringLiteral("2F1C0A56-0000-4000-8000-00000000ABCE"), nullptr, false);
    for (QOModulePlugin::Member m : {QOModulePlugin::SettingsViewController, QOModulePlugin::Settings, QOModulePlugin::Presets,
                                     QOModulePlugin::RunningProcessNames})
        EXPECT_TRUE(module->answers(m)) << m;
    EXPECT_FALSE(module->answers(QOModulePlugin::BrowserEventOfType));
}

TEST(ShellpaneTest, ModulesKeepTheirRecordAndCopiesGetTheirOwn)
{
    QOModulePluginClass *principal = loadPrincipalClass();
    ASSERT_NE(principal, nullptr);
    const QString id = QStringLiteral("2F1C0A56-0000-4000-8000-00000000ABCD");
    std::unique_ptr<QOModulePlugin> module = principal->pluginWithIdentifier(id, nullptr, false);
    EXPECT_EQ(module->identifier(), id);
    // The module owns its settings, so this pointer may be used only while the module lives.
    auto *settings = dynamic_cast<QOTerminalSettings *>(module->settings());
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->identifier(), id);
    // Values set on purpose, so that finding them in the panes made later cannot be mistaken for
    // matching defaults.
    settings->setForegroundColor(QColor(1, 2, 3));
    settings->setStartupCommand(QStringLiteral("echo hi"));

    // Restored with the same identifier: the same record.
    std::unique_ptr<QOModulePlugin> restored = principal->pluginWithIdentifier(id, nullptr, false);
    EXPECT_EQ(dynamic_cast<QOTerminalSettings *>(restored->settings())->foregroundColor(), QColor(1, 2, 3));

    // A copy: a new identifier and the same values, changed apart from then on.
    std::unique_ptr<QOModulePlugin> copy = principal->pluginWithIdentifier(id, nullptr, true);
    // The copy is made from the same identifier but must not answer to it, or both panes would
    // share one record.
    EXPECT_NE(copy->identifier(), id);
    EXPECT_FALSE(copy->identifier().isEmpty());
    auto *copied = dynamic_cast<QOTerminalSettings *>(copy->settings());
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->identifier(), copy->identifier());
    EXPECT_EQ(copied->foregroundColor(), QColor(1, 2, 3));
    EXPECT_EQ(copied->startupCommand(), QStringLiteral("echo hi"));
    // Changing the copy and then reading the first record shows that the values were copied and
    // not shared.
    copied->setForegroundColor(QColor(9, 9, 9));
    EXPECT_EQ(settings->foregroundColor(), QColor(1, 2, 3));

    // Presets go to the record.
    EXPECT_TRUE(module->saveSettingsWithIdentifier(QStringLiteral("Mine")));
    // The name is looked for anywhere in the joined identifiers, so the check also holds if an
    // entry carries more than the bare name.
    EXPECT_TRUE(module->savedSettingsIdentifiers().join(QLatin1Char('|')).contains(QLatin1String("Mine")));
    // Changed after saving, so that only the restore can bring the first colour back. It is read
    // through the pointer taken at the start, which shows that restoring changes the record in
    // place.
    settings->setForegroundColor(QColor(4, 5, 6));
    module->restoreSettingsWithIdentifier(QStringLiteral("Mine"));
    EXPECT_EQ(settings->foregroundColor(), QColor(1, 2, 3));
    module->deleteSettingsWithIdentifiers({QStringLiteral("Mine")});
    EXPECT_FALSE(module->savedSettingsIdentifiers().join(QLatin1Char('|')).contains(QLatin1String("Mine")));
}

// The steps build on one another: the view needs its record's values when it is made, the focus
// needs an active window, and the command needs a running shell.
TEST(ShellpaneTest, PaneShowsATerminalThatTakesTheKeyboardAndReportsWhatRuns)
{
    QOModulePluginClass *principal = loadPrincipalClass();
    ASSERT_NE(principal, nullptr);
    std::unique_ptr<QOModulePlugin> module =
        principal->pluginWithIdentifier(QStringLiteral("5A1E0B77-0000-4000-8000-00000000ABCD"), nullptr, false);
    auto *settings = dynamic_cast<QOTerminalSettings *>(module->settings());
    // Set before the first call of mainViewController(), which makes the view, so the terminal has
    // to take the shape from the record.
    settings->setCursorShape(1);
    QWidget window;
    auto *pane = qobject_cast<QOTerminalViewController *>(module->mainViewController());
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->terminalView()->cursorShape(), 1) << "the record dresses the terminal";
    pane->setParent(&window);
    window.resize(500, 300);
    window.show();
    // QApplication has a focus widget only while one of its windows is active, so the wait below
    // depends on this.
    QApplication::setActiveWindow(&window);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == pane->terminalView(); }, 5000));
    EXPECT_NE(module->settingsViewController(), nullptr);

    // The shell starts in its own time, so the test waits until it counts as the one process
    // before asking what else runs.
    EXPECT_TRUE(QTest::qWaitFor([&] { return pane->terminalController()->processCount() == 1; }, 10000));
    EXPECT_TRUE(module->runningProcessNames().isEmpty()) << "the shell alone";
    // The carriage return is what the Enter key sends. The thirty seconds keep sleep alive through
    // the ten-second wait that follows.
    pane->terminalController()->writeString(QStringLiteral("sleep 30\r"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return module->runningProcessNames() == QStringList{QStringLiteral("sleep")}; }, 10000));
    // Locals are destroyed in reverse order, so the window goes before the module and would take a
    // child pane with it. Without a parent, the pane is left for the module to delete.
    pane->setParent(nullptr);
}
