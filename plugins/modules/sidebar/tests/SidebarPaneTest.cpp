// The sidebar pane with a recording host: which row it highlights for a browser's folder, what a
// click opens, what Add to Sidebar adds, and how favourites that are renamed or gone show.

#include "QOFileHistoryMgr.h"
#include "QOModulePluginHost.h"
#include "QONavrail.h"
#include "QOSidebarGtkBookmarks.h"
#include "QOSidebarMainViewController.h"
#include "QOSidebarOutlineModel.h"
#include "QOSidebarOutlineView.h"
#include "QOSidebarSettings.h"
#include "TestDir.h"
#include "Unprivileged.h"
#include "ZKFileMetadata.h"
#include "ZKPropertyList.h"

#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QTest>
#include <QTreeView>

#include <future>

#include <gtest/gtest.h>

namespace {
// Stands in for the application around the pane. Its answers come from plain fields a test sets
// beforehand, and each override keeps what it was given, so a test can check both what the pane
// asked and which browser number it passed. The window arguments are ignored.
class RecordingHost final : public QOModulePluginHost {
public:
    ZKFileDescPtr root;
    ZKFileDescList selected;
    QList<std::pair<ZKFileDescList, quint16>> opened;
    // Counted, not just flagged, so a test can tell one question from two for the same event.
    int rootQuestions = 0;
    // Starts at a value no test uses as a browser number. The pane passes 0 before its first
    // browser event, so a start of 0 would look the same as never having been asked.
    quint16 lastSelectionBrowser = 0xffff;

    ZKFileDescPtr rootDirectoryInWindow(QWidget *, quint16) override
    {
        ++rootQuestions;
        return root;
    }
    ZKFileDescList selectedItemsInWindow(QWidget *, quint16 browserID) override
    {
        lastSelectionBrowser = browserID;
        return selected;
    }
    void openItems(const ZKFileDescList &items, QWidget *, quint16 browserID) override { opened << std::pair{items, browserID}; }
    QList<std::pair<ZKSpotlightPredicatePtr, quint16>> searches;
    void searchWithPrecidate(const ZKSpotlightPredicatePtr &predicate, QWidget *, quint16 browserID) override
    {
        searches << std::pair{predicate, browserID};
    }
    // Files dropped on rows: the targets asked about and those dropped into, with the drag's keys.
    Qt::DropAction fileDropAnswer = Qt::MoveAction;
    QStringList fileDropsAsked, fileDropsTaken;
    Qt::KeyboardModifiers fileDropKeys;
    Qt::DropAction validateFileDrop(const QMimeData *, Qt::DropActions, Qt::KeyboardModifiers modifiers,
                                    const ZKFileDescPtr &target) override
    {
        // Reads the target without a null check, so the pane may ask only about rows that have a
        // file description.
        fileDropsAsked << target->path();
        fileDropKeys = modifiers;
        return fileDropAnswer;
    }
    // Shares its answer with validateFileDrop, so setting fileDropAnswer to IgnoreAction makes
    // both refuse. The target is recorded even then, and the keys are not recorded here.
    Qt::DropAction acceptFileDrop(const QMimeData *, Qt::DropActions, Qt::KeyboardModifiers, const ZKFileDescPtr &target,
                                  QWidget *) override
    {
        fileDropsTaken << target->path();
        return fileDropAnswer;
    }
    QList<std::pair<QVariant, ZKFileDescList>> tagWrites;
    // Keeps writes of the tags attribute only; writes of other attributes leave no trace. Nothing
    // reaches the disk, so a file's real tags stay as the test set them however many drops are
    // accepted.
    void setValue(const QVariant &value, int attributeID, const ZKFileDescList &items) override
    {
        if (attributeID == kZKFileAttributeTags)
            tagWrites << std::pair{value, items};
    }
};

// Builds a favourite in the form the settings store, an alias as a property list. When no alias
// can be made the result is an invalid QVariant.
QVariant favouriteRecord(const QString &path)
{
    const ZKAliasPtr a = ZKAlias::aliasWithDesc(ZKFileDesc::descNoResolve(path));
    return a ? a->propertyList() : QVariant();
}

// Reads the path written in the record without resolving the alias. After a rename it therefore
// changes only once the pane has written the new location back to the settings.
QString recordedPath(const QVariant &b) { return QFile::decodeName(ZKAlias::fromPropertyList(b)->path()); }

// The pane gets a raw pointer to the host. Members are destroyed in reverse order, so pane has to
// stay declared after host and settings in order to go first.
class SidebarPane : public ::testing::Test {
protected:
    TestDir d;
    RecordingHost host;
    std::shared_ptr<QOSidebarSettings> settings = QOSidebarSettings::create();
    std::unique_ptr<QOSidebarMainViewController> pane;

    // Creates the pane, which is null until then. Favourites are stored first so that the first
    // build already lists them, and tests that need tags or recent documents set those up before
    // calling this for the same reason. On return the rows can be checked without polling.
    void open(const QStringList &favourites)
    {
        QVariantList list;
        for (const QString &f : favourites)
            list << favouriteRecord(d.dir(f));
        settings->setFavorites(list);
        pane = std::make_unique<QOSidebarMainViewController>(&host, settings);
        pane->resize(260, 600);
        pane->show();
        pane->waitForUpdates();
    }
    // Takes the names from the model in row order, so what is scrolled into view plays no part.
    QStringList rows(int group)
    {
        QStringList out;
        const QModelIndex g = pane->model()->groupIndex(group);
        for (int r = 0; r < pane->model()->rowCount(g); ++r)
            out << pane->model()->index(r, 0, g).data().toString();
        return out;
    }
    // Finds the first row with this display text, or gives an invalid index when there is none.
    // Look the row up again after a rebuild: a model reset makes earlier indexes unusable.
    QModelIndex row(int group, const QString &name)
    {
        const QModelIndex g = pane->model()->groupIndex(group);
        for (int r = 0; r < pane->model()->rowCount(g); ++r)
            if (pane->model()->index(r, 0, g).data().toString() == name)
                return pane->model()->index(r, 0, g);
        return {};
    }
    // An empty string means that nothing is selected, which is how the tests recognise a cleared
    // highlight.
    QString selectedName()
    {
        const QModelIndexList s = pane->outlineView()->selectionModel()->selectedIndexes();
        return s.isEmpty() ? QString() : s.first().data().toString();
    }
};
} // namespace

