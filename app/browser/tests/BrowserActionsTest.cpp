// The browser's file commands over real folders in a real window: what they hide, hand over and
// select when they finish; the filter of hidden items; the questions before deleting; names typed
// for new items; putting back; the secure delete panel; the attribute alert texts.

#include "ActionTokenWait.h"
#include "ActionsTestWindow.h"
#include "QOCompressHelper.h"
#include "QOFileOperationRuns.h"
#include "QOOperationRunner.h"
#include "StandInSelectionBrowser.h"
#include "TestDir.h"
#include "ZKBrowserRevealer.h"
#include "ZKChooseDestinationPanel.h"
#include "ZKPromptForStringPanelController.h"
#include "ZKSecureDeletePanelController.h"
#include "ZKServerItemFilter.h"
#include "ZKSetFileErrorAlerts.h"
#include "ZKSharedActionHandler.h"
#include "ZKSimpleAlert.h"
#include "ZKTrashAttributesStore.h"
#include "ZKUserDefaults.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTimer>
#include <QUrl>

namespace {

// Under the freedesktop trash layout this folder holds "files" with the trashed items and "info"
// with a .trashinfo file for each; the tests below look into both.
QString trashFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash");
}

// Builds an item from a path alone, so the path comparisons further down can use made-up paths
// such as "/a/b/c" with no file behind them.
ZKFileServerItemPtr item(const QString &path) { return ZKFileServerItem::item(ZKFileDesc::descNoResolve(path)); }

// Runs every operation as the real runner does, after noting what it was asked; a task named in
// `fake` ends at once with that result instead.
struct RecordingRunner : QOOperationRunner {
    std::shared_ptr<QOThreadRunner> real = std::make_shared<QOThreadRunner>();
    // Task names and parameters in the order the runs were started, faked ones included, since a
    // run is noted before `fake` is looked at. A test that counts runs clears this first.
    QList<std::pair<QString, QVariantMap>> runs;
    // Keyed by task name. An entry stays in force for later runs of that task, and inserting the
    // same key again replaces the result.
    QHash<QString, QVariantMap> fake;
    void start(quint64 runID, const QString &task, const QVariantMap &parameters, std::shared_ptr<QOOperationControl> control,
               Finished finished) override
    {
        runs.append({task, parameters});
        if (fake.contains(task)) {
            const QVariantMap result = fake.value(task);
            // The result is delivered from the event loop, after start() has returned, as it would
            // be for a run that takes time. Calling finished() right here would end the run before
            // the test could look at its token or at the hidden items. Both captures are copies,
            // so they outlive this call.
            QTimer::singleShot(0, [finished, result] { finished(result); });
            return;
        }
        real->start(runID, task, parameters, std::move(control), std::move(finished));
    }
};

struct BrowserActionsTest : ::testing::Test {
    TestDir d;
    // Alerts are only collected here, never answered. A question therefore stays open until the
    // test calls finish() on its entry.
    QList<ZKSimpleAlert::Alert> alerts;
    std::shared_ptr<RecordingRunner> runner = std::make_shared<RecordingRunner>();

    void SetUp() override
    {
        // The presenter is global and captures this fixture, so TearDown has to remove it before
        // the fixture is destroyed.
        ZKSimpleAlert::setPresenter([this](const ZKSimpleAlert::Alert &a) { alerts << a; });
        QOFileOperationRuns::setRunner(runner);
        // New files would otherwise be passed to the text editor; a test that cares about this
        // installs its own opener over this one.
        BrowserActions::setTextEditorOpener([](const ZKFileDescPtr &) {});
    }
    void TearDown() override
    {
        ZKSimpleAlert::setPresenter({});
        // Choosers and openers set by a test capture its local variables by reference, so they
        // must not stay installed once the test body is gone.
        ZKChooseDestinationPanel::setChooser({});
        BrowserActions::setTextEditorOpener({});
        // Objects waiting on deleteLater() are destroyed now, while the recording runner is still
        // installed; it is taken away only afterwards.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QOFileOperationRuns::setRunner(nullptr);
    }
    // Types into the open name prompt and presses OK.
    static void answerPrompt(const QString &text)
    {
        // A failed ASSERT returns from this helper only. The calling test carries on with the
        // failure recorded, and the null panel is not touched.
        ASSERT_TRUE(waitFor([] { return ZKPromptForStringPanelController::openPanel() != nullptr; }, 5000));
        ZKPromptForStringPanelController *p = ZKPromptForStringPanelController::openPanel();
        p->lineEdit()->setText(text);
        p->okButton()->click();
        // Gives work queued by the click a turn before the caller looks at tokens, notifications
        // or the folder.
        QCoreApplication::processEvents();
    }
    // The newest running token of a kind, or null when none is running. Tokens leave the list when
    // their operation ends, so this must be called soon after perform(), before the event loop has
    // had time to finish the work.
    static ZKActionTokenPtr lastToken(ActionsWindow &w, BrowserActions::Kind kind)
    {
        const QList<ZKActionTokenPtr> &t = w.actions()->runningTokens(kind);
        return t.isEmpty() ? nullptr : t.last();
    }
};

} // namespace

