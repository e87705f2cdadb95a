// The Labels sub-pane: the stored form of the slider moves, the sliders and wells for stored
// values that are short, text or out of range, the mode buttons, and Restore Default; the label
// colours the views draw follow at once.

#include "QOLabelsPrefsView.h"
#include "PerTestReset.h"
#include "ZKLabelColorMgr.h"
#include "ZKUserDefaults.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QSignalSpy>
#include <QSlider>
#include <gtest/gtest.h>

namespace {
// The tests share one defaults store, and a mode or shade left behind by one would be the starting
// value of the next.
const PerTestReset labelsPaneState([] {
    ZKUserDefaults::standardUserDefaults().removeObjectForKey(kQOPrefsLabelsDisplayMode);
    ZKUserDefaults::standardUserDefaults().removeObjectForKey(kQOPrefsLabelColors);
});

QVariantMap storedColors()
{
    return ZKUserDefaults::standardUserDefaults().dictionaryForKey(kQOPrefsLabelColors);
}
} // namespace

// Tags 1 to 7 set the first number of a label's entry, and tags 11 to 17 the second number of
// label tag - 10. A slider position is ten times the stored shade.
TEST(QOLabelsPrefsView, SlidersStoreTheirShadeInTheirLabelsEntry)
{
    QOLabelsPrefsView view;
    for (int tag : {1, 2, 3, 4, 5, 6, 7, 11, 12, 13, 14, 15, 16, 17}) {
        ASSERT_NE(view.slider(tag), nullptr) << tag;
        EXPECT_EQ(view.slider(tag)->value(), 0) << tag;
        EXPECT_EQ(view.slider(tag)->minimum(), -10);
        EXPECT_EQ(view.slider(tag)->maximum(), 10);
    }
    // Position 5 is stored as 0.5 under "3", and the number that was not moved is filled in as
    // 0.0.
    view.slider(3)->setValue(5);
    EXPECT_EQ(storedColors(), (QVariantMap{{QStringLiteral("3"), QVariantList{0.5, 0.0}}}));
    // Tag 13 belongs to label 3 as well, so the same entry gets -0.7 as its second number and
    // keeps its 0.5.
    view.slider(13)->setValue(-7);
    EXPECT_EQ(storedColors(), (QVariantMap{{QStringLiteral("3"), QVariantList{0.5, -0.7}}}));
    // Moving another label's slider must add an entry without dropping the one of label 3.
    view.slider(6)->setValue(10);
    EXPECT_EQ(storedColors().value(QStringLiteral("6")), (QVariantList{1.0, 0.0}));
    EXPECT_EQ(storedColors().value(QStringLiteral("3")), (QVariantList{0.5, -0.7}));
}

TEST(QOLabelsPrefsView, TheWellsAndTheViewsColoursFollowAtOnce)
{
    ZKLabelColorMgr *labels = ZKLabelColorMgr::sharedInstance();
    QOLabelsPrefsView view;
    const QColor before = view.wellColor(6);
    // lightColors() is indexed by the label number itself, whereas defaultColors() starts with
    // label 1, so label 6 is at 5 there.
    EXPECT_EQ(before, labels->lightColors().value(6));
    QSignalSpy changed(labels, &ZKLabelColorMgr::labelColorsChanged);
    view.slider(6)->setValue(10);   // light red all the way to white
    // At least one signal is asked for, not exactly one, so the test does not depend on how often
    // a single move is announced.
    EXPECT_GE(changed.count(), 1);
    EXPECT_EQ(labels->lightColors().value(6), QColor(Qt::white));
    EXPECT_EQ(view.wellColor(6), QColor(Qt::white));
    // Dark surroundings keep their own shade.
    EXPECT_EQ(view.wellColor(16), labels->defaultColors().at(5));
    // The lowest position is a shade of -1.0, which takes the colour all the way to black, as +1.0
    // takes it to white.
    view.slider(16)->setValue(-10);
    EXPECT_EQ(view.wellColor(16), QColor(Qt::black));
}