TEST_F(SidebarPane, TheBrowsersFolderIsHighlightedInTheFirstGroupThatHoldsIt)
{
    open({QStringLiteral("alpha"), QStringLiteral("beta")});
    EXPECT_EQ(rows(QOSidebarGroupTypeFavorites), (QStringList{"alpha", "beta"}));
    // The name of the first device depends on the machine, so the expected text comes from the
    // model's own item instead of being written out.
    EXPECT_EQ(rows(QOSidebarGroupTypeDevices).value(0), pane->model()->items(QOSidebarGroupTypeDevices).value(0)->name());
    host.root = ZKFileDesc::descNoResolve(d.abs(QStringLiteral("beta")));
    pane->updateSelectionWithBrowserID(3);
    // The highlight may arrive after the call has returned, so it is polled for up to five
    // seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return selectedName() == QLatin1String("beta"); }, 5000));
    // The name alone would not show which group holds the highlighted row.
    EXPECT_EQ(pane->model()->groupTypeAt(pane->outlineView()->selectionModel()->selectedIndexes().first()), int(QOSidebarGroupTypeFavorites));
    // A folder no row shows clears the highlight.
    host.root = ZKFileDesc::descNoResolve(d.dir(QStringLiteral("elsewhere")));
    pane->updateSelectionWithBrowserID(3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return selectedName().isEmpty(); }, 5000));
    // A collapsed group is never searched.
    settings->expand(false, settings->groups().at(QOSidebarGroupTypeFavorites).toMap());
    // A change to the groups takes effect only after the reload delay. Waiting 100 ms longer lets
    // the collapse reach the model before the next highlight is asked for.
    QTest::qWait(int(QOSidebarMainViewController::kGroupsReloadDelay.count()) + 100);
    host.root = ZKFileDesc::descNoResolve(d.abs(QStringLiteral("alpha")));
    pane->updateSelectionWithBrowserID(3);
    // The selection is already empty and should stay so, which leaves nothing to poll for. The
    // fixed wait gives a wrong highlight time to appear.
    QTest::qWait(200);
    EXPECT_TRUE(selectedName().isEmpty());
}

TEST_F(SidebarPane, AClickOpensTheRowInTheBrowserItFollows)
{
    open({QStringLiteral("alpha"), QStringLiteral("beta")});
    // Makes browser 2 the one the pane follows. The host has no root folder here, so the call
    // serves only to set the number that the click must pass on.
    pane->updateSelectionWithBrowserID(2);
    const QModelIndex beta = row(QOSidebarGroupTypeFavorites, QStringLiteral("beta"));
    ASSERT_TRUE(beta.isValid());
    // visualRect of a row outside the visible area lies outside the viewport, and a click at its
    // centre would miss.
    pane->outlineView()->scrollTo(beta);
    QTest::mouseClick(pane->outlineView()->viewport(), Qt::LeftButton, {}, pane->outlineView()->visualRect(beta).center());
    ASSERT_EQ(host.opened.size(), 1);
    EXPECT_EQ(host.opened.first().first.value(0)->path(), d.abs(QStringLiteral("beta")));
    EXPECT_EQ(host.opened.first().second, 2);
    // A group row opens nothing.
    QTest::mouseClick(pane->outlineView()->viewport(), Qt::LeftButton, {},
                      pane->outlineView()->visualRect(pane->model()->groupIndex(QOSidebarGroupTypeFavorites)).center());
    EXPECT_EQ(host.opened.size(), 1);
}

TEST_F(SidebarPane, AddToSidebarAppendsTheSelectionHereAndInTheGtkFile)
{
    open({QStringLiteral("alpha")});
    const QString added = d.dir(QStringLiteral("added"));
    // One folder that is new and one that is already listed, in this order, so that appending and
    // moving are both exercised by a single command.
    host.selected = {ZKFileDesc::descNoResolve(added), ZKFileDesc::descNoResolve(d.abs(QStringLiteral("alpha")))};
    // Another window's command is not this pane's.
    QWidget other;
    // The sender is the window the command came from. It is not the pane's window, so the list
    // must keep its one entry.
    ZKNotificationCenter::defaultCenter().post(QOSidebarFavoriteAddedNotification, &other, {{QStringLiteral("browserID"), 1u}});
    EXPECT_EQ(settings->favorites().size(), 1);
    // Before the first browser event any browser of the window is taken.
    ZKNotificationCenter::defaultCenter().post(QOSidebarFavoriteAddedNotification, pane->window(), {{QStringLiteral("browserID"), 1u}});
    // Two entries and not three: [alpha] plus the selection [added, alpha] gives [added, alpha],
    // because the old entry for alpha goes when it is appended again.
    ASSERT_EQ(settings->favorites().size(), 2);
    // The pane asks with the browser it follows, still 0 here, and not with the 1 carried by the
    // notification.
    EXPECT_EQ(host.lastSelectionBrowser, 0);
    // Alpha was listed: it moved to the end.
    EXPECT_EQ(recordedPath(settings->favorites().at(0)), added);
    EXPECT_EQ(recordedPath(settings->favorites().at(1)), d.abs(QStringLiteral("alpha")));
    // The settings change at once, but the rows follow with the update, so they are read only
    // after this wait.
    pane->waitForUpdates();
    EXPECT_EQ(rows(QOSidebarGroupTypeFavorites), (QStringList{"added", "alpha"}));
    QFile gtk(QOSidebarGtkBookmarks::gtkPath());
    ASSERT_TRUE(gtk.open(QIODevice::ReadOnly));
    const QByteArray lines = gtk.readAll();
    // A bookmark line is the encoded URL, a space, the label and a newline. Checking for the
    // newline makes sure that the label ends there.
    EXPECT_TRUE(lines.contains(QUrl::fromLocalFile(added).toEncoded() + " added\n")) << lines.constData();
    // Once the pane follows browser 2, a command of browser 1 is ignored.
    pane->updateSelectionWithBrowserID(2);
    host.selected = {ZKFileDesc::descNoResolve(d.dir(QStringLiteral("third")))};
    ZKNotificationCenter::defaultCenter().post(QOSidebarFavoriteAddedNotification, pane->window(), {{QStringLiteral("browserID"), 1u}});
    EXPECT_EQ(settings->favorites().size(), 2);
}

