// The in-place rename editor: the click delay, the keys, refused names, rename next, the focus,
// and the delegate calls in their order.

#include "ZKRenamer.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// Drives the renamer through RenameView, which is at once the view being renamed in and the
// delegate that logs each step. A rename asks the view for a rectangle, opens a line edit there
// and reports start, then the rename if the name is kept, then end. Tab also asks for a neighbour
// first, but that one opens only when renameNext is called. The row number travels as the context
// through all of this. The fixture gives the view an active window and the focus, since keys and
// focus changes decide how a rename ends.
struct Item {
    QString name;
};

// A view with a list of items, one row of 20 pixels each, that renames through the renamer.
class RenameView : public QWidget, public ZKRenamerDelegate {
public:
    // Shared pointers give each item an identity of its own, so the renamer's item can be compared
    // without looking at names.
    QList<std::shared_ptr<Item>> items;
    ZKRenamer renamer{this};
    QStringList log;
    // A second widget that can take the focus, for clicks outside the editor.
    QLineEdit *elsewhere = nullptr;

    RenameView()
    {
        resize(400, 300);
        auto *layout = new QVBoxLayout(this);
        layout->addStretch();
        elsewhere = new QLineEdit(this);
        layout->addWidget(elsewhere);
        for (const char *n : {"alpha.txt", "beta", "gamma.tar.gz"})
            items << std::make_shared<Item>(Item{QString::fromLatin1(n)});
        setFocusPolicy(Qt::StrongFocus);
    }
    // Members are destroyed in reverse order, so log goes before renamer. Cutting the delegate
    // here keeps a rename that is still open from calling back into a view that is half gone.
    ~RenameView() override { renamer.clearDelegate(); }

    // The row goes in as the context and comes back in the delegate calls, where rowRect and the
    // log use it. It must be a valid index, as items is read without a check.
    void renameRow(qint64 row, bool delay, bool isFolder = false)
    {
        renamer.rename(items[row], row, items[row]->name, isFolder, this, ZKTextAttributes{font(), {}, ZKTextAlignmentLeft}, false, delay);
    }
    // Compares pointers, not names, and gives -1 for an item that is no longer in the list.
    qint64 rowOf(const ZKRenamerItem &item) const
    {
        for (qint64 i = 0; i < items.size(); ++i)
            if (items[i] == item)
                return i;
        return -1;
    }

    // The rectangle is in screen coordinates: row 0 starts at (30, 10) in the view, row 2 at (30,
    // 50). Without a row it is empty, which tells the renamer that there is no place for an
    // editor.
    QRect rowRect() const
    {
        const qint64 row = renamer.context().value_or(-1);
        return row < 0 ? QRect() : QRect(mapToGlobal(QPoint(30, 10 + 20 * int(row))), QSize(150, 18));
    }
    QRect renamerDelegate_screenRectForText() override { return rowRect(); }
    QRect renamerDelegate_screenRectForEditor() override { return rowRect(); }
    // Reading the context unchecked works because a rename without a row gets an empty rectangle
    // and never reaches its start.
    void renamerDelegate_renameDidStart() override { log << QStringLiteral("start %1").arg(*renamer.context()); }
    void renamerDelegate_renameDidEnd() override { log << QStringLiteral("end"); }
    void renamerDelegate_renameItem(const ZKRenamerItem &item, const ZKRenamerContext &context, const QString &name) override
    {
        log << QStringLiteral("rename %1 %2 to \"%3\"").arg(rowOf(item)).arg(context.value_or(-1)).arg(name);
    }
    std::optional<ZKFileRep> renamerDelegate_prepareToRenameNext(bool backwards, const ZKRenamerItem &item,
                                                                 const ZKRenamerContext &context) override
    {
        log << QStringLiteral("prepare %1 %2").arg(backwards ? QStringLiteral("back") : QStringLiteral("forward")).arg(*context);
        // With a single item the step below would lead back to that same item, so no next one is
        // offered.
        if (items.size() < 2)
            return std::nullopt;
        const qint64 n = items.size();
        // Adding n before the second remainder keeps the row from going negative. With three
        // items, back from 0 gives (-1 + 3) % 3 = 2, and forward from 2 gives 3 % 3 = 0.
        const qint64 next = ((*context + (backwards ? -1 : 1)) % n + n) % n;
        // The items here are not files; a representation by name stands for the real one.
        ZKFileRep rep = ZKFileRep::rep(ZKFileDesc::descNoResolve(QStringLiteral("/nonexistent/") + items[next]->name));
        return rep;
    }
    void renamerDelegate_renameNext(const ZKFileRep &next, const ZKRenamerItem &, const ZKRenamerContext &) override
    {
        // The row is found again by the end of the path. The slash in front makes the whole last
        // component match, so a name that merely ends in "beta" is not taken for "beta".
        for (qint64 i = 0; i < items.size(); ++i)
            if (next.nativePath().endsWith("/" + items[i]->name.toUtf8())) {
                log << QStringLiteral("next %1").arg(i);
                renameRow(i, false);
            }
    }
};