// An item filter returns true for the items to show, and an empty filter shows everything. Each
// round hides a and b in two steps, takes a out again, then drops the rest, checking after each
// step what is still hidden.
TEST(ServerItemFilterHiddenFiles, AddedFilesAreHiddenAndLeaveWithoutTouchingTheTextFilter)
{
    TestDir d;
    const QString a = d.file("a.txt"), b = d.file("b.txt"), c = d.file("c.log");
    // An empty filter hides nothing and must not be called, hence the test of f first.
    auto hides = [&](const ZKItemFilter &f, const QString &path) { return f && !f(*item(path)); };

    // Hidden files on top of a text filter, of another function, and of none.
    const ZKItemFilter text = ZKServerItemFilter::extensionFilter(QStringLiteral("txt"))->itemFilter();
    // A plain function with no ZKServerItemFilter behind it. Like the text filter it rejects c.log
    // and accepts a.txt and b.txt, so one set of expectations fits both.
    const ZKItemFilter other = [](const ZKFileServerItem &i) { return i.desc()->name() != QLatin1String("c.log"); };
    for (const ZKItemFilter &base : {text, other, ZKItemFilter()}) {
        ZKItemFilter f = ZKServerItemFilter::filterByAddingFiles({ZKFileDesc::descNoResolve(a)}, base);
        f = ZKServerItemFilter::filterByAddingFiles({ZKFileDesc::descNoResolve(b)}, f);
        EXPECT_TRUE(hides(f, a));
        EXPECT_TRUE(hides(f, b));
        EXPECT_EQ(hides(f, c), bool(base));   // the filter underneath still applies
        f = ZKServerItemFilter::filterByRemovingFiles({ZKFileDesc::descNoResolve(a)}, f);
        EXPECT_FALSE(hides(f, a));
        EXPECT_TRUE(hides(f, b));
        // Only b is still hidden at this point. Removing the added files has to give back the bare
        // base filter, or an empty one in the round that began without a base.
        f = ZKServerItemFilter::filterByRemovingAddedFilesFromFilter(f);
        EXPECT_FALSE(hides(f, b));
        EXPECT_EQ(bool(f), bool(base));   // nothing left: no filter at all
        if (base == nullptr)
            continue;
        EXPECT_EQ(hides(f, c), true);
    }
    // The text filter is still what the search field shows.
    const ZKServerItemFilterPtr kept = ZKServerItemFilter::filterOf(ZKServerItemFilter::filterByAddingFiles({ZKFileDesc::descNoResolve(a)}, text));
    // filterOf() finds the filter object behind the function. Adding a hidden file must leave it
    // there with its type and string unchanged.
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->type(), ZKServerItemFilter::Extension);
    EXPECT_EQ(kept->string(), QStringLiteral("txt"));
}

// The lists are compared in order, so the items kept must also stay in the order they were given.
// The root is a case of its own because its path already ends in the separator that divides a
// parent from its child.
TEST(ServerItemFilterHiddenFiles, ItemsInsideAnotherSelectedFolderAreDropped)
{
    struct Case {
        QStringList selected, kept;
    } cases[] = {
        {{"/a", "/a/b", "/a/b/c", "/ab"}, {"/a", "/ab"}},   // a name that only starts alike is no child
        {{"/x/y/z", "/x"}, {"/x"}},                            // the order does not matter
        {{"/p/q", "/p/r"}, {"/p/q", "/p/r"}},
        {{"/", "/etc"}, {"/"}},
    };
    for (const Case &c : cases) {
        ZKFileServerItemList items;
        for (const QString &p : c.selected)
            items << item(p);
        QStringList kept;
        for (const ZKFileServerItemPtr &i : ZKServerItemFilter::removeItemsWithParentInList(items))
            kept << i->desc()->path();
        EXPECT_EQ(kept, c.kept) << c.selected.join(',').toStdString();
    }
}