TEST_F(SidebarPane, AFavouriteThatIsGoneStaysDimmedAndRemovingAnotherTakesThatOne)
{
    open({QStringLiteral("keep"), QStringLiteral("gone"), QStringLiteral("drop")});
    // The folder goes after its record was made, so the favourite still has a path and a name to
    // show although nothing is there any more.
    ASSERT_TRUE(QDir(d.abs(QStringLiteral("gone"))).removeRecursively());
    settings->setFavorites(settings->favorites());  // a rebuild
    pane->waitForUpdates();
    EXPECT_EQ(rows(QOSidebarGroupTypeFavorites), (QStringList{"keep", "gone", "drop"}));
    const QList<QOSidebarItemPtr> items = pane->model()->items(QOSidebarGroupTypeFavorites);
    ASSERT_EQ(items.size(), 3);
    EXPECT_FALSE(items.at(0)->isDimmed());
    EXPECT_TRUE(items.at(1)->isDimmed());
    // The vanished folder sits before the one being removed. Counting only folders that exist,
    // "drop" would be number 1, which in the stored list is "gone"; the removal has to find
    // position 2.
    pane->removeFavorite(*std::dynamic_pointer_cast<const QOSidebarDescItem>(items.at(2)));
    pane->waitForUpdates();
    EXPECT_EQ(rows(QOSidebarGroupTypeFavorites), (QStringList{"keep", "gone"}));
}

TEST_F(SidebarPane, ARenamedFavouriteFollowsItsFolder)
{
    open({QStringLiteral("before")});
    ASSERT_TRUE(QDir().rename(d.abs(QStringLiteral("before")), d.abs(QStringLiteral("after"))));
    // Storing the same list again starts a rebuild, and the alias check that goes with it finds
    // the folder under its new name.
    settings->setFavorites(settings->favorites());
    // The new path first has to be written back to the record. Each round lets pending updates
    // finish and then looks at the settings, not at the rows.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        pane->waitForUpdates();
        return recordedPath(settings->favorites().value(0)) == d.abs(QStringLiteral("after"));
    }, 5000));
    // Writing the record back changes the favourites once more, so the rows are read only after
    // the update that follows.
    pane->waitForUpdates();
    EXPECT_EQ(rows(QOSidebarGroupTypeFavorites), (QStringList{"after"}));
}

TEST(SidebarModule, RecordsAreFoundMadeAndCopiedByIdentifier)
{
    const QString id = QStringLiteral("6A1B0C56-0000-4000-8000-00000000ABCD");
    // With false as the last argument the identifier names the record to use, and a new one is
    // made if there is none. With true the identifier names the record to copy from.
    QONavrail made(id, nullptr, false);
    EXPECT_EQ(made.identifier(), id);
    ASSERT_TRUE(made.sidebarSettings());
    EXPECT_EQ(made.sidebarSettings()->identifier(), id);
    made.sidebarSettings()->setIconSize(26);
    // A second module with the same identifier sees the size set through the first, without any
    // explicit save in between.
    QONavrail found(id, nullptr, false);
    EXPECT_EQ(found.sidebarSettings()->iconSize(), 26.0);
    QONavrail copy(id, nullptr, true);
    // A copy gets an identifier of its own but starts with the values of its source: 26 here.
    EXPECT_NE(copy.identifier(), id);
    EXPECT_EQ(copy.sidebarSettings()->identifier(), copy.identifier());
    EXPECT_EQ(copy.sidebarSettings()->iconSize(), 26.0);
    // Writing to the copy must not reach the source, which would happen if both shared one record.
    copy.sidebarSettings()->setIconSize(40);
    EXPECT_EQ(made.sidebarSettings()->iconSize(), 26.0);
}

TEST(SidebarModule, OnlyFolderAndItemEventsMoveTheHighlight)
{
    RecordingHost host;
    QONavrail module(QStringLiteral("6A1B0C56-0000-4000-8000-00000000ABCE"), &host, false);
    QWidget *view = module.mainViewController();
    view->show();
    const struct {
        unsigned bits;
        // Bits 2 and 4 each make the pane ask for the browser's folder, while 1 and 8 do not. Bits
        // that arrive together are one event: 2 | 4 and 7 give one question, not two.
        int questions;
    } cases[] = {{1, 0}, {8, 0}, {1 | 8, 0}, {2, 1}, {4, 1}, {2 | 4, 1}, {7, 1}};
    for (const auto &c : cases) {
        // Clears the count so that each case stands alone, including any question asked while the
        // view was shown. The count is read straight after the event, so the module has to ask
        // before it returns.
        host.rootQuestions = 0;
        module.browserEventOfType(c.bits, 1);
        EXPECT_EQ(host.rootQuestions, c.questions) << c.bits;
    }
}

namespace {
// Builds the data of a drag of files from outside: file URLs only, without the sidebar's own type.
// Tests pass it with false as the second argument of validateDrop and acceptDrop.
std::unique_ptr<QMimeData> files(const QStringList &paths)
{
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const QString &p : paths)
        urls << QUrl::fromLocalFile(p);
    data->setUrls(urls);
    return data;
}
} // namespace

