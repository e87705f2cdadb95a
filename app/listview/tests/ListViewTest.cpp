// The list view over real folders in a window on the offscreen platform: rename by click and its
// rules, double clicks that open, the column header, middle clicks, commands reaching the
// browser's actions, renaming in place with checked names and going on to the next row, drops
// from other programs and from the list itself, drags out, and going back after a drag.

#include "BrowserActions.h"
#include "ListBrowser.h"
#include "ListView.h"
#include "ListViewController.h"
#include "ListViewOutlineViewDelegate.h"
#include "TestBrowserController.h"
#include "TestDir.h"
#include "ZKBrowserRevealer.h"
#include "ZKBrowserViewController.h"
#include "ZKDragDropUtils.h"
#include "ZKDragInfo.h"
#include "ZKFileTableCell.h"
#include "ZKListViewOptionsModel.h"
#include "ZKRevealParameters.h"
#include "ZKSimpleAlert.h"
#include "ZKUserDefaults.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDrag>
#include <QHeaderView>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// Folders first, then by name.
const QStringList kTopRows{"folder", "alpha.txt", "beta.txt", "gamma.txt"};

// The window's revealer, recording what it is asked to open and to show.
struct Revealer : ZKBrowserRevealer {
    // Names in the order they were asked for. They pile up over the whole test, so a test that
    // checks a second action clears the list first.
    QStringList opened;
    QStringList revealed;

protected:
    bool doOpenItems(const ZKFileDescList &descs, const ZKRevealParametersPtr &params, QWidget *sheet,
                     ZKRevealBehavior behavior) override
    {
        // The names are noted before the base class runs, so a request is recorded whatever comes
        // of it. The base class is still called, which is why opening "folder" in a test really
        // takes the browser there.
        for (const auto &d : descs)
            opened << d->name();
        return ZKBrowserRevealer::doOpenItems(descs, params, sheet, behavior);
    }
    void doRevealItem(const ZKFileDescPtr &folder, const ZKRevealParametersPtr &params, QWidget *window,
                      ZKRevealBehavior behavior) override
    {
        // Records the folder's own name without its path, so a test compares it with
        // QDir(path).dirName().
        revealed << folder->name();
        ZKBrowserRevealer::doRevealItem(folder, params, window, behavior);
    }
};

// Sets up one browser in a real window over a small temporary folder. The folder is declared first
// and so destroyed last, after the window. The browser goes earlier, in TearDown, and the raw
// pointers vc and view come from it: neither may be used after browser.reset().
struct ListViewTest : ::testing::Test {
    TestDir d;
    std::shared_ptr<Revealer> revealer = std::make_shared<Revealer>();
    QList<ZKSimpleAlert::Alert> alerts;
    QWidget window;
    QLineEdit *field = nullptr;   // another widget that can take the focus
    TestWindowDocument document;
    std::unique_ptr<ListBrowser> browser;
    ListViewController *vc = nullptr;
    ListView *view = nullptr;

    void SetUp() override
    {
        // The revealer and the alert presenter are set for the whole process, not for this
        // browser. The presenter captures this fixture, so TearDown has to take it out before the
        // fixture is gone.
        ZKRevealer::setSharedInstance(revealer);
        ZKSimpleAlert::setPresenter([this](const ZKSimpleAlert::Alert &a) { alerts << a; });
        d.file("alpha.txt", "A");
        d.file("beta.txt", "B");
        d.file("folder/inner.txt", "I");
        d.file("folder/sub/deep.txt", "D");
        d.file("gamma.txt", "G");

        browser = std::make_unique<ListBrowser>(1);
        vc = browser->listViewController();
        view = vc->listView();
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        field = new QLineEdit;
        layout->addWidget(field);
        layout->addWidget(browser->containingView());
        // The document holds the browser by raw pointer, both as the current one and in its list.
        // Registering it for the window is what lets the responder chain get from the list to the
        // document's actions.
        document.current = browser.get();
        document.browsers = {browser.get()};
        ZKResponderChain::setWindowDocument(&window, &document);
        window.resize(900, 500);
        window.show();
        QApplication::setActiveWindow(&window);
        // A fatal failure in SetUp makes gtest skip the test body but still run TearDown, so a
        // window that never becomes active fails here and not in some later click check.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        show(d.path());
        ASSERT_TRUE(waitRows(kTopRows)) << rows().join(',').toStdString();
        view->setFocus(Qt::OtherFocusReason);   // focused before any click of the test
    }
    void TearDown() override
    {
        // The window lets go of the document before the browser is destroyed, since the document
        // still points to that browser.
        ZKResponderChain::setWindowDocument(&window, nullptr);
        browser.reset();
        ZKRevealer::setSharedInstance(nullptr);
        ZKSimpleAlert::setPresenter({});
        ZKUserDefaults::standardUserDefaults().removeObjectForKey(kRestoreLocationAfterDrag);
    }

    void show(const QString &path) { browser->setServerRequest(requestFor(path), nullptr); }
    // An item without a description gives an empty string instead of being skipped, so a position
    // in this list is also the row number in the view.
    QStringList rows() const
    {
        QStringList out;
        for (const auto &item : vc->visibleItems())
            out << (item && item->desc() ? item->desc()->name() : QString());
        return out;
    }
    bool waitRows(const QStringList &expected) { return waitUntil([&] { return rows() == expected; }); }
    // Gives -1 for a name that is not listed. The number is good only until the rows change:
    // "beta.txt" is row 2 at first, but row 4 once "folder" is expanded and shows "sub" and
    // "inner.txt".
    qint64 rowOf(const QString &name) const { return rows().indexOf(name); }

