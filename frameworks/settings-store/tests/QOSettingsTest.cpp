/*
 * Exercises settings records from creation to deletion: defaults, named presets, key observers and
 * defaults taken from the user defaults. Each test first calls start(), which installs the shared
 * store, and then works through the static methods of QOTestSettings or QOTerminalSettings. Saving
 * a preset adds a record of the same class under the given name, and the selected one is listed
 * with the suffix "_QOSelectedSettings". Tests that need data from an earlier session close the
 * store, or drop their records and start it again, so that values come from the file.
 */
#include "StoreFixture.h"

#include "QOTerminalSettings.h"
#include "QOValueArchive.h"
#include "ZKNotificationCenter.h"
#include "ZKPropertyList.h"
#include "ZKUserDefaults.h"

namespace {
using SettingsTest = StoreFixture;

// Writes each change down as "key=new value", such as "count=4". If the change carries no new
// value, nothing follows the equals sign.
struct Recorder : QOKeyValueObserver {
    QStringList seen;
    void observeValueForKeyPath(const QString &keyPath, QOManagedObject *, const QVariantMap &change, void *) override
    {
        seen << keyPath + QLatin1Char('=') + change.value(kQOKeyValueChangeNewKey).toString();
    }
};

// Counts the change notifications that s posts while the action runs; those of other records are
// filtered out by the object argument. The handler refers to n, so the observation is declared
// after it and is destroyed first.
int countChanges(QOSettings *s, const std::function<void()> &action)
{
    int n = 0;
    ZKObservation o = ZKNotificationCenter::defaultCenter().addObserver(kQOSettingsChangedNotification, s,
                                                                        [&](const ZKNotification &) { ++n; });
    action();
    return n;
}
} // namespace

TEST_F(SettingsTest, NewRecordHasAUUIDAndExactlyItsDefaults)
{
    start();
    auto s = QOTestSettings::create();
    ASSERT_TRUE(s);
    EXPECT_TRUE(QOSettings::identifierParsesAsUUID(s->identifier())) << s->identifier().toStdString();
    EXPECT_TRUE(s->isDefault(false));
    EXPECT_TRUE(s->isDefault(true));
    EXPECT_EQ(s->count(), 3);
    EXPECT_EQ(s->title(), QStringLiteral("untitled"));
    EXPECT_NE(QOTestSettings::create()->identifier(), s->identifier());
    EXPECT_EQ(countChanges(s.get(), [&] { s->restoreDefaults(); }), 0);   // already default: nothing posted
    // Going from 3 to 9 posts once, and so does the restore from 9 to 3 below; a restore with
    // nothing to change posts nothing.
    EXPECT_EQ(countChanges(s.get(), [&] { s->setCount(9); }), 1);
    EXPECT_FALSE(s->isDefault(false));
    EXPECT_EQ(countChanges(s.get(), [&] { s->restoreDefaults(); }), 1);
    EXPECT_TRUE(s->isDefault(false));
    // Such a record belongs to no context, yet it still starts out with the defaults.
    auto scratch = QOTestSettings::emptySettings();
    ASSERT_TRUE(scratch);
    EXPECT_EQ(scratch->managedObjectContext(), nullptr);
    EXPECT_TRUE(scratch->isDefault(false));
}

// A record written before its class gained keys gets their defaults when fetched; keys with
// values keep them.
TEST_F(SettingsTest, MissingValuesAreFilledFromTheDefaultsOnFetch)
{
    // Starting once creates the store file and its tables, which insertRaw() relies on; the store
    // is closed again before the row goes in.
    start();
    QOCoreDataManager::setSharedManager(nullptr);
    insertRaw(storePath(), 7, "QOTestSettings", QStringLiteral("OLD"), {{QStringLiteral("count"), qint64(11)}});

    QOCoreDataManager *m = start();
    auto s = QOTestSettings::settingsWithIdentifier(QStringLiteral("OLD"));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->count(), 11);
    EXPECT_EQ(s->title(), QStringLiteral("untitled"));
    EXPECT_TRUE(s->valueForKey(QStringLiteral("enabled")).toBool());
    EXPECT_FALSE(s->isUpdated());          // filling in is no change to write
    EXPECT_FALSE(m->isSavePending());
}