TEST_F(SidebarPane, FoldersDroppedBetweenFavouritesStayThereAndNotOnTheGroupRow)
{
    open({QStringLiteral("one"), QStringLiteral("two")});
    const QString dropped = d.dir(QStringLiteral("dropped"));
    const auto data = files({dropped});
    const QModelIndex group = pane->model()->groupIndex(QOSidebarGroupTypeFavorites);
    // A place is a parent and a position. Position -1 means on the parent row itself; 0 or more
    // means the gap before the child with that number.
    QOSidebarDropPlace onGroup{group, -1};
    EXPECT_EQ(pane->validateDrop(data.get(), false, onGroup), Qt::IgnoreAction);
    // Gap 1 lies between "one" (0) and "two" (1), so the accepted folder becomes the second of
    // three rows. The place is a named variable because validateDrop may change it, and acceptDrop
    // then gets it as validateDrop left it.
    QOSidebarDropPlace gap{group, 1};
    ASSERT_NE(pane->validateDrop(data.get(), false, gap), Qt::IgnoreAction);
    // Files are never taken from their source: the drop names them.
    EXPECT_NE(pane->validateDrop(data.get(), false, gap), Qt::MoveAction);
    ASSERT_TRUE(pane->acceptDrop(data.get(), false, gap));
    pane->waitForUpdates();
    EXPECT_EQ(rows(QOSidebarGroupTypeFavorites), (QStringList{"one", "dropped", "two"}));
    QFile gtk(QOSidebarGtkBookmarks::gtkPath());
    ASSERT_TRUE(gtk.open(QIODevice::ReadOnly));
    EXPECT_TRUE(gtk.readAll().contains(QUrl::fromLocalFile(dropped).toEncoded()));
    // Into a group that lists no files (recent documents, shared): refused.
    QOSidebarDropPlace recent{pane->model()->groupIndex(QOSidebarGroupTypeRecentDocuments), 0};
    EXPECT_EQ(pane->validateDrop(data.get(), false, recent), Qt::IgnoreAction);
}

TEST_F(SidebarPane, FilesDroppedOnAFolderRowGoIntoItThroughTheHost)
{
    open({QStringLiteral("one"), QStringLiteral("two")});
    const auto data = files({d.file(QStringLiteral("loose.txt"), "x")});
    const QModelIndex two = row(QOSidebarGroupTypeFavorites, QStringLiteral("two"));
    ASSERT_TRUE(two.isValid());
    // On the row: the host decides, for that row's folder and with the drag's keys, and the
    // favourites stay as they were.
    QOSidebarDropPlace onRow{two, -1};
    // Control is held and copying is offered, yet the result is the host's MoveAction. The pane
    // hands back the host's answer and does not derive an action from the keys.
    EXPECT_EQ(pane->validateDrop(data.get(), false, onRow, Qt::CopyAction | Qt::MoveAction, Qt::ControlModifier), Qt::MoveAction);
    EXPECT_EQ(host.fileDropsAsked, QStringList{d.abs(QStringLiteral("two"))});
    EXPECT_EQ(host.fileDropKeys, Qt::ControlModifier);
    ASSERT_TRUE(pane->acceptDrop(data.get(), false, onRow));
    EXPECT_EQ(host.fileDropsTaken, QStringList{d.abs(QStringLiteral("two"))});
    // A drop the host refuses is refused, on the row and at its release.
    host.fileDropAnswer = Qt::IgnoreAction;
    EXPECT_EQ(pane->validateDrop(data.get(), false, onRow), Qt::IgnoreAction);
    EXPECT_FALSE(pane->acceptDrop(data.get(), false, onRow));
    pane->waitForUpdates();
    EXPECT_EQ(rows(QOSidebarGroupTypeFavorites), (QStringList{"one", "two"}));
    // Between rows the files still become favourites, and the host is not asked.
    const qsizetype asked = host.fileDropsAsked.size();
    // Position 2 is the gap after the last of the two rows.
    QOSidebarDropPlace gap{pane->model()->groupIndex(QOSidebarGroupTypeFavorites), 2};
    EXPECT_NE(pane->validateDrop(data.get(), false, gap), Qt::IgnoreAction);
    EXPECT_EQ(host.fileDropsAsked.size(), asked);
}

