// The factory defaults: the table holds exactly the keys and typed values the application's
// components read, archives decode to what they describe, a removed user value reads its factory
// value at once, and a library that registers a few keys itself agrees with the table.

#include "OmbrixAppController.h"
#include "TestDir.h"
#include "ZKKeyedArchive.h"
#include "ZKPropertyListValues.h"
#include "ZKSpringLoadedHelper.h"
#include "ZKUserDefaults.h"

#include <QFontDatabase>
#include <gtest/gtest.h>

namespace {

// Together with the other lists below, this repeats the table by hand, so adding, removing or
// retyping a default means changing both places. A key belongs here only if its factory value is a
// real Bool true; an integer 1 would fail the type check.
const QStringList kYes = {
    "globalAppsMenuEnabled", "warnBeforeEmptyTrash", "kOpenNewBrowserOnLaunch", "kOpenTextEditDocumentsInTextEditor",
    "showIconPreviewsOnNetworkVolumes", "DrawBlueBackgroundOnShelf", "kAutomaticallyOpenTextFilesInEditor",
    "kCompressInSameDirectory", "kDecompressInSameDirectory", "kDecompressWithOmbrix", "kEnterKeyStartsRename",
    "kReturnKeyStartsRename", "QORevealCompressedItems", "ZKRevealExpandedItems", "kShowFindPreviewDrawer",
    "kShowFindPathDrawer", "kSearchInsidePackages", "kSearchInsideSystemFolder", "checkForUpdates",
    "revealFKeyEnabled", "applicationLauncherFKeyEnabled", "ignoreHTMLInTextEditor", "kDefaultFormatIsRichText",
    "kShowRuler", "kCheckSpellingWhileTyping", "kSpringLoadedFolders", "hideTabBarForSingleTab",
    "QLEnableXRayFolders", "QOPreserveCollapsedPane", "kShowDualPaneCommandNotifications", "ZKTerminalAntialias",
    "ZKTerminalOptionKeyMeta", "ZKTerminalDeleteCtlrH", "ZKTerminalCopyOnSelect", "ZKTerminalMiddleClickPaste",
    "ZKShowDropboxV2LinkAlert", "QOUseSystemColors", "QOTitlebarShown", "ZKUpdateSendsSystemProfile",
    "ZKUpdateAutomaticallyChecks"};
// The same for Bool false. These keys must still be present in the table: a missing key also reads
// as false through toBool(), and it is the type check that tells the two apart.
const QStringList kNo = {
    "openVolumesInNewWindow", "kQuitFinderWhenLaunched", "kOpenWordDocumentsInTextEditor",
    "kOpenImageFilesInImageViewer", "kRevealInOmbrixEnabledPreferenceKey", "ZKUseSmallFontForContextualMenuPrefKey",
    "kIgnoreRTF", "kIgnoreHTML", "autoPlayMoviesInPreview", "ignoreRTFInTextEditor", "kWrapToPage",
    "QLEnableTextSelection"};

// One expected default that is neither a Bool nor an archive. The literal's C++ type fixes the
// expected metatype, hence the explicit qint32 and quint64 wrappers in the list.
struct Typed {
    const char *key;
    QVariant value;   // the type counts as much as the value
};

// Returns a reference to a function-local static, built on the first call and shared by later
// ones, so callers can iterate over it without copying.
const QList<Typed> &typedValues()
{
    static const QList<Typed> values = {
        {"NSRecentDocumentsLimit", qint32(25)}, {"smbRefreshInterval", qint32(3)}, {"revealFKey", qint32(63236)},
        {"applicationLauncherFKey", qint32(63243)}, {"ZKGridVerticalLayoutIconSize", qint32(14)},
        {"kRevealInOmbrixBehaviorPrefKey", qint32(0)}, {"kZKNewWindowsViewType", qint32(1)},
        {"kPreviewEncoding", qint32(0)}, {"kEncodingPrefForReadingKey", qint32(0)},
        {"kEncodingPrefForWritingKey", qint32(0)}, {"ZKFileOpErrorAutoResponseType", qint32(1)},
        {"ZKUpdateCheckInterval", qint32(86400)},
        {"revealFKeyModifiers", quint64(1048576)}, {"applicationLauncherFKeyModifiers", quint64(1048576)},
        {"iconGridFraction", 0.13}, {"desktopGridFraction", 0.13}, {"kSpringLoadedTimerInterval", 1.3},
        {"kDefaultTextFileExtension", QStringLiteral("txt")}, {"textEditorApplicationPath", QStringLiteral("")},
        {"kTerminalApplicationPath", QStringLiteral("")},
    };
    return values;
}

// Only the presence of these keys is checked against the table; their contents are decoded in
// ArchivesDecodeToWhatTheyDescribe, because the stored form is not compared directly.
const QStringList kArchives = {"preview_font", "textEditor_font", "ZKTerminalFont", "ZKTerminalTextColor",
                               "ZKTerminalBackgroundColor", "ZKTerminalCursorColor", "ZKTerminalSelectionColor",
                               "kZKSpotlightSearch"};

} // namespace

