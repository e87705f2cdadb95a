// Browser windows that come back: what is stored at quit and reopened at launch, the options and
// record every new window takes (stored entries, the default browser set, taking over or copying
// the last key window's shelves), tab sets and browser sets with their storage and editors.
// Real window documents, a real settings store and the real defaults file of the test's home.

#include "OpenDocument.h"
#include "ZKShelvesController.h"
#include "QOBrowserContainerViewController.h"
#include "QOBrowserViewController.h"
#include "QOCoreDataManager.h"
#include "QOPluginSettings.h"
#include "TestDir.h"
#include "ZKBrowserSetManager.h"
#include "ZKBrowserUndoManager.h"
#include "ZKFileBrowsersManager.h"
#include "ZKFileServerRequest.h"
#include "ZKPresetArchive.h"
#include "ZKPropertyList.h"
#include "ZKRevealer.h"
#include "ZKSimpleAlert.h"
#include "ZKTabSetManager.h"
#include "ZKTabbedBrowserView.h"
#include "ZKTabbedBrowserViewMgr.h"
#include "ZKUserDefaults.h"

#include <QApplication>
#include <QDir>
#include <QTest>
#include <QUuid>
#include <gtest/gtest.h>

namespace {

using Shelf = QOWindowSettings::Shelf;

ZKUserDefaults &defaults()
{
    return ZKUserDefaults::standardUserDefaults();
}

ZKFileBrowsersManager &manager()
{
    return ZKFileBrowsersManager::sharedInstance();
}

QList<ZKFileBrowserDocument *> openDocuments()
{
    QList<ZKFileBrowserDocument *> out;
    for (ZKBrowserWindowDocumentKind *kind : ZKRevealer::browserDocuments())
        if (auto *d = dynamic_cast<ZKFileBrowserDocument *>(kind))
            out << d;
    return out;
}

ZKFileBrowserDocument *documentWithIdentifier(const QString &identifier)
{
    for (ZKFileBrowserDocument *d : openDocuments())
        if (d->identifier() == identifier)
            return d;
    return nullptr;
}

// Restored windows after the first open in later turns (while they do, windows become key and
// change the current entry: read it before).
void waitForLaterWindows()
{
    EXPECT_TRUE(QTest::qWaitFor([] { return manager().windowsWaitingToRestore() == 0; }));
}

// Closes every browser window as at quit (records kept).
void closeAllWindows()
{
    for (ZKFileBrowserDocument *d : openDocuments()) {
        d->setTerminating(true);
        d->close();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

ZKTabbedBrowserViewMgr *tabsOf(QOBrowserViewController *pane)
{
    return pane ? pane->tabbedBrowserViewMgr() : nullptr;
}

// The folder names of a pane's tabs, read from their specs (nothing is built for it).
QStringList tabNames(QOBrowserViewController *pane)
{
    QStringList out;
    ZKTabbedBrowserViewMgr *tabs = tabsOf(pane);
    for (qsizetype i = 0; tabs && i < tabs->numberOfTabs(); ++i)
        out << QDir(tabs->tabAtIndex(i)->browserTabSpec()->path()).dirName();
    return out;
}

QList<ZKBrowserTabModelPtr> tabModels(const QStringList &paths)
{
    QList<ZKBrowserTabModelPtr> out;
    for (const QString &path : paths) {
        ZKBrowserTabModelPtr m = ZKBrowserTabModel::create();
        m->setPath(path);
        out << m;
    }
    return out;
}

QStringList names(const QList<ZKBrowserTabModelPtr> &models)
{
    QStringList out;
    for (const ZKBrowserTabModelPtr &m : models)
        out << QDir(m->path()).dirName();
    return out;
}

// Options of a stored window: tabs (and the other pane's when given), a frame, two panes or one.
ZKBrowserOptionsModelPtr storedOptions(const QStringList &tabs, qint64 selected, const QStringList &altTabs = {},
                                       const QRect &frame = {})
{
    ZKBrowserOptionsModelPtr o = ZKBrowserOptionsModel::create();
    o->setTabModels(tabModels(tabs));
    o->setSelectedTab(selected);
    if (!altTabs.isEmpty()) {
        o->setShowDualBrowser(true);
        o->setAltTabModels(tabModels(altTabs));
        o->setAltSelectedTab(altTabs.size() - 1);
    }
    if (!frame.isEmpty()) {
        ZKWindowStateModel state;
        state.setFrame(frame);
        o->setWindowState(state);
    }
    return o;
}

QString newIdentifier()
{
    return ZKFileBrowsersManager::newIdentifier();
}

// What "QODocumentOptions" holds now.
std::optional<ZKFileBrowsersManager::StoredWindows> storedWindows()
{
    return ZKFileBrowsersManager::unarchiveEntries(defaults().dataForKey(kQODocumentOptionsKey));
}

// How many times a defaults key was written.
struct KeyWrites {
    explicit KeyWrites(const QString &key)
        : observation(ZKNotificationCenter::defaultCenter().addObserver(
              QStringLiteral("ZKUserDefaultsDidChangeNotification"), nullptr, [this, key](const ZKNotification &n) {
                  if (n.containsKey(key))
                      ++count;
              }))
    {
    }
    int count = 0;
    ZKObservation observation;
};

class WindowsRestore : public ::testing::Test {
protected:
    void SetUp() override
    {
        QOCoreDataManager::setAlertPresenter([](const QOError &) {});
        QOCoreDataManager::Configuration c;
        c.folderPath = dir.abs(QStringLiteral("Settings"));
        QOCoreDataManager::setSharedManager(QOCoreDataManager::create(c));
        ASSERT_NE(QOCoreDataManager::sharedManager(), nullptr);
        for (const QString &key : {kQODocumentOptionsKey, kQODocumentOptionsUnreadableKey, kZKBrowserOptionsModelLegacyKey,
                                   QStringLiteral("ZKFileBrowserDocument-FileWindow")})
            defaults().removeObjectForKey(key);
        resetManagers();
        ZKSimpleAlert::setPresenter([this](const ZKSimpleAlert::Alert &a) { alerts << a; });
    }
    void TearDown() override
    {
        closeAllWindows();
        resetManagers();
        ZKSimpleAlert::setPresenter({});
        QOCoreDataManager::setSharedManager(nullptr);
        QOCoreDataManager::setAlertPresenter({});
    }
    static void resetManagers()
    {
        manager().clearDocumentOptions();
        manager().setCurrentDocumentOptions(std::nullopt);
        manager().setPreviousDocumentOptions(std::nullopt);
        ZKBrowserSetManager::sharedInstance().editorResults({});
        ZKBrowserSetManager::sharedInstance().writeNow();
        ZKTabSetManager::sharedManager().editorResults({});
        ZKTabSetManager::sharedManager().writeNow();
    }
    static void showAndSettle(ZKFileBrowserDocument *d)
    {
        d->browserWindow()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(d->browserWindow()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return d->shelves()->isUpdated(); }));
    }

    TestDir dir;
    QList<ZKSimpleAlert::Alert> alerts;
};

} // namespace