// Five files a to e: trashing b must select c, then trashing a and d close together must select e
// and leave c and e listed. The hiding, the trash's own record, the put-back record and the
// selection are checked separately because they come about at different moments.
TEST_F(BrowserActionsTest, TrashHidesAtOnceRecordsPutBackAndSelectsTheNextItem)
{
    for (const char *n : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"})
        d.file(QString::fromLatin1(n), "x");
    ActionsWindow w(d.path());
    w.select({"b.txt"});
    w.perform("moveToTrashAction:");
    // Gone from the display with the next turn of the event loop, before the trash has done anything.
    QCoreApplication::processEvents();
    EXPECT_FALSE(w.listed().contains("b.txt"));
    const ZKActionTokenPtr token = lastToken(w, BrowserActions::TrashKind);
    ASSERT_TRUE(token);
    // The event loop does not turn between finding the token and making its waiter, so the
    // operation cannot end unnoticed in between.
    TokenWaiter waiter(token);
    EXPECT_EQ(waiter.wait(), kActionTokenNotificationName);
    // The selection is polled because it may follow the token's notification rather than come with
    // it.
    EXPECT_TRUE(waitFor([&] { return w.selected() == QStringList{"c.txt"}; }));
    EXPECT_TRUE(QFile::exists(trashFolder() + "/info/b.txt.trashinfo"));
    // The store is asked by the item's path inside the trash and answers with the folder it came
    // from, not with its full old path. The check relies on b.txt keeping its name there, which an
    // earlier b.txt in the trash would prevent.
    EXPECT_EQ(ZKTrashAttributesStore::sharedInstance().putBackLocation(trashFolder() + "/files/b.txt"), d.path());
    EXPECT_TRUE(w.actions()->runningTokens(BrowserActions::TrashKind).isEmpty());

    // Two quick trashes: both are recorded; the newer after-selection item wins.
    w.select({"a.txt"});
    w.perform("moveToTrashAction:");
    const ZKActionTokenPtr first = lastToken(w, BrowserActions::TrashKind);
    w.select({"d.txt"});
    w.perform("moveToTrashAction:");
    const ZKActionTokenPtr second = lastToken(w, BrowserActions::TrashKind);
    ASSERT_NE(first, second);
    // Both operations must still be running here, or the test would not cover overlapping ones.
    EXPECT_EQ(w.actions()->runningTokens(BrowserActions::TrashKind).size(), 2);
    // Both waiters are made before either wait, since the second trash may end while the first is
    // being waited for.
    TokenWaiter w1(first), w2(second);
    EXPECT_EQ(w1.wait(), kActionTokenNotificationName);
    EXPECT_EQ(w2.wait(), kActionTokenNotificationName);
    for (const char *n : {"a.txt", "d.txt"})
        EXPECT_EQ(ZKTrashAttributesStore::sharedInstance().putBackLocation(trashFolder() + "/files/" + n), d.path()) << n;
    // After a.txt the next item would be c.txt, after d.txt it is e.txt. The later command
    // decides, whichever operation ends first.
    EXPECT_TRUE(waitFor([&] { return w.selected() == QStringList{"e.txt"}; }));
    EXPECT_TRUE(waitFor([&] { return w.listed() == QStringList({"c.txt", "e.txt"}); }));
    // No filter may remain, which shows that the trashed items are missing because the folder no
    // longer has them and not because they are still being hidden.
    EXPECT_TRUE(ZKServerItemFilter::filterOf(w.model()->itemFilter()) == nullptr);
}

TEST_F(BrowserActionsTest, AFailedOrCancelledTrashShowsItsItemsAgain)
{
    d.file("a.txt");
    d.file("b.txt");
    // One result carries an error text, the other a stop by the user after some work was done.
    // Both must count as failure, even though the second also reports performed work.
    struct Case {
        const char *name;
        QVariantMap result;
    } cases[] = {
        {"refused", {{"key_error", "No usable trash on this volume"}, {"key_done", true}}},
        {"stopped", {{"key_stoppedByUser", true}, {"key_performedWork", true}, {"key_done", true}}},
    };
    ActionsWindow w(d.path());
    for (const Case &c : cases) {
        runner->fake.insert(kQOTaskTrash, c.result);
        w.select({"a.txt"});
        w.perform("moveToTrashAction:");
        // Read without turning the event loop: the faked result is delivered from there, so the
        // item is still hidden at this point.
        const ZKServerItemFilterPtr hiding = ZKServerItemFilter::filterOf(w.model()->itemFilter());
        ASSERT_TRUE(hiding) << c.name;
        // Hidden files are held as full paths in the file system's encoding, so a bare name or a
        // QString would not match.
        EXPECT_TRUE(hiding->hiddenFiles().contains(QFile::encodeName(d.abs("a.txt"))));
        TokenWaiter waiter(lastToken(w, BrowserActions::TrashKind));
        EXPECT_EQ(waiter.wait(), kActionTokenFailedNotificationName) << c.name;
        EXPECT_TRUE(waitFor([&] { return w.listed() == QStringList({"a.txt", "b.txt"}); })) << c.name;
        // The filter has to be gone altogether, also because the next case starts in the same
        // window.
        EXPECT_TRUE(ZKServerItemFilter::filterOf(w.model()->itemFilter()) == nullptr) << c.name;
        EXPECT_TRUE(QFile::exists(d.abs("a.txt")));
    }
}

TEST_F(BrowserActionsTest, CutHidesTheCutItemsAtOnce)
{
    d.file("a.txt");
    d.file("b.txt");
    d.file("c.txt");
    ActionsWindow w(d.path());
    w.select({"a.txt", "b.txt"});
    w.perform("cut:");
    QCoreApplication::processEvents();
    EXPECT_EQ(w.listed(), QStringList{"c.txt"});
    const ZKServerItemFilterPtr hiding = ZKServerItemFilter::filterOf(w.model()->itemFilter());
    ASSERT_TRUE(hiding);
    EXPECT_EQ(hiding->hiddenFiles().size(), 2);
    // Cutting changes the view and the clipboard only; the file stays on disk until something is
    // pasted.
    EXPECT_TRUE(d.exists("a.txt"));
}

// The cut items come back into the view when the cut ends, however it ends; items cut again
// are hidden again.
TEST_F(BrowserActionsTest, CutItemsShowAgainWhenTheCutEnds)
{
    d.file("a.txt");
    d.file("b.txt");
    d.file("c.txt");
    ActionsWindow w(d.path());
    struct Case {
        const char *name;
        // Ends the cut in one particular way. The cases share a window, so the second depends on
        // the first having brought all three files back.
        std::function<void()> end;
    } cases[] = {
        {"another program takes the clipboard",
         [] {
             auto *data = new QMimeData;
             data->setText(QStringLiteral("hello"));
             // The clipboard takes ownership of the data, so it is not deleted here.
             QGuiApplication::clipboard()->setMimeData(data);
         }},
        {"our own copy replaces the cut",
         [&] {
             // c.txt is the one file still visible. Copying it must bring back a.txt and b.txt,
             // although neither is part of the new clipboard content.
             w.select({"c.txt"});
             w.perform("copy:");
         }},
    };
    for (const Case &c : cases) {
        w.select({"a.txt", "b.txt"});
        w.perform("cut:");
        QCoreApplication::processEvents();
        ASSERT_EQ(w.listed(), QStringList{"c.txt"}) << c.name;
        c.end();
        // The change of clipboard reaches the browser through the event loop, so the listing is
        // polled rather than read at once.
        EXPECT_TRUE(waitFor([&] { return w.listed() == QStringList({"a.txt", "b.txt", "c.txt"}); }, 10000))
            << c.name << ": " << w.listed().join(',').toStdString();
        EXPECT_TRUE(ZKServerItemFilter::filterOf(w.model()->itemFilter()) == nullptr) << c.name;
    }
}

// Secure Delete is enabled for a selection that can be deleted (the menus and the toolbar item
// ask the shared rules), and the shared handler, which the find window uses, opens its panel too.
TEST_F(BrowserActionsTest, SecureDeleteCanBeChosenWhereDeletingCan)
{
    d.file("a");
    d.file("b");
    ActionsWindow w(d.path());
    QAction item;
    // Nothing is selected yet, so the menu item and the toolbar item are both off; the same two
    // questions are asked again once "a" is selected.
    EXPECT_FALSE(w.actions()->validateAction(QStringLiteral("secureDeleteAction:"), &item));
    EXPECT_FALSE(w.actions()->validateToolbarItem(QStringLiteral("ZKSecureDeleteToolbarItem"), &item));
    w.select({"a"});
    EXPECT_TRUE(w.actions()->validateAction(QStringLiteral("secureDeleteAction:"), &item));
    EXPECT_TRUE(w.actions()->validateToolbarItem(QStringLiteral("ZKSecureDeleteToolbarItem"), &item));
    // The home folder is never deleted this way.
    StandInSelectionBrowser home{QString()};
    home.selection = {ZKFileDesc::descNoResolve(QDir::homePath())};
    ZKSharedActionHandler homeHandler(&home);
    bool handled = false;
    EXPECT_FALSE(homeHandler.validateMenuItem(QStringLiteral("secureDeleteAction:"), &item, &handled));
    // With handled set, the false above is a ruling on this action and not the answer for an
    // action the handler does not know.
    EXPECT_TRUE(handled);

    StandInSelectionBrowser finder{QString()};
    finder.selection = {ZKFileDesc::descNoResolve(d.abs("b"))};
    ZKSharedActionHandler handler(&finder);
    EXPECT_TRUE(handler.validateMenuItem(QStringLiteral("secureDeleteAction:"), &item, &handled));
    ASSERT_TRUE(handler.performAction(QStringLiteral("secureDeleteAction:"), &item));
    // The panel is read straight after the command, so performAction() must open it before
    // returning.
    ZKSecureDeletePanelController *panel = ZKSecureDeletePanelController::openPanel();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->fileTable()->rowCount(), 1);
    panel->selectLevel(1);
    panel->deleteButtonAction();
    EXPECT_TRUE(waitFor([&] { return !d.exists("b"); }));
    // "a" is still selected in the browser window. That it survives shows the handler took its
    // files from its own browser's selection.
    EXPECT_TRUE(d.exists("a"));
}

