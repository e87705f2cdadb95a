/*
 * Builds the shelves toolbar entry in two forms that end in the same action. registerToolbarItem()
 * gives the toolbar catalogue an item with two makers: one creates the segmented control and
 * copies the item's action to it, the other creates a menu whose entries send the action
 * themselves. Segments and entries share the index 0 to 3, so titles, images and tags have to keep
 * matching orders.
 */
#include "QOShelfsToggleButton.h"

#include "ZKBrowserToolbarItemCache.h"
#include "ZKLocalizedString.h"
#include "ZKMenuItem.h"
#include "ZKResponder.h"
#include "ZKStandardImages.h"

#include <QAction>
#include <QMenu>

namespace {
const char *const kShelfTitles[QOShelfsToggleButton::kShelfCount] = {"Left Shelf", "Right Shelf", "Bottom Shelf", "Top Shelf"};
// The image set numbers the sides left, right, top, bottom; the segments go left, right, bottom, top.
constexpr int kShelfImages[QOShelfsToggleButton::kShelfCount] = {0, 1, 3, 2};
} // namespace

QOShelfsToggleButton::QOShelfsToggleButton(QWidget *parent) : ZKSegmentedControl(parent)
{
    commonInit();
}

QString QOShelfsToggleButton::shelfTitle(int shelf)
{
    // An index outside the table, such as -1 or 4, gives an empty string instead of reading past
    // the array.
    if (shelf < 0 || shelf >= kShelfCount)
        return {};
    return ZKLocalizedString(QString::fromLatin1(kShelfTitles[shelf]), QStringLiteral("menuBar"));
}

void QOShelfsToggleButton::commonInit()
{
    setGeometry(0, 0, int(kShelfCount * ZKSegmentedCell::segmentedCellSegmentWidth()),
                int(ZKSegmentedCell::segmentedCellButtonHeight()));
    setSegmentCount(kShelfCount);
    const qreal ratio = devicePixelRatioF();
    for (int i = 0; i < kShelfCount; ++i) {
        setImage(ZKStandardImages::shelfButtonImage(kShelfImages[i], ratio), i);
        setToolTip(shelfTitle(i), i);
        setWidth(ZKSegmentedCell::segmentedCellSegmentWidth() - ZKSegmentedCell::segmentWidthAdjustment(), i);
    }
    setTrackingMode(TrackingMode::SelectAny);
}

QAction *QOShelfsToggleButton::toolbarMenuItem(QObject *parent) const
{
    auto *item = new QAction(ZKLocalizedString(kQOShelfsToolbarItemIdentifier), parent);
    item->setData(kQOShelfsToolbarItemIdentifier);
    auto *menu = new QMenu;
    // QAction::setMenu() does not take ownership, so the parentless menu is deleted along with the
    // item. The menu is also the connection's context: if it goes first, the connection goes too
    // and nothing is deleted twice.
    QObject::connect(item, &QObject::destroyed, menu, [menu] { delete menu; });
    for (int i = 0; i < kShelfCount; ++i) {
        QAction *shelf = menu->addAction(shelfTitle(i));
        ZKSetMenuItemTag(shelf, i);
        ZKSetMenuItemAction(shelf, QString::fromLatin1(kToggleShelfAction));
        // The entry passes itself as the sender, so the receiver can tell the shelf from its tag.
        QObject::connect(shelf, &QAction::triggered, shelf, [shelf] {
            ZKResponderChain::tryToPerform(ZKMenuItemAction(shelf), shelf);
        });
    }
    item->setMenu(menu);
    return item;
}

void QOShelfsToggleButton::registerToolbarItem()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    auto *item = new ZKToolbarItem(kQOShelfsToolbarItemIdentifier);
    item->setAllLabels(ZKLocalizedString(kQOShelfsToolbarItemIdentifier));
    item->setAction(QString::fromLatin1(kToggleShelfAction));
    item->setViewMaker([](ZKToolbarItem *it) -> QWidget * {
        auto *button = new QOShelfsToggleButton;
        button->setAction(it->action());
        return button;
    });
    item->setMenuFormMaker([](ZKToolbarItem *) {
        // The prototype serves only for this call; the action is made without a parent and so
        // outlives it.
        QOShelfsToggleButton prototype;
        return prototype.toolbarMenuItem();
    });
    ZKBrowserToolbarItemCache::sharedInstance().addToolbarItem(item, true);
}