    QRectF rectIn(qint64 row, int column, bool icon) const
    {
        QRectF iconRect, text;
        view->helper()->rectsForRow(row, column, &iconRect, &text, true);
        return icon ? iconRect : text;
    }
    int nameColumn() const { return view->helper()->nameColumnIndex(); }
    QPoint namePoint(qint64 row) const { return rectIn(row, nameColumn(), false).center().toPoint(); }
    QPoint iconPoint(qint64 row) const { return rectIn(row, nameColumn(), true).center().toPoint(); }
    // A point 20 pixels under the last row, given rows of one height and a list that is not
    // scrolled. Four rows 20 pixels high would give y = 4 * 20 + 20 = 100.
    QPoint belowRows() const { return QPoint(60, int(view->numberOfRows() * view->rowHeight() + 20)); }

    QWidget *vp() const { return view->viewport(); }
    // Press and release fall on the same point, so no drag can start between them. The events go
    // to the viewport, the widget of a scroll area that receives the mouse.
    void click(QPoint p, Qt::KeyboardModifiers mods = {}, Qt::MouseButton b = Qt::LeftButton)
    {
        QTest::mousePress(vp(), b, mods, p);
        QTest::mouseRelease(vp(), b, mods, p);
    }
    // As Qt reports one: press, release, double click, release.
    void doubleClick(QWidget *w, QPoint p)
    {
        QTest::mousePress(w, Qt::LeftButton, {}, p);
        QTest::mouseRelease(w, Qt::LeftButton, {}, p);
        QTest::mouseDClick(w, Qt::LeftButton, {}, p);
        QTest::mouseRelease(w, Qt::LeftButton, {}, p);
    }
    // Replaces the selection by this one row, from code and without a mouse event, so it cannot
    // start a rename by itself.
    void select(const QString &name) { view->selectRowIndexes({rowOf(name)}, false); }
    ZKRenamer *renamer() const { return view->renamer(); }
    bool renamingRow(qint64 row) const
    {
        // True both while the rename waits and while the editor is open. The item is compared with
        // the one now at that row, so after the rows change the row has to be looked up again.
        return (renamer()->isRenaming() || renamer()->isRenamePending()) && renamer()->item() == vc->itemAtRow(row);
    }
};

} // namespace

TEST_F(ListViewTest, AClickOnTheNameOfTheOnlySelectedRowRenamesAfterTheDelay)
{
    // The list has the focus from SetUp and the row is selected before the click, which are two of
    // the conditions for a click to rename.
    const qint64 beta = rowOf("beta.txt");
    select("beta.txt");
    click(namePoint(beta));
    EXPECT_TRUE(renamer()->isRenamePending());
    EXPECT_FALSE(renamer()->isRenaming());
    EXPECT_TRUE(renamingRow(beta));
    // After the delay the editor opens over the name, with the name to edit, and the old name is
    // not drawn under it.
    renamer()->setRenameDelay(0.01);
    // The waiting rename was started under the old delay. Ending it makes the next click start a
    // fresh one that runs with the short delay.
    renamer()->endRename(false);
    click(namePoint(beta));
    ASSERT_TRUE(waitUntil([&] { return renamer()->isRenaming(); }, 5000));
    QLineEdit *editor = renamer()->editor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QStringLiteral("beta.txt"));
    // The selection stops before the extension, so typing replaces "beta" and leaves ".txt" in
    // place.
    EXPECT_EQ(editor->selectedText(), QStringLiteral("beta"));
    // Row and editor are compared in screen coordinates, so the check does not depend on which
    // widget is the editor's parent. Just the editor's centre has to lie in the row; its edges may
    // reach past it.
    const QRect rowRect(vp()->mapToGlobal(view->rectOfRow(beta).toRect().topLeft()), view->rectOfRow(beta).size().toSize());
    EXPECT_TRUE(rowRect.contains(editor->mapToGlobal(editor->rect().center()))) << rowRect.y() << " " << editor->mapToGlobal(QPoint()).y();
    const QRect text = view->renamerDelegate_screenRectForText();
    EXPECT_TRUE(rowRect.intersects(text));
    EXPECT_GE(view->renamerDelegate_screenRectForEditor().width(), text.width());
    // The name's drawing is turned off for the row being renamed and no other. The first cell is
    // read before the second is prepared, so the test does not need the two to be separate
    // objects.
    auto *cell = dynamic_cast<ZKFileTableCell *>(view->preparedCellAtColumn(nameColumn(), beta));
    ASSERT_NE(cell, nullptr);
    EXPECT_TRUE(cell->disableTextDrawing());
    cell = dynamic_cast<ZKFileTableCell *>(view->preparedCellAtColumn(nameColumn(), rowOf("alpha.txt")));
    EXPECT_FALSE(cell->disableTextDrawing());
    // The editor taking the keyboard does not end the rename; Escape does, renaming nothing.
    EXPECT_TRUE(renamer()->isRenaming());
    // The key goes to the editor, which has the keyboard. Afterwards the focus must be back in the
    // list, or the person could not go on with the arrow keys.
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_FALSE(renamer()->isRenaming());
    EXPECT_TRUE(view->hasFocus());
    EXPECT_TRUE(d.exists("beta.txt"));
}

