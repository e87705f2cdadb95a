// The browser model over real folders listed by the real listing engine: renames (refused names,
// conflicts, going on with the next item), extension changes, drops and their tokens, spring-loaded
// folders, opening through the revealer, expansions, Services and the alerts of failures.

#include "ActionTokenWait.h"
#include "PerTestReset.h"
#include "QOFileOperationRuns.h"
#include "QOOperationRunner.h"
#include "QOTrash.h"
#include "TestBrowserController.h"
#include "TestDir.h"
#include "ViewOptionStores.h"
#include "ZKAnimations.h"
#include "ZKDefaultDirectory.h"
#include "ZKDragInfo.h"
#include "ZKOmbrixServiceProvider.h"
#include "ZKPathUtilities.h"
#include "ZKRenamer.h"
#include "ZKSetFileTool.h"
#include "ZKSimpleAlert.h"
#include "ZKSpringLoadedHelper.h"
#include "ZKUserDefaults.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QScopeGuard>
#include <gtest/gtest.h>

namespace {

// Options a test sets on a view style (invisible items shown, a sort) stay in its default options.
const PerTestReset emptyStores(emptyViewOptionStores);

// Names a path the test built itself, so it can go into a drag or be compared through
// isEqualToDesc with what the model answers.
ZKFileDescPtr D(const QString &path) { return ZKFileDesc::descNoResolve(path); }

// Records what the model hands to the revealer.
struct RecordingRevealer : ZKRevealer {
    // One recorded request. The overrides below fill the same shape, so a test reads "what" first
    // and then the fields. For "showParent" the params are null and the behavior is 0, because
    // that call carries neither.
    struct Call {
        QString what;
        ZKFileDescList descs;
        ZKRevealParametersPtr params;
        QWidget *window;
        // Held as a plain int, so the reveal behaviors compare with it directly and "showParent"
        // can store 0.
        int behavior;
        // Joins the names in the order they were handed over, so one string comparison checks
        // names, count and order together: two items a.txt and b.txt give "a.txt,b.txt".
        QString names() const
        {
            QStringList out;
            for (const auto &d : descs)
                out << d->name();
            return out.join(QLatin1Char(','));
        }
    };
    QList<Call> calls;
    // Answers true without opening anything. A test can therefore open a script and then look for
    // traces of it having run.
    bool doOpenItems(const ZKFileDescList &descs, const ZKRevealParametersPtr &params, QWidget *sheet,
                     ZKRevealBehavior behavior) override
    {
        calls << Call{QStringLiteral("open"), descs, params, sheet, behavior};
        return true;
    }
    // The single folder is stored as a list of one, so tests read descs[0] here just as they do
    // for an open.
    void doRevealItem(const ZKFileDescPtr &folder, const ZKRevealParametersPtr &params, QWidget *window,
                      ZKRevealBehavior behavior) override
    {
        calls << Call{QStringLiteral("reveal"), {folder}, params, window, behavior};
    }
    void doRevealParentAndSelectItems(const ZKFileDescList &items, const ZKRevealParametersPtr &params, QWidget *window,
                                      ZKRevealBehavior behavior) override
    {
        calls << Call{QStringLiteral("revealParent"), items, params, window, behavior};
    }
    void doShowParentAndSelectItem(const ZKFileDescPtr &item, quint16, QWidget *window, bool) override
    {
        calls << Call{QStringLiteral("showParent"), {item}, nullptr, window, 0};
    }
};

// Waits for the token's notification and answers its name.
QString waitForToken(const ZKActionTokenPtr &token)
{
    const QString name = waitForActionToken(token);
    // EXPECT rather than ASSERT, since a fatal assertion can't be used in a function that returns
    // a value. An empty name also fails the comparison the callers make with the expected
    // notification.
    EXPECT_FALSE(name.isEmpty()) << "no notification for the token";
    return name;
}

// Shared ground of the tests: a temporary folder, a recorder for the revealer, the alerts
// presented so far and one browser. GoogleTest builds a new fixture for each test, so the folder
// and both records start out empty. A test first creates its files, then calls show(), and after
// that reaches the model through model().
struct BrowserModelTest : ::testing::Test {
    TestDir t;
    std::shared_ptr<RecordingRevealer> revealer = std::make_shared<RecordingRevealer>();
    QList<ZKSimpleAlert::Alert> alerts;
    // Created by show() rather than SetUp(), because the view style is a constructor argument.
    // Until then it is null, and the helpers that look at rows or the model must not be called.
    std::unique_ptr<TestBrowserController> vc;

    void SetUp() override
    {
        // The revealer and the alert presenter are process-wide, so whatever is set here has to be
        // taken back in TearDown().
        ZKRevealer::setSharedInstance(revealer);
        // The callback captures this fixture. If it stayed set after the test, the next alert
        // would write into a destroyed list.
        ZKSimpleAlert::setPresenter([this](const ZKSimpleAlert::Alert &a) { alerts << a; });
    }
    void TearDown() override
    {
        // The browser goes first, while the recorder and the presenter are still set, so that
        // anything it reports on its way out still lands in this fixture.
        vc.reset();
        ZKRevealer::setSharedInstance(nullptr);
        ZKSimpleAlert::setPresenter({});
        // The settings these tests change go back to their factory values.
        for (const QString &key : {kDesktopOpenFolderBehavior, QStringLiteral("kCompressInSameDirectory"), kRevealInOmbrixBehaviorPrefKey,
                                   ZKRevealExpandedItems, kDecompressInSameDirectory})
            ZKUserDefaults::standardUserDefaults().removeObjectForKey(key);
    }
    BrowserModel *model() const { return vc->browserModel(); }

