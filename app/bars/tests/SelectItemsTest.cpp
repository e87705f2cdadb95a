// Select Items: the criteria over real files, the archive and its keys, the date thresholds, the
// sheet selecting in a view, and a kind answer that arrives after the view closed.

#include "PerTestReset.h"
#include "TestDir.h"
#include "ViewOptionStores.h"
#include "ZKBrowserViewController.h"
#include "ZKFileServerItem.h"
#include "ZKKeyedArchive.h"
#include "ZKSelectionPanelController.h"
#include "ZKSelectionPanelModel.h"
#include "ZKUserDefaults.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Every test of this executable starts with no Select Items criteria saved and with the view
// options of a first launch (the panels and windows of the bars change both as they go).
const PerTestReset freshPreferences([] {
    // A ZKSelectionPanelModel loads the archive stored under this key when it is constructed, so
    // criteria left by one test would otherwise become the starting values of the next.
    ZKUserDefaults::standardUserDefaults().removeObjectForKey(kZKSelectionPanelModelKey);
    emptyViewOptionStores();
});
// The path need not exist: the date test passes a name that was never created.
ZKFileDescPtr D(const QString &path) { return ZKFileDesc::descNoResolve(path); }

// A view that shows given items and records what is selected.
struct FakeView : ZKBrowserViewController {
    ZKFileServerItemList items;
    // Positions in `items`, in the order they were selected. They must be valid there, since
    // selectedNames() looks them up directly.
    QList<qsizetype> selected;
    FakeView() : ZKBrowserViewController(1) {}
    ZKFileServerItemList visibleItems() const override { return items; }
    void deselectAll() override { selected.clear(); }
    qsizetype numItemsSelected() const override { return selected.size(); }
    // Follows the extend rule the sheet relies on: with {2} selected, indexes {0} give {0} when
    // `extend` is false and {2, 0} when it is true.
    void selectVisibleIndexes(const QList<qsizetype> &indexes, bool extend) override
    {
        if (!extend)
            selected.clear();
        // An index that is already selected is skipped, so numItemsSelected() counts an item once
        // even when an extending selection finds it again.
        for (qsizetype i : indexes)
            if (!selected.contains(i))
                selected.append(i);
    }
    void scrollToSelection() override {}
    // Sorted, so a test can compare names without depending on the order in which the items were
    // selected.
    QStringList selectedNames() const
    {
        QStringList out;
        for (qsizetype i : selected)
            out << items[i]->desc()->name();
        out.sort();
        return out;
    }
};
}