// The browser's Compress goes through the compress helper: beside the items with
// "kCompressInSameDirectory" (and the new archive is then the selection), else a save dialog on
// the browser's window asks where.
TEST_F(BrowserActionsTest, CompressPutsTheArchiveByThePreferenceAndSelectsIt)
{
    // The revealer and the preferences are shared by the whole process, so the end of the test
    // puts them back.
    ZKRevealer::setSharedInstance(std::make_shared<ZKBrowserRevealer>());
    ZKUserDefaults &defaults = ZKUserDefaults::standardUserDefaults();
    defaults.setBool(kQORevealCompressedItems, true);
    d.file("a.txt", "alpha");
    d.file("b.txt", "beta");
    ActionsWindow w(d.path());

    defaults.setBool(kCompressInSameDirectory, true);
    w.select({"a.txt"});
    w.perform("compress:");
    EXPECT_TRUE(waitFor([&] { return w.selected() == QStringList{"a.txt.zip"}; }, 20000)) << w.selected().join(',').toStdString();
    // These four bytes open the first entry of a zip file, so the archive really has an entry and
    // is not just an empty file with the right name.
    EXPECT_TRUE(d.read("a.txt.zip").startsWith("PK\x03\x04"));

    defaults.setBool(kCompressInSameDirectory, false);
    w.select({"b.txt"});
    w.perform("compress:");
    QFileDialog *dialog = nullptr;
    // The command does not hand the dialog over, so it is looked for among the top-level widgets;
    // a dialog with a parent is still one of them. Hidden ones are skipped.
    ASSERT_TRUE(waitFor([&] {
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *f = qobject_cast<QFileDialog *>(top); f && f->isVisible())
                dialog = f;
        return dialog != nullptr;
    }, 5000));
    EXPECT_EQ(dialog->parentWidget(), w.actions()->sheetWindow());
    // The dialog proposes b.zip, without the old extension, whereas the archive made beside its
    // item was a.txt.zip.
    EXPECT_EQ(dialog->selectedFiles(), QStringList{d.abs("b.zip")});
    dialog->reject();
    QTest::qWait(100);
    // Both naming rules are checked, since an archive made in spite of the cancel could carry
    // either name.
    EXPECT_FALSE(d.exists("b.zip"));
    EXPECT_FALSE(d.exists("b.txt.zip"));
    defaults.removeObjectForKey(kCompressInSameDirectory);
    defaults.removeObjectForKey(kQORevealCompressedItems);
    ZKRevealer::setSharedInstance(nullptr);
}