    // Shows the folder in a new browser and waits for its listing.
    void show(const QString &rel, int style = ZKBrowserViewStyleList)
    {
        // A browser of the same style is reused; another style needs a new one, which drops the
        // old model along with pointers a test may have kept to it.
        if (!vc || vc->viewOptionsStyle() != style)
            vc = std::make_unique<TestBrowserController>(1, style);
        // The number of rows to wait for is read from the disk. QDir::System brings in entries
        // such as broken links, while dot files stay out because QDir::Hidden is not given. A
        // folder with a.txt, b.txt and .hidden gives 2.
        const qsizetype expected = QDir(t.abs(rel)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size();
        vc->setNewRequestAndViewOptions(requestFor(t.abs(rel)), nullptr);
        // The row count alone is not enough: for an empty folder 0 rows are expected, and a new
        // browser has 0 rows before its listing has arrived. The update count shows that a listing
        // came in.
        ASSERT_TRUE(waitUntil([&] { return vc->updates > 0 && vc->rows.size() == expected; }));
    }
    QStringList listed() const
    {
        QStringList out;
        for (const auto &i : vc->rows)
            out << i->desc()->name();
        // Sorted by name, so comparisons don't depend on the sort the view happens to use.
        out.sort();
        return out;
    }
    bool waitForListing(QStringList names)
    {
        // Both sides are sorted, so callers may give the names in whatever order reads best. The
        // list is taken by value because it is sorted in place.
        names.sort();
        return waitUntil([&] { return listed() == names; });
    }
    // Null when the name is not listed, which lets a test wait for a row to appear. Tests that
    // dereference the answer must have waited for the listing first.
    ZKFileServerItemPtr row(const QString &name) const
    {
        const qsizetype i = vc->indexOfName(name);
        return i < 0 ? nullptr : vc->rows[i];
    }
    void select(const QStringList &names)
    {
        QList<qsizetype> indexes;
        for (const QString &n : names)
            indexes << vc->indexOfName(n);
        // The old selection is cleared first, so the result is exactly the names given, and an
        // empty list leaves nothing selected. The names have to be listed already.
        vc->deselectAll();
        vc->selectVisibleIndexes(indexes, false);
    }
    // Reads the name the item displays, which differs from its file name while a rename is under
    // way: after a.txt is renamed to c.txt, the row is still found as "a.txt" but shows "c.txt".
    QString shownName(const QString &name) const { return row(name)->valueForAttributeID(ZKAttributeName).toString(); }
};

} // namespace

// ---- Renames --------------------------------------------------------------------------------------------

TEST_F(BrowserModelTest, ARenameShowsTheNewNameAtOnceAndSelectsTheItemWhenDone)
{
    t.file("d/a.txt", "A");
    t.file("d/b.txt", "B");
    show("d");
    ASSERT_TRUE(model()->renameItem(row("a.txt"), QStringLiteral("c.txt")));
    // The token has to be fetched before waiting, because the model lets go of it when the rename
    // ends, as the null check below shows.
    const ZKActionTokenPtr token = model()->renameActionToken();
    ASSERT_TRUE(token);
    EXPECT_EQ(token->undoName(), QStringLiteral("Rename"));
    // Nothing has been waited for yet, so the new name seen here was put there by renameItem
    // itself and not by a fresh listing.
    EXPECT_EQ(shownName("a.txt"), QStringLiteral("c.txt"));

    EXPECT_EQ(waitForToken(token), kActionTokenNotificationName);
    EXPECT_EQ(model()->renameActionToken(), nullptr);
    EXPECT_EQ(t.read("d/c.txt"), "A");
    EXPECT_FALSE(t.exists("d/a.txt"));
    // The item under its new name is selected once the listing shows it.
    EXPECT_TRUE(waitUntil([&] { return vc->selectedNames() == QStringList{QStringLiteral("c.txt")}; }));
    EXPECT_TRUE(alerts.isEmpty());
}

// Covers both ways a rename can decline to start: silently when there is nothing to do, and with
// an alert when the name can't be a file name. In both cases there is no token, and the row and
// the disk stay as they were.
TEST_F(BrowserModelTest, RenamesThatStartNothing)
{
    t.file("d/a.txt", "A");
    show("d");
    struct Case {
        const char *what;
        QString name;
        bool refused;   // refused with an alert (else silently nothing to do)
    };
    // Empty and unchanged names are silent. The rest are refused: a slash would make a path, "."
    // and ".." are folder entries, and a NUL would cut the name to "a" in a C path call. 256
    // characters is one more than the 255 bytes that common file systems allow for a name.
    const Case cases[] = {
        {"empty", QString(), false},
        {"unchanged", QStringLiteral("a.txt"), false},
        {"a path", QStringLiteral("x/a.txt"), true},
        {"up a folder", QStringLiteral("../a.txt"), true},
        {"dot", QStringLiteral("."), true},
        {"dot dot", QStringLiteral(".."), true},
        {"NUL", QStringLiteral("a") + QChar(0) + QStringLiteral("b"), true},
        {"too long", QString(256, QLatin1Char('x')), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared for each case, so the count below belongs to this name alone.
        alerts.clear();
        EXPECT_FALSE(model()->renameItem(row("a.txt"), c.name));
        EXPECT_EQ(model()->renameActionToken(), nullptr);
        EXPECT_EQ(shownName("a.txt"), QStringLiteral("a.txt"));
        ASSERT_EQ(alerts.size(), c.refused ? 1 : 0);
        if (c.refused) {
            // The prefix alone is compared, because the message goes on with the refused name,
            // which differs from case to case.
            EXPECT_TRUE(alerts[0].message.startsWith(QStringLiteral("The name of item cannot be changed to name \"")));
            EXPECT_EQ(alerts[0].subMessage, ZKRenamer::refusedNameExplanation());
            EXPECT_EQ(alerts[0].window, vc->window());
        }
    }
    // Lets queued work run first, so that a rename started by mistake would have a chance to show
    // on the disk before the folders are read.
    QCoreApplication::processEvents();
    EXPECT_EQ(QDir(t.abs("d")).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList{QStringLiteral("a.txt")});
    // The parent folder is checked too, because "../a.txt" would have put the file there.
    EXPECT_EQ(QDir(t.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{QStringLiteral("d")});
}

TEST_F(BrowserModelTest, ARenameOntoATakenNameKeepsBothItemsAndSaysWhy)
{
    t.file("d/a.txt", "A");
    t.file("d/b.txt", "B");
    show("d");
    // The start succeeds although b.txt exists: the name itself is valid, and the clash is
    // reported later through the token. That is why the row shows "b.txt" for a while.
    ASSERT_TRUE(model()->renameItem(row("a.txt"), QStringLiteral("b.txt")));
    const ZKActionTokenPtr token = model()->renameActionToken();
    EXPECT_EQ(shownName("a.txt"), QStringLiteral("b.txt"));
    // The failure arrives under its own notification name. By the time the wait returns, the model
    // has dropped the token, put the old name back and presented the alert, so the checks below
    // need no further waiting.
    EXPECT_EQ(waitForToken(token), kActionTokenFailedNotificationName);
    EXPECT_EQ(model()->renameActionToken(), nullptr);
    EXPECT_EQ(t.read("d/a.txt"), "A");
    EXPECT_EQ(t.read("d/b.txt"), "B");
    // The item shows its own name again, and the person learns why.
    EXPECT_EQ(shownName("a.txt"), QStringLiteral("a.txt"));
    ASSERT_EQ(alerts.size(), 1);
    // The alert splits the wanted name at its extension: "b.txt" appears as name "b" with
    // extension "txt".
    EXPECT_EQ(alerts[0].message, QStringLiteral("The name of item cannot be changed to name \"b\" with extension \"txt\"."));
    EXPECT_FALSE(alerts[0].subMessage.isEmpty());
}

namespace {
// A view that renames the controller's rows through a real rename editor, as the list view does.
struct RenamingView : QWidget, ZKRenamerDelegate, ZKRenamerView {
    // Set by the RenamingController constructor. The delegate methods below use it unchecked, so
    // the controller must exist before an edit ends.
    TestBrowserController *vc = nullptr;
    std::unique_ptr<ZKRenamer> editor = ZKRenamer::renamer(this);
    QStringList nexts;
    // The editor is a member and is destroyed after this body has run. Detaching it first keeps it
    // from calling back into a view that is already partly gone.
    ~RenamingView() override { editor->clearDelegate(); }
    ZKRenamer *renamer() const override { return editor.get(); }
    QRect renamerDelegate_screenRectForText() override { return QRect(mapToGlobal(QPoint(10, 10)), QSize(200, 20)); }
    QRect renamerDelegate_screenRectForEditor() override { return renamerDelegate_screenRectForText(); }
    void renamerDelegate_renameItem(const ZKRenamerItem &item, const ZKRenamerContext &, const QString &name) override
    {
        // The editor carries its item as a pointer to const void. The cast back is valid because
        // the tests hand rows to rename(); an item of another type here would be undefined
        // behaviour.
        vc->browserModel()->renameItem(std::static_pointer_cast<ZKFileServerItem>(std::const_pointer_cast<void>(item)), name);
    }
    // Finds the edited row by identity and answers the file after it, or nothing for the last row.
    // A file is answered rather than an index because the rename can reorder the rows: a.txt and
    // b.txt become b.txt and c.txt, so b.txt moves from index 1 to 0.
    std::optional<ZKFileRep> renamerDelegate_prepareToRenameNext(bool, const ZKRenamerItem &item, const ZKRenamerContext &) override
    {
        for (qsizetype i = 0; i < vc->rows.size(); ++i)
            if (vc->rows[i] == item && i + 1 < vc->rows.size())
                return ZKFileRep::rep(vc->rows[i + 1]->desc());
        return std::nullopt;
    }
    void renamerDelegate_renameNext(const ZKFileRep &next, const ZKRenamerItem &, const ZKRenamerContext &) override
    {
        // Records the name without opening a new edit, so a test sees when the next rename would
        // have begun and for which file.
        nexts << ZKPathUtilities::decode(ZKPathUtilities::lastComponent(next.nativePath()));
    }
};

// Presents the given view as the browser's container and responder, which is how the model comes
// to find that view's rename editor. The view is borrowed and not owned.
struct RenamingController : TestBrowserController {
    RenamingView *view;
    explicit RenamingController(RenamingView *v) : TestBrowserController(1), view(v) { v->vc = this; }
    QWidget *containingView() const override { return view; }
    QWidget *responderView() const override { return view; }
};
} // namespace

TEST_F(BrowserModelTest, TabGoesOnToTheNextItemOnceTheRenamedOneIsListed)
{
    t.file("d/a.txt", "A");
    t.file("d/b.txt", "B");
    RenamingView view;
    view.resize(300, 200);
    view.show();
    QApplication::setActiveWindow(&view);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    // Built by hand because show() would create a plain TestBrowserController. The request is
    // therefore sent directly, and waitForListing takes the place of the wait in show().
    auto *controller = new RenamingController(&view);
    vc.reset(controller);
    vc->setNewRequestAndViewOptions(requestFor(t.abs("d")), nullptr);
    ASSERT_TRUE(waitForListing({QStringLiteral("a.txt"), QStringLiteral("b.txt")}));
    EXPECT_EQ(model()->renamer(), view.editor.get());

    // The row itself is passed as the item, which the view's delegate methods rely on when they
    // cast it back and look it up among the rows.
    view.editor->rename(row("a.txt"), 0, QStringLiteral("a.txt"), false, &view, ZKTextAttributes{}, false, false);
    ASSERT_TRUE(view.editor->isRenaming());
    view.editor->editor()->setText(QStringLiteral("c.txt"));
    // Tab ends the edit and asks for the next item in one step. The rename starts at once, but
    // going on is held back, which hasRenameNext shows.
    QTest::keyClick(view.editor->editor(), Qt::Key_Tab);
    ASSERT_TRUE(view.editor->hasRenameNext());
    const ZKActionTokenPtr token = model()->renameActionToken();
    ASSERT_TRUE(token);
    EXPECT_EQ(waitForToken(token), kActionTokenNotificationName);
    // The next item's rename starts once the listing shows the renamed one; nothing is selected.
    EXPECT_TRUE(waitUntil([&] { return !view.nexts.isEmpty(); }));
    EXPECT_EQ(view.nexts, QStringList{QStringLiteral("b.txt")});
    EXPECT_TRUE(listed().contains(QStringLiteral("c.txt")));
    // Differs from a rename without Tab, after which the renamed item gets selected. Here that
    // would get in the way of the edit that follows.
    EXPECT_TRUE(vc->selectedNames().isEmpty());

    // An unchanged name starts no rename and goes on with the next item, on a later turn.
    view.nexts.clear();
    view.editor->rename(row("b.txt"), 0, QStringLiteral("b.txt"), false, &view, ZKTextAttributes{}, false, false);
    ASSERT_TRUE(view.editor->isRenaming());
    QTest::keyClick(view.editor->editor(), Qt::Key_Tab);
    // Checked straight after the key, before events run again: no rename was started, and the next
    // item has not been announced yet either.
    EXPECT_EQ(model()->renameActionToken(), nullptr);
    EXPECT_TRUE(view.nexts.isEmpty());
    EXPECT_TRUE(waitUntil([&] { return !view.nexts.isEmpty(); }));
    // The rows are now b.txt and c.txt, so the item after b.txt is the one renamed above.
    EXPECT_EQ(view.nexts, QStringList{QStringLiteral("c.txt")});
    EXPECT_EQ(t.read("d/b.txt"), "B");
}

// ---- Extension changes ----------------------------------------------------------------------------------

TEST_F(BrowserModelTest, AnExtensionChangeNeverGivesTwoItemsOneName)
{
    // Sets up three kinds of outcome for "pdf": a.txt and a.md both want a.pdf, which is taken;
    // b.txt finds its name free; c.pdf has the extension already.
    t.file("d/a.txt", "text");
    t.file("d/a.md", "markdown");
    t.file("d/a.pdf", "existing");
    t.file("d/b.txt", "b");
    t.file("d/c.pdf", "c");
    show("d");
    select({QStringLiteral("a.txt"), QStringLiteral("a.md"), QStringLiteral("b.txt"), QStringLiteral("c.pdf")});
    // An empty extension and a lone dot leave nothing to append, so neither call starts a rename.
    EXPECT_FALSE(model()->setItemsExtension(QString()));
    EXPECT_FALSE(model()->setItemsExtension(QStringLiteral(".")));
    // The leading dot is accepted and not doubled: b.txt becomes b.pdf and not b..pdf.
    ASSERT_TRUE(model()->setItemsExtension(QStringLiteral(".pdf")));
    const ZKActionTokenPtr token = model()->renameActionToken();
    ASSERT_TRUE(token);
    EXPECT_EQ(token->undoName(), QStringLiteral("Change Extension"));
    EXPECT_EQ(waitForToken(token), kActionTokenNotificationName);

    // a.pdf was there: a.txt and a.md take the next free names, one each; c.pdf is unchanged.
    EXPECT_EQ(QDir(t.abs("d")).entryList(QDir::Files, QDir::Name),
              (QStringList{QStringLiteral("a 2.pdf"), QStringLiteral("a 3.pdf"), QStringLiteral("a.pdf"),
                           QStringLiteral("b.pdf"), QStringLiteral("c.pdf")}));
    EXPECT_EQ(t.read("d/a.pdf"), "existing");
    // Compared as a set because either file may be given the number 2. What counts is that both
    // contents survive under separate names.
    QSet<QByteArray> contents{t.read("d/a 2.pdf"), t.read("d/a 3.pdf")};
    EXPECT_EQ(contents, (QSet<QByteArray>{"text", "markdown"}));
    EXPECT_EQ(t.read("d/b.pdf"), "b");
    EXPECT_TRUE(alerts.isEmpty());
}

TEST_F(BrowserModelTest, AnExtensionThatIsNotPartOfANameIsRefused)
{
    t.file("d/a.txt", "A");
    t.dir("d/sub");
    show("d");
    select({QStringLiteral("a.txt")});
    // Appended to "a.", the first extension would give the path a.x/../../a, which climbs out of
    // the folder. The second ends in a NUL character, which would cut a C path short.
    for (const QString &ext : {QStringLiteral("x/../../a"), QStringLiteral("p") + QChar(0)}) {
        alerts.clear();
        EXPECT_FALSE(model()->setItemsExtension(ext));
        EXPECT_EQ(model()->renameActionToken(), nullptr);
        ASSERT_EQ(alerts.size(), 1);
        // The same explanation as for a refused rename, since the rule about names is the same
        // one.
        EXPECT_EQ(alerts[0].subMessage, ZKRenamer::refusedNameExplanation());
    }
    EXPECT_EQ(t.read("d/a.txt"), "A");
}

TEST_F(BrowserModelTest, AnExtensionChangeThatFailsSaysWhichNameWasRefused)
{
    t.file("d/a.txt", "A");
    t.file("d/b.txt", "B");
    show("d");
    select({QStringLiteral("a.txt"), QStringLiteral("b.txt")});
    // Another program takes the name between the choice and the rename: nothing is replaced. The
    // runner makes its file just before the rename starts, so the order never depends on timing.
    struct TakingRunner : QOThreadRunner {
        // Run by the first start and cleared in the same step, so a further operation through this
        // runner doesn't create the file again.
        std::function<void()> before;
        void start(quint64 id, const QString &task, const QVariantMap &parameters, std::shared_ptr<QOOperationControl> control,
                   Finished finished) override
        {
            if (before)
                std::exchange(before, nullptr)();
            QOThreadRunner::start(id, task, parameters, std::move(control), std::move(finished));
        }
    };
    auto runner = std::make_shared<TakingRunner>();
    // Runs after the model has settled on b.md as a free name, so the clash is met by the rename
    // itself and not by the choice of names.
    runner->before = [this] { t.file("d/b.md", "theirs"); };
    QOFileOperationRuns::setRunner(runner);
    // The runner is process-wide, and an ASSERT that fails returns from the test at once. The
    // guard puts the default runner back on that path as well.
    const auto putBack = qScopeGuard([] { QOFileOperationRuns::setRunner(nullptr); });
    ASSERT_TRUE(model()->setItemsExtension(QStringLiteral("md")));
    const ZKActionTokenPtr token = model()->renameActionToken();
    EXPECT_EQ(waitForToken(token), kActionTokenFailedNotificationName);
    EXPECT_EQ(t.read("d/b.md"), "theirs");
    // The change is not all or nothing: a.txt keeps its new name although b.txt failed, while the
    // token as a whole reports failure.
    EXPECT_EQ(t.read("d/a.md"), "A");
    EXPECT_EQ(t.read("d/b.txt"), "B");
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts[0].message, QStringLiteral("The name of item cannot be changed to name \"b\" with extension \"md\"."));
}

// ---- Drops ----------------------------------------------------------------------------------------------

TEST_F(BrowserModelTest, DropsCopyMoveAndLinkIntoFoldersAndOntoTheBackground)
{
    t.dir("d/folder");
    show("d");
    // One drop: the operations the drag offers, whether it lands on the folder's row or on the
    // background, and the operation and token type that must come of it.
    struct Case {
        const char *what;
        ZKDragOperationMask mask;
        bool onFolder;
        ZKDragOperation op;
        qint32 tokenType;
    };
    const Case cases[] = {
        {"copy into a folder", ZKDragOperationCopy, true, ZKDragOperationCopy, ZKActionToken::Kopy},
        {"move into a folder", ZKDragOperationMove, true, ZKDragOperationMove, ZKActionToken::Move},
        {"link into a folder", ZKDragOperationLink, true, ZKDragOperationLink, ZKActionToken::MakeSymbolicLink},
        {"plain drag onto the background moves", ZKDragOperationEvery, false, ZKDragOperationMove, ZKActionToken::Move},
        {"copy onto the background", ZKDragOperationCopy, false, ZKDragOperationCopy, ZKActionToken::Kopy},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A source folder of its own for each case, src/1, src/2 and so on, because a move takes
        // the file away. The file name stays the same so the target path is easy to check.
        const QString item = t.file(QStringLiteral("src/%1/doc.txt").arg(++n), "content");
        const ZKDragInfoPtr info = ZKDragInfo::dragInfo({D(item)}, c.mask);
        // A null target stands for the background, and the model then drops into the folder it
        // shows.
        const ZKFileDescPtr target = c.onFolder ? row("folder")->desc() : nullptr;
        const QString into = c.onFolder ? t.abs("d/folder") : t.abs("d");
        // Frees the name that an earlier case left behind, as the first three cases share
        // d/folder. Where that is a symbolic link, the link is removed and not the file it points
        // to.
        QFile::remove(into + QStringLiteral("/doc.txt"));
        EXPECT_TRUE(model()->dropDestinationForDesc(target, info)->isEqualToDesc(D(into)));
        EXPECT_EQ(model()->validateDrop(info, target), c.op);
        const ZKDropResult r = model()->acceptDrop(info, target);
        // Fatal on a mismatch, because the token used below is there only when the drop was
        // accepted.
        ASSERT_EQ(r.operation, c.op);
        ASSERT_TRUE(r.token);
        EXPECT_EQ(r.token->type(), c.tokenType);
        ASSERT_EQ(waitForToken(r.token), kActionTokenNotificationName);
        const QFileInfo dropped(into + QStringLiteral("/doc.txt"));
        // QFileInfo follows links, so for the link case this also shows that the link leads to an
        // existing file.
        EXPECT_TRUE(dropped.exists());
        EXPECT_EQ(dropped.isSymLink(), c.op == ZKDragOperationLink);
        // The source is gone after a move and still there after a copy or a link.
        EXPECT_EQ(QFileInfo::exists(item), c.op != ZKDragOperationMove);
    }
}

TEST_F(BrowserModelTest, RefusedDropsStartNothingAndSaySo)
{
    t.dir("d/folder");
    t.file("d/file.txt");
    t.file("src/doc.txt");
    show("d");
    const ZKDragInfoPtr every = ZKDragInfo::dragInfo({D(t.abs("src/doc.txt"))}, ZKDragOperationEvery);
    // A drag of the folder into itself, and a drop on a file.
    const ZKDragInfoPtr self = ZKDragInfo::dragInfo({row("folder")->desc()}, ZKDragOperationMove);
    EXPECT_EQ(model()->validateDrop(self, row("folder")->desc()), ZKDragOperationNone);
    // Asked in addition to validateDrop, because acceptDrop has to refuse on its own and must not
    // depend on an earlier validation.
    EXPECT_FALSE(model()->acceptDrop(self, row("folder")->desc()));
    EXPECT_EQ(model()->validateDrop(every, row("file.txt")->desc()), ZKDragOperationNone);
    EXPECT_FALSE(model()->acceptDrop(every, row("file.txt")->desc()));

    // A view that rejects background drops of drags offering every operation (the desktop's
    // custom folder among them) refuses them; a narrowed drag still lands.
    model()->setCustomContainingDirectory(D(t.abs("d/folder")));
    // With this set, the offered mask decides: the drag offering every operation gets no
    // destination at all, while the copy-only drag of the same file below lands in the custom
    // folder.
    vc->setRejectDropsToContainingDirectory(true);
    EXPECT_EQ(model()->dropDestinationForDesc(nullptr, every), nullptr);
    EXPECT_EQ(model()->validateDrop(every, nullptr), ZKDragOperationNone);
    const ZKDropResult refused = model()->acceptDrop(every, nullptr);
    EXPECT_EQ(refused.operation, ZKDragOperationNone);
    EXPECT_EQ(refused.token, nullptr);
    // Qt::IgnoreAction tells the source of a Qt drag that nothing was taken, so it has no reason
    // to remove its items.
    EXPECT_EQ(ZKDragDropUtils::dropActionForOperation(refused.operation), Qt::IgnoreAction);
    const ZKDragInfoPtr copy = ZKDragInfo::dragInfo({D(t.abs("src/doc.txt"))}, ZKDragOperationCopy);
    const ZKDropResult r = model()->acceptDrop(copy, nullptr);
    ASSERT_EQ(r.operation, ZKDragOperationCopy);
    ASSERT_EQ(waitForToken(r.token), kActionTokenNotificationName);
    EXPECT_TRUE(t.exists("d/folder/doc.txt"));
    // Gives a stray second copy the chance to appear. The file belongs in the custom folder
    // d/folder and not in the listed folder d.
    QCoreApplication::processEvents();
    EXPECT_FALSE(t.exists("d/doc.txt"));
}

TEST_F(BrowserModelTest, DropsOnTheTrashAndDragsThatEndThereTrashTheItems)
{
    // Makes sure the home trash has its "files" folder, which is where the check below looks for
    // the trashed item.
    ASSERT_TRUE(QDir().mkpath(QString::fromUtf8(QOTrash::homeTrash() + "/files")));
    t.file("d/a.txt");
    t.file("d/b.txt");
    t.file("d/c.txt");
    show("d");
    const ZKFileDescPtr trash = ZKDefaultDirectory::trash();
    const ZKDragInfoPtr info = ZKDragInfo::dragInfo({row("a.txt")->desc()}, ZKDragOperationEvery);
    // A drag that offers every operation becomes a delete on the trash, whereas on the background
    // it becomes a move.
    EXPECT_EQ(model()->validateDrop(info, trash), ZKDragOperationDelete);
    const ZKDropResult r = model()->acceptDrop(info, trash);
    ASSERT_EQ(r.operation, ZKDragOperationDelete);
    EXPECT_EQ(r.token->type(), ZKActionToken::MoveToTrash);
    ASSERT_EQ(waitForToken(r.token), kActionTokenNotificationName);
    EXPECT_FALSE(t.exists("d/a.txt"));
    EXPECT_TRUE(QFile::exists(QString::fromUtf8(QOTrash::homeTrash() + "/files/a.txt")));

    // A drag from this browser that ended on the trash elsewhere; other endings do nothing.
    QMimeData data;
    // Stands for the start of the drag. draggedOperation is given no items and nothing is selected
    // here, so what it trashes comes from the descriptors written at this point.
    ASSERT_TRUE(ZKDragDropUtils::writeDragDescs({row("b.txt")->desc()}, &data));
    // Asked before the delete on purpose: the two endings that do nothing must also leave the
    // remembered drag in place for the call after them.
    EXPECT_EQ(model()->draggedOperation(ZKDragOperationMove), nullptr);
    EXPECT_EQ(model()->draggedOperation(ZKDragOperationCopy), nullptr);
    const ZKActionTokenPtr token = model()->draggedOperation(ZKDragOperationDelete);
    ASSERT_TRUE(token);
    ASSERT_EQ(waitForToken(token), kActionTokenNotificationName);
    EXPECT_FALSE(t.exists("d/b.txt"));
    // c.txt was never dragged, and shows that the trashing keeps to the dragged items.
    EXPECT_TRUE(t.exists("d/c.txt"));
}

// ---- Spring-loaded folders ------------------------------------------------------------------------------

TEST_F(BrowserModelTest, AFolderSpringsOpenInThisBrowserAtTheLastStage)
{
    t.dir("d/folder");
    t.file("d/file.txt");
    show("d");
    const ZKFileDescPtr folder = row("folder")->desc();
    const ZKDragInfoPtr info = ZKDragInfo::dragInfo({D(t.file("src/doc.txt"))}, ZKDragOperationEvery);
    EXPECT_TRUE(model()->validateSpringLoad(info, folder));
    EXPECT_FALSE(model()->validateSpringLoad(info, row("file.txt")->desc()));
    // A folder does not spring open for a drag that carries the folder itself.
    EXPECT_FALSE(model()->validateSpringLoad(ZKDragInfo::dragInfo({folder}, ZKDragOperationEvery), folder));

    // The view's road: the helper's stages while the drag rests on the folder, then opening it.
    ZKSpringLoadedHelper helper;
    qint64 now = 0;
    // The helper reads this variable as its time in milliseconds, so the test steps through the
    // stages without sleeping.
    helper.setClock([&] { return now; });
    helper.start();
    const qint64 interval = qint64(helper.interval() * 1000);
    QList<int> stages;
    // The times lie just past each quarter of the interval, so rounding at a boundary doesn't
    // matter. With an interval of 1000 they are 0, 251, 501, 751, 1001 and 1002, for stages 0, 1,
    // 2, 3, 4 and 0. The last step shows that stage 4 is reported once, so the folder opens once.
    for (qint64 at : {qint64(0), interval / 4 + 1, interval / 2 + 1, interval * 3 / 4 + 1, interval + 1, interval + 2}) {
        now = at;
        const int stage = helper.performSpringLoadedStageForTime();
        stages << stage;
        if (stage == 4)
            model()->springLoadFolder(folder);
    }
    EXPECT_EQ(stages, (QList<int>{0, 1, 2, 3, 4, 0}));
    ASSERT_EQ(revealer->calls.size(), 1);
    const auto &call = revealer->calls[0];
    EXPECT_EQ(call.what, QStringLiteral("reveal"));
    EXPECT_TRUE(call.descs[0]->isEqualToDesc(folder));
    EXPECT_EQ(call.window, vc->window());
    EXPECT_EQ(call.behavior, ZKRevealBehaviorThisBrowser);
    // 1 is the ID show() gave the browser. It tells the revealer which browser should show the
    // folder.
    EXPECT_EQ(call.params->other.value(QStringLiteral("browserID")).toUInt(), 1u);
    EXPECT_FALSE(call.params->treatPackagesAsFolders);

    // Files do not spring open; on the desktop (no sheets) a browser of any window opens it.
    model()->springLoadFolder(row("file.txt")->desc());
    EXPECT_EQ(revealer->calls.size(), 1);
    // A frameless window is how these tests imitate the desktop. The model then passes no window
    // and lets another browser take the folder.
    vc->containingView()->setWindowFlags(Qt::FramelessWindowHint);
    model()->springLoadFolder(folder);
    ASSERT_EQ(revealer->calls.size(), 2);
    EXPECT_EQ(revealer->calls[1].window, nullptr);
    EXPECT_EQ(revealer->calls[1].behavior, ZKRevealBehaviorAnyWindow);
}

// ---- Opening --------------------------------------------------------------------------------------------

TEST_F(BrowserModelTest, OpeningHandsTheResolvedSelectionToTheRevealerAndRunsNothing)
{
    t.dir("d/folder");
    t.link("d/alias", t.abs("d/folder"));
    // The script creates a file named after itself, so if it ran, run.sh.ran would lie beside it.
    const QString script = t.file("d/run.sh", "#!/bin/sh\ntouch \"$0.ran\"\n");
    // With the executable bit set, a missing permission can't be the reason the script didn't run.
    t.setMode("d/run.sh", 0755);
    show("d");
    // With nothing selected, opening answers false and a double-click does nothing; neither
    // reaches the revealer.
    EXPECT_FALSE(model()->doOpenDocument(ZKRevealBehaviorThisBrowser, false, false));
    model()->sendDoubleClick();
    EXPECT_TRUE(revealer->calls.isEmpty());

    // A double-click on an alias to a folder opens the folder itself, in this browser.
    select({QStringLiteral("alias")});
    model()->sendDoubleClick();
    ASSERT_EQ(revealer->calls.size(), 1);
    EXPECT_EQ(revealer->calls[0].what, QStringLiteral("open"));
    EXPECT_EQ(revealer->calls[0].descs.size(), 1);
    EXPECT_TRUE(revealer->calls[0].descs[0]->isEqualToDesc(D(t.abs("d/folder"))));
    EXPECT_EQ(revealer->calls[0].window, vc->window());
    EXPECT_EQ(revealer->calls[0].behavior, ZKRevealBehaviorThisBrowser);

    // A program goes to the revealer as an item to open, with nothing that skips its check; the
    // model itself never runs it.
    select({QStringLiteral("run.sh")});
    EXPECT_TRUE(model()->doOpenDocument(ZKRevealBehaviorNewTab, true, true));
    model()->sendDoubleClick();
    // One call from the alias above, then one from doOpenDocument and one from the double-click.
    // The last two show "ignoreGatekeeper" both set and unset: true when the caller asked for it,
    // false for a plain double-click.
    ASSERT_EQ(revealer->calls.size(), 3);
    EXPECT_EQ(revealer->calls[1].names(), QStringLiteral("run.sh"));
    EXPECT_EQ(revealer->calls[1].behavior, ZKRevealBehaviorNewTab);
    EXPECT_TRUE(revealer->calls[1].params->treatPackagesAsFolders);
    EXPECT_EQ(revealer->calls[1].params->other.value(QStringLiteral("ignoreGatekeeper")), QVariant(true));
    EXPECT_EQ(revealer->calls[2].params->other.value(QStringLiteral("ignoreGatekeeper")), QVariant(false));
    QCoreApplication::processEvents();
    EXPECT_FALSE(QFile::exists(script + QStringLiteral(".ran")));
}

TEST_F(BrowserModelTest, OpeningAFilePlaysAFrameGrowingFromItsIcon)
{
    t.dir("d/folder");
    t.file("d/a.txt");
    show("d");
    // Gives each row a place of its own, row 0 at y 60 and row 1 at y 80, so a frame that started
    // from the wrong row would fail the geometry check.
    vc->iconRectForIndex = [](qsizetype i) { return QRect(40, 60 + 20 * int(i), 16, 16); };
    ZKAnimations &animations = ZKAnimations::sharedInstance();
    // The animations object is shared by the whole process, so a frame left over from an earlier
    // opening has to finish first.
    ASSERT_TRUE(waitUntil([&] { return !animations.currentZoom(); }));
    struct Case {
        const char *what;
        QString selected;
        bool plays;
    };
    const Case cases[] = {
        {"a folder opens without", QStringLiteral("folder"), false},
        {"a file", QStringLiteral("a.txt"), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        select({c.selected});
        model()->sendDoubleClick();
        // A QPointer, because the frame deletes itself when it is done and the checks below must
        // notice that.
        QPointer<QWidget> frame = animations.currentZoom();
        ASSERT_EQ(frame != nullptr, c.plays);
        if (!frame)
            continue;
        // It starts on the item's icon, grows around the icon's centre, and goes away by itself.
        const QRect icon = vc->iconRectForIndex(vc->indexOfName(c.selected));
        // Compared before events run again, while the frame still has its starting size.
        EXPECT_EQ(frame->geometry(), icon);
        // The frame is decoration: it must not take activation from the browser window.
        EXPECT_FALSE(frame->testAttribute(Qt::WA_Disabled) || frame->isActiveWindow());
        // A vanished frame also ends the wait, since on a slow machine the whole animation may
        // pass between two looks at it.
        EXPECT_TRUE(waitUntil([&] { return !frame || frame->width() > icon.width(); }));
        if (frame) {
            // QRect::center rounds down: an icon 16 wide at x 40 spans 40 to 55 and has its centre
            // at 47, not 47.5. As the frame grows, each axis may be off by one, which makes two in
            // all.
            EXPECT_LE((frame->geometry().center() - icon.center()).manhattanLength(), 2);
        }
        EXPECT_TRUE(waitUntil([&] { return !frame && !animations.currentZoom(); }));
    }
}

TEST_F(BrowserModelTest, TheEnclosingFolderIsShownWithTheFolderSelected)
{
    t.dir("d/sub");
    // The folder is empty, so show() relies on its update count here to know that the listing has
    // arrived.
    show("d/sub");
    vc->showParentDirectory();
    ASSERT_EQ(revealer->calls.size(), 1);
    EXPECT_EQ(revealer->calls[0].what, QStringLiteral("showParent"));
    // value(0) answers a null descriptor for an empty list where an index would be out of range.
    EXPECT_TRUE(revealer->calls[0].descs.value(0)->isEqualToDesc(D(t.abs("d/sub"))));
}

TEST_F(BrowserModelTest, OnTheDesktopOpeningHasNoSheetAndTheDesktopsBehaviour)
{
    t.dir("d/folder");
    show("d", ZKBrowserViewStyleDesktop);
    vc->containingView()->setWindowFlags(Qt::FramelessWindowHint);
    EXPECT_TRUE(model()->menuCommandMgr_isDesktop());
    select({QStringLiteral("folder")});
    model()->sendDoubleClick();
    // Changed between two double-clicks on the same browser, so the setting must be read at each
    // opening. Without it the folder opens in a new window; with 1 it goes to a tab. TearDown()
    // removes the key.
    ZKUserDefaults::standardUserDefaults().setObject(kDesktopOpenFolderBehavior, 1);
    model()->sendDoubleClick();
    ASSERT_EQ(revealer->calls.size(), 2);
    EXPECT_EQ(revealer->calls[0].window, nullptr);
    EXPECT_EQ(revealer->calls[0].behavior, ZKRevealBehaviorNewWindow);
    EXPECT_EQ(revealer->calls[1].behavior, ZKRevealBehaviorTabOrNewTab);
}

// ---- Archives -------------------------------------------------------------------------------------------

namespace {
// Makes "<rel>.zip" of the folder and answers its name.
QString makeArchive(BrowserModel *model, TestDir &t, const QString &rel)
{
    // Puts the archive beside its source, where the listed folder shows it. Without this a test
    // could not wait for the archive's row.
    ZKUserDefaults::standardUserDefaults().setBool(QStringLiteral("kCompressInSameDirectory"), true);
    const ZKActionTokenPtr token = model->compressDescs({D(t.abs(rel))}, 1);
    EXPECT_EQ(waitForToken(token), kActionTokenNotificationName);
    // The made files sit in the first result dictionary as a list of URLs. A token without results
    // falls through to an empty list and so to an empty name, which callers can test for.
    const QVariantList made = token->resultDictionaries().value_or(QList<QVariantMap>{}).value(0).value(QStringLiteral("key_resultURLs")).toList();
    return made.isEmpty() ? QString() : ZKFileDesc::descWithURL(made.first().toUrl())->name();
}
// What the expansion made, by name.
QString expandedName(const ZKActionTokenPtr &token)
{
    // Ask this after the token's notification: before that, or for an expansion that was
    // cancelled, there may be no results and the answer is empty.
    const QVariantList made = token->resultDictionaries().value_or(QList<QVariantMap>{}).value(0).value(QStringLiteral("key_resultURLs")).toList();
    return made.isEmpty() ? QString() : ZKFileDesc::descWithURL(made.first().toUrl())->name();
}
} // namespace

TEST_F(BrowserModelTest, WhatAnExpansionMadeIsSelectedOrRevealed)
{
    t.file("d/pack/inner.txt", "x");
    t.file("d/other.txt");
    show("d");
    const QString archive = makeArchive(model(), t, QStringLiteral("d/pack"));
    ASSERT_FALSE(archive.isEmpty());
    // The archive is made by the runner, so its row appears some time after the token has
    // finished.
    ASSERT_TRUE(waitUntil([&] { return row(archive) != nullptr; }));

    // A selection change right after the start does not stop the selection of the result.
    select({archive});
    model()->expandDescs({row(archive)->desc()});
    EXPECT_TRUE(model()->selectOnDecompress());
    select({QStringLiteral("other.txt")});
    EXPECT_TRUE(model()->selectOnDecompress());
    // Fetched after expandDescs and before the wait, since it belongs to the expansion started
    // last.
    ZKActionTokenPtr token = model()->expandActionToken();
    ASSERT_EQ(waitForToken(token), kActionTokenNotificationName);
    const QString first = expandedName(token);
    ASSERT_FALSE(first.isEmpty());
    // The name is taken from the token and not assumed, because d/pack still exists and the result
    // has to be called something else.
    EXPECT_TRUE(t.exists(QStringLiteral("d/%1/inner.txt").arg(first)));
    EXPECT_TRUE(waitUntil([&] { return vc->selectedNames() == QStringList{first}; }));
    EXPECT_TRUE(revealer->calls.isEmpty());

    // Later the selection change ends it: the result is revealed in a new tab, or a new window
    // by the person's reveal setting.
    for (int setting : {-1, 1}) {
        SCOPED_TRACE(setting);
        // -1 stands for a setting that was never stored, which must behave as a new tab; 1 asks
        // for a new window.
        if (setting >= 0)
            ZKUserDefaults::standardUserDefaults().setObject(kRevealInOmbrixBehaviorPrefKey, setting);
        // Cleared in each round, so the single call expected below comes from this expansion.
        revealer->calls.clear();
        model()->expandDescs({row(archive)->desc()});
        model()->disallowSelectOnDecompress();   // as when the window has passed
        select({archive});
        EXPECT_FALSE(model()->selectOnDecompress());
        token = model()->expandActionToken();
        ASSERT_EQ(waitForToken(token), kActionTokenNotificationName);
        ASSERT_EQ(revealer->calls.size(), 1);
        EXPECT_EQ(revealer->calls[0].what, QStringLiteral("revealParent"));
        EXPECT_EQ(revealer->calls[0].names(), expandedName(token));
        EXPECT_TRUE(revealer->calls[0].params->treatPackagesAsFolders);
        EXPECT_EQ(revealer->calls[0].window, nullptr);
        EXPECT_EQ(revealer->calls[0].behavior, setting == 1 ? ZKRevealBehaviorNewWindow : ZKRevealBehaviorNewTab);
    }

    // With revealing turned off, nothing is selected or revealed.
    ZKUserDefaults::standardUserDefaults().setBool(ZKRevealExpandedItems, false);
    revealer->calls.clear();
    // The archive is selected again so the last check can tell that the selection stayed where it
    // was.
    select({archive});
    model()->expandDescs({row(archive)->desc()});
    ASSERT_EQ(waitForToken(model()->expandActionToken()), kActionTokenNotificationName);
    QCoreApplication::processEvents();
    EXPECT_TRUE(revealer->calls.isEmpty());
    EXPECT_EQ(vc->selectedNames(), QStringList{archive});
}

TEST_F(BrowserModelTest, ExpandingIntoAChosenFolder)
{
    t.file("d/pack/inner.txt", "x");
    t.dir("out");
    show("d");
    const QString archive = makeArchive(model(), t, QStringLiteral("d/pack"));
    ASSERT_TRUE(waitUntil([&] { return row(archive) != nullptr; }));
    // Turned off, this setting makes the model ask for a folder before it expands anything.
    ZKUserDefaults::standardUserDefaults().setBool(kDecompressInSameDirectory, false);
    // Null stands for a cancelled dialog. The chooser reads it by reference, so assigning it later
    // changes the next answer.
    ZKFileDescPtr answer;
    QList<QWidget *> asked;
    // The chooser is static and captures locals of this test, so it must be cleared before they go
    // out of scope. It answers within the call, so the token is ready when expandDescs returns.
    BrowserModel::setFolderChooser([&](QWidget *sheet, std::function<void(const ZKFileDescPtr &)> done) {
        asked << sheet;
        done(answer);
    });
    // Cancelled: nothing starts.
    model()->expandDescs({row(archive)->desc()});
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0], vc->window());
    // A cancelled expansion still leaves a token, but one without result dictionaries, which is
    // how it differs from a finished one.
    EXPECT_FALSE(model()->expandActionToken()->resultDictionaries().has_value());
    answer = D(t.abs("out"));
    model()->expandDescs({row(archive)->desc()});
    ASSERT_EQ(waitForToken(model()->expandActionToken()), kActionTokenNotificationName);
    // The folder "out" has no "pack" yet, so the result keeps its name. Beside the original it
    // would have needed another one, such as "pack 2".
    EXPECT_TRUE(t.exists("out/pack/inner.txt"));
    EXPECT_FALSE(t.exists("d/pack 2"));
    BrowserModel::setFolderChooser({});
}

// ---- Services, queries and other results ------------------------------------------------------------------

TEST_F(BrowserModelTest, ServicesGetTheSelectionAsURLsNamesAndText)
{
    t.file("d/a.txt");
    t.file("d/b c.txt");
    show("d");
    // Without a selection there is nothing to send, so even a supported type is turned down, and
    // writing answers false.
    EXPECT_FALSE(model()->isValidRequestorForSendType(kZKUriListMimeType, QString()));
    QMimeData data;
    EXPECT_FALSE(model()->writeSelectionToPasteboard(&data, {kZKPlainTextMimeType}));

    select({QStringLiteral("a.txt"), QStringLiteral("b c.txt")});
    for (const QString &type : ZKOmbrixServiceProvider::pasteboardTypes())
        EXPECT_TRUE(model()->isValidRequestorForSendType(type, QString())) << qPrintable(type);
    // Asking for a type back is refused although the send type is supported, since the browser
    // takes no results; readSelectionFromPasteboard answers false below for the same reason.
    EXPECT_FALSE(model()->isValidRequestorForSendType(kZKUriListMimeType, kZKPlainTextMimeType));
    EXPECT_FALSE(model()->isValidRequestorForSendType(QStringLiteral("image/png"), QString()));

    // An old format in the data shows that writing replaces what was there: afterwards plain text
    // is the one format left.
    data.setData(QStringLiteral("application/x-old"), "stale");
    ASSERT_TRUE(model()->writeSelectionToPasteboard(&data, {kZKPlainTextMimeType}));
    EXPECT_EQ(data.formats(), QStringList{kZKPlainTextMimeType});
    // Plain text is one full path per line, with the space in "b c.txt" left unescaped and no
    // newline at the end.
    EXPECT_EQ(data.text(), t.abs("d/a.txt") + QLatin1Char('\n') + t.abs("d/b c.txt"));

    ASSERT_TRUE(model()->writeSelectionToPasteboard(&data, {kZKUriListMimeType}));
    EXPECT_FALSE(data.hasFormat(kZKPlainTextMimeType));
    EXPECT_TRUE(ZKFileDesc::isEqualToDescs(ZKDragDropUtils::readDescs(&data),
                                           {D(t.abs("d/a.txt")), D(t.abs("d/b c.txt"))}, true));
    EXPECT_EQ(data.urls().size(), 2);
    EXPECT_FALSE(model()->readSelectionFromPasteboard(&data));
}

TEST_F(BrowserModelTest, FailedAttributeChangesAreShownAndAuthorizationFailuresOnlyLogged)
{
    t.file("d/a.txt");
    show("d");
    // Posts under this browser's own notification name, as a finished attribute change would, so
    // the model's reaction is tested without a real failure.
    auto post = [&](const QVariantMap &info) {
        ZKNotificationCenter::defaultCenter().post(model()->modifyAttributeNotificationName(), nullptr, info);
    };
    // Neither of these may raise an alert: the first carries an error but is marked as an
    // authorization failure, the second has no error at all.
    post({{QStringLiteral("key_authorizationFailed"), true}, {QStringLiteral("key_error"), QStringLiteral("no")}});
    post({{QStringLiteral("key_fileAttributeID"), 19}});
    EXPECT_TRUE(alerts.isEmpty());
    // Without the items there is nothing to name: only a log line.
    post({{QStringLiteral("key_fileAttributeID"), 19}, {QStringLiteral("key_error"), QStringLiteral("Read-only file system")}});
    EXPECT_TRUE(alerts.isEmpty());
    post({{QStringLiteral("key_fileAttributeID"), 19}, {QStringLiteral("key_error"), QStringLiteral("Read-only file system")},
          {QStringLiteral("key_fileURLs"), QVariantList{QUrl::fromLocalFile(t.abs("d/a.txt"))}}});
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts[0].message, QStringLiteral("Spotlight comments cannot be changed for item \"a.txt\"."));
    EXPECT_EQ(alerts[0].subMessage, QStringLiteral("Read-only file system"));
    EXPECT_EQ(alerts[0].window, vc->window());