TEST_F(SidebarPane, RowsMoveWithinTheirGroupAndLeaveWhenDraggedOut)
{
    QOFileHistoryMgr::sharedInstance().addRecentDocument(ZKFileDesc::descNoResolve(d.file(QStringLiteral("recent.txt"), "r")));
    // The history has to be written before the pane is opened, or its first build could miss the
    // document.
    QOFileHistoryMgr::sharedInstance().waitForWrites();
    open({QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")});
    ASSERT_EQ(rows(QOSidebarGroupTypeRecentDocuments), (QStringList{"recent.txt"}));
    const QModelIndex group = pane->model()->groupIndex(QOSidebarGroupTypeFavorites);
    // The caller owns the returned data, so it is held in a unique_ptr.
    std::unique_ptr<QMimeData> drag(pane->dragData(row(QOSidebarGroupTypeFavorites, QStringLiteral("three"))));
    ASSERT_TRUE(drag);
    QOSidebarDropPlace first{group, 0};
    // The true says that the drag began in the sidebar. Such a drop reorders the list and so
    // reports MoveAction, unlike files from outside.
    ASSERT_EQ(pane->validateDrop(drag.get(), true, first), Qt::MoveAction);
    ASSERT_TRUE(pane->acceptDrop(drag.get(), true, first));
    pane->waitForUpdates();
    // Taking "three" from position 2 and putting it into gap 0 moves the other two down by one:
    // [one, two, three] becomes [three, one, two].
    EXPECT_EQ(rows(QOSidebarGroupTypeFavorites), (QStringList{"three", "one", "two"}));
    // Not into another group.
    QOSidebarDropPlace tags{pane->model()->groupIndex(QOSidebarGroupTypeTags), 0};
    EXPECT_EQ(pane->validateDrop(drag.get(), true, tags), Qt::IgnoreAction);
    // Recent rows do not move at all.
    EXPECT_EQ(pane->dragData(pane->model()->index(0, 0, pane->model()->groupIndex(QOSidebarGroupTypeRecentDocuments))), nullptr);

    // Released inside the sidebar: stays. Outside: taken away, here and in the GTK file.
    ASSERT_TRUE(QOSidebarGtkBookmarks::append(QUrl::fromLocalFile(d.abs(QStringLiteral("one"))), QStringLiteral("one")));
    std::unique_ptr<QMimeData> one(pane->dragData(row(QOSidebarGroupTypeFavorites, QStringLiteral("one"))));
    // The payload is kept as bytes because dragEnded takes those and not the mime data. The same
    // bytes serve for the release inside and the one outside.
    const QByteArray payload = one->data(kQOSidebarItemMimeType);
    pane->dragEnded(payload, pane->outlineView()->mapToGlobal(QPoint(5, 5)));
    EXPECT_EQ(settings->favorites().size(), 3);
    // 50 pixels left of the outline's edge counts as outside, so the favourite named in the
    // payload is removed.
    pane->dragEnded(payload, pane->outlineView()->mapToGlobal(QPoint(-50, 5)));
    pane->waitForUpdates();
    EXPECT_EQ(rows(QOSidebarGroupTypeFavorites), (QStringList{"three", "two"}));
    QFile gtk(QOSidebarGtkBookmarks::gtkPath());
    ASSERT_TRUE(gtk.open(QIODevice::ReadOnly));
    // The line for "one" was appended above, so its absence now shows that it was removed and not
    // that it was never there.
    EXPECT_FALSE(gtk.readAll().contains(QUrl::fromLocalFile(d.abs(QStringLiteral("one"))).toEncoded()));

    // A group dragged out is hidden; one dropped over the lower half of another group's rows goes after it.
    std::unique_ptr<QMimeData> groupDrag(pane->dragData(pane->model()->groupIndex(QOSidebarGroupTypeDevices)));
    // Position 6 is a gap among the tags, but a group cannot go inside another group. validateDrop
    // rewrites the place to the top level, whose parent is the invalid index.
    QOSidebarDropPlace overTags{pane->model()->groupIndex(QOSidebarGroupTypeTags), 6};
    ASSERT_EQ(pane->validateDrop(groupDrag.get(), true, overTags), Qt::MoveAction);
    EXPECT_FALSE(overTags.parent.isValid());
    ASSERT_TRUE(pane->acceptDrop(groupDrag.get(), true, overTags));
    // Tags was the last group, so going after it puts Devices at the end of the stored order.
    EXPECT_EQ(settings->groups().last().toMap().value(QOSidebarGroupTypeKey).toInt(), int(QOSidebarGroupTypeDevices));
    // A group dragged out keeps its entry and its position in the settings; only its shown flag is
    // cleared. A favourite, by contrast, loses its entry.
    pane->dragEnded(groupDrag->data(kQOSidebarItemMimeType), QPoint(-1000, -1000));
    EXPECT_FALSE(settings->groups().last().toMap().value(QOSidebarGroupShownKey).toBool());
}

TEST_F(SidebarPane, DraggedEntriesThatAreNoWellFormedDictionaryAreRefused)
{
    open({QStringLiteral("one")});
    const QModelIndex group = pane->model()->groupIndex(QOSidebarGroupTypeFavorites);
    // A payload is a dictionary with the group's number under "0" and, for a row, the entry under
    // kQOSidebarDraggedItemKey. The cases go from bytes that do not parse, through the wrong outer
    // type, to a dictionary whose entry has the wrong type for its group.
    const QList<std::pair<const char *, QByteArray>> cases = {
        {"not a property list", "garbage"},
        {"an array", ZKPropertyList::toData(QVariantList{2, 3})},
        {"a string", ZKPropertyList::toData(QStringLiteral("x"))},
        {"an unknown group", ZKPropertyList::toData(QVariantMap{{QStringLiteral("0"), 99}})},
        {"a favourite that is no record", ZKPropertyList::toData(QVariantMap{{QStringLiteral("0"), 2}, {kQOSidebarDraggedItemKey, QStringLiteral("/etc")}})},
        {"a device that is no string", ZKPropertyList::toData(QVariantMap{{QStringLiteral("0"), 0}, {kQOSidebarDraggedItemKey, 7}})},
    };
    for (const auto &[name, bytes] : cases) {
        QMimeData data;
        data.setData(kQOSidebarItemMimeType, bytes);
        QOSidebarDropPlace place{group, 0};
        EXPECT_EQ(pane->validateDrop(&data, true, place), Qt::IgnoreAction) << name;
        EXPECT_FALSE(pane->acceptDrop(&data, true, place)) << name;
        // Released far outside, where a valid entry would be removed or hidden. The payload goes
        // to validateDrop, acceptDrop and dragEnded alike, so none of them may rely on another
        // having checked it.
        pane->dragEnded(bytes, QPoint(-1000, -1000));
    }
    EXPECT_EQ(settings->favorites().size(), 1);
    EXPECT_EQ(settings->groups().size(), 7);
}

TEST_F(SidebarPane, FilesDroppedOnATagKeepTheirTagsAndGetItOnce)
{
    settings->setTags({QStringLiteral("Home"), QStringLiteral("Errands")});
    open({});
    const QString a = d.file(QStringLiteral("a.txt"), "a"), b = d.file(QStringLiteral("b.txt"), "b");
    ASSERT_TRUE(QOTags::setTags(QFile::encodeName(a), {QStringLiteral("Work")}));
    // The second file has the tag in lower case while the sidebar lists "Home". Tags are compared
    // without regard to case, so this file counts as having it.
    ASSERT_TRUE(QOTags::setTags(QFile::encodeName(b), {QStringLiteral("Work"), QStringLiteral("home")}));
    const QModelIndex home = row(QOSidebarGroupTypeTags, QStringLiteral("Home"));
    ASSERT_TRUE(home.isValid());

    // One file: its tags and the new one.
    QOSidebarDropPlace onHome{home, -1};
    // The temporary mime data lives until the end of this statement, so the pane may not keep the
    // pointer for the later acceptDrop.
    ASSERT_NE(pane->validateDrop(files({a}).get(), false, onHome), Qt::IgnoreAction);
    ASSERT_TRUE(pane->acceptDrop(files({a}).get(), false, onHome));
    ASSERT_EQ(host.tagWrites.size(), 1);
    // For a single file the value is a flat list of its tags: the old ones first, the new one at
    // the end.
    EXPECT_EQ(host.tagWrites.last().first.toStringList(), (QStringList{"Work", "Home"}));
    // One that has it already: nothing to write.
    ASSERT_TRUE(pane->acceptDrop(files({b}).get(), false, onHome));
    // The drop is still reported as accepted, because having nothing to change is not a refusal.
    EXPECT_EQ(host.tagWrites.size(), 1);
    // Several: each keeps its own tags, none gets the tag twice.
    ASSERT_TRUE(pane->acceptDrop(files({a, b}).get(), false, onHome));
    ASSERT_EQ(host.tagWrites.size(), 2);
    // For several files the value is a list of lists, one for each item in the order dropped. The
    // first file starts from "Work" alone again, because the recording host never wrote the
    // earlier result to it.
    const QVariantList perItem = host.tagWrites.last().first.toList();
    ASSERT_EQ(perItem.size(), 2);
    EXPECT_EQ(perItem.at(0).toStringList(), (QStringList{"Work", "Home"}));
    // The filter ignores case, so a "Home" added beside the existing "home" would make two.
    EXPECT_EQ(perItem.at(1).toStringList().filter(QStringLiteral("home"), Qt::CaseInsensitive).size(), 1);
    // Between two tags: onto the tag below the gap.
    QOSidebarDropPlace gap{pane->model()->groupIndex(QOSidebarGroupTypeTags), 1};
    ASSERT_NE(pane->validateDrop(files({a}).get(), false, gap), Qt::IgnoreAction);
    // Gap 1 lies between Home (0) and Errands (1). validateDrop has changed the place's parent to
    // the row below the gap, Errands.
    EXPECT_EQ(pane->model()->itemAt(gap.parent)->name(), QStringLiteral("Errands"));
}

TEST_F(SidebarPane, AFileWhoseTagsCannotBeReadRefusesATagDrop)
{
    settings->setTags({QStringLiteral("Home")});
    open({});
    const QString locked = d.file(QStringLiteral("locked.txt"), "x");
    // The tag has to be set while the file can still be written; the next line takes away all
    // permissions.
    ASSERT_TRUE(QOTags::setTags(QFile::encodeName(locked), {QStringLiteral("Work")}));
    d.setMode(QStringLiteral("locked.txt"), 0);
    QOSidebarDropPlace onHome{row(QOSidebarGroupTypeTags, QStringLiteral("Home")), -1};
    ASSERT_TRUE(onHome.parent.isValid());
    // Root ignores permission bits and could read the file anyway, so the drop is made as an
    // ordinary user. Going ahead without knowing the old tags would write "Home" alone and lose
    // "Work".
    runAsUnprivileged([&] {
        EXPECT_FALSE(pane->acceptDrop(files({locked}).get(), false, onHome));
        EXPECT_TRUE(host.tagWrites.isEmpty());
    });
}

TEST(SidebarFavourites, ASilentServerHoldsUpNoRowAndShowsByItsRecordedPath)
{
    TestDir d;
    const QString local = d.dir(QStringLiteral("local")), silent = d.dir(QStringLiteral("silent")), answering = d.dir(QStringLiteral("answering"));
    // The silent server's check answers only when the test ends.
    auto release = std::make_shared<std::promise<void>>();
    // The resolver holds its own copy of this shared future, so a check still waiting in another
    // thread does not depend on the test's local variables.
    std::shared_future<void> released = release->get_future().share();
    QOSidebarMainViewController::FavoriteChecks checks;
    // Only the folder "local" counts as being on this machine. The other two go through the
    // network check, one that hangs and one that replies.
    checks.isOnNetwork = [](const QByteArray &path) { return !path.endsWith("local"); };
    checks.resolve = [released](const ZKAliasPtr &alias) {
        if (alias->path().endsWith("silent"))
            released.wait();
        return alias->resolve();
    };
    // The promise is not yet fulfilled here. If building the rows waited for the silent check to
    // finish, this call would never return.
    const QList<QOSidebarItemPtr> rows = QOSidebarMainViewController::favoriteRows(
        {favouriteRecord(local), favouriteRecord(silent), favouriteRecord(answering)}, false, nullptr, checks);
    // Comes before the assertions, because a failed ASSERT leaves the test at once and the waiting
    // check would never be let go.
    release->set_value();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows.at(1)->name(), QStringLiteral("silent"));
    // Without an answer the row is built from the path in its record, which is why it still has
    // its name and description.
    EXPECT_EQ(std::dynamic_pointer_cast<const QOSidebarDescItem>(rows.at(1))->desc()->path(), silent);
    const QList<bool> dimmed = {rows.at(0)->isDimmed(), rows.at(1)->isDimmed(), rows.at(2)->isDimmed()};
    // Only the silent favourite is dimmed. The answering one shows as normal, so being on the
    // network does not dim a row by itself.
    EXPECT_EQ(dimmed, (QList<bool>{false, true, false}));
}

TEST_F(SidebarPane, SearchAndTagRowsRunTheirSearchInTheBrowser)
{
    // A stored tag can hold more than its name. The part before the newline is the name, so the
    // row is found as "Work" below.
    settings->setTags({QStringLiteral("Work\n3")});
    open({});
    pane->updateSelectionWithBrowserID(4);
    // The canned searches, in their order, named by their bundles.
    EXPECT_EQ(rows(QOSidebarGroupTypeSearches).mid(0, 3), (QStringList{"Today", "Yesterday", "Past Week"}));
    EXPECT_EQ(rows(QOSidebarGroupTypeSearches).size(), 11);
    // reveal acts on a row directly, so the row need not be scrolled into view and clicked.
    pane->reveal(row(QOSidebarGroupTypeSearches, QStringLiteral("All Images")));
    ASSERT_EQ(host.searches.size(), 1);
    ASSERT_TRUE(host.searches.first().first);
    EXPECT_EQ(host.searches.first().first->displayName(), QStringLiteral("All Images"));
    EXPECT_EQ(host.searches.first().second, 4);
    // A search row goes through searchWithPrecidate only and must not be opened as a file as well.
    EXPECT_TRUE(host.opened.isEmpty());
    pane->reveal(row(QOSidebarGroupTypeTags, QStringLiteral("Work")));
    ASSERT_EQ(host.searches.size(), 2);
    // Compares what the predicates search for, as the two are separate objects.
    EXPECT_TRUE(host.searches.last().first->isEqualTo(*ZKSpotlightPredicate::tagPredicate(QStringLiteral("Work"))));
}

#include "QOSidebarShares.h"

// A server known by its NetBIOS name mounts smb://NAME/ and nothing else: a name that would move
// the address to another host, a user or a path is refused.
TEST(SidebarShares, ANetBIOSNameGivesOnlyItsOwnShareAddress)
{
    const std::pair<const char *, const char *> cases[] = {
        {"NAS", "smb://nas/"},
        {"file-server_2", "smb://file-server_2/"},
        {"evil/x@h", ""},
        {"x@attacker", ""},
        {"host:445", ""},
        {"a b", ""},
        {"back\\slash", ""},
        {"%2Fpath", ""},
        {"", ""},
        {"sixteen-chars-xx", ""},
        {"caf\xc3\xa9", ""},
    };
    for (const auto &[name, expected] : cases) {
        const QUrl url = QOSidebarShares::smbURLForNetBIOSName(QString::fromUtf8(name));
        EXPECT_EQ(url.toString(), QString::fromLatin1(expected)) << name;
    }
    // Addresses a server lists: share schemes with a host and no user only.
    EXPECT_TRUE(QOSidebarShares::isShareAddress(QUrl(QStringLiteral("sftp://host/"))));
    EXPECT_FALSE(QOSidebarShares::isShareAddress(QUrl(QStringLiteral("file:///etc"))));
    EXPECT_FALSE(QOSidebarShares::isShareAddress(QUrl(QStringLiteral("smb://user@host/"))));
    EXPECT_FALSE(QOSidebarShares::isShareAddress(QUrl(QStringLiteral("http://host/"))));
}

namespace {
// Gives one new action for each question and records the row's name, or an empty string for a row
// without a file description.
class MenuHost final : public QOModulePluginHost {
public:
    QStringList asked;
    QList<QAction *> contextualMenuItemsForItem(const QOModuleItem &row) override
    {
        asked << (row.desc() ? row.desc()->name() : QString());
        return {new QAction(QStringLiteral("Open"))};
    }
};
} // namespace

TEST(SidebarMenus, AFileRowGetsTheHostsCommandsAndASearchNone)
{
    TestDir d;
    MenuHost host;
    const auto settings = QOSidebarSettings::create();
    settings->setFavorites({favouriteRecord(d.dir(QStringLiteral("place")))});
    QOSidebarMainViewController pane(&host, settings);
    pane.show();
    pane.waitForUpdates();
    const QModelIndex favourites = pane.model()->groupIndex(QOSidebarGroupTypeFavorites);
    const QList<QAction *> items = pane.contextualMenuItems(pane.model()->index(0, 0, favourites));
    ASSERT_EQ(items.size(), 1);
    // The actions have no parent and belong to whoever asked for the menu.
    qDeleteAll(items);
    EXPECT_EQ(host.asked, QStringList{QStringLiteral("place")});
    const QModelIndex searches = pane.model()->groupIndex(QOSidebarGroupTypeSearches);
    const QModelIndex tags = pane.model()->groupIndex(QOSidebarGroupTypeTags);
    // A group row, a search and a tag. The count checked below stays at 1, so the pane decides
    // these itself without asking the host.
    for (const QModelIndex &none : {favourites, pane.model()->index(0, 0, searches), pane.model()->index(0, 0, tags)})
        EXPECT_TRUE(pane.contextualMenuItems(none).isEmpty());
    EXPECT_EQ(host.asked.size(), 1);
}

TEST_F(SidebarPane, TheRecentGroupsMenusListTheirItemsAndOpenTheChosenOne)
{
    QOFileHistoryMgr::sharedInstance().addRecentDocument(ZKFileDesc::descNoResolve(d.file(QStringLiteral("letter.txt"), "l")));
    QOFileHistoryMgr::sharedInstance().waitForWrites();
    open({QStringLiteral("one")});
    ASSERT_EQ(rows(QOSidebarGroupTypeRecentDocuments), (QStringList{"letter.txt"}));
    pane->updateSelectionWithBrowserID(3);
    QList<QAction *> items = pane->contextualMenuItems(pane->model()->groupIndex(QOSidebarGroupTypeRecentDocuments));
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0]->text(), QStringLiteral("letter.txt"));
    // Triggering has to open the document at once, and in browser 3, which the pane follows. The
    // actions are deleted only after this.
    items[0]->trigger();
    ASSERT_EQ(host.opened.size(), 1);
    EXPECT_EQ(host.opened[0].first.value(0)->path(), d.abs(QStringLiteral("letter.txt")));
    EXPECT_EQ(host.opened[0].second, 3);
    qDeleteAll(items);
    // A recent group with nothing in it says so; other groups' rows give no menu.
    items = pane->contextualMenuItems(pane->model()->groupIndex(QOSidebarGroupTypeRecentFolders));
    // An empty recent group gives one disabled entry and not an empty list, so its menu can still
    // be shown.
    ASSERT_EQ(items.size(), 1);
    EXPECT_FALSE(items[0]->isEnabled());
    qDeleteAll(items);
    EXPECT_TRUE(pane->contextualMenuItems(pane->model()->groupIndex(QOSidebarGroupTypeFavorites)).isEmpty());
}