// Three windows and a key window are stored front last, then the current slot; at the next launch
// the three come back with their tabs, selected tabs, panes and frames, and the current entry.
TEST_F(WindowsRestore, ThreeWindowsAreStoredAndComeBackAsTheyWere)
{
    const QString a = dir.dir("a"), b = dir.dir("b"), c = dir.dir("c");
    struct Window {
        QStringList tabs;
        qint64 selected;
        QStringList altTabs;
        QRect frame;
        QString identifier;
    };
    QList<Window> windows = {{{a, b}, 1, {}, QRect(40, 50, 700, 500), newIdentifier()},
                             {{c}, 0, {a, b, c}, QRect(90, 80, 760, 540), newIdentifier()},
                             {{b, c, a}, 2, {}, QRect(20, 30, 640, 480), newIdentifier()}};
    for (const Window &w : windows) {
        manager().appendDocumentOptions({storedOptions(w.tabs, w.selected, w.altTabs, w.frame), w.identifier});
        ZKFileBrowserDocument::makeDocumentAndShow(true);
    }
    ASSERT_EQ(openDocuments().size(), 3);
    manager().windowDidBecomeKey(documentWithIdentifier(windows.at(1).identifier));
    QStringList frontToBack;
    for (ZKFileBrowserDocument *d : openDocuments())
        frontToBack << d->identifier();

    manager().saveFileBrowsers();
    std::optional<ZKFileBrowsersManager::StoredWindows> stored = storedWindows();
    ASSERT_TRUE(stored);
    QStringList storedOrder;
    for (const ZKDocumentOptionsEntry &e : stored->windows)
        storedOrder << e.identifier;
    QStringList backToFront = frontToBack;
    std::reverse(backToFront.begin(), backToFront.end());
    EXPECT_EQ(storedOrder, backToFront);
    ASSERT_TRUE(stored->current);
    EXPECT_EQ(stored->current->identifier, windows.at(1).identifier);

    closeAllWindows();
    manager().setCurrentDocumentOptions(std::nullopt);

    // The first window opens at once and the others in later turns; a quit before they have come
    // stores them all, in the same order.
    const QByteArray saved = defaults().dataForKey(kQODocumentOptionsKey);
    ASSERT_TRUE(manager().restoreFileBrowsers());
    EXPECT_EQ(openDocuments().size(), 1);
    EXPECT_EQ(manager().windowsWaitingToRestore(), 2);
    manager().saveFileBrowsers();
    stored = storedWindows();
    ASSERT_TRUE(stored);
    storedOrder.clear();
    for (const ZKDocumentOptionsEntry &e : stored->windows)
        storedOrder << e.identifier;
    EXPECT_EQ(storedOrder, backToFront);
    closeAllWindows();
    manager().clearDocumentOptions();
    EXPECT_EQ(manager().windowsWaitingToRestore(), 0);
    defaults().setObject(kQODocumentOptionsKey, saved);
    manager().setCurrentDocumentOptions(std::nullopt);

    ASSERT_TRUE(manager().restoreFileBrowsers());
    ASSERT_TRUE(manager().currentDocumentOptions());
    EXPECT_EQ(manager().currentDocumentOptions()->identifier, windows.at(1).identifier);
    waitForLaterWindows();
    EXPECT_EQ(manager().waitingDocumentOptionsCount(), 0);
    EXPECT_FALSE(manager().restoringBrowsers());
    ASSERT_EQ(openDocuments().size(), 3);
    for (const Window &w : windows) {
        ZKFileBrowserDocument *d = documentWithIdentifier(w.identifier);
        ASSERT_NE(d, nullptr);
        EXPECT_TRUE(d->restoring());
        QOBrowserContainerViewController *container = d->container();
        QStringList expected;
        for (const QString &path : w.tabs)
            expected << QDir(path).dirName();
        const bool dual = !w.altTabs.isEmpty();
        ASSERT_EQ(container->showsTwoPanes(), dual);
        QOBrowserViewController *left = container->leftBrowserViewController();
        EXPECT_EQ(tabNames(left), expected);
        EXPECT_EQ(tabsOf(left)->selectedIndex(), w.selected);
        // Only the shown tab of a pane is built.
        for (qsizetype i = 0; i < tabsOf(left)->numberOfTabs(); ++i)
            EXPECT_EQ(tabsOf(left)->tabAtIndex(i)->viewsHaveBeenBuilt(), i == w.selected) << i;
        // The other pane lists its folder only when it shows.
        EXPECT_EQ(tabsOf(container->rightBrowserViewController())->currentBuiltBrowser() != nullptr, dual);
        if (dual)
            EXPECT_EQ(tabNames(container->rightBrowserViewController()), (QStringList{"a", "b", "c"}));
        EXPECT_EQ(d->browserWindow()->geometry().size(), w.frame.size());
    }
}