TEST_F(BrowserActionsTest, DeletingForGoodAlwaysAsksFirst)
{
    struct Case {
        bool warnBeforeEmptyTrash;
        int button;   // 0 Cancel, 1 Delete
        bool deleted;
    } cases[] = {{true, 1, true}, {true, 0, false}, {false, 1, true}, {false, 0, false}};
    int n = 0;
    for (const Case &c : cases) {
        const QString name = QStringLiteral("f%1").arg(n++);
        d.file(name);
        // The second file sorts directly after the first, for example f0z after f0 and before f1,
        // so it is the one to be selected once the first is deleted.
        d.file(name + "z");
        // The question must come with either value of this setting, which is why the cases pair
        // both values with both buttons.
        ZKUserDefaults::standardUserDefaults().setBool(QStringLiteral("warnBeforeEmptyTrash"), c.warnBeforeEmptyTrash);
        ActionsWindow w(d.path());
        w.select({name});
        alerts.clear();
        w.perform("deleteAction:");
        ASSERT_EQ(alerts.size(), 1);
        EXPECT_EQ(alerts[0].message, QStringLiteral("WARNING!"));
        EXPECT_EQ(alerts[0].subMessage, QStringLiteral("This action bypasses the Trash. You cannot undo this action."));
        EXPECT_EQ(alerts[0].buttons, QStringList({"Cancel", "Delete"}));
        // The number is an index into the buttons checked above. Nothing is deleted before this
        // call, because the presenter merely stored the alert.
        alerts[0].finish(c.button, false);
        if (c.deleted) {
            EXPECT_TRUE(waitFor([&] { return !d.exists(name); }));
            EXPECT_TRUE(waitFor([&] { return w.selected() == QStringList{name + "z"}; }));
        } else {
            // Cancelling starts no operation at all, so the file can be checked at once without
            // waiting.
            EXPECT_TRUE(w.actions()->runningTokens(BrowserActions::DeleteKind).isEmpty());
            EXPECT_TRUE(d.exists(name));
        }
    }
}