    // A real change that fails: the item has gone.
    ZKSetFileTool::set(QStringLiteral("note"), kZKFileAttributeComment, {D(t.abs("d/gone"))},
                       model()->modifyAttributeNotificationName());
    // The second alert comes from a real attempt and arrives later, so it is waited for. The count
    // of 2 includes the alert posted by hand above.
    EXPECT_TRUE(waitUntil([&] { return alerts.size() == 2; }));

    // Another browser's results are not this one's.
    TestBrowserController other(2);
    // The names differ by browser, so a failure caused in one window raises no alert in another.
    EXPECT_NE(other.browserModel()->modifyAttributeNotificationName(), model()->modifyAttributeNotificationName());
}

TEST_F(BrowserModelTest, SelectionQueriesAndTheContainingFolder)
{
    t.dir("d/folder");
    t.file("d/a.txt");
    t.link("d/alias", t.abs("d/a.txt"));
    show("d");
    // With nothing selected the answer is false, even though the shown folder itself is writable.
    EXPECT_FALSE(model()->isParentDirectoryOfSelectedItemWritable());
    EXPECT_EQ(model()->selectedDescs(true), ZKFileDescList{});
    select({QStringLiteral("a.txt")});
    EXPECT_TRUE(model()->isFileSelected(false));
    EXPECT_FALSE(model()->isDirectorySelected(false));
    EXPECT_TRUE(model()->isWritableItemSelected());
    EXPECT_TRUE(model()->isParentDirectoryOfSelectedItemWritable());
    EXPECT_TRUE(model()->isParentDirectoryOfSelectedItemModifiable());
    EXPECT_TRUE(model()->isParentDirectoryOfSelectedItemSupportSymlinks());
    EXPECT_TRUE(model()->menuCommandMgr_onlyNoAliasSelected());
    EXPECT_FALSE(model()->menuCommandMgr_onlyAliasSelected());
    select({QStringLiteral("alias")});
    EXPECT_TRUE(model()->menuCommandMgr_onlyAliasSelected());
    // In a mixed selection one folder is enough for isDirectorySelected.
    select({QStringLiteral("folder"), QStringLiteral("a.txt")});
    EXPECT_TRUE(model()->isDirectorySelected(false));
    EXPECT_FALSE(model()->menuCommandMgr_isVolumeSelected());
    EXPECT_FALSE(model()->menuCommandMgr_onlyEjectableSelected());
    EXPECT_FALSE(model()->menuCommandMgr_isDesktop());
    EXPECT_TRUE(model()->containingDirectory()->isEqualToDesc(D(t.abs("d"))));
    EXPECT_TRUE(model()->containingDirectoryOfFile(row("a.txt")->desc())->isEqualToDesc(D(t.abs("d"))));
}