TEST_F(ListViewTest, ClickToRenameRules)
{
    struct Case {
        const char *what;
        QStringList selected;
        QString clicked;
        bool onIcon;
        Qt::KeyboardModifiers mods;
        bool pending;   // a rename waits for its delay
        bool atOnce;    // the editor is open
    };
    // The first case meets all the conditions for a delayed rename, and the next five each break
    // one of them. The Alt case is a rule of its own: it needs neither the delay nor a selected
    // row.
    const Case cases[] = {
        {"plain click on the name", {"beta.txt"}, "beta.txt", false, {}, true, false},
        {"on the icon", {"beta.txt"}, "beta.txt", true, {}, false, false},
        {"two rows selected", {"alpha.txt", "beta.txt"}, "beta.txt", false, {}, false, false},
        {"a row not selected", {"alpha.txt"}, "beta.txt", false, {}, false, false},
        {"Ctrl (command)", {"beta.txt"}, "beta.txt", false, Qt::ControlModifier, false, false},
        {"Meta (control)", {"beta.txt"}, "beta.txt", false, Qt::MetaModifier, false, false},
        {"Alt (option): at once, any row", {"alpha.txt"}, "gamma.txt", false, Qt::AltModifier, false, true},
    };
    for (const Case &c : cases) {
        QList<qint64> selectedRows;
        for (const QString &n : c.selected)
            selectedRows << rowOf(n);
        // Set anew for each case, because the click of the case before may have changed the
        // selection.
        view->selectRowIndexes(selectedRows, false);
        const qint64 row = rowOf(c.clicked);
        click(c.onIcon ? iconPoint(row) : namePoint(row), c.mods);
        // A waiting rename and an open editor exclude each other: in the Alt case the editor is
        // open and nothing is pending any more.
        EXPECT_EQ(renamer()->isRenamePending(), c.pending) << c.what;
        EXPECT_EQ(renamer()->isRenaming(), c.atOnce) << c.what;
        if (c.pending || c.atOnce)
            EXPECT_TRUE(renamingRow(row)) << c.what;
        if (c.atOnce)   // the click went to the rename only: the selection did not change
            EXPECT_EQ(view->selectedRowIndexes(), selectedRows) << c.what;
        // Ends whatever this case started and gives the list the focus again. An editor takes the
        // focus, and a click that has to bring it back never renames, so the next case could
        // otherwise see no rename for the wrong reason.
        renamer()->endRename(false);
        view->setFocus(Qt::OtherFocusReason);
    }

    // Not in another column, even on its text.
    select("beta.txt");
    const qint64 beta = rowOf("beta.txt");
    int other = -1;
    // Takes the first column other than the name column that has text for this row, so the test
    // does not depend on which columns are shown or on their order. The ASSERT below catches a
    // list with no such column.
    for (int c = 0; c < view->numberOfColumns() && other < 0; ++c)
        if (c != nameColumn() && !rectIn(beta, c, false).isEmpty())
            other = c;
    ASSERT_GE(other, 0);
    click(rectIn(beta, other, false).center().toPoint());
    EXPECT_FALSE(renamer()->isRenamePending());

    // Not in a window that is not the active one.
    QWidget front;
    front.show();
    QApplication::setActiveWindow(&front);
    // The click below must come while the other window is the active one. The row is selected
    // alone and the click is on its name, so the inactive window is what stops the rename.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&front));
    select("beta.txt");
    click(namePoint(beta));
    EXPECT_FALSE(renamer()->isRenamePending());
}

TEST_F(ListViewTest, TheClickThatFocusesTheListNeverRenames)
{
    select("beta.txt");
    // Takes the focus away while "beta.txt" stays selected. The next click would rename by the
    // other rules, and is refused because it is the one that brings the focus back.
    field->setFocus(Qt::OtherFocusReason);
    ASSERT_FALSE(view->hasFocus());
    const qint64 beta = rowOf("beta.txt");
    click(namePoint(beta));
    EXPECT_TRUE(view->hasFocus());
    // The list keeps the number of the mouse-down that gave it the focus, and -1 when the focus
    // came without one, as the last check of this test shows.
    EXPECT_GE(view->firstResponderEventNumber(), 0);
    EXPECT_FALSE(renamer()->isRenamePending());
    // The next click does.
    click(namePoint(beta));
    EXPECT_TRUE(renamer()->isRenamePending());
    // Focus that comes otherwise (keys, code) has no mouse-down.
    field->setFocus(Qt::TabFocusReason);
    EXPECT_FALSE(renamer()->isRenamePending());   // the view gave up the focus: the rename ends
    view->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(view->firstResponderEventNumber(), -1);
}

TEST_F(ListViewTest, ADoubleClickOpensAndEndsThePendingRename)
{
    const qint64 beta = rowOf("beta.txt");
    select("beta.txt");
    // The row is already selected, so the first press and release of the pair are a click that may
    // start a rename. The double click has to end it, or the editor would open after the file had
    // been opened.
    doubleClick(vp(), namePoint(beta));
    EXPECT_FALSE(renamer()->isRenamePending());
    EXPECT_FALSE(renamer()->isRenaming());
    EXPECT_EQ(revealer->opened, QStringList{"beta.txt"});

    // A folder opens in the browser; a double click below the rows opens nothing.
    revealer->opened.clear();
    doubleClick(vp(), belowRows());
    EXPECT_TRUE(revealer->opened.isEmpty());
    const qint64 folder = rowOf("folder");
    // The recording revealer passes the request on to the real one, so the browser does go into
    // "folder" and the rows change to its contents.
    doubleClick(vp(), iconPoint(folder));
    EXPECT_EQ(revealer->opened, QStringList{"folder"});
    EXPECT_TRUE(waitRows({"sub", "inner.txt"})) << rows().join(',').toStdString();

    // Qt's lone double-click event (it did not see the first press) opens too, and survives.
    show(d.path());
    ASSERT_TRUE(waitRows(kTopRows));
    revealer->opened.clear();
    select("gamma.txt");
    QTest::mouseDClick(vp(), Qt::LeftButton, {}, namePoint(rowOf("gamma.txt")));
    QTest::mouseRelease(vp(), Qt::LeftButton, {}, namePoint(rowOf("gamma.txt")));
    EXPECT_EQ(revealer->opened, QStringList{"gamma.txt"});
}

