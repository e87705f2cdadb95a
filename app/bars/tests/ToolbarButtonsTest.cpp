// The toolbar's buttons: Alt switching the preview button's image through the modifier filter,
// the pixels of an arrowed image at both scales, the view-style control's state mapping, and
// pop-ups without a menu validating disabled.

#include "ZKBrowserToolbarItemCache.h"
#include "ZKBrowserViewButton.h"
#include "ZKFlagsChangedFilter.h"
#include "ZKNotificationCenter.h"
#include "ZKSimpleToolbarButton.h"
#include "ZKSimpleToolbarButtonCache.h"
#include "ZKSimpleToolbarPopUp.h"
#include "ZKToolbarItemIdentifiers.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QKeyEvent>
#include <QPixmap>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

namespace {
QImage iconImage(const QIcon &icon) { return icon.pixmap(QSize(20, 20), 1.0).toImage(); }
}

TEST(ToolbarButtons, AltSwitchesOnlyThePreviewButtonsImage)
{
    ZKFlagsChangedFilter::install();
    std::unique_ptr<ZKSimpleToolbarButton> preview(ZKSimpleToolbarButton::button(ZKQuickLookToolbarItemIdentifier));
    std::unique_ptr<ZKSimpleToolbarButton> folder(ZKSimpleToolbarButton::button(ZKNewFolderToolbarItemIdentifier));
    const QImage previewUp = iconImage(preview->icon());
    const QImage folderUp = iconImage(folder->icon());
    ASSERT_FALSE(previewUp.isNull());

    QList<int> posted;
    ZKObservation watch = ZKNotificationCenter::defaultCenter().addObserver(
        ZKFlagsChangedNotification, nullptr, [&](const ZKNotification &n) { posted << n.userInfo.value("modifiers").toInt(); });

    // Alt pressed and released, as the filter sees the keys pass through the application.
    QWidget target;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Alt, Qt::NoModifier);
    QApplication::sendEvent(&target, &press);
    EXPECT_NE(iconImage(preview->icon()), previewUp);
    EXPECT_EQ(iconImage(folder->icon()), folderUp);
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_A, Qt::AltModifier);
    QApplication::sendEvent(&target, &repeat);   // no change: nothing posted
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Alt, Qt::AltModifier);
    QApplication::sendEvent(&target, &release);
    EXPECT_EQ(iconImage(preview->icon()), previewUp);
    EXPECT_EQ(posted, (QList<int>{int(Qt::AltModifier), int(Qt::NoModifier)}));

    // Both states are cached apart and stay what they were.
    auto &cache = ZKSimpleToolbarButtonCache::sharedInstance();
    EXPECT_EQ(cache.buttonImage(ZKQuickLookToolbarItemIdentifier, true).cacheKey(),
              cache.buttonImage(ZKQuickLookToolbarItemIdentifier, true).cacheKey());
    EXPECT_TRUE(cache.buttonImage(QString(), false).isNull());
}

TEST(ToolbarButtons, ArrowedImagePixels)
{
    QPixmap red(64, 64);
    red.fill(Qt::red);
    const QIcon source(red);
    struct Case {
        int m;
        QSize size;
        QPoint imageInside, imageOutside, arrowTip, arrowBase, besideArrow;
    } cases[] = {
        // 30 x 18 points: the image (16 points) centred in the left 21, the 7 x 4 arrow at x 21,
        // its rows from round((18 - 4) / 2) + 1 = 8.
        {1, {30, 18}, {10, 9}, {1, 9}, {24, 11}, {21, 8}, {24, 13}},
        {2, {60, 36}, {20, 18}, {3, 18}, {49, 22}, {42, 16}, {49, 27}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.m);
        const QImage image = ZKSimpleToolbarButtonCache::arrowedBitmapRep(source, c.m);
        ASSERT_EQ(image.size(), c.size);
        EXPECT_EQ(image.pixelColor(c.imageInside), QColor(Qt::red));
        EXPECT_EQ(image.pixelColor(c.imageOutside).alpha(), 0);
        EXPECT_GT(image.pixelColor(c.arrowBase).alpha(), 100);
        EXPECT_GT(image.pixelColor(c.arrowTip).alpha(), 0);
        EXPECT_EQ(image.pixelColor(c.arrowTip).red(), 0);
        EXPECT_EQ(image.pixelColor(c.besideArrow).alpha(), 0);
        EXPECT_EQ(image.pixelColor(c.size.width() - 1, c.size.height() / 2).alpha(), 0);
    }
    EXPECT_TRUE(ZKSimpleToolbarButtonCache::arrowedBitmapRep(QIcon(), 1).isNull());
    EXPECT_TRUE(ZKSimpleToolbarButtonCache::arrowedImage(QIcon()).isNull());
    const QIcon both = ZKSimpleToolbarButtonCache::arrowedImage(source);
    EXPECT_EQ(both.availableSizes().size(), 2);
}