TEST_F(SidebarPane, ADragRestingOnAFolderRowOpensItInTheBrowser)
{
    open({QStringLiteral("here"), QStringLiteral("gone")});
    ASSERT_TRUE(QDir(d.abs(QStringLiteral("gone"))).removeRecursively());
    // Makes the pane check its favourites again, so that "gone" is known to be missing before the
    // cases run.
    settings->setFavorites(settings->favorites());
    pane->waitForUpdates();
    pane->updateSelectionWithBrowserID(5);
    // Only a row with an existing folder opens under a resting drag. The missing folder, the
    // search and the tag must each be turned down.
    const struct {
        int group;
        QString name;
        bool opens;
    } cases[] = {
        {QOSidebarGroupTypeFavorites, QStringLiteral("here"), true},
        {QOSidebarGroupTypeFavorites, QStringLiteral("gone"), false},
        {QOSidebarGroupTypeSearches, QStringLiteral("Today"), false},
        {QOSidebarGroupTypeTags, QOSidebarSettings::tagName(settings->tags().value(0)), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(pane->springLoadable(row(c.group, c.name)), c.opens) << c.name.toStdString();
    pane->springOpen(row(QOSidebarGroupTypeFavorites, QStringLiteral("here")));
    ASSERT_EQ(host.opened.size(), 1);
    EXPECT_EQ(host.opened.first().first.value(0)->path(), d.abs(QStringLiteral("here")));
    EXPECT_EQ(host.opened.first().second, 5);
    // The host still has no root folder here, so the highlight comes from springOpen itself and
    // not from a question about the browser's folder.
    EXPECT_EQ(selectedName(), QStringLiteral("here"));
}

TEST_F(SidebarPane, AFavouriteRenamedByAnotherProgramIsFollowedWhileShown)
{
    open({QStringLiteral("draft"), QStringLiteral("other")});
    // Renamed outside the sidebar, with nothing else changing.
    ASSERT_TRUE(QDir().rename(d.abs(QStringLiteral("draft")), d.abs(QStringLiteral("final"))));
    // Nothing is stored in the settings here, so the pane has to notice the rename by itself. That
    // may take longer than a rebuild the test starts, hence the ten seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        pane->waitForUpdates();
        return recordedPath(settings->favorites().value(0)) == d.abs(QStringLiteral("final"));
    }, 10000));
    pane->waitForUpdates();
    EXPECT_EQ(rows(QOSidebarGroupTypeFavorites), (QStringList{"final", "other"}));
    // Deleted: it stays, dimmed.
    ASSERT_TRUE(QDir(d.abs(QStringLiteral("other"))).removeRecursively());
    EXPECT_TRUE(QTest::qWaitFor([&] {
        pane->waitForUpdates();
        const QList<QOSidebarItemPtr> items = pane->model()->items(QOSidebarGroupTypeFavorites);
        // The size is checked first, because at(1) needs two items.
        return items.size() == 2 && items.at(1)->isDimmed();
    }, 10000));
}