// The current slot is always written last, empty without a current entry, so a run without one
// never loses its last window at the next launch.
TEST_F(WindowsRestore, TheCurrentSlotDecidesNothingAboutTheWindows)
{
    const QString a = dir.dir("a");
    const struct {
        const char *what;
        int windows;
        bool current;
    } cases[] = {
        {"two windows, no current entry", 2, false},
        {"two windows and a current entry", 2, true},
        {"no window, a current entry", 0, true},
        {"nothing at all", 0, false},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        QList<ZKDocumentOptionsEntry> entries;
        for (int i = 0; i < k.windows; ++i)
            entries << ZKDocumentOptionsEntry{storedOptions({a}, 0), newIdentifier()};
        std::optional<ZKDocumentOptionsEntry> current;
        if (k.current)
            current = ZKDocumentOptionsEntry{storedOptions({a}, 0), newIdentifier()};
        defaults().setObject(kQODocumentOptionsKey, ZKFileBrowsersManager::archiveEntries(entries, current));
        const QVariantList raw = ZKPropertyList::fromData(defaults().dataForKey(kQODocumentOptionsKey)).toList();
        EXPECT_EQ(raw.size(), k.windows + 1);
        EXPECT_EQ(raw.last().toMap().isEmpty(), !k.current);

        EXPECT_EQ(manager().restoreFileBrowsers(), k.windows > 0);
        EXPECT_EQ(manager().currentDocumentOptions().has_value(), k.current);
        if (k.current)
            EXPECT_EQ(manager().currentDocumentOptions()->identifier, current->identifier);
        waitForLaterWindows();
        EXPECT_EQ(openDocuments().size(), k.windows);
        for (const ZKDocumentOptionsEntry &e : entries)
            EXPECT_NE(documentWithIdentifier(e.identifier), nullptr);
        closeAllWindows();
        resetManagers();
    }
}

