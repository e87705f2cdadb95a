// The Appearance pane: one's own colour set is what themed views draw with while the system's
// colours are off; the wells follow the switch and Restore Default; the gradient editor opens.

#include "ZKAppearancePrefsView.h"
#include "PerTestReset.h"
#include "ZKColorWell.h"
#include "ZKGradientEditor.h"
#include "ZKPropertyListValues.h"
#include "ZKUserDefaults.h"
#include "ZKViewColorSetMgr.h"

#include <QApplication>
#include <QGroupBox>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {
// The chooser is set through a static function and the editor is reached through current(), so
// both outlast the view of a test and have to be put back along with the keys.
const PerTestReset appearancePaneState([] {
    ZKUserDefaults &defaults = ZKUserDefaults::standardUserDefaults();
    for (const QString &key : ZKViewColorSetMgr::customKeys())
        defaults.removeObjectForKey(key);
    defaults.removeObjectForKey(QStringLiteral("QOUseSystemColors"));
    ZKColorWell::setChooser({});
    if (ZKGradientEditor *editor = ZKGradientEditor::current())
        editor->close();
});
} // namespace

TEST(ZKAppearancePrefsView, OwnColoursAreKeptAndRestored)
{
    ZKUserDefaults &defaults = ZKUserDefaults::standardUserDefaults();
    ZKViewColorSetMgr &mgr = ZKViewColorSetMgr::sharedInstance();
    ZKAppearancePrefsView view;
    auto *background = view.findChild<ZKColorWell *>(QStringLiteral("ZKViewColorSetBackgroundColor"));
    ASSERT_NE(background, nullptr);
    // With no colours of one's own stored, the well starts with the default set's background.
    EXPECT_EQ(background->color(), mgr.defaultSet().backgroundColor);

    // This chooser answers at once with a fixed colour, so the click below completes without
    // anyone picking one.
    ZKColorWell::setChooser([](QWidget *, const QColor &) { return std::optional<QColor>(QColor(250, 240, 200)); });
    background->click();
    EXPECT_EQ(mgr.customSet().backgroundColor, QColor(250, 240, 200));
    // Only the background was chosen; the text colour must still come from the default set.
    EXPECT_EQ(mgr.customSet().textColor, mgr.defaultSet().textColor);
    // Text that is no colour is the default set's.
    defaults.setObject(QStringLiteral("ZKViewColorSetTextColor"), QStringLiteral("reddish"));
    EXPECT_EQ(mgr.customSet().textColor, mgr.defaultSet().textColor);

    view.restoreButton()->click();
    // All custom keys are checked, which includes the unusable text colour stored above.
    for (const QString &key : ZKViewColorSetMgr::customKeys())
        EXPECT_FALSE(defaults.hasStoredValue(key)) << key.toStdString();
    EXPECT_EQ(background->color(), mgr.defaultSet().backgroundColor);
}

TEST(ZKAppearancePrefsView, TheSystemsColoursSwitchTheWellsOff)
{
    ZKUserDefaults &defaults = ZKUserDefaults::standardUserDefaults();
    // The switch is set explicitly, so the test does not depend on its factory value.
    defaults.setBool(QStringLiteral("QOUseSystemColors"), false);
    ZKAppearancePrefsView view;
    auto *background = view.findChild<ZKColorWell *>(QStringLiteral("ZKViewColorSetBackgroundColor"));
    ASSERT_NE(background, nullptr);
    EXPECT_TRUE(background->isEnabled());
    EXPECT_FALSE(view.usesSystemColors());
    // The change goes through the defaults and not through a control of the pane, so this shows
    // that an open view follows the key.
    defaults.setBool(QStringLiteral("QOUseSystemColors"), true);
    EXPECT_TRUE(view.usesSystemColors());
    EXPECT_FALSE(background->isEnabled());
    EXPECT_FALSE(view.gradientEditorButton()->isEnabled());
    defaults.setBool(QStringLiteral("QOUseSystemColors"), false);
    EXPECT_TRUE(background->isEnabled());
    // The click comes after the switch is off again, because click() does nothing on a disabled
    // button.
    view.gradientEditorButton()->click();
    EXPECT_NE(ZKGradientEditor::current(), nullptr);
}