TEST_F(ListViewTest, AClickOnAnIconOpensOnlyWhenThePersonAsked)
{
    click(iconPoint(rowOf("gamma.txt")));
    // Lets queued events run once, so an open that was merely put off would be seen by the next
    // check.
    QTest::qWait(0);
    EXPECT_TRUE(revealer->opened.isEmpty());
    EXPECT_EQ(view->selectedRowIndexes(), QList<qint64>{rowOf("gamma.txt")});
    ZKUserDefaults::standardUserDefaults().setBool(kDoubleClickWhenClickingIcon, true);
    // "beta.txt" is not selected at this point, so one click both selects the row and opens it.
    // The opening is waited for, as it need not happen within the click.
    click(iconPoint(rowOf("beta.txt")));
    EXPECT_TRUE(waitUntil([&] { return revealer->opened == QStringList{"beta.txt"}; }, 5000));
    EXPECT_EQ(view->selectedRowIndexes(), QList<qint64>{rowOf("beta.txt")});
    // TearDown removes another key but not this one. Left set, it would make clicks on icons open
    // files in the tests that follow.
    ZKUserDefaults::standardUserDefaults().removeObjectForKey(kDoubleClickWhenClickingIcon);
}

TEST_F(ListViewTest, ADoubleClickInTheColumnHeaderOpensNothing)
{
    select("beta.txt");
    QHeaderView *header = view->header();
    // nameColumn() is a position as shown, while sectionViewportPosition() wants a logical index,
    // hence the conversion. The 30 pixels bring the point inside the section, away from its left
    // edge.
    const int x = header->sectionViewportPosition(header->logicalIndex(nameColumn())) + 30;
    doubleClick(header->viewport(), QPoint(x, header->height() / 2));
    EXPECT_TRUE(revealer->opened.isEmpty());
    // While the header handles a double click, the view's double action opens nothing either.
    view->setIgnoreDoubleClickInTableHeader(true);
    // The same call is made with the flag set and then cleared, with "beta.txt" selected both
    // times, so the flag alone decides whether the file opens.
    view->doubleClickAction();
    EXPECT_TRUE(revealer->opened.isEmpty());
    view->setIgnoreDoubleClickInTableHeader(false);
    view->doubleClickAction();
    EXPECT_EQ(revealer->opened, QStringList{"beta.txt"});
}

TEST_F(ListViewTest, AMiddleClickOnAFolderAsksForANewTab)
{
    // Nobody takes "createNewTab:" yet: nothing happens.
    click(namePoint(rowOf("folder")), {}, Qt::MiddleButton);

    QList<ZKFileDescPtr> tabs;
    document.registerAction(kCreateNewTabAction, [&](QObject *sender) {
        // A sender that is not an action is recorded as a null entry, so the test fails at the
        // check on tabs.first() instead of crashing in this handler.
        auto *item = qobject_cast<QAction *>(sender);
        tabs << (item ? item->data().value<ZKFileDescPtr>() : nullptr);
    });
    // Selects a row other than those clicked, so the check at the end shows that middle clicks
    // leave the selection alone.
    select("alpha.txt");
    click(iconPoint(rowOf("folder")), {}, Qt::MiddleButton);
    ASSERT_EQ(tabs.size(), 1);
    ASSERT_TRUE(tabs.first());
    EXPECT_EQ(tabs.first()->path(), d.abs("folder"));
    // Not for a file or the empty space; the click itself changes nothing in the list.
    click(namePoint(rowOf("gamma.txt")), {}, Qt::MiddleButton);
    click(belowRows(), {}, Qt::MiddleButton);
    EXPECT_EQ(tabs.size(), 1);
    EXPECT_EQ(view->selectedRowIndexes(), QList<qint64>{rowOf("alpha.txt")});
    EXPECT_TRUE(revealer->opened.isEmpty());
    // The handler holds a reference to the local list of tabs, so it is taken out before that list
    // goes out of scope.
    document.unregisterAction(kCreateNewTabAction);
}

TEST_F(ListViewTest, CommandsReachTheBrowserActions)
{
    int copies = 0;
    bool enabled = true;
    // The first function carries the command out and the second answers whether it is enabled.
    // Both refer to the local variables, so changing enabled changes the answer without
    // registering again.
    vc->browserActions()->registerAction(QStringLiteral("recordingCommand:"), [&](QObject *) { ++copies; },
                                         [&](QObject *) { return enabled; });
    select("beta.txt");
    click(namePoint(rowOf("beta.txt")));
    ASSERT_TRUE(renamer()->isRenamePending());

    // Asking leaves the rename alone; carrying out ends it first.
    EXPECT_EQ(ZKResponderChain::targetForAction(QStringLiteral("recordingCommand:"), view), static_cast<ZKResponder *>(view));
    EXPECT_TRUE(ZKResponderChain::validate(QStringLiteral("recordingCommand:"), nullptr, view));
    enabled = false;
    EXPECT_FALSE(ZKResponderChain::validate(QStringLiteral("recordingCommand:"), nullptr, view));
    EXPECT_TRUE(renamer()->isRenamePending());
    // enabled is still false here, yet the command runs: performing does not ask the validator.
    // Whoever offers a command has to call validate() first.
    EXPECT_TRUE(ZKResponderChain::tryToPerform(QStringLiteral("recordingCommand:"), nullptr));   // from the focused list
    EXPECT_EQ(copies, 1);
    EXPECT_FALSE(renamer()->isRenamePending());

    // What the actions do not take goes on up the chain.
    int windowCommands = 0;
    document.registerAction(QStringLiteral("newWindowCommand:"), [&](QObject *) { ++windowCommands; });
    // The browser's actions do not know this command, so the search goes on from the list to the
    // document registered for the window. When nobody there takes it either, the result is false,
    // as the last check shows.
    EXPECT_TRUE(ZKResponderChain::tryToPerform(QStringLiteral("newWindowCommand:"), nullptr, view));
    EXPECT_EQ(windowCommands, 1);
    EXPECT_FALSE(ZKResponderChain::tryToPerform(QStringLiteral("nobodyTakesThis:"), nullptr, view));
}