struct Fixture : ::testing::Test {
    RenameView view;
    void SetUp() override
    {
        // A short delay keeps the waiting test quick.
        view.renamer.setRenameDelay(0.05);
        view.show();
        // Widgets get the keyboard focus only in an active window, and without it the editor's
        // focus checks would mean nothing. A failed assertion here skips the test body.
        QApplication::setActiveWindow(&view);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
        view.setFocus();
        EXPECT_TRUE(QTest::qWaitFor([&] { return bool(view.hasFocus()); }, 5000));
    }
    // Null while no editor is open, and another rename may bring another widget, so it is asked
    // for anew each time.
    QLineEdit *editor() const { return view.renamer.editor(); }
    void type(const QString &text)
    {
        // The editor opens with the extension left unselected; selecting everything makes the
        // typed text the whole name.
        editor()->selectAll();
        QTest::keyClicks(editor(), text);
    }
};

}  // namespace

using ZKRenamerTest = Fixture;

TEST_F(ZKRenamerTest, ADelayedRenameOpensAfterTheClickDelay)
{
    view.renameRow(0, true);
    // During the delay the item is already known, but there is no editor yet and the delegate has
    // heard nothing.
    EXPECT_TRUE(view.renamer.isRenamePending());
    EXPECT_FALSE(view.renamer.isRenaming());
    EXPECT_EQ(editor(), nullptr);
    EXPECT_EQ(view.renamer.item(), view.items[0]);

    // The wait runs the event loop, which the delay timer needs to fire.
    EXPECT_TRUE(QTest::qWaitFor([&] { return bool(view.renamer.isRenaming()); }, 5000));
    ASSERT_TRUE(editor());
    EXPECT_EQ(editor()->text(), QStringLiteral("alpha.txt"));
    EXPECT_EQ(editor()->selectedText(), QStringLiteral("alpha"));   // the extension stays
    // The screen rectangle of row 0 is mapped back into the view, so the editor sits at (30, 10)
    // again.
    EXPECT_EQ(editor()->geometry().topLeft(), QPoint(30, 10));
    EXPECT_TRUE(editor()->hasFocus());
    EXPECT_TRUE(view.renamer.ownsWidget(QApplication::focusWidget()));
    EXPECT_EQ(view.log, QStringList{QStringLiteral("start 0")});
}

TEST_F(ZKRenamerTest, TheSecondClickOfADoubleClickCancelsThePendingRename)
{
    view.renameRow(1, true);
    // True asks to keep the name, but a pending rename has no editor and so no name to keep: it is
    // dropped without a single delegate call.
    view.renamer.endRename(true);   // the view does this on every mouse-down
    EXPECT_FALSE(view.renamer.isRenamePending());
    EXPECT_FALSE(view.renamer.isRenaming());
    EXPECT_EQ(view.renamer.item(), nullptr);
    EXPECT_TRUE(view.log.isEmpty());
}