TEST_F(BrowserActionsTest, CopyToMoveToAndDuplicate)
{
    d.file("src/a.txt", "a");
    d.file("src/b.txt", "b");
    d.file("src/c.txt", "c");
    d.dir("dst");
    QString startedIn;
    // The chooser answers inside the call, so the start folder is already known when perform()
    // returns.
    ZKChooseDestinationPanel::setChooser([&](const QString &start, QWidget *, bool, ZKChooseDestinationPanel::Done done) {
        startedIn = start;
        done(d.abs("dst"));
    });
    ActionsWindow w(d.abs("src"));
    w.select({"a.txt"});
    w.perform("copyAction:");
    EXPECT_EQ(startedIn, d.abs("src"));
    EXPECT_TRUE(waitFor([&] { return d.exists("dst/a.txt"); }));
    EXPECT_TRUE(d.exists("src/a.txt"));
    w.select({"b.txt"});
    w.perform("moveAction:");
    EXPECT_TRUE(waitFor([&] { return d.exists("dst/b.txt") && !d.exists("src/b.txt"); }));

    // The copy is selected while the duplicated item is still the selection.
    w.select({"c.txt"});
    w.perform("duplicateAction:");
    // The copy's name is not assumed: any single selection other than c.txt will do, and the
    // content read next shows that it is the duplicate.
    EXPECT_TRUE(waitFor([&] { return w.selected().size() == 1 && w.selected() != QStringList{"c.txt"}; }));
    EXPECT_EQ(d.read("src/" + w.selected().first()), QByteArray("c"));
    // With another selection by the time it ends, the copy is not selected.
    w.select({"c.txt"});
    w.perform("duplicateAction:");
    const ZKActionTokenPtr token = lastToken(w, BrowserActions::DuplicateKind);
    // The selection changes while the duplicate is still running; the token was taken first, to
    // tell when it ends.
    w.select({"a.txt"});
    TokenWaiter waiter(token);
    EXPECT_EQ(waiter.wait(), kActionTokenNotificationName);
    // A selection made late would come after the notification, so it gets some time to appear
    // before the check that it did not.
    QTest::qWait(100);
    EXPECT_EQ(w.selected(), QStringList{"a.txt"});
}