TEST_F(ListViewTest, TheContextualMenuIsForRightClicksOnly)
{
    QMenu menu;
    menu.addAction(QStringLiteral("Open"));
    view->setMenu(&menu);
    const QPoint p = namePoint(rowOf("gamma.txt"));
    QContextMenuEvent keyboard(QContextMenuEvent::Keyboard, p, vp()->mapToGlobal(p));
    QApplication::sendEvent(vp(), &keyboard);
    EXPECT_FALSE(menu.isVisible());
    // Same point and same menu as before; just the reason differs. The menu is already visible
    // when sendEvent() returns, so it is opened without a blocking loop of its own.
    QContextMenuEvent mouse(QContextMenuEvent::Mouse, p, vp()->mapToGlobal(p));
    QApplication::sendEvent(vp(), &mouse);
    EXPECT_TRUE(menu.isVisible());
    menu.close();
}

TEST_F(ListViewTest, RenamedNamesAreCheckedAndNeverReplaceASibling)
{
    // Return renames (the preferences' factory setting).
    ZKUserDefaults::standardUserDefaults().setBool(QStringLiteral("kReturnKeyStartsRename"), true);
    // One byte more than the 255 that common file systems allow for a name.
    const QByteArray longName(256, 'x');
    struct Case {
        QString typed;
        bool refusedInEditor;
    };
    // "/" separates folders in a path, "." and ".." already stand for the folder itself and its
    // parent, and a zero character would end the name early in calls that take C strings.
    const Case refused[] = {
        {QStringLiteral("a/b.txt"), true},
        {QStringLiteral("."), true},
        {QStringLiteral(".."), true},
        {QString::fromLatin1(longName), true},
        {QStringLiteral("nul") + QChar(0) + QStringLiteral("l.txt"), true},
    };
    for (const Case &c : refused) {
        select("alpha.txt");
        QTest::keyClick(view, Qt::Key_Return);   // renames the selection
        ASSERT_TRUE(renamer()->isRenaming()) << c.typed.toStdString();
        renamer()->editor()->setText(c.typed);
        // Return tries to finish the rename. A refused name leaves the editor open for correction,
        // and the Escape that follows drops the typed text so the next round starts afresh.
        QTest::keyClick(renamer()->editor(), Qt::Key_Return);
        EXPECT_TRUE(renamer()->isRenaming()) << "the editor stays open: " << c.typed.left(20).toStdString();
        QTest::keyClick(renamer()->editor(), Qt::Key_Escape);
    }
    EXPECT_EQ(d.read("alpha.txt"), "A");

    // An existing sibling's name: the sibling stays, the item keeps its name, the person is told.
    select("alpha.txt");
    QTest::keyClick(view, Qt::Key_Return);
    ASSERT_TRUE(renamer()->isRenaming());
    // This name is well formed, so the editor accepts it and closes. The clash with the sibling
    // comes to light in the rename itself, and that is why the alert is waited for.
    renamer()->editor()->setText(QStringLiteral("beta.txt"));
    QTest::keyClick(renamer()->editor(), Qt::Key_Return);
    EXPECT_FALSE(renamer()->isRenaming());
    EXPECT_TRUE(waitUntil([&] { return !alerts.isEmpty(); }));
    EXPECT_EQ(d.read("alpha.txt"), "A");
    EXPECT_EQ(d.read("beta.txt"), "B");

    // A good name renames the file.
    select("alpha.txt");
    // Starts the rename through the controller and not through the Return key; the editor opens
    // all the same.
    ASSERT_TRUE(vc->renameSelection());
    ASSERT_TRUE(renamer()->isRenaming());
    renamer()->editor()->setText(QStringLiteral("delta.txt"));
    QTest::keyClick(renamer()->editor(), Qt::Key_Return);
    // Waits for both halves, the new name present and the old one gone. The list picks the change
    // up separately, so its rows are waited for on their own.
    EXPECT_TRUE(waitUntil([&] { return d.exists("delta.txt") && !d.exists("alpha.txt"); }));
    EXPECT_EQ(d.read("delta.txt"), "A");
    EXPECT_TRUE(waitUntil([&] { return rows().contains("delta.txt"); })) << rows().join(',').toStdString();
    ZKUserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("kReturnKeyStartsRename"));
}

TEST_F(ListViewTest, RenamingGoesOnRoundTheEndsOfTheList)
{
    const qint64 last = view->numberOfRows() - 1;
    // The row after the last is the first, the row before the first is the last.
    const auto repOf = [&](qint64 row) { return ZKFileRep::rep(vc->itemAtRow(row)->desc()); };
    // The first argument is true for going back. With four rows last is 3: forward from 3 gives
    // row 0, back from 0 gives row 3, and forward from 1 gives row 2. With neither an item nor a
    // row to start from there is no next one, and the result is empty.
    EXPECT_EQ(view->renamerDelegate_prepareToRenameNext(false, vc->itemAtRow(last), last), repOf(0));
    EXPECT_EQ(view->renamerDelegate_prepareToRenameNext(true, vc->itemAtRow(0), 0), repOf(last));
    EXPECT_EQ(view->renamerDelegate_prepareToRenameNext(false, vc->itemAtRow(1), 1), repOf(2));
    EXPECT_EQ(view->renamerDelegate_prepareToRenameNext(false, nullptr, std::nullopt), std::nullopt);

    // Tab on the last row with the name unchanged goes on to the first row.
    view->renameRow(last, false);
    ASSERT_TRUE(renamer()->isRenaming());
    // The next editor need not be open when the key event returns, so it is waited for, and
    // renamingRow() then tells which row it belongs to. Back-tab takes the same step the other
    // way, from row 0 to the last.
    QTest::keyClick(renamer()->editor(), Qt::Key_Tab);
    ASSERT_TRUE(waitUntil([&] { return renamer()->isRenaming(); }));
    EXPECT_TRUE(renamingRow(0));
    QTest::keyClick(renamer()->editor(), Qt::Key_Backtab);
    ASSERT_TRUE(waitUntil([&] { return renamer()->isRenaming(); }));
    EXPECT_TRUE(renamingRow(last));
    QTest::keyClick(renamer()->editor(), Qt::Key_Escape);
}

