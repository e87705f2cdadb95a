// Pane records: their seven values and defaults, records of older versions and of the wrong
// kinds read back, the flags that are never stored, and the pane form of a dragged module.

#include "StoreFixture.h"

#include "QOModulePasteboard.h"
#include "QOPluginSettings.h"

#include <QMimeData>

namespace {
using PaneRecordTest = StoreFixture;

// Wraps a payload in the pasteboard's type so that a case varies in its bytes alone. The caller
// owns the object that comes back.
QMimeData *dragData(const QByteArray &payload)
{
    auto *data = new QMimeData;
    data->setData(kQOModulePasteboardType, payload);
    return data;
}
} // namespace

TEST_F(PaneRecordTest, ANewRecordFollowsTheActiveBrowserUnlockedOpenAt200And380)
{
    start();
    QOPluginSettingsPtr r = QOPluginSettings::create();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->browserID(), 0);
    EXPECT_FALSE(r->locksModule());
    EXPECT_FALSE(r->hidesHeader());
    EXPECT_FALSE(r->collapsed());
    EXPECT_EQ(r->height(), 200.0);
    EXPECT_EQ(r->holdingPriority(), 380.0f);
    EXPECT_FALSE(r->isColumn() || r->disablesLocking() || r->wasLocked());
    // The bundle identifier is stored but no default: a record differing only there is default.
    r->setBundleIdentifier(QStringLiteral("org.test.Other"));
    EXPECT_TRUE(r->isDefault(false));

    // A copy holds all seven stored values under an identifier of its own.
    r->setBrowserID(2);
    // Each value set here differs from its default, so a copy that dropped one would read the
    // default and fail the comparison below.
    r->setLocksModule(true);
    r->setHidesHeader(true);
    r->setCollapsed(true);
    // 123.5 and 390 have exact binary forms, so comparing them for equality is sound even where a
    // value passes through another floating type.
    r->setHeight(123.5);
    r->setHoldingPriority(390.0f);
    EXPECT_FALSE(r->isDefault(false));
    QOPluginSettingsPtr copy = r->copySettings();
    ASSERT_TRUE(copy);
    EXPECT_NE(copy->identifier(), r->identifier());
    for (const QString &key : QOPluginSettings::storedKeys())
        EXPECT_EQ(copy->valueForKey(key), r->valueForKey(key)) << qPrintable(key);
    // The loop above goes by this list and would not notice a key missing from it; the size check
    // does.
    EXPECT_EQ(QOPluginSettings::storedKeys().size(), 7);
    // The height goes from 123.5 back to 200, while the bundle identifier, having no default to
    // return to, keeps its value.
    r->restoreDefaults();
    EXPECT_EQ(r->bundleIdentifier(), QStringLiteral("org.test.Other"));
    EXPECT_EQ(r->height(), 200.0);
}

// Records from before the pane record had its last five values, and records whose stored values
// are of the wrong kind, read those values as their defaults; the flags that are never stored are
// off again after the store reopens.
TEST_F(PaneRecordTest, OlderAndMistypedRecordsReadTheirDefaultsAndFlagsAreNeverStored)
{
    start();
    QOPluginSettingsPtr live = QOPluginSettings::create();
    live->setColumn(true);
    live->setDisablesLocking(true);
    live->setWasLocked(true);
    // The height is the control: reading 321 back later shows that the record itself was stored,
    // so flags that read false were left out and not lost with it.
    live->setHeight(321.0);
    const QString liveID = live->identifier();
    // The test's reference goes and the store is closed before the raw inserts, which need a
    // closed file. It also means that the later fetch reads the record from the file and not from
    // this object.
    live.reset();
    QOCoreDataManager::setSharedManager(nullptr);
    insertRaw(storePath(), 701, "QOPluginSettings", QStringLiteral("OLD"),
              {{QStringLiteral("bundleIdentifier"), QStringLiteral("com.velnor.Ombrix.Shellpane")},
               {QStringLiteral("browserID"), qint64(1)}});
    // The bundle identifier is of the right kind, so a bad value must cost its own key and not the
    // whole record. Plain QVariant conversion would turn "yes" into true and "tall" into 0, so the
    // expected false and 200 show that the kind is checked instead of converted.
    insertRaw(storePath(), 702, "QOPluginSettings", QStringLiteral("MISTYPED"),
              {{QStringLiteral("bundleIdentifier"), QStringLiteral("com.velnor.Ombrix.Shellpane")},
               {QStringLiteral("browserID"), QStringLiteral("two")},
               {QStringLiteral("locksModule"), QStringLiteral("yes")},
               {QStringLiteral("collapsed"), QVariantList{true}},
               {QStringLiteral("height"), QStringLiteral("tall")},
               {QStringLiteral("holdingPriority"), QVariantMap{{QStringLiteral("x"), 1}}}});
    start();
    struct Case {
        const char *identifier;
        quint16 browserID;
    };
    // OLD has a valid browserID of 1 and keeps it; the text "two" in MISTYPED gives way to the
    // default 0.
    for (const Case &c : {Case{"OLD", 1}, Case{"MISTYPED", 0}}) {
        SCOPED_TRACE(c.identifier);
        QOPluginSettingsPtr r = QOPluginSettings::settingsWithIdentifier(QString::fromLatin1(c.identifier));
        ASSERT_TRUE(r);
        EXPECT_EQ(r->bundleIdentifier(), QStringLiteral("com.velnor.Ombrix.Shellpane"));
        EXPECT_EQ(r->browserID(), c.browserID);
        EXPECT_FALSE(r->locksModule());
        EXPECT_FALSE(r->collapsed());
        EXPECT_EQ(r->height(), 200.0);
        EXPECT_EQ(r->holdingPriority(), 380.0f);
    }
    QOPluginSettingsPtr again = QOPluginSettings::settingsWithIdentifier(liveID);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->height(), 321.0);
    EXPECT_FALSE(again->isColumn() || again->disablesLocking() || again->wasLocked());
}