TEST(ToolbarButtons, ViewStyleControlMapsStylesToSegments)
{
    ZKBrowserViewButton button;
    EXPECT_EQ(button.segmentCount(), 3);
    EXPECT_EQ(button.state(), 0);
    EXPECT_EQ(button.sizeHint(), QSize(84, 25));
    const struct { int set, segment, state; } cases[] = {{1, 1, 1}, {2, 0, 2}, {4, 2, 4}, {3, 2, 4}, {0, 2, 4}, {1, 1, 1}};
    for (const auto &c : cases) {
        button.setState(c.set);
        EXPECT_EQ(button.selectedSegment(), c.segment) << c.set;
        EXPECT_EQ(button.state(), c.state) << c.set;
    }
    EXPECT_EQ(button.action(), QStringLiteral("changeViewStyle:"));
}

TEST(ToolbarButtons, PopUpsOwnTheirMenusAndAPopUpWithoutOneIsDisabled)
{
    std::unique_ptr<ZKSimpleToolbarPopUp> a(ZKSimpleToolbarPopUp::button(ZKDocumentsToolbarItemIdentifier));
    std::unique_ptr<ZKSimpleToolbarPopUp> b(ZKSimpleToolbarPopUp::button(ZKDocumentsToolbarItemIdentifier));
    ASSERT_TRUE(a->menu() && b->menu());
    EXPECT_NE(a->menu(), b->menu());
    std::unique_ptr<ZKSimpleToolbarPopUp> none(ZKSimpleToolbarPopUp::button(ZKSearchToolbarItemIdentifier));
    EXPECT_FALSE(none->menu());

    // A pop-up whose menu no part of the program provides yet validates disabled, and enabled once
    // one is registered. (The Share menu is registered by the application at launch; the menus of
    // this library's own pop-ups stay as they are for the other tests.)
    ASSERT_FALSE(ZKSimpleToolbarPopUp::hasMenu(QOShareToolbarItemIdentifier));
    std::unique_ptr<ZKToolbarItem> share(ZKBrowserToolbarItemCache::sharedInstance().itemForIdentifier(QOShareToolbarItemIdentifier, nullptr, nullptr));
    EXPECT_FALSE(share->validate());
    ZKSimpleToolbarPopUp::setMenuMaker(QOShareToolbarItemIdentifier, [](QWidget *parent) { return new QMenu(parent); });
    EXPECT_TRUE(share->validate());
    ZKSimpleToolbarPopUp::setMenuMaker(QOShareToolbarItemIdentifier, {});
    EXPECT_FALSE(share->validate());

    // A pop-up with its own menu is enabled though nothing carries its menu form's action; a
    // button whose command nothing carries is disabled.
    auto &cache = ZKBrowserToolbarItemCache::sharedInstance();
    std::unique_ptr<ZKToolbarItem> documents(cache.itemForIdentifier(ZKDocumentsToolbarItemIdentifier, nullptr, nullptr));
    EXPECT_TRUE(documents->validate());
    EXPECT_EQ(documents->menuFormRepresentation()->property("ZKAction").toString(), QStringLiteral("documentsAction:"));
    EXPECT_TRUE(documents->menuFormRepresentation()->menu());
    std::unique_ptr<ZKToolbarItem> burn(cache.itemForIdentifier(ZKBurnToolbarItemIdentifier, nullptr, nullptr));
    EXPECT_FALSE(burn->validate());
    EXPECT_FALSE(burn->view()->isEnabled());
    EXPECT_FALSE(burn->menuFormRepresentation()->isEnabled());
}

TEST(ToolbarButtons, ActionArrangeSortAndPathPopUpsOpenTheMenusOfTheMenusLayer)
{
    auto &cache = ZKBrowserToolbarItemCache::sharedInstance();
    struct Case {
        QString identifier;
        const char *menuClass;
        QString itemAction;   // an action one of its items sends ("" when filled only on opening)
    };
    const Case cases[] = {
        {ZKActionToolbarItemIdentifier, "ZKActionPopUpMenu", {}},
        {ZKPathToolbarItemIdentifier, "ZKPathPopUpMenu", {}},
        {ZKArrangeToolbarItemIdentifier, "QMenu", QStringLiteral("arrangeByAction:")},
        {ZKSortToolbarItemIdentifier, "QMenu", QStringLiteral("sortAscendingAction:")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.identifier.toStdString());
        std::unique_ptr<ZKSimpleToolbarPopUp> button(ZKSimpleToolbarPopUp::button(c.identifier));
        ASSERT_TRUE(button->menu());
        EXPECT_TRUE(button->menu()->inherits(c.menuClass));
        EXPECT_EQ(button->menu()->parent(), button.get());
        if (!c.itemAction.isEmpty()) {
            const QList<QAction *> items = button->menu()->actions();
            EXPECT_TRUE(std::any_of(items.begin(), items.end(),
                                    [&](QAction *a) { return a->property("ZKAction").toString() == c.itemAction; }));
        }
        std::unique_ptr<ZKToolbarItem> item(cache.itemForIdentifier(c.identifier, nullptr, nullptr));
        EXPECT_TRUE(item->validate());
        EXPECT_TRUE(item->menuFormRepresentation()->menu());
    }
}