// Checks the key set first, then each group's types and values, so an extra default fails here
// just as a missing one does.
TEST(FactoryDefaults, ExactlyTheTableWithItsTypes)
{
    const QVariantMap table = OmbrixAppController::factoryDefaults();
    QStringList expected = kYes + kNo + kArchives + QStringList{"smartSortOrderArray"};
    for (const Typed &t : typedValues())
        expected << QString::fromLatin1(t.key);
    // 40 true, 12 false, 20 typed and 8 archive keys plus smartSortOrderArray make 81. The fixed
    // number makes a change to the lists deliberate and catches a key listed twice.
    ASSERT_EQ(expected.size(), 81);
    QStringList keys = table.keys();
    keys.sort();
    // List equality depends on order, and the expected keys are joined group by group, so they
    // need sorting before the comparison.
    expected.sort();
    EXPECT_EQ(keys, expected);

    for (const QString &key : kYes) {
        // toBool() also converts numbers and strings, so the stored type is checked separately.
        EXPECT_EQ(table.value(key).metaType().id(), QMetaType::Bool) << key.toStdString();
        EXPECT_TRUE(table.value(key).toBool()) << key.toStdString();
    }
    for (const QString &key : kNo) {
        EXPECT_EQ(table.value(key).metaType().id(), QMetaType::Bool) << key.toStdString();
        EXPECT_FALSE(table.value(key).toBool()) << key.toStdString();
    }
    for (const Typed &t : typedValues()) {
        const QVariant v = table.value(QString::fromLatin1(t.key));
        // QVariant equality converts between numeric types, so a qint32 3 would equal a 64-bit 3.
        // Comparing the metatypes catches that difference.
        EXPECT_EQ(v.metaType(), t.value.metaType()) << t.key;
        EXPECT_EQ(v, t.value) << t.key;
    }

    const QVariantList order = table.value(QStringLiteral("smartSortOrderArray")).toList();
    // Stops the test on a wrong size, since at(i) below requires a valid index.
    ASSERT_EQ(order.size(), 4);
    for (int i = 0; i < 4; ++i) {
        const QVariantMap entry = order.at(i).toMap();
        EXPECT_EQ(entry.size(), 2);
        // The entry types are 64-bit, unlike the qint32 numbers in the typed list, and run 0, 1,
        // 2, 3 in array order.
        EXPECT_EQ(entry.value(QStringLiteral("type")).metaType().id(), QMetaType::LongLong);
        EXPECT_EQ(entry.value(QStringLiteral("type")).toLongLong(), i);
        EXPECT_EQ(entry.value(QStringLiteral("enabled")), QVariant(true));
    }
}