TEST_F(ZKRenamerTest, ReturnRenamesEscapeDoesNot)
{
    view.renameRow(0, false);
    ASSERT_TRUE(view.renamer.isRenaming());
    type(QStringLiteral("omega.txt"));
    // Everything happens within the key press, with the rename reported before the end.
    QTest::keyClick(editor(), Qt::Key_Return);
    EXPECT_FALSE(view.renamer.isRenaming());
    EXPECT_EQ(view.log, (QStringList{QStringLiteral("start 0"), QStringLiteral("rename 0 0 to \"omega.txt\""),
                                     QStringLiteral("end")}));
    EXPECT_TRUE(view.hasFocus());   // the focus went back to the view
    EXPECT_FALSE(view.renamer.hasRenameNext());

    view.log.clear();
    view.renameRow(2, false);
    // Only the last extension is left out of the selection, so "gamma.tar.gz" leaves ".gz".
    EXPECT_EQ(editor()->selectedText(), QStringLiteral("gamma.tar"));
    type(QStringLiteral("delta"));
    QTest::keyClick(editor(), Qt::Key_Escape);
    EXPECT_EQ(view.log, (QStringList{QStringLiteral("start 2"), QStringLiteral("end")}));
    EXPECT_FALSE(view.renamer.isRenaming());
}

TEST_F(ZKRenamerTest, NamesThatAreNotOnePathComponentAreRefused)
{
    // The last two are too long for the usual limit of 255 bytes. The euro sign takes 3 bytes in
    // UTF-8, so 86 of them make 258 bytes although they are only 86 characters: the length counts
    // in bytes.
    const QString refused[] = {QStringLiteral("a/b"), QStringLiteral("/"), QStringLiteral("."), QStringLiteral(".."),
                               QStringLiteral("a") + QChar(0) + QStringLiteral("b"), QString(256, QLatin1Char('x')),
                               QString(86, QChar(0x20AC))};   // 258 bytes in UTF-8
    for (const QString &name : refused) {
        SCOPED_TRACE(name.left(20).toStdString());
        view.log.clear();
        view.renameRow(0, false);
        editor()->setText(name);   // typed or pasted
        QTest::keyClick(editor(), Qt::Key_Return);
        EXPECT_TRUE(view.renamer.isRenaming());   // still open, for the user to correct
        // Tab is refused like Return, and before a neighbour is asked for: the log below holds no
        // "prepare" line.
        QTest::keyClick(editor(), Qt::Key_Tab);
        EXPECT_TRUE(view.renamer.isRenaming());
        EXPECT_FALSE(view.renamer.hasRenameNext());
        // Ended from outside (a click elsewhere), the refused name is dropped.
        view.renamer.endRename(true);
        EXPECT_FALSE(view.renamer.isRenaming());
        EXPECT_EQ(view.log, (QStringList{QStringLiteral("start 0"), QStringLiteral("end")}));
    }
    // Names with dots, spaces and non-ASCII letters are fine, and so are the empty and the same
    // name (the browser starts no rename for those).
    for (const QString &name : {QStringLiteral(".hidden"), QStringLiteral("a..b"), QStringLiteral(" spaced "),
                                QStringLiteral("été"), QString(), QStringLiteral("alpha.txt")}) {
        view.log.clear();
        view.renameRow(0, false);
        editor()->setText(name);
        QTest::keyClick(editor(), Qt::Key_Enter);
        // Entry 1 follows the start line. value() gives an empty string when it is missing, so a
        // lost rename fails the comparison instead of reading past the end.
        EXPECT_EQ(view.log.value(1), QStringLiteral("rename 0 0 to \"%1\"").arg(name));
    }
}

TEST_F(ZKRenamerTest, TabRenamesTheNextItemShiftTabThePrevious)
{
    view.renameRow(2, false);
    type(QStringLiteral("zeta"));
    // The neighbour is asked for before the rename is reported, so it is picked from the list as
    // it stood before the name changed.
    QTest::keyClick(editor(), Qt::Key_Tab);
    EXPECT_FALSE(view.renamer.isRenaming());
    EXPECT_TRUE(view.renamer.hasRenameNext());
    EXPECT_EQ(view.log, (QStringList{QStringLiteral("start 2"), QStringLiteral("prepare forward 2"),
                                     QStringLiteral("rename 2 2 to \"zeta\""), QStringLiteral("end")}));

    // The browser calls renameNext once the rename is done: after the last item comes the first.
    view.log.clear();
    // The stored neighbour is used up by this call, and the delegate opens its editor from within
    // it.
    view.renamer.renameNext();
    EXPECT_FALSE(view.renamer.hasRenameNext());
    EXPECT_EQ(view.log, (QStringList{QStringLiteral("next 0"), QStringLiteral("start 0")}));
    ASSERT_TRUE(view.renamer.isRenaming());
    EXPECT_EQ(view.renamer.item(), view.items[0]);

    view.log.clear();
    // The name was not touched, yet it is still reported; telling that nothing changed is left to
    // the delegate. Back from row 0 wraps round to row 2.
    QTest::keyClick(editor(), Qt::Key_Tab, Qt::ShiftModifier);
    view.renamer.renameNext();
    EXPECT_EQ(view.log, (QStringList{QStringLiteral("prepare back 0"), QStringLiteral("rename 0 0 to \"alpha.txt\""),
                                     QStringLiteral("end"), QStringLiteral("next 2"), QStringLiteral("start 2")}));

    // With nothing to go to, Tab just keeps the name.
    view.renamer.endRename(false);
    view.items.resize(1);
    view.renameRow(0, false);
    QTest::keyClick(editor(), Qt::Key_Tab);
    EXPECT_FALSE(view.renamer.hasRenameNext());
    EXPECT_FALSE(view.renamer.isRenaming());
}