TEST_F(SettingsTest, PresetsSaveListRestoreAndDelete)
{
    start();
    auto s = QOTestSettings::create();
    s->setCount(5);
    ASSERT_TRUE(s->saveWithIdentifier(QStringLiteral("Five")));
    s->setCount(6);
    ASSERT_TRUE(s->saveWithIdentifier(QStringLiteral("Six")));
    // Saving under a name already used by a preset replaces that preset. The count of 3 below is
    // the live record plus Five and Six.
    ASSERT_TRUE(s->saveWithIdentifier(QStringLiteral("Six")));   // again: still one record of that name
    EXPECT_EQ(QOCoreDataManager::sharedManager()->objectsWithClass(QStringLiteral("QOTestSettings")).size(), 3u);

    // Sorted first, so the check doesn't depend on the order of the list. Six was saved last and
    // carries the mark of the selected preset.
    QStringList names = s->savedIdentifiers();
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("Five"), QStringLiteral("Six_QOSelectedSettings")}));

    s->restoreWithIdentifier(QStringLiteral("Five"));
    EXPECT_EQ(s->count(), 5);
    // An unknown name leaves the values alone, so count stays 5, whereas a null name goes back to
    // the defaults.
    s->restoreWithIdentifier(QStringLiteral("No such preset"));
    EXPECT_EQ(s->count(), 5);
    s->restoreWithIdentifier(QString());
    EXPECT_TRUE(s->isDefault(false));

    s->deleteWithIdentifier(QStringLiteral("Five"));
    // Six is now listed without the suffix, because Five and then the defaults were restored after
    // it was saved.
    EXPECT_EQ(s->savedIdentifiers(), QStringList{QStringLiteral("Six")});
    s->deleteWithIdentifiers({QStringLiteral("Six")});
    EXPECT_TRUE(s->savedIdentifiers().isEmpty());
    EXPECT_TRUE(QOTestSettings::create()->savedIdentifiers().isEmpty());   // only UUID-named siblings
}

// A preset never replaces a live record: names in the form of a UUID and names of live records
// are refused, and the live records stay.
TEST_F(SettingsTest, PresetNamesThatWouldReplaceALiveRecordAreRefused)
{
    start();
    auto live = QOTestSettings::create();
    live->setCount(77);
    auto pane = QOTestSettings::create();
    // This live record has no UUID for a name, so a check of the name's form alone would let
    // "left-pane" through; the live records have to be looked at too.
    pane->setIdentifier(QStringLiteral("left-pane"));
    pane->setCount(88);
    auto editor = QOTestSettings::create();
    editor->setCount(1);

    // The first live identifier comes as it is, in lower case and in braces, since all three parse
    // as the same UUID. The all-zero UUID names no record here and is refused for its form. The
    // editor's own identifier, a null name and one of blanks are refused as well.
    const QStringList refused = {live->identifier(), live->identifier().toLower(), QStringLiteral("{") + live->identifier() + QStringLiteral("}"),
                                 QStringLiteral("00000000-0000-0000-0000-000000000000"), QStringLiteral("left-pane"),
                                 editor->identifier(), QString(), QStringLiteral("  ")};
    for (const QString &name : refused) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(editor->saveWithIdentifier(name));
    }
    EXPECT_FALSE(live->hasBeenDeleted());
    EXPECT_FALSE(pane->hasBeenDeleted());
    // Fetching by name as well as asking the old objects also catches a record that was swapped
    // for a new one: the editor's count of 1 would show up in place of 77 or 88.
    EXPECT_EQ(QOTestSettings::settingsWithIdentifier(live->identifier())->count(), 77);
    EXPECT_EQ(QOTestSettings::settingsWithIdentifier(QStringLiteral("left-pane"))->count(), 88);
    EXPECT_TRUE(editor->savedIdentifiers().isEmpty());
    EXPECT_TRUE(editor->saveWithIdentifier(QStringLiteral("Mine")));   // an ordinary name is fine
}

TEST_F(SettingsTest, PresetsSurviveReopening)
{
    start();
    auto s = QOTestSettings::create();
    s->setTitle(QStringLiteral("saved"));
    ASSERT_TRUE(s->saveWithIdentifier(QStringLiteral("Saved one")));
    const QString id = s->identifier();
    // With the record released and the store restarted on the same folder, the list below has to
    // come from the file, the selection mark included.
    s.reset();
    start();
    auto again = QOTestSettings::settingsWithIdentifier(id);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->savedIdentifiers(), QStringList{QStringLiteral("Saved one_QOSelectedSettings")});
}