TEST_F(BrowserActionsTest, NewFolderNamesAreOneComponentAndNeverReplace)
{
    d.dir("taken");
    QStringList posted;
    // Collects the full path announced for each new item. A refused name must announce nothing, so
    // the list is emptied before each case.
    ZKObservation o = ZKNotificationCenter::defaultCenter().addObserver(kZKNewItemWillBeCreatedNotification, nullptr,
        [&](const ZKNotification &n) { posted << n.userInfo.value(kZKNewItemNameKey).toString(); });
    ActionsWindow w(d.path());
    struct Case {
        QString typed, made;   // made: empty when nothing may be made
    } cases[] = {
        {"x/y", "x:y"},        // "/" becomes ":"
        {"taken", ""},         // an item of that name exists: a beep
        {"..", ""},            // not a name
        {QString(300, 'n'), ""},
        {"plain", "plain"},
    };
    for (const Case &c : cases) {
        // Folders made by earlier cases stay, so a refused name is checked against the listing
        // just before it and not against a fixed one.
        const QStringList before = QDir(d.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        posted.clear();
        w.perform("newFolderAction:");
        answerPrompt(c.typed);
        if (c.made.isEmpty()) {
            // A refused name starts no operation. The message shows only the first nine
            // characters, to keep the 300-letter name out of the output.
            EXPECT_TRUE(w.actions()->runningTokens(BrowserActions::NewItemKind).isEmpty()) << c.typed.left(9).toStdString();
            EXPECT_TRUE(posted.isEmpty());
            QTest::qWait(50);
            EXPECT_EQ(QDir(d.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
            continue;
        }
        EXPECT_EQ(posted, QStringList{d.abs(c.made)});
        // The notification comes before the folder is made, so the path was checked at once while
        // the folder itself is waited for.
        EXPECT_TRUE(waitFor([&] { return QFileInfo(d.abs(c.made)).isDir(); })) << c.made.toStdString();
        EXPECT_TRUE(waitFor([&] { return w.selected() == QStringList{c.made}; })) << c.made.toStdString();
    }
}

TEST_F(BrowserActionsTest, NewFolderWithSelectionAndNewFile)
{
    d.file("a.txt", "a");
    d.file("b.txt", "b");
    d.file("c.txt", "c");
    ActionsWindow w(d.path());
    w.select({"a.txt", "b.txt"});
    w.perform("newFolderWithSelectionAction:");
    answerPrompt("box");
    EXPECT_TRUE(waitFor([&] { return d.exists("box/a.txt") && d.exists("box/b.txt"); }));
    // The selected files were moved into the new folder, not copied, and c.txt, which was not
    // selected, stays where it was.
    EXPECT_FALSE(d.exists("a.txt"));
    EXPECT_TRUE(d.exists("c.txt"));

    // A new file: selected, and opened in the editor only when the setting says so.
    ZKFileDescList opened;
    BrowserActions::setTextEditorOpener([&](const ZKFileDescPtr &f) { opened << f; });
    for (bool open : {true, false}) {
        ZKUserDefaults::standardUserDefaults().setBool(kAutomaticallyOpenTextFilesInEditor, open);
        opened.clear();
        const QString name = open ? "notes.txt" : "quiet.txt";
        w.perform("newFileAction:");
        answerPrompt(name);
        EXPECT_TRUE(waitFor([&] { return w.selected() == QStringList{name}; }));
        // The count is read as soon as the new file is selected, so the opener must have been
        // called by then.
        EXPECT_EQ(opened.size(), open ? 1 : 0);
        EXPECT_TRUE(QFileInfo(d.abs(name)).isFile());
    }
}

TEST_F(BrowserActionsTest, PutBackReturnsEveryItemIncludingThoseOtherProgramsTrashed)
{
    QStringList names;
    for (int i = 0; i < 30; ++i) {
        // Two digits with a leading zero give item00.txt to item29.txt, so the first twenty names
        // and names.mid(20) split the files without overlap.
        names << QStringLiteral("item%1.txt").arg(i, 2, 10, QLatin1Char('0'));
        d.file("home/" + names.last(), QByteArray::number(i));
    }
    // Twenty trashed by another program, ten by us.
    QStringList theirs;
    for (int i = 0; i < 20; ++i)
        theirs << d.abs("home/" + names[i]);
    // trash-put has to be installed; execute() returns a negative value when a program cannot be
    // started, so its absence fails here too. It runs outside the application, which takes no part
    // in trashing these twenty.
    ASSERT_EQ(QProcess::execute(QStringLiteral("trash-put"), theirs), 0);
    {
        ActionsWindow w(d.abs("home"));
        w.select(names.mid(20));
        w.perform("moveToTrashAction:");
        TokenWaiter waiter(lastToken(w, BrowserActions::TrashKind));
        ASSERT_EQ(waiter.wait(), kActionTokenNotificationName);
    }
    // Both ways of trashing must have emptied the folder, or the count of 30 below would include
    // files that never left.
    ASSERT_TRUE(QDir(d.abs("home")).isEmpty());
    ActionsWindow trash(trashFolder() + "/files");
    trash.select(names);
    trash.perform("putBackAction:");
    EXPECT_TRUE(waitFor([&] { return QDir(d.abs("home")).entryList(QDir::Files).size() == 30; }, 30000));
    EXPECT_EQ(d.read("home/item29.txt"), QByteArray("29"));
    // Putting back moves the items, so none of them may be left in the trash.
    for (const QString &n : names)
        EXPECT_FALSE(QFile::exists(trashFolder() + "/files/" + n)) << n.toStdString();
}

TEST_F(BrowserActionsTest, SecureDeleteHandsTheChosenLevelOverAndRemembersIt)
{
    d.file("a");
    d.file("b");
    d.file("c");
    ActionsWindow w(d.path());
    // First use: level 1; the choice made is the next panel's.
    struct Case {
        const char *name;
        quint64 expectedDefault;
        qint64 choose;   // -1: cancel
    } cases[] = {{"a", 1, 0}, {"b", 0, -1}, {"b", 0, 1}, {"c", 1, 1}};
    // The choices carry over from case to case: "a" starts at 1 and stores 0, the cancelled panel
    // for "b" starts at 0 and stores nothing, the next one therefore starts at 0 again and stores
    // 1, and "c" starts at 1.
    for (const Case &c : cases) {
        runner->runs.clear();
        w.select({QString::fromLatin1(c.name)});
        w.perform("secureDeleteAction:");
        ZKSecureDeletePanelController *panel = ZKSecureDeletePanelController::openPanel();
        ASSERT_TRUE(panel);
        EXPECT_TRUE(panel->runningAsSheet());
        EXPECT_EQ(panel->selectedLevel(), c.expectedDefault) << c.name;
        EXPECT_EQ(panel->fileTable()->rowCount(), 1);
        if (c.choose < 0) {
            panel->cancelAction();
            QTest::qWait(50);
            // Cancelling must start no task of any kind, so the whole record is checked and not
            // just the delete task.
            EXPECT_TRUE(runner->runs.isEmpty());
            EXPECT_TRUE(d.exists(c.name));
            continue;
        }
        panel->selectLevel(quint64(c.choose));
        panel->deleteButtonAction();
        // The run is recorded during the button's action, so no wait is needed before reading its
        // parameters.
        ASSERT_EQ(runner->runs.size(), 1);
        EXPECT_EQ(runner->runs[0].first, kQOTaskDelete);
        EXPECT_EQ(runner->runs[0].second.value("key_securityLevel").toInt(), c.choose);
        EXPECT_TRUE(waitFor([&] { return !d.exists(c.name); })) << c.name;
        EXPECT_EQ(ZKUserDefaults::standardUserDefaults().objectForKey(kSecureDeletePanelLevel).toULongLong(), quint64(c.choose));
    }
}

// A single item is named by its file name, several get the general sentence, and no items give no
// alert. Numbers without a name of their own, such as 0 and 99, get the same "Attributes" text as
// 22.
TEST(SetFileErrorAlerts, NamesTheAttributeAndTheItems)
{
    const QVariantList one{QUrl::fromLocalFile("/tmp/a.txt")};
    const QVariantList two{QUrl::fromLocalFile("/tmp/a.txt"), QUrl::fromLocalFile("/tmp/b.txt")};
    struct Case {
        int id;
        QVariantList urls;
        const char *message;
    } cases[] = {
        {15, one, "Owner cannot be changed for item \"a.txt\"."},
        {17, two, "Permissions cannot be changed for some of selected items."},
        {19, one, "Spotlight comments cannot be changed for item \"a.txt\"."},
        {21, one, "Rating cannot be changed for item \"a.txt\"."},
        {5, one, "Invisible cannot be changed for item \"a.txt\"."},
        {22, one, "Attributes cannot be changed for item \"a.txt\"."},
        {0, two, "Attributes cannot be changed for some of selected items."},
        {99, one, "Attributes cannot be changed for item \"a.txt\"."},
        {15, {}, ""},
    };
    QList<ZKSimpleAlert::Alert> shown;
    ZKSimpleAlert::setPresenter([&](const ZKSimpleAlert::Alert &a) { shown << a; });
    for (const Case &c : cases) {
        shown.clear();
        const QVariantMap result{{"key_fileAttributeID", c.id}, {"key_fileURLs", c.urls}, {"key_error", "Operation not permitted"}};
        ZKSetFileErrorAlerts::displaySetAttributeError(result, nullptr);
        // An empty text in the table stands for the case in which no alert may appear.
        if (!*c.message) {
            EXPECT_TRUE(shown.isEmpty());
            continue;
        }
        ASSERT_EQ(shown.size(), 1) << c.id;
        EXPECT_EQ(shown[0].message, QString::fromUtf8(c.message));
        // The error text from the result is passed on word for word below the message.
        EXPECT_EQ(shown[0].subMessage, QStringLiteral("Operation not permitted"));
    }
    // The presenter captures a local list and there is no fixture here to remove it, so the test
    // does so itself.
    ZKSimpleAlert::setPresenter({});
}