// The older key is read once: one window per stored model, each with a new identifier, and the key
// is gone. Stored values that cannot be read are kept aside and restore nothing; entries without a
// usable identifier get new ones.
TEST_F(WindowsRestore, OlderKeyAndBadStoredValues)
{
    const QString a = dir.dir("a"), b = dir.dir("b");
    const QVariantList legacy{storedOptions({a}, 0)->archive().archive(), storedOptions({b}, 0)->archive().archive()};
    defaults().setObject(kZKBrowserOptionsModelLegacyKey, ZKPropertyList::toData(legacy));
    ASSERT_TRUE(manager().restoreFileBrowsers());
    EXPECT_FALSE(defaults().hasStoredValue(kZKBrowserOptionsModelLegacyKey));
    EXPECT_FALSE(manager().currentDocumentOptions());
    waitForLaterWindows();
    QStringList shown;
    for (ZKFileBrowserDocument *d : openDocuments()) {
        EXPECT_TRUE(QOSettings::identifierParsesAsUUID(d->identifier()));
        shown << tabNames(d->container()->leftBrowserViewController());
    }
    shown.sort();
    EXPECT_EQ(shown, (QStringList{"a", "b"}));
    closeAllWindows();
    EXPECT_FALSE(manager().restoreFileBrowsers());   // read once

    const struct {
        const char *what;
        QVariant value;
    } unreadable[] = {
        {"not data", QStringLiteral("windows")},
        {"data that is no property list", QByteArray("garbage")},
        {"a dictionary instead of an array", ZKPropertyList::toData(QVariantMap{{"x", 1}})},
        {"an array with a string in it", ZKPropertyList::toData(QVariantList{QStringLiteral("x"), QVariantMap()})},
        {"an empty array", ZKPropertyList::toData(QVariantList())},
    };
    for (const auto &u : unreadable) {
        SCOPED_TRACE(u.what);
        defaults().setObject(kQODocumentOptionsKey, u.value);
        EXPECT_FALSE(manager().restoreFileBrowsers());
        EXPECT_TRUE(openDocuments().isEmpty());
        EXPECT_FALSE(defaults().hasStoredValue(kQODocumentOptionsKey));
        EXPECT_EQ(defaults().objectForKey(kQODocumentOptionsUnreadableKey), u.value);
    }

    // Identifiers that are missing, not text or not a UUID are replaced; a model that cannot be
    // read gives the default options.
    const QVariantList entries{
        QVariantMap{{kQOBrowserOptionsEntryKey, storedOptions({a}, 0)->archive().archive()}},
        QVariantMap{{kQOBrowserOptionsEntryKey, storedOptions({a}, 0)->archive().archive()}, {kQOWindowIdentifierEntryKey, 7}},
        QVariantMap{{kQOBrowserOptionsEntryKey, storedOptions({a}, 0)->archive().archive()}, {kQOWindowIdentifierEntryKey, "../x"}},
        QVariantMap{{kQOBrowserOptionsEntryKey, QStringLiteral("no model")}, {kQOWindowIdentifierEntryKey, newIdentifier()}},
        QVariantMap()};
    const auto read = ZKFileBrowsersManager::unarchiveEntries(ZKPropertyList::toData(entries));
    ASSERT_TRUE(read);
    ASSERT_EQ(read->windows.size(), 4);
    QSet<QString> identifiers;
    for (const ZKDocumentOptionsEntry &e : read->windows) {
        EXPECT_TRUE(QOSettings::identifierParsesAsUUID(e.identifier)) << e.identifier.toStdString();
        EXPECT_NE(e.browserOptions, nullptr);
        identifiers << e.identifier;
    }
    EXPECT_EQ(identifiers.size(), 4);
    EXPECT_EQ(read->windows.at(3).identifier, entries.at(3).toMap().value(kQOWindowIdentifierEntryKey));
    EXPECT_TRUE(read->windows.at(3).browserOptions->tabModels().isEmpty());
}