TEST_F(ListViewTest, ClicksOnGroupRowsDoNothing)
{
    // Arranged by kind: the rows are grouped under heading rows.
    auto options = vc->listViewOptionsModel();
    ASSERT_TRUE(options);
    const int arrangement = options->arrangeOrder();
    options->setArrangeOrder(ZKAttributeKind);
    // Called directly to make the list take up the new order; it needs no notification object for
    // that.
    vc->handleViewOptionsNotification(nullptr);
    // The options are the list's defaults, kept for the next tests: put back when done.
    const std::shared_ptr<void> restore(nullptr, [&](void *) {
        // A shared_ptr made with a deleter runs it even for a null pointer. The old order is
        // therefore put back when the test ends, also when a failed ASSERT leaves it early.
        options->setArrangeOrder(arrangement);
        vc->handleViewOptionsNotification(nullptr);
    });
    qint64 group = -1;
    // The rows may be regrouped some time later, so the search is repeated until a heading turns
    // up. If there are several headings, the last one is used.
    ASSERT_TRUE(waitUntil([&] {
        for (qint64 r = 0; r < view->numberOfRows(); ++r)
            if (vc->itemAtRow(r) && vc->itemAtRow(r)->isGroupHeader())
                group = r;
        return group >= 0;
    }));
    // Selected after the regrouping, because the heading rows have moved the files to other row
    // numbers.
    select("beta.txt");
    const QList<qint64> before = view->selectedRowIndexes();
    const QPoint p(view->frameOfCellAtColumn(nameColumn(), group).center().toPoint());
    click(p);
    click(p, Qt::AltModifier);
    click(QPoint(3, p.y()));   // in the indentation
    EXPECT_EQ(view->selectedRowIndexes(), before);
    EXPECT_FALSE(renamer()->isRenaming());
    view->renameRow(group, false);
    EXPECT_FALSE(renamer()->isRenaming());
    QMenu menu;
    view->setMenu(&menu);
    QContextMenuEvent mouse(QContextMenuEvent::Mouse, p, vp()->mapToGlobal(p));
    QApplication::sendEvent(vp(), &mouse);
    EXPECT_FALSE(menu.isVisible());
    // The drag offers all operations and the file exists, so the refusal comes from the row being
    // a heading.
    EXPECT_EQ(view->dropInfoIsValidOnIndex(ZKDragInfo::dragInfo({ZKFileDesc::descNoResolve(d.abs("gamma.txt"))},
                                                                ZKDragOperationEvery),
                                           group),
              ZKDragOperationNone);
}

namespace {

// What another program's drag offers: a "text/uri-list" of file URLs and nothing of ours.
std::unique_ptr<QMimeData> foreignFiles(const QStringList &paths)
{
    auto data = std::make_unique<QMimeData>();
    QByteArray list;
    for (const QString &p : paths)
        list += QUrl::fromLocalFile(p).toEncoded() + "\r\n";
    data->setData(QStringLiteral("text/uri-list"), list);
    return data;
}

} // namespace

TEST_F(ListViewTest, DropsFromOtherProgramsLandInTheFolderUnderThePointer)
{
    TestDir other;
    vc->expandRow(rowOf("folder"));
    const QStringList expanded{"folder", "sub", "inner.txt", "alpha.txt", "beta.txt", "gamma.txt"};
    ASSERT_TRUE(waitRows(expanded)) << rows().join(',').toStdString();
    struct Case {
        const char *what;
        QString onto;     // the row whose name takes the drop; empty: below the rows
        QString folder;   // where the file lands, relative to the folder shown
    };
    const Case cases[] = {
        {"a folder", "folder", "folder"},
        {"a folder inside an expanded folder", "sub", "folder/sub"},
        {"a file inside an expanded folder: the folder that lists it", "inner.txt", "folder"},
        {"a file at the top: the folder shown", "beta.txt", "."},
        {"below the rows: the folder shown", QString(), "."},
    };
    int n = 0;
    for (const Case &c : cases) {
        // A new name for each case: some cases end in the same folder, and a repeated name would
        // meet the file dropped there before.
        const QString name = QStringLiteral("dropped%1.txt").arg(++n);
        const QString source = other.file(name, "x");
        const auto data = foreignFiles({source});
        // The point is worked out anew for each drop, since files that have landed add rows and
        // push the later ones down.
        const QPoint p = c.onto.isEmpty() ? belowRows() : namePoint(rowOf(c.onto));
        EXPECT_EQ(dropAt(vp(), data.get(), p, Qt::CopyAction), Qt::CopyAction) << c.what;
        const QString target = c.folder + QLatin1Char('/') + name;
        // The drop is answered before the file has to be there, so the copy is waited for. The
        // second case, for example, waits for "folder/sub/dropped2.txt".
        EXPECT_TRUE(waitUntil([&] { return d.exists(target); })) << c.what;
        EXPECT_TRUE(other.exists(name)) << c.what;   // copied
    }
    // A move takes the file away from the other program's folder.
    const QString moved = other.file("moved.txt", "m");
    const auto data = foreignFiles({moved});
    // Rules out a refusal and nothing more: which action is reported back for a move is left open.
    EXPECT_NE(dropAt(vp(), data.get(), namePoint(rowOf("sub")), Qt::MoveAction), Qt::IgnoreAction);
    // Nothing in this test deletes the source, so its disappearance shows that the receiving side
    // did the whole move.
    EXPECT_TRUE(waitUntil([&] { return d.exists("folder/sub/moved.txt") && !other.exists("moved.txt"); }));
    EXPECT_EQ(d.read("folder/sub/moved.txt"), "m");
}

