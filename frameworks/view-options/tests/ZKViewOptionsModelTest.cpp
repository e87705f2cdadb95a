/*
 * Tests the option models of the four view styles: their defaults, how they share records, how
 * they treat bad values, and how they are restored and copied. A model reads an option from its
 * data record first and falls back to its own table of defaults when the record has no usable
 * value. Models made without an argument work on the style's shared record, so a change through
 * one is seen by the others; tests that need isolation pass a record of their own. The grid
 * spacing default comes from the user defaults and is taken when a model builds its table.
 */
#include "ZKViewOptionsMgr.h"
#include "ZKViewOptionsStore.h"

#include "PerTestReset.h"
#include "ZKException.h"
#include "ZKPropertyListValues.h"
#include "ZKUserDefaults.h"

#include <QGuiApplication>
#include <QPalette>
#include <gtest/gtest.h>

namespace {
// The grid fraction a test stores would be every later icon model's default spacing.
const PerTestReset forgetGridFraction([] { ZKUserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("iconGridFraction")); });

// Registered values are the fallback for keys that have no stored value. The reset above removes a
// stored grid fraction, so 0.13 is what a model finds after this call.
void registerFactoryDefaults()
{
    ZKUserDefaults::standardUserDefaults().registerDefaults(
        {{QStringLiteral("iconGridFraction"), 0.13}, {QStringLiteral("kZKNewWindowsViewType"), 1}});
}
} // namespace

TEST(ZKViewOptionsModels, EachStyleReadsItsDefaultsOnAFreshStore)
{
    registerFactoryDefaults();
    auto list = ZKListViewOptionsModel::optionsModel();
    EXPECT_EQ(list->identifier(), QStringLiteral("ZKListViewOptionsModel"));
    EXPECT_EQ(list->displayName(), QStringLiteral("List View Options"));
    EXPECT_TRUE(list->showRowSeparators());
    EXPECT_TRUE(list->showOpenButton());
    EXPECT_EQ(list->iconSize(), 14u);
    EXPECT_EQ(list->sortOrder(), 1);
    EXPECT_EQ(list->lineBreakMode(), 1u);
    EXPECT_TRUE(list->columnLayout().isNull());
    // Collects the visible columns in the order of columnKeys(), so the comparison below checks
    // that order as well as which columns are on.
    QStringList shown;
    for (const QString &k : ZKListViewOptionsModel::columnKeys())
        if (list->valueForKey(k).toBool())
            shown << k;
    EXPECT_EQ(shown, (QStringList{QStringLiteral("dateModifiedColumn"), QStringLiteral("sizeColumn"), QStringLiteral("kindColumn")}));
    EXPECT_EQ(list->textColor(), QGuiApplication::palette().color(QPalette::Active, QPalette::Text));
    EXPECT_EQ(list->font().pointSizeF(), 11);

    auto icon = ZKIconViewOptionsModel::optionsModel();
    EXPECT_EQ(icon->iconSize(), 128u);
    EXPECT_TRUE(icon->showIconPreview());
    EXPECT_TRUE(icon->keepIconsArranged());
    // The fraction passes through a float on its way into the defaults, which turns 0.13 into
    // about 0.129999995. Comparing with plain 0.13 would fail, as EXPECT_DOUBLE_EQ allows a
    // difference of a few units in the last place only.
    EXPECT_DOUBLE_EQ(icon->gridSpacing(), double(0.13f));
    EXPECT_EQ(icon->displayName(), QStringLiteral("Icon View Options"));

    auto desktop = ZKDesktopOptionsModel::optionsModel();
    EXPECT_EQ(desktop->iconSize(), 48u);
    EXPECT_EQ(desktop->layoutDirection(), 1);
    EXPECT_FALSE(desktop->keepIconsArranged());
    EXPECT_FALSE(desktop->useDefaultColors());
    EXPECT_TRUE(desktop->shadowed());
    EXPECT_EQ(desktop->textColor(), QColor(Qt::white));
    EXPECT_EQ(desktop->infoTextColor(), QColor(Qt::white));
    EXPECT_EQ(desktop->font().pointSizeF(), 13);
    EXPECT_FALSE(desktop->font().bold());
    EXPECT_FALSE(desktop->font().italic());
    EXPECT_FALSE(desktop->showDesktop());
    EXPECT_TRUE(desktop->includeNetworkServers());

    auto column = ZKColumnViewOptionsModel::optionsModel();
    EXPECT_FALSE(column->showRowSeparators());
    EXPECT_FALSE(column->autoresizeColumns());
    EXPECT_TRUE(column->showPreviewColumn());

    struct Caps { ZKCommonViewOptionsModel *m; int style; bool rows, grid, colors; };
    // Each row holds the style number and then the support for row separators, grid and colors.
    // The raw pointers stay valid because the models above are owned until the end of the test.
    for (const Caps &c : {Caps{list.get(), 1, true, true, true}, Caps{icon.get(), 2, false, false, true},
                          Caps{desktop.get(), 3, false, false, false}, Caps{column.get(), 4, true, false, true}}) {
        EXPECT_EQ(c.m->browserViewStyle(), c.style);
        EXPECT_EQ(c.m->supportsShowRowSeparators(), c.rows) << c.style;
        EXPECT_EQ(c.m->supportsShowGrid(), c.grid) << c.style;
        EXPECT_EQ(c.m->supportsColorOptions(), c.colors) << c.style;
    }

    try {
        ZKCommonViewOptionsModel::optionsModel();
        // Reached only if nothing was thrown; without it the test would pass silently when the
        // base class starts to return a model.
        ADD_FAILURE() << "the base class has no style";
    } catch (const ZKException &e) {
        EXPECT_EQ(e.name(), QStringLiteral("must subclass"));
        EXPECT_TRUE(e.reason().isEmpty());
    }
}

