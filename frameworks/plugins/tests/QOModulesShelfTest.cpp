// The modules shelf window: a window that takes no focus, its list of the installed modules, the
// help acknowledged for good by Got It, and the drag data of an item (the module's plug-in form).

#include "QOModulesShelfController.h"
#include "QOPluginLoader.h"
#include "ZKUserDefaults.h"

#include <QAbstractItemModel>
#include <QLabel>
#include <QListView>
#include <QMimeData>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

TEST(ModulesShelf, AFocuslessWindowListingTheModulesWithItsHelpUntilGotIt)
{
    ZKUserDefaults::standardUserDefaults().setBool(kQOModulesWindowDismissed, false);
    EXPECT_TRUE(QOModulesShelfController::shouldOpenAtLaunch());
    QOModulesShelfController &shelf = QOModulesShelfController::sharedController();
    shelf.showWindow();
    QWidget *window = shelf.window();
    ASSERT_TRUE(window && window->isVisible());
    EXPECT_TRUE(window->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(window->windowFlags() & Qt::WindowDoesNotAcceptFocus);
    EXPECT_TRUE(window->windowFlags() & Qt::Tool);

    // One item per module of the loader, in its order, each dragged as the module's plug-in form.
    const QList<QOPluginSpecPtr> &modules = QOPluginLoader::sharedLoader().modulePlugins();
    QAbstractItemModel *model = shelf.collectionView()->model();
    ASSERT_EQ(model->rowCount(), modules.size());
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        EXPECT_EQ(index.data().toString(), modules.at(row)->displayName());
        std::unique_ptr<QMimeData> data(model->mimeData({index}));
        ASSERT_TRUE(data);
        const QOPluginSpecPtr dragged = QOPluginSpec::fromDragData(data.get());
        ASSERT_TRUE(dragged);
        EXPECT_EQ(dragged->bundleIdentifier(), modules.at(row)->bundleIdentifier());
    }

    EXPECT_TRUE(shelf.textField()->isVisible());
    EXPECT_TRUE(shelf.textField()->text().contains(QStringLiteral("Drag modules")));
    shelf.gotItButton()->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !shelf.textField()->isVisible(); }));
    EXPECT_TRUE(ZKUserDefaults::standardUserDefaults().boolForKey(kQOModulesWindowDismissed));
    EXPECT_FALSE(QOModulesShelfController::shouldOpenAtLaunch());
    window->close();
    ZKUserDefaults::standardUserDefaults().removeObjectForKey(kQOModulesWindowDismissed);
}