TEST_F(ListViewTest, NothingDropsOnItselfAndADropThatDidNothingIsNotReportedDone)
{
    // Builds a drag of files from the shown folder that allows every operation, so a result of
    // ZKDragOperationNone comes from the list's own rules.
    const auto drag = [&](const QStringList &names) {
        ZKFileDescList descs;
        for (const QString &n : names)
            descs << ZKFileDesc::descNoResolve(d.abs(n));
        return ZKDragInfo::dragInfo(descs, ZKDragOperationEvery);
    };
    const qint64 gamma = rowOf("gamma.txt"), folder = rowOf("folder");
    EXPECT_EQ(view->dropInfoIsValidOnIndex(drag({"gamma.txt"}), gamma), ZKDragOperationNone);
    EXPECT_EQ(view->dropInfoIsValidOnIndex(drag({"folder"}), folder), ZKDragOperationNone);
    EXPECT_NE(view->dropInfoIsValidOnIndex(drag({"gamma.txt"}), folder), ZKDragOperationNone);
    // Row -1 stands for the folder shown, which is also what dropIndexUnderMouse() gives for a
    // point below the rows.
    EXPECT_EQ(view->dropInfoIsValidOnIndex(drag({"gamma.txt"}), -1), ZKDragOperationNone);   // already there
    EXPECT_EQ(view->dropIndexUnderMouse(namePoint(gamma)), gamma);
    EXPECT_EQ(view->dropIndexUnderMouse(belowRows()), -1);

    // Dropped on its own row: it would go to the folder it is in already, so nothing happens and
    // the source (which might delete what it moved) is told so.
    QMimeData data;
    // Written by the program's own helper, unlike the plain URL list of foreignFiles(), so this is
    // the drag as it would come from the list itself.
    ZKDragDropUtils::writeDescs({ZKFileDesc::descNoResolve(d.abs("gamma.txt"))}, &data);
    EXPECT_EQ(dropAt(vp(), &data, namePoint(gamma), Qt::MoveAction), Qt::IgnoreAction);
    QTest::qWait(0);
    EXPECT_EQ(d.read("gamma.txt"), "G");
    EXPECT_EQ(rows(), kTopRows);
}

TEST_F(ListViewTest, DragsOutOfTheListCarryWhatOtherProgramsRead)
{
    select("gamma.txt");
    // The row is already selected, so this click leaves a rename waiting, which the drag further
    // down has to end.
    click(namePoint(rowOf("gamma.txt")));
    ASSERT_TRUE(renamer()->isRenamePending());
    select("alpha.txt");
    // Dragging a row that is not selected drags it alone; a rename waiting ends first.
    const QPoint p = namePoint(rowOf("beta.txt"));
    QTest::mousePress(vp(), Qt::LeftButton, {}, p);
    // 30 pixels is more than Qt's default start distance of 10, so this one move is enough to turn
    // the press into a drag.
    QTest::mouseMove(vp(), p + QPoint(30, 0));
    QTest::mouseRelease(vp(), Qt::LeftButton, {}, p + QPoint(30, 0));
    EXPECT_FALSE(renamer()->isRenamePending());
    // The list makes the drag object its child, so it can be found here. It is read before events
    // are run again, because Qt deletes a finished drag by itself.
    QDrag *drag = view->findChild<QDrag *>();
    ASSERT_NE(drag, nullptr);
    const QMimeData *data = drag->mimeData();
    ASSERT_TRUE(data->hasFormat(QStringLiteral("text/uri-list")));
    ASSERT_EQ(data->urls().size(), 1);
    EXPECT_EQ(data->urls().first(), QUrl::fromLocalFile(d.abs("beta.txt")));
    EXPECT_EQ(data->text(), d.abs("beta.txt"));
    EXPECT_EQ(view->selectedRowIndexes(), QList<qint64>{rowOf("alpha.txt")});
    EXPECT_EQ(view->delegateFilter()->savedServerRequest(), nullptr);   // the drag is over
}

TEST_F(ListViewTest, AfterADragTheBrowserGoesBackWhereTheDragBegan)
{
    ListViewOutlineViewDelegate *filter = view->delegateFilter();
    struct Case {
        bool restore;
        bool sprang;   // a folder sprang open under the drag
        bool back;
    };
    // The browser goes back if the preference is on and a folder sprang open. With the preference
    // off it stays in the folder; with nothing sprung open there is nowhere to go back from.
    const Case cases[] = {{true, true, true}, {false, true, false}, {true, false, false}};
    for (const Case &c : cases) {
        ZKUserDefaults::standardUserDefaults().setBool(kRestoreLocationAfterDrag, c.restore);
        revealer->revealed.clear();
        // The start and end of the drag are reported by hand, without a real one. The start saves
        // the browser's request at that moment, and the end clears it in all three cases, whether
        // or not it is used.
        filter->tableHelper_dragStarted();
        ASSERT_TRUE(filter->savedServerRequest());
        if (c.sprang) {
            view->springLoadFolderAtRow(rowOf("folder"));
            ASSERT_TRUE(waitRows({"sub", "inner.txt"})) << rows().join(',').toStdString();
        }
        filter->tableHelper_dragEnded();
        EXPECT_EQ(filter->savedServerRequest(), nullptr);
        if (c.back) {
            EXPECT_TRUE(waitRows(kTopRows)) << rows().join(',').toStdString();
            EXPECT_EQ(revealer->revealed.last(), QDir(d.path()).dirName());
        } else {
            QTest::qWait(0);
            // Springing a folder open itself goes through the revealer once, so 1 means that
            // nothing was revealed after it. Going back would have added another entry.
            EXPECT_EQ(revealer->revealed.size(), c.sprang ? 1 : 0) << c.restore;
            EXPECT_EQ(rows(), c.sprang ? QStringList({"sub", "inner.txt"}) : kTopRows);
            // Returns to the top folder by hand, because the next case looks for "folder" among
            // the first rows.
            show(d.path());
            ASSERT_TRUE(waitRows(kTopRows));
        }
    }
}