// A window opened for a particular folder takes the default options, leaving waiting entries and
// the default browser set for the windows after it.
TEST_F(WindowsRestore, APendingRequestBypassesStoredEntriesAndTheDefaultSet)
{
    const QString a = dir.dir("a"), b = dir.dir("b");
    ZKBrowserSetManager &sets = ZKBrowserSetManager::sharedInstance();
    sets.addBrowserSet(ZKBrowserSet::browserSetWithName("Work", storedOptions({b}, 0)));
    sets.setDefaultName("Work");
    const ZKDocumentOptionsEntry waiting{storedOptions({a}, 0), newIdentifier()};
    manager().appendDocumentOptions(waiting);

    const ZKDocumentOptionsEntry pending = manager().documentOptions(true);
    EXPECT_NE(pending.identifier, waiting.identifier);
    EXPECT_TRUE(pending.browserOptions->tabModels().isEmpty());
    EXPECT_TRUE(pending.browserOptions->syncWithDefaultModel());
    EXPECT_EQ(manager().waitingDocumentOptionsCount(), 1);

    EXPECT_EQ(manager().documentOptions().identifier, waiting.identifier);
    const ZKDocumentOptionsEntry fromSet = manager().documentOptions();
    EXPECT_EQ(names(fromSet.browserOptions->tabModels()), QStringList{"b"});
    EXPECT_NE(fromSet.browserOptions, sets.browserSetWithName("Work")->options());
}