TEST(QOLabelsPrefsView, StoredShadesThatAreNoShades)
{
    // The last two columns are the positions expected of sliders 3 and 13. Text counts as 0 even
    // when it looks like a number: "0.5" does not give 5. Numbers out of range are clamped, so 4.0
    // gives 10 and -9 gives -10.
    const struct {
        const char *name;
        QVariant stored;
        int light3, dark3;
    } cases[] = {
        {"absent", QVariant(), 0, 0},
        {"as stored", QVariantMap{{QStringLiteral("3"), QVariantList{0.2, -0.4}}}, 2, -4},
        {"a short entry", QVariantMap{{QStringLiteral("3"), QVariantList{0.2}}}, 2, 0},
        {"text", QVariantMap{{QStringLiteral("3"), QVariantList{QStringLiteral("0.5"), QStringLiteral("dark")}}}, 0, 0},
        {"beyond ±1, clamped", QVariantMap{{QStringLiteral("3"), QVariantList{4.0, -9}}}, 10, -10},
        {"an entry that is no list", QVariantMap{{QStringLiteral("3"), 0.5}}, 0, 0},
        {"no dictionary", QStringLiteral("3: 0.5"), 0, 0},
    };
    ZKLabelColorMgr *labels = ZKLabelColorMgr::sharedInstance();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The value is stored before the view is built, because this test is about what a newly
        // opened view reads.
        ZKUserDefaults::standardUserDefaults().setObject(kQOPrefsLabelColors, c.stored);
        QOLabelsPrefsView view;
        EXPECT_EQ(view.slider(3)->value(), c.light3);
        EXPECT_EQ(view.slider(13)->value(), c.dark3);
        // The views read the same shade.
        EXPECT_EQ(labels->lightColors().value(3), ZKLabelColorMgr::shaded(labels->defaultColors().at(2), c.light3 / 10.0));
        // Opening writes nothing.
        EXPECT_EQ(ZKUserDefaults::standardUserDefaults().objectForKey(kQOPrefsLabelColors), c.stored);
    }
    // A move over a short or text entry keeps the other element as it reads.
    ZKUserDefaults::standardUserDefaults().setObject(kQOPrefsLabelColors,
                                                     QVariantMap{{QStringLiteral("3"), QVariantList{QStringLiteral("x")}}});
    QOLabelsPrefsView view;
    view.slider(13)->setValue(3);
    // The text "x" reads as 0, so the move writes a complete pair of numbers in its place.
    EXPECT_EQ(storedColors().value(QStringLiteral("3")), (QVariantList{0.0, 0.3}));
}

TEST(QOLabelsPrefsView, ModesAndRestoreDefault)
{
    ZKUserDefaults &defaults = ZKUserDefaults::standardUserDefaults();
    // Modes 1 and 2 check their own button. An absent value, the unknown number 9 and the text "2"
    // all fall back to button 0.
    const struct {
        QVariant stored;
        int checked;
    } cases[] = {{QVariant(), 0}, {qint64(1), 1}, {qint64(2), 2}, {qint64(9), 0}, {QStringLiteral("2"), 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        defaults.setObject(kQOPrefsLabelsDisplayMode, c.stored);
        QOLabelsPrefsView view;
        EXPECT_EQ(view.modeButtons()->checkedId(), c.checked);
    }
    QOLabelsPrefsView view;
    view.modeButtons()->button(2)->click();
    // The comparison is with a qint64 because the cases above show that a mode stored as text
    // would not be read back.
    EXPECT_EQ(defaults.objectForKey(kQOPrefsLabelsDisplayMode), QVariant(qint64(2)));
    view.slider(4)->setValue(4);
    // Without this check, the later test that the colours are gone would also pass if the slider
    // had never stored anything.
    ASSERT_TRUE(defaults.hasStoredValue(kQOPrefsLabelColors));
    view.restoreButton()->click();
    EXPECT_FALSE(defaults.hasStoredValue(kQOPrefsLabelsDisplayMode));
    EXPECT_FALSE(defaults.hasStoredValue(kQOPrefsLabelColors));
    // The view that was open during the restore has to follow by itself; it is not built again.
    EXPECT_EQ(view.slider(4)->value(), 0);
    EXPECT_EQ(view.modeButtons()->checkedId(), 0);
}