#include <QSignalSpy>

TEST_F(SidebarPane, ExpandingGroupsByHandStoresThemAndRebuildsOnceAfterTheLast)
{
    open({QStringLiteral("one")});
    // Created after open, so the resets of the first build are not counted.
    QSignalSpy resets(pane->model(), &QAbstractItemModel::modelReset);
    QTreeView *tree = pane->outlineView();
    tree->collapse(pane->model()->groupIndex(QOSidebarGroupTypeFavorites));
    tree->expand(pane->model()->groupIndex(QOSidebarGroupTypeRecentFolders));
    tree->collapse(pane->model()->groupIndex(QOSidebarGroupTypeTags));
    // Reads the state from the settings and not from the tree, to show that a change by hand was
    // stored. A type that is not listed reads as collapsed.
    const auto expanded = [&](int type) {
        for (const QVariant &g : settings->groups())
            if (g.toMap().value(QOSidebarGroupTypeKey).toInt() == type)
                return g.toMap().value(QOSidebarGroupExpandedKey).toBool();
        return false;
    };
    // No events are processed between the three changes and these checks, so each change must be
    // stored at once while the rebuild waits.
    EXPECT_FALSE(expanded(QOSidebarGroupTypeFavorites));
    EXPECT_TRUE(expanded(QOSidebarGroupTypeRecentFolders));
    EXPECT_FALSE(expanded(QOSidebarGroupTypeTags));
    // Not under the running expansions: once, after the last.
    EXPECT_EQ(resets.count(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return resets.count() > 0; }, 5000));
    // The first reset ends the polling. A further full delay gives a second one, such as one for
    // each changed group, time to show up in the count.
    QTest::qWait(int(QOSidebarMainViewController::kGroupsReloadDelay.count()) + 100);
    EXPECT_EQ(resets.count(), 1);
    // A model reset makes the tree forget which rows were open, so the pane has to restore them
    // from the settings after the rebuild.
    EXPECT_FALSE(tree->isExpanded(pane->model()->groupIndex(QOSidebarGroupTypeFavorites)));
    EXPECT_TRUE(tree->isExpanded(pane->model()->groupIndex(QOSidebarGroupTypeRecentFolders)));
}