TEST_F(SettingsTest, ObserversRegisterOnceAndRemovalIsIdempotent)
{
    start();
    auto s = QOTestSettings::create();
    Recorder r;
    s->addObserver(&r, QStringLiteral("count"), QOKeyValueObservingNew);
    // A second registration of the same observer for the same key is ignored, so the one change to
    // 4 is recorded once.
    s->addObserver(&r, QStringLiteral("count"), QOKeyValueObservingNew);
    EXPECT_EQ(s->observationCount(QStringLiteral("count")), 1);
    s->setCount(4);
    EXPECT_EQ(r.seen, QStringList{QStringLiteral("count=4")});
    s->removeObserver(&r, QStringLiteral("count"));
    EXPECT_EQ(s->observationCount(QStringLiteral("count")), 0);
    EXPECT_NO_THROW(s->removeObserver(&r, QStringLiteral("count")));
    EXPECT_NO_THROW(s->removeObserver(&r, QStringLiteral("title")));   // never registered
    s->setCount(5);
    EXPECT_EQ(r.seen.size(), 1);

    // Deleting the record ends this registration by itself, and the owner's later removal must
    // then be harmless.
    s->addObserver(&r, QStringLiteral("count"));
    s->deleteSettings();
    EXPECT_TRUE(s->isDeleted());
    EXPECT_EQ(s->observationCount(QStringLiteral("count")), 0);
    EXPECT_NO_THROW(s->removeObserver(&r, QStringLiteral("count")));
}

TEST_F(SettingsTest, AnObserverThatGoesAwayIsNotCalled)
{
    start();
    auto s = QOTestSettings::create();
    {
        // The recorder is destroyed while still registered. The record has to drop it, or the next
        // change would call into a dead object.
        Recorder gone;
        s->addObserver(&gone, QStringLiteral("count"), QOKeyValueObservingNew);
    }
    EXPECT_NO_FATAL_FAILURE(s->setCount(8));
    EXPECT_EQ(s->observationCount(QStringLiteral("count")), 0);
}

TEST_F(SettingsTest, TerminalDefaultsComeFromTheUserDefaults)
{
    start();
    ZKUserDefaults &d = ZKUserDefaults::standardUserDefaults();
    // Created before any user default is set, so it shows the built-in fallbacks. It is kept to
    // the end, where the changed defaults make the same untouched record differ from them.
    auto plain = QOTerminalSettings::create();
    EXPECT_EQ(plain->startupCommand(), QString(QStringLiteral("")));
    EXPECT_FALSE(plain->runsStartupCommand());
    EXPECT_TRUE(plain->isDefault(false));

    d.setBool(QStringLiteral("ZKTerminalOptionKeyMeta"), true);
    d.setInteger(QStringLiteral("ZKTerminalCursorShape"), 2);
    d.setObject(QStringLiteral("ZKTerminalStartupCommand"), QStringLiteral("htop"));
    QFont f(QStringLiteral("DejaVu Sans Mono"), 15);
    // The font goes in as property list bytes and the colour below as the archive itself; both
    // forms are read.
    d.setObject(QStringLiteral("ZKTerminalFont"), ZKPropertyList::toData(QOValueArchive::archiveFont(f)));
    d.setObject(QStringLiteral("ZKTerminalTextColor"), QOValueArchive::archiveColor(QColor(1, 2, 3)));
    d.setObject(QStringLiteral("ZKTerminalCursorColor"), QVariantMap{{QStringLiteral("$class"), QStringLiteral("NSImage")}});

    auto t = QOTerminalSettings::create();
    EXPECT_TRUE(t->useOptionAsMeta());
    EXPECT_EQ(t->cursorShape(), 2);
    EXPECT_EQ(t->startupCommand(), QStringLiteral("htop"));
    EXPECT_EQ(t->font().pointSizeF(), 15.0);
    EXPECT_EQ(t->foregroundColor(), QColor(1, 2, 3));
    EXPECT_EQ(t->cursorColor(), QColor(Qt::gray));   // an archive of another class is not used
    EXPECT_EQ(QOTerminalSettings::observedKeys().size(), 11);
    EXPECT_FALSE(QOTerminalSettings::observedKeys().contains(QStringLiteral("startupCommand")));
    EXPECT_FALSE(plain->isDefault(false));   // the defaults are read again each time
}