TEST(ZKViewOptionsModels, ModelsOfOneStyleShareTheDefaultRecordAndItsObservers)
{
    auto a = ZKListViewOptionsModel::optionsModel();
    auto b = ZKListViewOptionsModel::optionsModel();
    EXPECT_NE(a, b);
    EXPECT_EQ(a->dataStoreObject(), b->dataStoreObject());
    EXPECT_NE(a->dataStoreObject(), ZKIconViewOptionsModel::optionsModel()->dataStoreObject());

    QObject observer;
    QList<QStringList> heard;
    // The observer is added through `a` and the change is made through `b`. It is heard because
    // both models stand on the same record.
    a->addObserver(&observer, [&](const ZKNotification &n) { heard << n.changedKeys(); });
    b->setBoldFolders(false);
    EXPECT_FALSE(a->boldFolders());
    ASSERT_EQ(heard.size(), 1);
    EXPECT_EQ(heard[0], QStringList{QStringLiteral("boldFolders")});

    b->removeObserver(&observer);   // the registration is on the record, not on the model
    a->setShowInvisibles(true);
    EXPECT_EQ(heard.size(), 1);

    // Values land in the style's default record, and from there in "defaultViewOptions.plist".
    auto store = ZKViewOptionsStore::sharedInstance().defaultsStore();
    // The shared store is written out before a second one is opened on its file, so that the
    // second sees the two changes made above.
    ASSERT_TRUE(store->synchronize());
    auto reread = ZKDataStore::open(QStringLiteral("defaultViewOptionsStore"), ZKDataStore::pathToDataStoreFolder() + QStringLiteral("/defaultViewOptions.plist"));
    EXPECT_TRUE(reread->movedAsidePath().isEmpty());
    auto listRecord = reread->storeWithName(QStringLiteral("listViewOptions"));
    EXPECT_EQ(listRecord->objectForKey(QStringLiteral("boldFolders")), QVariant(false));
    EXPECT_EQ(listRecord->objectForKey(QStringLiteral("showInvisibles")), QVariant(true));
    // This test sets nothing in these three sub-stores, yet they are in the file, since the store
    // creates them when it opens.
    for (const char *sub : {"iconViewOptions", "columnViewOptions", "desktopViewOptions"})
        EXPECT_TRUE(reread->root()->recordForKey(QLatin1String(sub))) << sub;
}