// Windows opened from one browser set each have their own options: two panes in one leave the
// other window and the set alone, and the set keeps what was saved.
TEST_F(WindowsRestore, BrowserSetWindowsDoNotShareTheirOptions)
{
    const QString a = dir.dir("a");
    OpenDocument source(true);
    source.doc->container()->leftBrowserViewController()->tabbedBrowserViewMgr()->addBrowser(
        ZKBrowserTabSpec::spec(ZKFileServerRequest::requestWithDirectory(ZKFileDesc::descNoResolve(a)), 0, {}));
    ZKBrowserSetManager &sets = ZKBrowserSetManager::sharedInstance();
    sets.createBrowserSet(true, "Work", source.doc);
    ASSERT_EQ(sets.defaultName(), "Work");
    const ZKBrowserSetPtr set = sets.browserSetWithName("Work");
    ASSERT_NE(set, nullptr);
    EXPECT_NE(set->options(), source.doc->browserOptions());
    EXPECT_FALSE(set->options()->syncWithDefaultModel());
    source.close();

    auto *first = ZKFileBrowsersManager::sharedInstance().makeDocumentWithModel(set->options());
    auto *second = ZKFileBrowserDocument::makeDocumentAndShow(true);   // New Window: the default set
    ASSERT_NE(first->browserOptions(), second->browserOptions());
    for (ZKFileBrowserDocument *d : {first, second})
        EXPECT_EQ(tabNames(d->container()->leftBrowserViewController()).last(), "a");
    first->container()->toggleDualBrowser();
    EXPECT_TRUE(QTest::qWaitFor([&] { return first->container()->showsTwoPanes(); }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(second->browserOptions()->showDualBrowser());
    EXPECT_FALSE(second->container()->showsTwoPanes());
    EXPECT_FALSE(set->options()->showDualBrowser());
}

// The last key window's record is taken over by a new window only while no open window (shown,
// minimised or hidden) has it, and deleted only then; otherwise the new window gets a copy.
TEST_F(WindowsRestore, RecordsOfOpenWindowsAreNeverTakenOverOrDeleted)
{
    enum class Away { Closed, Hidden, Minimised };
    const struct {
        const char *what;
        Away away;
    } cases[] = {{"closed", Away::Closed}, {"hidden", Away::Hidden}, {"minimised", Away::Minimised}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        auto last = std::make_unique<OpenDocument>(true);
        showAndSettle(last->doc);
        const QString c = last->doc->identifier();
        manager().windowDidBecomeKey(last->doc);
        if (k.away == Away::Closed)
            last->close();
        else if (k.away == Away::Hidden)
            last->window->hide();
        else
            last->window->showMinimized();
        ASSERT_TRUE(ZKRevealer::browserWindows(true).isEmpty());
        const QString taken = manager().windowSettingsIdentifier();
        if (k.away == Away::Closed) {
            EXPECT_EQ(taken, c);
        } else {
            EXPECT_NE(taken, c);
            const QOWindowSettingsPtr copy = QOWindowSettings::settingsWithIdentifier(taken);
            ASSERT_NE(copy, nullptr);
            EXPECT_TRUE(copy->cloned());
            EXPECT_EQ(copy->shelfLayout(Shelf::Left), last->doc->shelves()->windowSettings()->shelfLayout(Shelf::Left));
        }

        // Another window becomes key as the only one shown, after a minimise: the record of the
        // last key window goes only when no open window has it.
        manager().appendDocumentOptions({ZKBrowserOptionsModel::create(), newIdentifier()});
        OpenDocument other(true);
        showAndSettle(other.doc);
        manager().setPreviousDocumentOptions(ZKDocumentOptionsEntry{nullptr, newIdentifier()});
        manager().setCurrentDocumentOptions(ZKDocumentOptionsEntry{nullptr, c});
        manager().windowDidBecomeKey(other.doc);
        EXPECT_EQ(QOWindowSettings::settingsWithIdentifier(c) == nullptr, k.away == Away::Closed);
        EXPECT_EQ(manager().currentDocumentOptions()->identifier, other.doc->identifier());
        other.close();
        last.reset();
        closeAllWindows();
        resetManagers();
    }
}

// A new window copies the shelves of the shown key window; its panes work on their own module
// records, so closing it leaves the source window's records alone.
TEST_F(WindowsRestore, ClosingACopiedWindowLeavesTheSourceModules)
{
    OpenDocument source(true);
    showAndSettle(source.doc);
    manager().windowDidBecomeKey(source.doc);
    const QStringList sourceModules = source.doc->shelves()->windowSettings()->shelfLayout(Shelf::Left).value("3").toStringList();
    ASSERT_EQ(sourceModules.size(), 2);

    auto copy = std::make_unique<OpenDocument>(true);   // takes documentOptions: a copied record
    showAndSettle(copy->doc);
    ASSERT_NE(copy->doc->identifier(), source.doc->identifier());
    ASSERT_TRUE(copy->doc->shelves()->windowSettings()->cloned());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !copy->doc->shelves()->isSaveScheduled(); }));
    const QStringList copyModules = copy->doc->shelves()->windowSettings()->shelfLayout(Shelf::Left).value("3").toStringList();
    ASSERT_EQ(copyModules.size(), 2);
    for (const QString &m : copyModules)
        EXPECT_FALSE(sourceModules.contains(m));

    // Closed while the source is shown: its record and its own modules go, the source's stay.
    const QString copyId = copy->doc->identifier();
    copy->window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(QOWindowSettings::settingsWithIdentifier(copyId), nullptr);
    for (const QString &m : sourceModules)
        EXPECT_NE(QOPluginSettings::settingsWithIdentifier(m), nullptr) << m.toStdString();
    for (const QString &m : copyModules)
        EXPECT_EQ(QOPluginSettings::settingsWithIdentifier(m), nullptr) << m.toStdString();
}