TEST_F(ListViewTest, ExpandingAndCollapsingTheSelection)
{
    // "alpha.txt" cannot be expanded, but one folder that opens is enough for the call to return
    // true.
    view->selectRowIndexes({rowOf("folder"), rowOf("alpha.txt")}, false);
    EXPECT_TRUE(view->expandSelection(false));
    ASSERT_TRUE(waitRows({"folder", "sub", "inner.txt", "alpha.txt", "beta.txt", "gamma.txt"})) << rows().join(',').toStdString();
    // The selection follows the items and not the row numbers: "alpha.txt" was row 1 and is now
    // row 3, below the two rows that appeared.
    EXPECT_EQ(view->selectedRowIndexes(), (QList<qint64>{rowOf("folder"), rowOf("alpha.txt")}));
    EXPECT_TRUE(vc->expansionSavePending());   // the person's expansion is remembered
    EXPECT_FALSE(view->expandSelection(false));   // nothing left to expand

    EXPECT_TRUE(view->contractSelection(false));
    EXPECT_TRUE(waitRows(kTopRows));
    EXPECT_EQ(view->selectedRowIndexes(), (QList<qint64>{rowOf("folder"), rowOf("alpha.txt")}));
    EXPECT_FALSE(view->contractSelection(false));

    // With the sub-folders; collapsing with them closes them too.
    select("folder");
    EXPECT_TRUE(view->expandSelection(true));
    ASSERT_TRUE(waitRows({"folder", "sub", "deep.txt", "inner.txt", "alpha.txt", "beta.txt", "gamma.txt"}))
        << rows().join(',').toStdString();
    view->collapseItem(rowOf("folder"), true);
    EXPECT_TRUE(waitRows(kTopRows));
    // Expanding without the sub-folders shows "sub" closed. Had the collapse left it open,
    // "deep.txt" would be listed again.
    view->expandItem(rowOf("folder"), false);
    EXPECT_TRUE(waitRows({"folder", "sub", "inner.txt", "alpha.txt", "beta.txt", "gamma.txt"})) << rows().join(',').toStdString();

    // The controller: collapsing nothing selects the folder that lists the selected row.
    select("inner.txt");
    // "inner.txt" is a file, so there is nothing to collapse and the selection moves up to
    // "folder". That counts as done, so the result is true, whereas the view's own
    // contractSelection() returns false when nothing collapses.
    EXPECT_TRUE(vc->contractSelection(false));
    EXPECT_EQ(view->selectedRowIndexes(), QList<qint64>{rowOf("folder")});
}

TEST_F(ListViewTest, FoldersThatOpenUnderADragCloseUnlessTheDropLands)
{
    TestDir other;
    const QString source = other.file("x.txt", "x");
    const auto data = foreignFiles({source});
    // Stays valid through the whole test, because the rows that appear on expanding come below the
    // folder.
    const qint64 folder = rowOf("folder");
    const QRectF frame = view->frameOfCellAtColumn(view->outlineTableColumn(), folder);
    // The triangle lies in the indentation to the left of the cell, so the point is half an
    // indentation before the cell's edge, at mid-height. With a cell at x = 40 and an indentation
    // of 20 that is x = 30.
    const QPoint triangle = QPointF(frame.x() - view->indentation() / 2.0, frame.center().y()).toPoint();
    // Enters and moves at the same point, then waits for the folder to open, since that takes a
    // while of hovering. Returns false if it is still closed after five seconds.
    const auto hover = [&] {
        QDragEnterEvent enter(triangle, Qt::CopyAction, data.get(), Qt::LeftButton, {});
        QApplication::sendEvent(vp(), &enter);
        QDragMoveEvent move(triangle, Qt::CopyAction, data.get(), Qt::LeftButton, {});
        QApplication::sendEvent(vp(), &move);
        return waitUntil([&] { return view->isExpanded(view->indexAtRow(folder)); }, 5000);
    };
    // The drag leaves: the folder closes again.
    ASSERT_TRUE(hover());
    EXPECT_EQ(view->autoExpandedRows(), QList<qint64>{folder});
    QDragLeaveEvent leave;
    // The folder is closed within the leave event itself, so the next check does not wait.
    QApplication::sendEvent(vp(), &leave);
    EXPECT_FALSE(view->isExpanded(view->indexAtRow(folder)));
    // The drop lands: it stays open, and it was not the person's expansion to remember.
    ASSERT_TRUE(hover());
    ASSERT_TRUE(waitRows({"folder", "sub", "inner.txt", "alpha.txt", "beta.txt", "gamma.txt"}));
    // Dropped on "sub", which is listed just because the drag opened "folder". The row is looked
    // up after the wait above, when the new rows are in place.
    QDropEvent drop(QPointF(namePoint(rowOf("sub"))), Qt::CopyAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(vp(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_TRUE(view->isExpanded(view->indexAtRow(folder)));
    // With the list of folders opened by the drag emptied, nothing is left for the end of a later
    // drag to close.
    EXPECT_TRUE(view->autoExpandedRows().isEmpty());
    EXPECT_FALSE(vc->expansionSavePending());
    EXPECT_TRUE(waitUntil([&] { return d.exists("folder/sub/x.txt"); }));
}