TEST(ZKViewOptionsModels, StoredValuesOfTheWrongTypeReadAsTheirDefault)
{
    // A record of its own keeps the bad values out of the shared icon options.
    auto m = ZKIconViewOptionsModel::optionsModel(ZKDataStoreObject::object(QStringLiteral("k"), QStringLiteral("s")));
    auto r = m->dataStoreObject();
    struct Case { const char *key; QVariant stored; QVariant expected; };
    // Rows run in order on one record, and a key that appears twice is simply overwritten. A
    // number is no boolean, so 0 for boldFolders gives the default true, while a boolean does pass
    // as a number and true reads as 1. A color needs four components: "1 0 0" falls back to the
    // default and "1 0 0 1" is taken.
    const Case cases[] = {
        {"iconSize", QStringLiteral("big"), quint64(128)},
        {"boldFolders", 0, true},
        {"gridSpacing", QStringLiteral("wide"), m->defaults().value(QStringLiteral("gridSpacing")).toDouble()},
        {"sortOrder", 5, 5},
        {"sortOrder", true, 1},
        {"textColor", QStringLiteral("1 0 0"), m->defaults().value(QStringLiteral("textColor"))},
        {"textColor", QStringLiteral("1 0 0 1"), QStringLiteral("1 0 0 1")},
        {"labelPosition", 0x100000001LL, 1},   // an int option keeps the low 32 bits
    };
    for (const Case &c : cases) {
        r->setObject(c.stored, QLatin1String(c.key));
        QVariant got = m->valueForKey(QLatin1String(c.key));
        // A color is turned back into its property-list text, because the rows state their
        // expected colors in that form.
        if (got.metaType().id() == QMetaType::QColor)
            got = ZKPropertyListFromColor(got.value<QColor>());
        // Both sides are compared as text, so an unsigned 128 and a signed 128 count as equal.
        EXPECT_EQ(got.toString(), c.expected.toString()) << c.key << " " << c.stored.toString().toStdString();
    }
    // A model without a record reads NO, 0 or nothing and loses its writes quietly.
    auto orphan = ZKListViewOptionsModel::optionsModel(r);
    orphan->setDataStoreObject(nullptr);
    // The defaults are emptied along with the record, so nothing is left that could supply a value
    // and the plain zero and false show through.
    orphan->setDefaults({});
    orphan->setIconSize(99);
    EXPECT_EQ(orphan->iconSize(), 0u);
    EXPECT_FALSE(orphan->boldFolders());
}

TEST(ZKViewOptionsModels, RestoreDefaultsWritesEveryDefaultAndKeepsKeysWithoutOne)
{
    registerFactoryDefaults();
    auto list = ZKListViewOptionsModel::optionsModel();
    // The column layout has no default, which is why it must come through the restore unchanged,
    // while the icon size goes from 32 back to 14.
    list->setColumnLayout(QStringLiteral("name:200/date:120"));
    list->setIconSize(32);
    QObject observer;
    QStringList heard;
    list->addObserver(&observer, [&](const ZKNotification &n) { heard << n.changedKeys(); });
    list->restoreDefaults();
    EXPECT_EQ(list->iconSize(), 14u);
    EXPECT_EQ(list->columnLayout(), QStringLiteral("name:200/date:120"));
    // One changed key is heard for each default, not just for the icon size. Observers should
    // expect a burst of notifications from a restore.
    EXPECT_EQ(heard.size(), list->defaults().size());
    for (const QString &k : list->defaults().keys())
        EXPECT_TRUE(list->dataStoreObject()->containsKey(k)) << k.toStdString();   // stored, not removed

    auto desktop = ZKDesktopOptionsModel::optionsModel();
    desktop->setShowDesktop(true);
    desktop->restoreDefaults();
    // showDesktop reads false on a fresh store but has no entry among the defaults, so restoring
    // leaves the true set above.
    EXPECT_TRUE(desktop->showDesktop());
}