// Tab sets: stored once per burst, replaced by name at the end, edited, the key gone with the last set.
TEST_F(WindowsRestore, TabSetsAreStoredOncePerBurstAndEdited)
{
    ZKTabSetManager &sets = ZKTabSetManager::sharedManager();
    const QString a = dir.dir("a"), b = dir.dir("b");
    KeyWrites writes(kZKTabSetManagerPreferenceKey);
    for (const char *name : {"One", "Two", "Three"})
        sets.addTabSet(ZKTabSet::tabSet(QString::fromLatin1(name), tabModels({a, b}), 1));
    EXPECT_TRUE(sets.isSavePending());
    EXPECT_EQ(writes.count, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sets.isSavePending(); }, 5000));
    EXPECT_EQ(writes.count, 1);

    const auto decoded = [] {
        QStringList out;
        const auto stored = ZKPresetArchive::read(kZKTabSetManagerPreferenceKey);
        for (const QVariant &archive : stored ? stored->sets : QVariantList()) {
            auto coder = ZKKeyedUnarchiver::open(archive, ZKTabSet::staticClassName());
            const ZKTabSetPtr set = coder ? ZKTabSet::fromCoder(*coder) : nullptr;
            out << (set ? QStringLiteral("%1:%2:%3").arg(set->name(), names(set->tabModels()).join('+')).arg(set->selectedTab())
                        : QStringLiteral("?"));
        }
        return out;
    };
    EXPECT_EQ(decoded(), (QStringList{"One:a+b:1", "Two:a+b:1", "Three:a+b:1"}));

    // Saving under an existing name replaces that set; the new one comes last.
    OpenDocument d(true);
    d.doc->container()->leftBrowserViewController()->tabbedBrowserViewMgr()->addBrowser(
        ZKBrowserTabSpec::spec(ZKFileServerRequest::requestWithDirectory(ZKFileDesc::descNoResolve(b)), 0, {}));
    sets.newTabSetMessage(true, "One", d.doc->container());
    sets.newTabSetMessage(false, "Ignored", d.doc->container());
    sets.newTabSetMessage(true, "", d.doc->container());
    EXPECT_EQ(sets.tabSetNames(), (QStringList{"Two", "Three", "One"}));
    EXPECT_EQ(names(sets.tabSetWithName("One")->tabModels()).last(), "b");

    // The editor's list: reordered, one renamed, one deleted.
    const QList<QVariantMap> edited{{{"name", "Renamed"}, {"tabSet", QVariant::fromValue(sets.tabSetWithName("Three"))}},
                                    {{"name", "Two"}, {"tabSet", QVariant::fromValue(sets.tabSetWithName("Two"))}}};
    sets.editorResults(edited);
    EXPECT_EQ(sets.tabSetNames(), (QStringList{"Renamed", "Two"}));
    sets.writeNow();
    EXPECT_EQ(decoded(), (QStringList{"Renamed:a+b:1", "Two:a+b:1"}));

    // The tab bar learns the names through its notification.
    QStringList heard;
    ZKNotificationCenter::defaultCenter().post(kZKTabBarNamesNotificationName, nullptr,
                                               {{kZKTabBarNamesMutableArrayKey, QVariant::fromValue(&heard)}});
    EXPECT_EQ(heard, (QStringList{"Renamed", "Two"}));

    // A fresh read of the defaults gives the same list.
    sets.loadFromPrefs();
    EXPECT_EQ(sets.tabSetNames(), (QStringList{"Renamed", "Two"}));

    for (const ZKTabSetPtr &s : sets.tabSets())
        sets.deleteTabSet(s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sets.isSavePending(); }, 5000));
    EXPECT_FALSE(defaults().hasStoredValue(kZKTabSetManagerPreferenceKey));
}

