// The file-operations module from its built bundle: the module loader leaves it out, and made
// directly it keeps its own settings record under the pane's identifier, or a new one when copied.

#include "QOModulePlugin.h"
#include "QOPluginLoader.h"
#include "QOSettings.h"
#include "StandInModules.h"
#include "TestDir.h"

#include <QFileInfo>
#include <QWidget>

#include <gtest/gtest.h>

TEST(Transferpane, TheLoaderLeavesItOutAndItsModuleKeepsOrCopiesItsOwnRecord)
{
    TestDir dir;
    TemporarySettingsStore store(dir.abs(QStringLiteral("Settings")));
    ASSERT_TRUE(store.started());
    const QString folder = QFileInfo(QStringLiteral(TRANSFERPANE_BUNDLE)).absolutePath();
    const QOPluginLoader loader({folder});
    EXPECT_EQ(loader.pluginWithIdentifier(QStringLiteral("com.velnor.Ombrix.Transferpane")), nullptr);

    const auto bundle = ZKPluginBundle::bundleWithPath(QStringLiteral(TRANSFERPANE_BUNDLE));
    ASSERT_TRUE(bundle);
    const auto principal = QOPluginSpec::principalClassForType(QOPluginTypeModule, *bundle);
    auto *moduleClass = dynamic_cast<QOModulePluginClass *>(principal.get());
    ASSERT_NE(moduleClass, nullptr);

    const QString id = QStringLiteral("7E57AB1E-0000-4000-8000-000000000001");
    std::unique_ptr<QOModulePlugin> module = moduleClass->pluginWithIdentifier(id, nullptr, false);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->identifier(), id);
    EXPECT_EQ(module->optionalMembers(), unsigned(QOModulePlugin::Settings));
    ASSERT_NE(module->settings(), nullptr);
    EXPECT_EQ(module->settings()->identifier(), id);
    EXPECT_EQ(module->settings()->entity().name, QStringLiteral("QOFileOperationsSettings"));
    EXPECT_EQ(module->mainViewController()->objectName(), QStringLiteral("QOFileOperationsMainView"));

    // Made again for the identifier: the same record.
    std::unique_ptr<QOModulePlugin> again = moduleClass->pluginWithIdentifier(id, nullptr, false);
    EXPECT_EQ(again->settings(), module->settings());
    // A copy: a record of its own.
    std::unique_ptr<QOModulePlugin> copy = moduleClass->pluginWithIdentifier(id, nullptr, true);
    EXPECT_NE(copy->identifier(), id);
    EXPECT_EQ(copy->settings()->identifier(), copy->identifier());
}