TEST(ZKViewOptionsModels, GridSpacingFollowsTheUserDefaultOnlyWhenDefaultsAreRebuilt)
{
    auto &defaults = ZKUserDefaults::standardUserDefaults();
    defaults.setDouble(QStringLiteral("iconGridFraction"), 0.2);
    auto before = ZKIconViewOptionsModel::optionsModel();
    defaults.setDouble(QStringLiteral("iconGridFraction"), 0.3);
    // The model took 0.2 when it was built and does not see the later 0.3. This holds as long as
    // the shared icon record has no spacing yet, since a stored one would win over both.
    EXPECT_DOUBLE_EQ(before->gridSpacing(), double(0.2f));
    auto after = ZKIconViewOptionsModel::optionsModel();
    EXPECT_DOUBLE_EQ(after->gridSpacing(), double(0.3f));
    // This goes into the shared icon record, so even a model created afterwards reads 0.5 instead
    // of the 0.3 in its defaults.
    after->setGridSpacing(0.5);
    EXPECT_DOUBLE_EQ(ZKIconViewOptionsModel::optionsModel()->gridSpacing(), 0.5);   // a stored spacing wins
    defaults.setDouble(QStringLiteral("iconGridFraction"), 0.25);
    // Restoring rebuilds the table of `before` with 0.25 and writes it to the shared record. That
    // replaces the stored 0.5, which is why `after` changes without being touched.
    before->restoreDefaults();
    EXPECT_DOUBLE_EQ(after->gridSpacing(), double(0.25f));   // stored at that moment
}

TEST(ZKViewOptionsModels, UpdateCopiesOptionsWithADefaultOnly)
{
    auto from = ZKListViewOptionsModel::optionsModel(ZKDataStoreObject::object(QStringLiteral("a"), QStringLiteral("s")));
    auto to = ZKListViewOptionsModel::optionsModel(ZKDataStoreObject::object(QStringLiteral("b"), QStringLiteral("s")));
    // Every column is flipped, so the source differs from the target in each of them and no column
    // can match just because both sides stand on the same default.
    for (const QString &k : ZKListViewOptionsModel::columnKeys())
        from->setValueForKey(!from->valueForKey(k).toBool(), k);
    from->setCalculateAllSizes(true);
    from->setFont(QFont(QStringLiteral("DejaVu Serif"), 17));
    from->setBackgroundColor(QColor(10, 20, 30));
    from->setColumnLayout(QStringLiteral("name:100"));
    // The two layouts differ on purpose: the target must keep 300, as an option without a default
    // is not copied.
    to->setColumnLayout(QStringLiteral("name:300"));
    to->updateWithOptionsModel(*from);
    for (const QString &k : ZKListViewOptionsModel::columnKeys())
        EXPECT_EQ(to->valueForKey(k), from->valueForKey(k)) << k.toStdString();
    EXPECT_TRUE(to->calculateAllSizes());
    EXPECT_EQ(to->font().pointSizeF(), 17);
    EXPECT_EQ(to->backgroundColor(), QColor(10, 20, 30));
    EXPECT_EQ(to->columnLayout(), QStringLiteral("name:300"));

    auto icon = ZKIconViewOptionsModel::optionsModel(ZKDataStoreObject::object(QStringLiteral("c"), QStringLiteral("s")));
    // The models must be of the same style. Options are set on the target by key, and an icon
    // model brings a key that a list model does not know.
    EXPECT_THROW(to->updateWithOptionsModel(*icon), ZKException);   // another style: an unknown key
}