// Opening a tab set: tabs for the folders that still exist, the earlier tabs closed (each one can be
// reopened), the set's selected tab; a set whose folders are all gone changes nothing.
TEST_F(WindowsRestore, OpeningATabSetReplacesThePaneTabs)
{
    const QString a = dir.dir("a"), b = dir.dir("b"), c = dir.dir("c");
    OpenDocument d(true);
    QOBrowserViewController *pane = d.doc->container()->leftBrowserViewController();
    ZKTabbedBrowserViewMgr *tabs = tabsOf(pane);
    tabs->addBrowser(ZKBrowserTabSpec::spec(ZKFileServerRequest::requestWithDirectory(ZKFileDesc::descNoResolve(c)), 0, {}));
    const QStringList before = tabNames(pane);
    auto *undo = qobject_cast<ZKSharedUndoManager *>(pane->undoManager());
    ASSERT_NE(undo, nullptr);
    const qsizetype closedBefore = undo->closeTabTokens().size();

    d.doc->container()->setTabSet(ZKTabSet::tabSet("Gone", tabModels({dir.abs("missing1"), dir.abs("missing2")}), 0));
    EXPECT_EQ(tabNames(pane), before);

    d.doc->container()->setTabSet(ZKTabSet::tabSet("Set", tabModels({a, dir.abs("missing"), b}), 1));
    EXPECT_EQ(tabNames(pane), (QStringList{"a", "b"}));
    EXPECT_EQ(tabs->selectedIndex(), 1);
    EXPECT_EQ(undo->closeTabTokens().size(), closedBefore + before.size());

    // An index out of range leaves the selection where the tabs put it.
    d.doc->container()->setTabSet(ZKTabSet::tabSet("Far", tabModels({c}), 5));
    EXPECT_EQ(tabNames(pane), QStringList{"c"});
}

// Browser sets: stored with the default name, renamed by the editor (the default follows), the
// default cleared when its set goes; a window saved as a set is the default.
TEST_F(WindowsRestore, BrowserSetsStorageAndEditor)
{
    ZKBrowserSetManager &sets = ZKBrowserSetManager::sharedInstance();
    const QString a = dir.dir("a");
    KeyWrites writes(kZKBrowserSetManagerPreferenceKey);
    sets.addBrowserSet(ZKBrowserSet::browserSetWithName("Plain", storedOptions({a}, 0)));
    sets.addBrowserSet(ZKBrowserSet::browserSetWithName("Dual", storedOptions({a}, 0, {a})));
    sets.setDefaultName("Dual");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sets.isSavePending(); }, 5000));
    EXPECT_EQ(writes.count, 1);
    auto stored = ZKPresetArchive::read(kZKBrowserSetManagerPreferenceKey);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->sets.size(), 2);
    EXPECT_EQ(stored->outer.value(kZKDefaultBrowserSetNameKey).toString(), "Dual");

    sets.editorResults({{{"name", "Two panes"}, {"browserSet", QVariant::fromValue(sets.browserSetWithName("Dual"))}},
                        {{"name", "Plain"}, {"browserSet", QVariant::fromValue(sets.browserSetWithName("Plain"))}}});
    EXPECT_EQ(sets.browserSetNames(), (QStringList{"Two panes", "Plain"}));
    EXPECT_EQ(sets.defaultName(), "Two panes");
    EXPECT_TRUE(sets.defaultBrowserSet()->options()->showDualBrowser());
    sets.writeNow();
    sets.loadFromPreferences();
    EXPECT_EQ(sets.browserSetNames(), (QStringList{"Two panes", "Plain"}));
    EXPECT_EQ(sets.defaultName(), "Two panes");

    sets.editorResults({{{"name", "Plain"}, {"browserSet", QVariant::fromValue(sets.browserSetWithName("Plain"))}}});
    EXPECT_TRUE(sets.defaultName().isNull());
    sets.writeNow();
    stored = ZKPresetArchive::read(kZKBrowserSetManagerPreferenceKey);
    ASSERT_TRUE(stored);
    EXPECT_FALSE(stored->outer.contains(kZKDefaultBrowserSetNameKey));

    sets.editorResults({});
    sets.writeNow();
    EXPECT_FALSE(defaults().hasStoredValue(kZKBrowserSetManagerPreferenceKey));
}

// The key window is followed from the application's focus changes, and a minimised window is
// recorded as the one minimised.
TEST_F(WindowsRestore, KeyWindowAndMinimisingAreFollowed)
{
    OpenDocument first(true), second(true);
    for (OpenDocument *d : {&first, &second}) {
        d->window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(d->window));
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return manager().currentDocumentOptions() && manager().currentDocumentOptions()->identifier == d->doc->identifier();
        }));
    }
    EXPECT_EQ(manager().currentDocumentOptions()->browserOptions, second.doc->browserOptions());
    first.window->showMinimized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return manager().previousDocumentOptions().has_value(); }));
    EXPECT_EQ(manager().previousDocumentOptions()->identifier, first.doc->identifier());
}