TEST(FactoryDefaults, ArchivesDecodeToWhatTheyDescribe)
{
    const QVariantMap table = OmbrixAppController::factoryDefaults();

    const std::optional<QFont> terminal = ZKFontFromPropertyList(table.value(QStringLiteral("ZKTerminalFont")));
    // The optional must hold a font before it is dereferenced, so failure ends the test here.
    ASSERT_TRUE(terminal);
    EXPECT_EQ(terminal->family(), QStringLiteral("Monaco"));
    EXPECT_DOUBLE_EQ(terminal->pointSizeF(), 11.0);
    // Where Monaco is missing, the hint makes the font system fall back to a monospace face.
    EXPECT_EQ(terminal->styleHint(), QFont::Monospace);

    // The expected family and size come from the running system's fixed font, so no font name is
    // hard-coded for these two keys.
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    for (const char *key : {"preview_font", "textEditor_font"}) {
        const std::optional<QFont> font = ZKFontFromPropertyList(table.value(QString::fromLatin1(key)));
        ASSERT_TRUE(font) << key;
        EXPECT_EQ(font->family(), fixed.family()) << key;
        EXPECT_DOUBLE_EQ(font->pointSizeF(), fixed.pointSizeF()) << key;
    }

    const struct { const char *key; QColor colour; } colours[] = {
        {"ZKTerminalTextColor", Qt::black}, {"ZKTerminalBackgroundColor", Qt::white},
        {"ZKTerminalCursorColor", Qt::red}, {"ZKTerminalSelectionColor", Qt::darkGray}};
    for (const auto &c : colours) {
        const std::optional<QColor> colour = ZKColorFromPropertyList(table.value(QString::fromLatin1(c.key)));
        ASSERT_TRUE(colour) << c.key;
        // rgba() compares 8-bit channels including alpha, so a colour that differs only in its
        // internal representation still matches.
        EXPECT_EQ(colour->rgba(), c.colour.rgba()) << c.key;
    }

    // The find window decodes the predicate itself, never its class name unchecked.
    const auto predicate = ZKKeyedUnarchiver::open(table.value(QStringLiteral("kZKSpotlightSearch")),
                                                   QStringLiteral("ZKSpotlightPredicate"));
    ASSERT_TRUE(predicate);
    EXPECT_EQ(predicate->decodeString(QStringLiteral("format")), QStringLiteral("kMDItemDisplayName IN[cd] ''"));
}

// Uses its own preferences file in a test directory. For each key it stores a value, removes it
// and expects the factory value both from a read and in the notification, then reopens the file to
// see what was saved.
TEST(FactoryDefaults, RegisteredValuesReadUntilTheUserStoresOneAndAgainWhenRemoved)
{
    TestDir d;
    ZKUserDefaults defaults(d.abs(QStringLiteral("prefs.plist")));
    OmbrixAppController::registerFactoryDefaults(&defaults);
    const QVariantMap table = OmbrixAppController::factoryDefaults();

    EXPECT_EQ(defaults.integerForKey(QStringLiteral("kZKNewWindowsViewType")), 1);
    EXPECT_TRUE(defaults.boolForKey(QStringLiteral("kOpenNewBrowserOnLaunch")));

    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        // The observer captures this list by reference; declared first, it is destroyed after obs
        // at the end of each pass.
        QVariantList heard;
        auto obs = defaults.observeKey(it.key(), [&](const QVariant &v) { heard << v; });
        // A string that matches no factory value, so both the store and the removal are visible
        // changes, whatever the key's usual type.
        defaults.setObject(it.key(), QStringLiteral("a user's value"));
        EXPECT_EQ(defaults.objectForKey(it.key()), QVariant(QStringLiteral("a user's value"))) << it.key().toStdString();
        defaults.removeObjectForKey(it.key());
        EXPECT_EQ(defaults.objectForKey(it.key()), it.value()) << it.key().toStdString();
        // One call for the store and one for the removal. The assertion also guards last(), which
        // needs a non-empty list.
        ASSERT_EQ(heard.size(), 2) << it.key().toStdString();
        EXPECT_EQ(heard.last(), it.value()) << it.key().toStdString();
    }
    // Nothing of the table was written to the user's file.
    EXPECT_TRUE(defaults.synchronize());
    // A second instance on the same path sees what reached the file, not what the first one holds
    // in memory.
    ZKUserDefaults reread(defaults.filePath());
    for (auto it = table.cbegin(); it != table.cend(); ++it)
        EXPECT_FALSE(reread.hasStoredValue(it.key())) << it.key().toStdString();
}

// Both sides define the spring-loading defaults, and this keeps them from drifting apart.
TEST(FactoryDefaults, LibrariesThatRegisterKeysThemselvesAgreeWithTheTable)
{
    ZKSpringLoadedHelper::registerFactoryDefaults();
    const QVariantMap registered = ZKUserDefaults::standardUserDefaults().registeredDefaults();
    const QVariantMap table = OmbrixAppController::factoryDefaults();
    for (const QString &key : {kSpringLoadedFolders, kSpringLoadedTimerInterval}) {
        // Without this check, a key absent from both maps would pass, as two invalid QVariants
        // compare equal.
        ASSERT_TRUE(registered.contains(key)) << key.toStdString();
        EXPECT_EQ(registered.value(key), table.value(key)) << key.toStdString();
    }
}