TEST_F(BrowserModelTest, TheZoomEffectStartsAtTheFirstSelectedFileThatIsListed)
{
    t.dir("d/folder");
    t.file("d/a.txt");
    t.link("d/alias", t.abs("d/a.txt"));
    show("d");
    struct Case {
        const char *what;
        QStringList selected;
        QString expected;   // empty: none
    };
    // Folders are passed over in favour of the first file, and a selection of folders alone gives
    // nothing. An alias to a file counts, under its own name and not its target's.
    const Case cases[] = {
        {"nothing selected", {}, {}},
        {"only a folder", {QStringLiteral("folder")}, {}},
        {"a folder and a file", {QStringLiteral("folder"), QStringLiteral("a.txt")}, QStringLiteral("a.txt")},
        {"an alias to a file", {QStringLiteral("alias")}, QStringLiteral("alias")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        select(c.selected);
        QRect iconRect(1, 2, 3, 4);
        const ZKFileDescPtr desc = model()->zoomEffectsForSelection(false, &iconRect);
        // A null answer is turned into an empty name, which is how the table writes "none".
        EXPECT_EQ(desc ? desc->name() : QString(), c.expected);
        // Asked again without the rectangle, which is optional: leaving it out must not change
        // whether an item is found.
        EXPECT_EQ(model()->zoomEffectsForSelection(false) == nullptr, c.expected.isEmpty());
    }
}
