// The Compression sub-pane: the format shown for each stored value, edits that write their key,
// changes made elsewhere that only show, and a pane that writes nothing by being opened.

#include "ZKCompressionPrefsView.h"
#include "PerTestReset.h"
#include "ZKUserDefaults.h"

#include <QCheckBox>
#include <QComboBox>
#include <QTest>
#include <gtest/gtest.h>

namespace {
// The format has to stay first: the click test takes kKeys.mid(1) as the keys that have a check
// box.
const QStringList kKeys = {kZKPrefsDefaultCompressionFormat,  kZKPrefsCompressInSameDirectory, kZKPrefsRevealCompressedItems,
                           kZKPrefsDecompressWithOmbrix,      kZKPrefsDecompressInSameDirectory, kZKPrefsRevealExpandedItems};
// Removes stored values only. Defaults registered by a test are a separate layer, so a test that
// cares about a fallback has to allow for them.
const PerTestReset nothingStored([] {
    for (const QString &key : kKeys)
        ZKUserDefaults::standardUserDefaults().removeObjectForKey(key);
});
} // namespace

// Formats 1 to 19 are shown as stored. The neighbours 0 and 20, a negative number, text, a list
// and an absent value show format 1; the text "7" is not converted to a number.
TEST(ZKCompressionPrefsView, ShowsTheStoredFormat)
{
    struct Case {
        QVariant stored;
        int shown;
    };
    const QList<Case> cases = {
        {1, 1}, {6, 6}, {19, 19}, {0, 1}, {20, 1}, {-3, 1}, {QStringLiteral("7"), 1}, {QVariant(), 1}, {QVariantList{5}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        // Stored before the pane is built, so the result depends on how it reads the value on
        // opening.
        ZKUserDefaults::standardUserDefaults().setObject(kZKPrefsDefaultCompressionFormat, c.stored);
        ZKCompressionPrefsView view;
        EXPECT_EQ(view.formatPopUp()->currentData().toInt(), c.shown);
    }
}

TEST(ZKCompressionPrefsView, OpeningWritesNothingAndEditsWriteTheirKey)
{
    ZKUserDefaults &defaults = ZKUserDefaults::standardUserDefaults();
    // Registered values are fallbacks: they make two boxes start checked while hasStoredValue()
    // stays false, so a pane that saved its initial state would be caught by the next loop.
    defaults.registerDefaults({{kZKPrefsCompressInSameDirectory, true}, {kZKPrefsRevealExpandedItems, true}});
    ZKCompressionPrefsView view;
    for (const QString &key : kKeys)
        EXPECT_FALSE(defaults.hasStoredValue(key)) << key.toStdString();
    // Matches the accepted range 1 to 19, one row per format.
    EXPECT_EQ(view.formatPopUp()->count(), 19);
    EXPECT_TRUE(view.checkBox(kZKPrefsCompressInSameDirectory)->isChecked());
    EXPECT_FALSE(view.checkBox(kZKPrefsDecompressInSameDirectory)->isChecked());

    // A click on each box stores its new state under its own key.
    for (const QString &key : kKeys.mid(1)) {
        SCOPED_TRACE(key.toStdString());
        QCheckBox *box = view.checkBox(key);
        ASSERT_NE(box, nullptr);
        const bool before = box->isChecked();
        // A check box reacts only over its indicator and label. The default click point is the
        // centre, which can miss both in a wide box, so this aims 8 pixels from the left edge at
        // half height.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
        EXPECT_EQ(box->isChecked(), !before);
        EXPECT_TRUE(defaults.hasStoredValue(key));
        // For a box registered as true the click stores false. That must be an explicit value, as
        // an absent one would read as true again.
        EXPECT_EQ(defaults.boolForKey(key), !before);
    }
    // Choosing a format stores its number: TAR, GZIP compressed is 6.
    QComboBox *popUp = view.formatPopUp();
    // Looked up by its title because the row and the stored number are different things; the
    // number is the row's item data.
    const int row = popUp->findText(QStringLiteral("TAR (GZIP Compressed)"));
    ASSERT_GE(row, 0);
    popUp->setCurrentIndex(row);
    // Stands for the user's choice, which setCurrentIndex() alone does not signal.
    Q_EMIT popUp->activated(row);
    EXPECT_EQ(defaults.integerForKey(kZKPrefsDefaultCompressionFormat), 6);
}

// The pane is built before the defaults change, so it has to pick up each change while open.
// Nothing is reloaded or reopened between a change and its check.
TEST(ZKCompressionPrefsView, FollowsChangesMadeElsewhere)
{
    ZKUserDefaults &defaults = ZKUserDefaults::standardUserDefaults();
    ZKCompressionPrefsView view;
    defaults.setBool(kZKPrefsDecompressWithOmbrix, true);
    defaults.setInteger(kZKPrefsDefaultCompressionFormat, 9);
    EXPECT_TRUE(view.checkBox(kZKPrefsDecompressWithOmbrix)->isChecked());
    EXPECT_EQ(view.formatPopUp()->currentData().toInt(), 9);
    // No default is registered for this key here, so removing the value turns the box off again.
    defaults.removeObjectForKey(kZKPrefsDecompressWithOmbrix);
    EXPECT_FALSE(view.checkBox(kZKPrefsDecompressWithOmbrix)->isChecked());
    // Showing a change writes nothing back.
    EXPECT_FALSE(defaults.hasStoredValue(kZKPrefsDecompressWithOmbrix));
}
