// The Terminal sub-pane: Restore Default brings back every factory value (the font too) and a block
// cursor; the colour wells store what is chosen and show changes made elsewhere.

#include "ZKTerminalPrefsView.h"
#include "PerTestReset.h"
#include "ZKColorWell.h"
#include "ZKFontButton.h"
#include "ZKPropertyListValues.h"
#include "ZKUserDefaults.h"

#include <QCheckBox>
#include <gtest/gtest.h>

namespace {
// The cursor shape is named apart because restoredKeys() does not hold it.
const PerTestReset terminalPaneState([] {
    for (const QString &key : ZKTerminalPrefsView::restoredKeys() + QStringList{QStringLiteral("ZKTerminalCursorShape")})
        ZKUserDefaults::standardUserDefaults().removeObjectForKey(key);
    ZKColorWell::setChooser({});
});

const QFont kFactoryFont(QStringLiteral("Monaco"), 11);
} // namespace

// Every restorable key first gets a stored value, so that the check after the click can tell a
// removed key from one never set.
TEST(ZKTerminalPrefsView, RestoreDefaultBringsBackTheFactorySettings)
{
    ZKUserDefaults &defaults = ZKUserDefaults::standardUserDefaults();
    defaults.registerDefaults({{QStringLiteral("ZKTerminalFont"), ZKPropertyListFromFont(kFactoryFont)},
                               {QStringLiteral("ZKTerminalAntialias"), true},
                               {QStringLiteral("ZKTerminalTextColor"), ZKPropertyListFromColor(Qt::black)}});
    for (const QString &key : ZKTerminalPrefsView::restoredKeys())
        defaults.setObject(key, QStringLiteral("changed"));
    // The font and the check box need readable values that differ from the factory ones; with the
    // placeholder text the view would have nothing of its own to show before the click.
    defaults.setObject(QStringLiteral("ZKTerminalFont"), ZKPropertyListFromFont(QFont(QStringLiteral("Serif"), 20)));
    defaults.setBool(QStringLiteral("ZKTerminalAntialias"), false);
    defaults.setInteger(QStringLiteral("ZKTerminalCursorShape"), 2);
    ZKTerminalPrefsView view;
    EXPECT_EQ(view.fontButton()->displayedFont().family(), QStringLiteral("Serif"));
    auto *antialias = view.findChild<QCheckBox *>(QStringLiteral("ZKTerminalAntialias"));
    ASSERT_NE(antialias, nullptr);
    EXPECT_FALSE(antialias->isChecked());

    view.restoreButton()->click();
    // Restoring removes the stored values instead of writing copies of the factory ones, so the
    // registered defaults show through again.
    for (const QString &key : ZKTerminalPrefsView::restoredKeys())
        EXPECT_FALSE(defaults.hasStoredValue(key)) << key.toStdString();
    // The cursor shape ends as the number 0, whatever was stored before, here 2.
    EXPECT_EQ(defaults.objectForKey(QStringLiteral("ZKTerminalCursorShape")), QVariant(qint64(0)));
    EXPECT_EQ(view.fontButton()->displayedFont().family(), QStringLiteral("Monaco"));
    EXPECT_DOUBLE_EQ(view.fontButton()->displayedFont().pointSizeF(), 11);
    // The same check box is read again: the open view must follow the restored value without being
    // rebuilt.
    EXPECT_TRUE(antialias->isChecked());
}

// Covers both directions with one well: a click writes the key, and a write to the key repaints
// the well.
TEST(ZKTerminalPrefsView, ColourWellsStoreTheChosenColourAndFollowTheKey)
{
    ZKUserDefaults &defaults = ZKUserDefaults::standardUserDefaults();
    defaults.registerDefaults({{QStringLiteral("ZKTerminalBackgroundColor"), ZKPropertyListFromColor(Qt::white)}});
    ZKTerminalPrefsView view;
    auto *well = view.findChild<ZKColorWell *>(QStringLiteral("ZKTerminalBackgroundColor"));
    ASSERT_NE(well, nullptr);
    EXPECT_EQ(well->color(), QColor(Qt::white));
    // Stands in for the colour dialog, which would wait for a user, and answers with a fixed
    // colour.
    ZKColorWell::setChooser([](QWidget *, const QColor &) { return std::optional<QColor>(QColor(10, 20, 30)); });
    well->click();
    EXPECT_EQ(ZKColorFromPropertyList(defaults.objectForKey(QStringLiteral("ZKTerminalBackgroundColor"))), QColor(10, 20, 30));
    defaults.setObject(QStringLiteral("ZKTerminalBackgroundColor"), ZKPropertyListFromColor(Qt::blue));
    // The well was not told directly; it follows the key.
    EXPECT_EQ(well->color(), QColor(Qt::blue));
    // Text that is no colour shows the factory one.
    defaults.setObject(QStringLiteral("ZKTerminalBackgroundColor"), QStringLiteral("blue-ish"));
    EXPECT_EQ(well->color(), QColor(Qt::white));
}