TEST_F(ZKRenamerTest, ClickingAnotherWidgetKeepsTheName)
{
    view.renameRow(1, false, true);
    EXPECT_EQ(editor()->selectedText(), QStringLiteral("beta"));   // a folder's whole name
    type(QStringLiteral("beta2"));
    // Losing the focus is what ends this rename. The wait allows for an end that comes through the
    // event loop and not within setFocus.
    view.elsewhere->setFocus(Qt::MouseFocusReason);
    EXPECT_TRUE(QTest::qWaitFor([&] { return bool(!view.renamer.isRenaming()); }, 5000));
    EXPECT_EQ(view.log, (QStringList{QStringLiteral("start 1"), QStringLiteral("rename 1 1 to \"beta2\""),
                                     QStringLiteral("end")}));
    EXPECT_TRUE(view.elsewhere->hasFocus());   // the focus stays where the user put it
}

TEST_F(ZKRenamerTest, AnEndFromOutsideSavesOrDrops)
{
    view.renameRow(0, false);
    type(QStringLiteral("saved"));
    view.renamer.endRename(true);
    EXPECT_EQ(view.log.value(1), QStringLiteral("rename 0 0 to \"saved\""));

    view.log.clear();
    view.renameRow(0, false);
    type(QStringLiteral("dropped"));
    // False drops the typed name, so the log goes from start straight to end.
    view.renamer.endRename(false);
    EXPECT_EQ(view.log, (QStringList{QStringLiteral("start 0"), QStringLiteral("end")}));

    // A new rename ends the open one with its name kept.
    view.log.clear();
    view.renameRow(0, false);
    type(QStringLiteral("first"));
    // The open rename is finished completely, with its rename and end, before the new one reports
    // its start. A view can therefore start another rename without ending the first itself.
    view.renameRow(1, false);
    EXPECT_EQ(view.log, (QStringList{QStringLiteral("start 0"), QStringLiteral("rename 0 0 to \"first\""),
                                     QStringLiteral("end"), QStringLiteral("start 1")}));
    EXPECT_EQ(view.renamer.item(), view.items[1]);
}

TEST_F(ZKRenamerTest, NoPlaceNoRenameAndNoDelegateNoCalls)
{
    // Without a context rowRect falls back to row -1 and returns an empty rectangle. The attempt
    // leaves no item behind and logs nothing, not even an end.
    view.renamer.rename(view.items[0], std::nullopt, QStringLiteral("alpha.txt"), false, &view, {}, false, false);
    EXPECT_FALSE(view.renamer.isRenaming());   // the view gave no rectangle
    EXPECT_EQ(view.renamer.item(), nullptr);
    EXPECT_TRUE(view.log.isEmpty());

    view.renameRow(0, false);
    ASSERT_TRUE(view.renamer.isRenaming());
    view.log.clear();
    // The editor closes without a rename or an end being reported, since the delegate may be on
    // its way out.
    view.renamer.clearDelegate();
    EXPECT_FALSE(view.renamer.isRenaming());
    EXPECT_EQ(editor(), nullptr);
    EXPECT_TRUE(view.log.isEmpty());
    view.renameRow(1, false);   // cleared: nothing starts any more
    EXPECT_FALSE(view.renamer.isRenaming());
}