TEST_F(PaneRecordTest, ADraggedPaneCarriesItsTwoIdentifiersAndNothingElseReadsAsOne)
{
    start();
    EXPECT_EQ(QOModulePasteboard::typesForPasteboard(QOModulePasteboard::Pasteboard::Drag), QStringList{kQOModulePasteboardType});
    EXPECT_TRUE(QOModulePasteboard::typesForPasteboard(QOModulePasteboard::Pasteboard::General).isEmpty());

    QOPluginSettingsPtr pane = QOPluginSettings::create();
    pane->setBundleIdentifier(QStringLiteral("com.velnor.Ombrix.Shellpane"));
    // Neither 2 nor 99 is a default, so reading 0 and 200 on the other side shows that these
    // values did not travel with the drag.
    pane->setBrowserID(2);
    pane->setHeight(99.0);
    QMimeData drag;
    ASSERT_TRUE(pane->writeToDragData(&drag));
    EXPECT_EQ(drag.formats(), QStringList{kQOModulePasteboardType});
    QOPluginSettingsPtr read = QOPluginSettings::fromDragData(&drag);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->identifier(), pane->identifier());
    EXPECT_EQ(read->bundleIdentifier(), pane->bundleIdentifier());
    EXPECT_EQ(read->managedObjectContext(), nullptr) << "a dragged record is outside the store";
    EXPECT_EQ(read->browserID(), 0);
    EXPECT_EQ(read->height(), 200.0);

    const QString id = QStringLiteral("6D0B5E1A-0000-4000-8000-000000000001");
    const QString bundle = QStringLiteral("com.velnor.Ombrix.Shellpane");
    auto binary = [](const QVariant &v) { return ZKPropertyList::toData(v, ZKPropertyList::Format::Binary); };
    // Both identifiers are valid here, so size is the one ground for refusal. The padding has as
    // many characters as the limit has bytes, and each takes at least a byte, so with the other
    // entries the payload must exceed it.
    QVariantMap large{{QStringLiteral("identifier"), id}, {QStringLiteral("bundleIdentifier"), bundle}};
    large.insert(QStringLiteral("padding"), QString(QOModulePasteboard::kMaximumBytes, QLatin1Char('x')));
    // The XML case holds the same two identifiers as a good payload, which leaves its format as
    // the reason to refuse it. The label goes into the failure message.
    const struct {
        const char *what;
        QByteArray payload;
    } bad[] = {
        {"empty", QByteArray()},
        {"not a property list", QByteArray("bplist00 but nothing after")},
        {"an array", binary(QVariantList{id, bundle})},
        {"no bundle identifier", binary(QVariantMap{{QStringLiteral("identifier"), id}})},
        {"no identifier", binary(QVariantMap{{QStringLiteral("bundleIdentifier"), bundle}})},
        {"an identifier of the wrong kind", binary(QVariantMap{{QStringLiteral("identifier"), 7}, {QStringLiteral("bundleIdentifier"), bundle}})},
        {"a plug-in's record, not a pane's", binary(QVariantMap{{QStringLiteral("bundleIdentifier"), bundle}, {QStringLiteral("infoModulePlugin"), true}})},
        {"text, not binary", ZKPropertyList::toData(QVariantMap{{QStringLiteral("identifier"), id}, {QStringLiteral("bundleIdentifier"), bundle}},
                                                    ZKPropertyList::Format::Xml)},
        {"over 64 KiB", binary(large)},
    };
    for (const auto &c : bad) {
        // The reader gets a bare pointer and leaves ownership here, so each payload is freed at
        // the end of its round.
        std::unique_ptr<QMimeData> data(dragData(c.payload));
        EXPECT_EQ(QOPluginSettings::fromDragData(data.get()), nullptr) << c.what;
    }
    // The good payload under another type is no pane either.
    QMimeData elsewhere;
    // These bytes were accepted above under the right type, so the type alone makes the
    // difference.
    elsewhere.setData(QStringLiteral("text/plain"), drag.data(kQOModulePasteboardType));
    EXPECT_EQ(QOPluginSettings::fromDragData(&elsewhere), nullptr);
    // Nothing too large is written.
    EXPECT_TRUE(QOModulePasteboard::dataWithPropertyList(large).isEmpty());
}
