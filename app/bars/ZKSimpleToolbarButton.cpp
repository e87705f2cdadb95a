/*
 * Shows one toolbar item as an icon button and passes its clicks on to the item. The icon comes
 * from the shared image cache by identifier and Alt state. For the two toggles the item's state is
 * the only truth: it is read at construction, at each click and at each change signal of the item.
 */
#include "ZKSimpleToolbarButton.h"

#include "ZKFlagsChangedFilter.h"
#include "ZKNotificationCenter.h"
#include "ZKSegmentedControl.h"
#include "ZKSimpleToolbarButtonCache.h"
#include "ZKToolbarItem.h"

namespace {
constexpr int kButtonWidth = 34;
}

ZKSimpleToolbarButton *ZKSimpleToolbarButton::button(const QString &identifier, ZKToolbarItem *item)
{
    return new ZKSimpleToolbarButton(identifier, item);
}

ZKSimpleToolbarButton::ZKSimpleToolbarButton(const QString &identifier, ZKToolbarItem *item)
    : m_buttonID(identifier), m_item(item)
{
    setFixedSize(kButtonWidth, int(ZKSegmentedCell::segmentedCellButtonHeight()));
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setAutoRaise(true);
    setIconSize(QSize(20, 20));
    setFocusPolicy(Qt::NoFocus);
    // Asks for the keyboard state now, so a button made while Alt is held starts with the right
    // image.
    updateImage(ZKSimpleToolbarButtonCache::altKeyDownNow());

    // Has to come before the item is connected below, where isCheckable() decides whether the
    // initial state is taken over.
    if (identifier == ZKShowInvisiblesToolbarItemIdentifier || identifier == ZKDualBrowserToolbarItemIdentifier)
        setCheckable(true);
    if (identifier == ZKQuickLookToolbarItemIdentifier) {
        ZKNotificationCenter::defaultCenter().addObserver(this, ZKFlagsChangedNotification, nullptr, [this](const ZKNotification &n) {
            updateImage(ZKFlagsChangedFilter::modifiers(n.userInfo) & Qt::AltModifier);
        });
    }
    if (item) {
        // Qt has already flipped a checkable button when clicked arrives, so the check mark is put
        // back first and the action sent after. The item is the connection's context, so the
        // connection ends with it.
        connect(this, &QToolButton::clicked, item, [this] {
            if (!m_item)
                return;
            // A toggle shows the state validation gives it, not the click's.
            if (isCheckable())
                setChecked(m_item->state() != 0);
            m_item->sendAction(this);
        });
        connect(item, &ZKToolbarItem::changed, this, [this] {
            if (m_item && isCheckable())
                setChecked(m_item->state() != 0);
        });
        if (isCheckable())
            setChecked(item->state() != 0);
    }
}

void ZKSimpleToolbarButton::updateImage(bool altKeyDown)
{
    setIcon(ZKSimpleToolbarButtonCache::sharedInstance().buttonImage(m_buttonID, altKeyDown));
}