// Runs each case over one folder of real files, once through the model's own test function and
// once through a prepared Matcher, and requires the same names from both.
TEST(SelectItemsModel, CriteriaOverRealFiles)
{
    TestDir d;
    // Plain names, and names that are not plain ASCII (decoded before they are compared), a hidden
    // file whose whole name follows its period, and a name that ends in one.
    for (const char *name : {"report.txt", "Report.md", "abcdef", "xabc", "abcabc", "photo.jpg", "photo.JPG", "noext", "bar.txt",
                             "café.JPG", ".jpg", "trail.", "tab\tphoto.jpg", "a.tar.gz"})
        d.file(QString::fromUtf8(name), "x");
    struct Case {
        const char *what;
        // Applied to a new model, so a case states just the criteria that differ from the
        // first-use values.
        std::function<void(ZKSelectionPanelModel &)> set;
        // Also decides the page of the prepared matcher: matchesName gives the name page, anything
        // else the extension page.
        bool (ZKSelectionPanelModel::*test)(const ZKFileDescPtr &) const;
        QStringList matches;
    };
    // Name criteria see the name without its extension and must all hold: "report.txt" is compared
    // as "report", so "port" is found and an ending of "txt" is not. Names ignore case at first
    // use and extensions do not, which is why "port" also finds "Report.md" while ".JPG" leaves
    // out "photo.jpg". The period before an extension is optional. With no criterion set nothing
    // matches, rather than everything.
    const Case cases[] = {
        {"contains port (extension left out)", [](auto &m) { m.nameContains = "port"; }, &ZKSelectionPanelModel::matchesName, {"Report.md", "report.txt"}},
        {"ends with txt never sees the extension", [](auto &m) { m.nameEndsWith = "txt"; }, &ZKSelectionPanelModel::matchesName, {}},
        {"case kept", [](auto &m) { m.nameContains = "report"; m.nameIgnoreCase = false; }, &ZKSelectionPanelModel::matchesName, {"report.txt"}},
        {"begins with abc", [](auto &m) { m.nameStartsWith = "abc"; }, &ZKSelectionPanelModel::matchesName, {"abcabc", "abcdef"}},
        {"ends with abc", [](auto &m) { m.nameEndsWith = "abc"; }, &ZKSelectionPanelModel::matchesName, {"abcabc", "xabc"}},
        {"contains a and begins with b", [](auto &m) { m.nameContains = "a"; m.nameStartsWith = "b"; }, &ZKSelectionPanelModel::matchesName, {"bar.txt"}},
        {"nothing asked", [](auto &) {}, &ZKSelectionPanelModel::matchesName, {}},
        {"ends with é (extension left out)", [](auto &m) { m.nameEndsWith = "é"; }, &ZKSelectionPanelModel::matchesName, {"café.JPG"}},
        {"contains a control character, as shown", [](auto &m) { m.nameContains = QString(QChar(0x2409)); }, &ZKSelectionPanelModel::matchesName, {"tab\tphoto.jpg"}},
        {"ends with a period", [](auto &m) { m.nameEndsWith = "l."; }, &ZKSelectionPanelModel::matchesName, {"trail."}},
        {".JPG exactly", [](auto &m) { m.extensionText = ".JPG"; }, &ZKSelectionPanelModel::matchesExtension, {"café.JPG", "photo.JPG"}},
        {".JPG ignoring case", [](auto &m) { m.extensionText = ".JPG"; m.extensionIgnoreCase = true; }, &ZKSelectionPanelModel::matchesExtension,
         {"café.JPG", "photo.JPG", "photo.jpg", "tab\tphoto.jpg"}},
        {"a lone period", [](auto &m) { m.extensionText = "."; }, &ZKSelectionPanelModel::matchesExtension, {}},
        {"contains, begins and ends ignoring case", [](auto &m) { m.nameContains = "CAB"; m.nameStartsWith = "A"; m.nameEndsWith = "BC"; },
         &ZKSelectionPanelModel::matchesName, {"abcabc"}},
        {"a criterion longer than every name", [](auto &m) { m.nameStartsWith = "abcdefghijklmnopqrstuvwxyz"; }, &ZKSelectionPanelModel::matchesName, {}},
        {"the hidden file's whole name is its name", [](auto &m) { m.nameStartsWith = ".jp"; }, &ZKSelectionPanelModel::matchesName, {".jpg"}},
        {"no extension to a hidden file", [](auto &m) { m.extensionText = "jpg"; }, &ZKSelectionPanelModel::matchesExtension,
         {"photo.jpg", "tab\tphoto.jpg"}},
        {"a two-part extension never matches the last part", [](auto &m) { m.extensionText = "tar.gz"; }, &ZKSelectionPanelModel::matchesExtension, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ZKSelectionPanelModel m;
        // Has to come before the criteria are set. A model that still saves would store them when
        // it goes out of scope, and the next case's model would load them: "port" from the first
        // case would then restrict the second.
        m.setSavesToPreferences(false);
        c.set(m);
        // The test of one item, and the prepared test the sheet runs over many, answer alike.
        const ZKSelectionPanelModel::Matcher prepared(m, c.test == &ZKSelectionPanelModel::matchesName ? ZKSelectionPanelModel::kNamePage
                                                                                                       : ZKSelectionPanelModel::kExtensionPage);
        QStringList got, gotPrepared;
        // QDir::Hidden is needed for ".jpg" to be listed at all; without it the hidden file cases
        // would test nothing.
        for (const QString &name : QDir(d.path()).entryList(QDir::Files | QDir::Hidden)) {
            if ((m.*c.test)(D(d.abs(name))))
                got << name;
            if (prepared(D(d.abs(name))))
                gotPrepared << name;
        }
        // Both sides are put in QString order, where capitals come first ("Report.md" before
        // "report.txt"), because the folder listing and the case table may order names
        // differently.
        got.sort();
        gotPrepared.sort();
        QStringList want = c.matches;
        want.sort();
        EXPECT_EQ(got, want);
        EXPECT_EQ(gotPrepared, want);
    }
}

TEST(SelectItemsModel, DateThresholdsFallAtTheStartOfDaysWeeksAndMonths)
{
    // Wednesday 16 December 2026, 15:30.
    const QDateTime now(QDate(2026, 12, 16), QTime(15, 30));
    // The locale supplies the first day of the week: Monday for Germany, Sunday for the United
    // States.
    const QLocale monday(QLocale::German, QLocale::Germany), sunday(QLocale::English, QLocale::UnitedStates);
    // Indexes 0 to 5 mean today, yesterday, this week, last week, this month and last month. For
    // Wednesday the 16th the week began on Monday the 14th or Sunday the 13th, and last week seven
    // days earlier, on the 7th or the 6th.
    const struct { int index; QLocale locale; QDate day; } cases[] = {
        {0, monday, {2026, 12, 16}}, {1, monday, {2026, 12, 15}},
        {2, monday, {2026, 12, 14}}, {2, sunday, {2026, 12, 13}},
        {3, monday, {2026, 12, 7}},  {3, sunday, {2026, 12, 6}},
        {4, monday, {2026, 12, 1}},  {5, monday, {2026, 11, 1}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.index);
        // The result is midnight at the start of the day, although `now` is 15:30.
        EXPECT_EQ(ZKSelectionPanelModel::dateForMenuIndex(c.index, now, c.locale), QDateTime(c.day, QTime(0, 0)));
    }
    // An index outside the menu gives an invalid date, not the nearest entry.
    EXPECT_FALSE(ZKSelectionPanelModel::dateForMenuIndex(6, now).isValid());
    EXPECT_FALSE(ZKSelectionPanelModel::dateForMenuIndex(-1, now).isValid());
    // January: last month is in the year before.
    EXPECT_EQ(ZKSelectionPanelModel::dateForMenuIndex(5, QDateTime(QDate(2027, 1, 3), QTime(1, 0))), QDateTime(QDate(2026, 12, 1), QTime(0, 0)));
    // Must agree with the indexes that dateForMenuIndex accepts, 0 to 5.
    EXPECT_EQ(ZKSelectionPanelModel::dateMenu().size(), 6);

    TestDir d;
    d.file("old", "x");
    d.file("new", "x");
    // Three days back is before the start of yesterday at whatever hour the test runs, so "old"
    // stays outside the threshold used below.
    d.setTime("old", QDateTime::currentDateTime().addDays(-3));
    ZKSelectionPanelModel m;
    m.setSavesToPreferences(false);
    m.modificationDateEnabled = true;
    // Start of yesterday by the real clock, because the files carry real times. The creation date
    // is not enabled, so its threshold is passed empty.
    const QDateTime since = ZKSelectionPanelModel::dateForMenuIndex(1);
    EXPECT_TRUE(m.matchesDates(D(d.abs("new")), since, {}));
    EXPECT_FALSE(m.matchesDates(D(d.abs("old")), since, {}));
    const ZKSelectionPanelModel::Matcher prepared(m, ZKSelectionPanelModel::kDatePage, since, {});
    EXPECT_TRUE(prepared(D(d.abs("new"))));
    EXPECT_FALSE(prepared(D(d.abs("old"))));
    // A file that does not exist has no date to compare and does not match.
    EXPECT_FALSE(prepared(D(d.abs("gone"))));
    // A date exactly at the threshold is inside it; a millisecond before is not.
    d.setTime("old", since);
    // The same matcher is used again after the file's time was changed: it keeps the threshold,
    // not the dates of files it has seen.
    EXPECT_TRUE(prepared(D(d.abs("old"))));
    d.setTime("old", since.addMSecs(-1));
    EXPECT_FALSE(prepared(D(d.abs("old"))));
    // Enabling the modification date is not enough; without a threshold the matcher has nothing to
    // test and reports itself inactive.
    EXPECT_FALSE(ZKSelectionPanelModel::Matcher(m, ZKSelectionPanelModel::kDatePage).isActive());
}

TEST(SelectItemsModel, ArchivedUnderItsKeysAndRestored)
{
    auto &defaults = ZKUserDefaults::standardUserDefaults();
    {
        // The inner scope matters: the model writes its archive when it is destroyed, so the
        // stored data can be read just after the closing brace.
        ZKSelectionPanelModel fresh;   // nothing saved: the first-use values
        EXPECT_EQ(fresh.selectedTabIndex, 0);
        EXPECT_TRUE(fresh.nameIgnoreCase);
        EXPECT_FALSE(fresh.extensionIgnoreCase);
        EXPECT_EQ(fresh.kinds, 0u);
        EXPECT_FALSE(fresh.modificationDateEnabled || fresh.creationDateEnabled || fresh.extendSelection);
        EXPECT_EQ(fresh.modifiedMenuIndex, 0);
        fresh.nameContains = "part";
        fresh.selectedTabIndex = 3;
        fresh.kinds = ZKSelectionPanelModel::kKindFolders | ZKSelectionPanelModel::kKindText;
        fresh.createdMenuIndex = 4;
        fresh.creationDateEnabled = true;
        // Labels and the count text are given values here so that finding them empty in the
        // restored model shows they were left out of the archive.
        fresh.selectedLabels = {2, 5};
        fresh.numberOfSelectedItems = "3 items selected";
    }   // saved as it goes
    const QByteArray data = defaults.dataForKey(kZKSelectionPanelModelKey);
    const auto archive = ZKKeyedUnarchiver::openData(data, QStringLiteral("ZKSelectionPanelModel"));
    ASSERT_TRUE(archive);
    // These strings are the stored format. Renaming one would make the value in an already saved
    // archive unreadable under the new name, and the model would fall back to its default. The
    // four date keys have no leading underscore.
    for (const char *key : {"_extendSelection", "_nameContains", "_nameEndsWith", "_nameStartsWith", "_nameIgnoreCase",
                            "_selectedTabIndex", "_extensionText", "_extensionIgnoreCase", "_typeTypeText", "_typeCreatorText",
                            "_kindPDFs", "_kindMovies", "_kindAudio", "_kindImages", "_kindAliases", "_kindSymbolicLinks",
                            "_kindApplications", "_kindFiles", "_kindFolders", "_kindPackages", "_kindRTFs", "_kindText",
                            "ModificationDateEnabled", "CreationDateEnabled", "ModifiedMenuIndex", "CreatedMenuIndex"})
        EXPECT_TRUE(archive->contains(QLatin1String(key))) << key;
    EXPECT_EQ(archive->decodeString("_nameContains"), QStringLiteral("part"));
    EXPECT_TRUE(archive->decodeBool("_kindFolders"));
    EXPECT_EQ(archive->decodeInteger("_selectedTabIndex"), 3);
    {
        ZKSelectionPanelModel again;
        EXPECT_EQ(again.nameContains, QStringLiteral("part"));
        EXPECT_EQ(again.selectedTabIndex, 3);
        EXPECT_EQ(again.kinds, ZKSelectionPanelModel::kKindFolders | ZKSelectionPanelModel::kKindText);
        EXPECT_TRUE(again.creationDateEnabled);
        EXPECT_EQ(again.createdMenuIndex, 4);
        EXPECT_TRUE(again.selectedLabels.isEmpty());          // not saved
        EXPECT_TRUE(again.numberOfSelectedItems.isEmpty());   // not saved
        // Keeps this model from writing the archive again when the scope ends.
        again.setSavesToPreferences(false);
    }
    // An archive without the date keys: off and 0.
    ZKKeyedArchiver old(QStringLiteral("ZKSelectionPanelModel"));
    // Just two keys are written, so whatever else the model reads has to come from its defaults.
    old.encode(QStringLiteral("_nameIgnoreCase"), true);
    old.encode(QStringLiteral("_extensionText"), QStringLiteral("txt"));
    defaults.setObject(kZKSelectionPanelModelKey, old.data());
    {
        ZKSelectionPanelModel m;
        m.setSavesToPreferences(false);
        // Shows that the partial archive was really read; a model that had rejected it would have
        // an empty extension here.
        EXPECT_EQ(m.extensionText, QStringLiteral("txt"));
        EXPECT_FALSE(m.modificationDateEnabled || m.creationDateEnabled);
        EXPECT_EQ(m.createdMenuIndex, 0);
    }
    // A value that cannot be read: a fresh model; the value stays until the next save.
    defaults.setObject(kZKSelectionPanelModelKey, QByteArray("not an archive"));
    {
        // Saving is left on here, unlike in the block above: the unreadable value must survive
        // while the model lives and be replaced when it is destroyed.
        ZKSelectionPanelModel m;
        EXPECT_TRUE(m.extensionText.isEmpty());
        EXPECT_TRUE(m.nameIgnoreCase);
        EXPECT_EQ(defaults.dataForKey(kZKSelectionPanelModelKey), QByteArray("not an archive"));
    }
    // The destructor has run by now, so the key holds a readable archive again.
    EXPECT_TRUE(ZKKeyedUnarchiver::openData(defaults.dataForKey(kZKSelectionPanelModelKey), QStringLiteral("ZKSelectionPanelModel")));
}

TEST(SelectItemsSheet, SelectsInTheViewAndAKindAnswerAfterTheViewClosedIsDropped)
{
    TestDir d;
    d.file("a.txt", "hello");
    d.file("b.md", "# title\n");
    // The length is given explicitly because the data starts with a zero byte, at which a plain C
    // string would end and leave the file empty.
    d.file("c.bin", QByteArray("\x00\x01\x02\xff", 4));
    d.dir("folder");
    d.link("link", d.abs("a.txt"));
    // Held by a unique_ptr so that the test can destroy the view while the sheet still exists.
    auto view = std::make_unique<FakeView>();
    // The order fixes the indexes: a.txt 0, b.md 1, c.bin 2, folder 3, link 4.
    for (const char *name : {"a.txt", "b.md", "c.bin", "folder", "link"})
        view->items.append(ZKFileServerItem::item(D(d.abs(QLatin1String(name)))));
    QWidget window;
    window.show();

    auto *sheet = ZKSelectionPanelController::selectionPanel(&window, view.get());
    ASSERT_TRUE(sheet->runningAsSheet());
    ZKSelectionPanelModel *m = sheet->selectionModel();
    // Name page, replacing the selection; then extending it.
    view->selected = {2};
    // The sheet reads its controls into the model when it selects.
    sheet->findChild<QTabWidget *>()->setCurrentIndex(0);
    sheet->findChild<QLineEdit *>("nameStartsWith")->setText("a");
    sheet->selectAction();
    // c.bin, index 2, was selected beforehand and is gone, so the selection was replaced and not
    // extended.
    EXPECT_EQ(view->selectedNames(), QStringList{"a.txt"});
    EXPECT_EQ(m->numberOfSelectedItems, QStringLiteral("1 items selected"));

    // Kind page: folders and symbolic links, on the worker, added to the selection.
    sheet->findChild<QTabWidget *>()->setCurrentIndex(3);
    // The boxes are found by their visible labels, so changing a label in the sheet leaves its box
    // unticked here and the selection check below fails.
    for (QCheckBox *box : sheet->findChildren<QCheckBox *>())
        if (box->text() == "Folders" || box->text() == "Symbolic Links" || box->text() == "Add to the current selection")
            box->setChecked(true);
    sheet->selectAction();
    // The kind test runs on a worker and selectAction() returns before it ends; the selection may
    // be compared only after the answer has arrived.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet->kindTestRunning(); }, 10000));
    // a.txt remains from the name page because the selection is now extended. The link is picked
    // as a symbolic link, although it points to a text file.
    EXPECT_EQ(view->selectedNames(), (QStringList{"a.txt", "folder", "link"}));

    // Text by name and by content: a.txt and b.md by their names; c.bin's name says nothing and its
    // content is not text.
    EXPECT_TRUE(ZKSelectionPanelModel::matchesKinds(D(d.abs("a.txt")), ZKSelectionPanelModel::kKindText));
    EXPECT_TRUE(ZKSelectionPanelModel::matchesKinds(D(d.abs("b.md")), ZKSelectionPanelModel::kKindText));
    EXPECT_FALSE(ZKSelectionPanelModel::matchesKinds(D(d.abs("c.bin")), ZKSelectionPanelModel::kKindText));
    // Not being text does not leave c.bin without a kind: it still counts as a file.
    EXPECT_TRUE(ZKSelectionPanelModel::matchesKinds(D(d.abs("c.bin")), ZKSelectionPanelModel::kKindFiles));

    // The tab closes while a kind test runs: the answer is dropped, nothing crashes.
    sheet->selectAction();
    // Destroyed right after selectAction() started another kind test and before any event is
    // processed, so the answer reaches the sheet when its view no longer exists.
    view.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet->kindTestRunning(); }, 10000));
    // The QPointer becomes null when the sheet is deleted, which lets the test wait for that
    // without touching the raw pointer after closeAction().
    QPointer<ZKSelectionPanelController> gone(sheet);
    sheet->closeAction();
    EXPECT_TRUE(QTest::qWaitFor([&] { return gone.isNull(); }, 2000));
}
