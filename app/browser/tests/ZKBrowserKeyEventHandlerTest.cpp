// The key handler's rules: navigation keys, Tab in name order, the type-to-select word and its
// pause, the space bar, Enter, Return and Escape, and when the search cache is rebuilt.

#include "TestBrowserController.h"
#include "TestDir.h"
#include "ZKUserDefaults.h"

#include <QKeyEvent>
#include <gtest/gtest.h>

namespace {

// Plays the view's part: the action methods append to `calls` in the order they run, and selecting
// or deselecting also changes `selected`, which the query methods read back. A test can thus
// compare the exact sequence of calls, and a later key sees the selection an earlier key left.
struct FakeDelegate : QObject, ZKBrowserKeyEventHandlerDelegate {
    ZKFileServerItemList items;
    QList<qsizetype> selected;
    QStringList calls;
    // A variable, not a constant, so that the cache test can change the sort under a handler that
    // already has a cache.
    int sortOrder = 1;
    // Kept for the delegate's whole life, so repeated calls of key_serverRequest return the same
    // pointer and the request never looks changed to the handler.
    ZKFileServerRequestPtr request = ZKFileServerRequest::requestWithDirectory(ZKFileDesc::descNoResolve(QStringLiteral("/d")));

    explicit FakeDelegate(const QStringList &names)
    {
        for (const QString &n : names)
            items << ZKFileServerItem::item(ZKFileDesc::descNoResolve(QStringLiteral("/d/") + n));
    }
    // Empty unless exactly one item is selected, so comparing it with a name also checks that
    // nothing else is selected.
    QString selectedName() const { return selected.size() == 1 ? items[selected[0]]->desc()->name() : QString(); }
    // Replaces the selection, never extends it. The flag is neither used nor recorded.
    void key_selectVisibleIndex(qsizetype i, bool) override { selected = {i}; calls << QStringLiteral("select"); }
    void key_scrollToSelection() override { calls << QStringLiteral("scroll"); }
    bool key_renameSelection() override { calls << QStringLiteral("rename"); return true; }
    qsizetype key_numVisibleItems() override { return items.size(); }
    // Writes the target as its integer value and the flags as 0 or 1: target 2 with true and false
    // becomes "scrollTo 2 1 0". Renumbering ZKScrollTarget would therefore change the strings the
    // navigation test expects.
    void key_scrollTo(ZKScrollTarget t, bool s, bool e) override
    {
        calls << QStringLiteral("scrollTo %1 %2 %3").arg(int(t)).arg(s).arg(e);
    }
    int key_arrangeOrder() override { return 0; }
    bool key_arrangeAscending() override { return true; }
    int key_sortOrder() override { return sortOrder; }
    bool key_sortAscending() override { return true; }
    bool key_smartSort() override { return false; }
    void key_deselectAll() override { selected.clear(); calls << QStringLiteral("deselect"); }
    ZKFileServerItemList key_visibleItems() override { return items; }
    qsizetype key_numItemsSelected() override { return selected.size(); }
    void key_sendDoubleClick() override { calls << QStringLiteral("open"); }
    ZKFileServerRequestPtr key_serverRequest() override { return request; }
    ZKFileDescPtr key_firstSelectedDesc(bool) override { return selected.isEmpty() ? nullptr : items[selected[0]]->desc(); }
    ZKFileDescList key_selection(bool) override { return {}; }
    void key_toggleQuickLook(bool full) override { calls << QStringLiteral("quicklook %1").arg(full); }
};

// Joins a handler to its fake delegate. `d` is declared before `h` because the handler is built
// with the address of `d`; members are constructed in the order of declaration and destroyed in
// reverse.
struct Keys {
    FakeDelegate d;
    std::unique_ptr<ZKBrowserKeyEventHandler> h;
    Keys(const QStringList &names, bool nav = false) : d(names), h(ZKBrowserKeyEventHandler::keyHandlerWithDelegate(&d, nav)) {}
    // The body of a destructor runs before the members are destroyed, so the handler lets go of
    // the delegate while both still exist.
    ~Keys() { h->clearDelegate(); }
    bool key(int key, const QString &text = {}, Qt::KeyboardModifiers mods = {}, double atSeconds = 0)
    {
        // The event carries a time chosen by the test, in milliseconds: 10.5 becomes 10500. This
        // lets a test put a pause of seconds between two keys without waiting for it.
        QKeyEvent e(QEvent::KeyPress, key, mods, text);
        e.setTimestamp(quint64(atSeconds * 1000));
        return h->keyDownEvent(&e);
    }
    // The key code is 0, so the text alone tells the handler what was typed.
    bool type(const QString &c, double atSeconds) { return key(0, c, {}, atSeconds); }
    // Lets the deferred search run.
    void settle() { EXPECT_TRUE(waitUntil([&] { return !h->hasPendingSearch(); })); }
};

} // namespace

// A false result matters as much as the missing call: with navigation off the handler must leave
// the key to whoever handles it next.
TEST(ZKBrowserKeyEventHandler, NavigationKeysOnlyWhenEnabled)
{
    struct Case { int key; Qt::KeyboardModifiers mods; QString call; };
    // The numbers are the target and then the two flags. Shift turns the last one on. Alt+Up
    // reaches the same target as Home, and Alt+Down the same as End, but with the first flag 1
    // where Home and End give 0.
    const Case cases[] = {
        {Qt::Key_Up, {}, "scrollTo 2 1 0"},          {Qt::Key_Up, Qt::AltModifier, "scrollTo 1 1 0"},
        {Qt::Key_Down, {}, "scrollTo 3 1 0"},        {Qt::Key_Down, Qt::AltModifier, "scrollTo 0 1 0"},
        {Qt::Key_Down, Qt::AltModifier | Qt::ShiftModifier, "scrollTo 0 1 1"},
        {Qt::Key_Left, {}, "scrollTo 5 1 0"},        {Qt::Key_Right, {}, "scrollTo 4 1 0"},
        {Qt::Key_Home, {}, "scrollTo 1 0 0"},        {Qt::Key_End, Qt::ShiftModifier, "scrollTo 0 0 1"},
    };
    for (const Case &c : cases) {
        // A new pair for each case, so `calls` holds the result of this one key.
        Keys on({"a"}, true);
        EXPECT_TRUE(on.key(c.key, {}, c.mods)) << c.key;
        EXPECT_EQ(on.d.calls, QStringList{c.call}) << c.key;
        Keys off({"a"}, false);
        EXPECT_FALSE(off.key(c.key, {}, c.mods)) << c.key;
        EXPECT_TRUE(off.d.calls.isEmpty());
    }
}

// The delegate's indexes follow the listing (cherry 0, apple 1, banana 2), while Tab steps through
// apple, banana, cherry. The handler has to turn a place in name order back into a listing index:
// from banana, index 2, the next is cherry, index 0.
TEST(ZKBrowserKeyEventHandler, TabWalksTheNamesInOrderAndWraps)
{
    // Listed by size, say: Tab still goes by name.
    Keys k({"cherry", "apple", "banana"});
    k.d.selected = {2};   // banana
    EXPECT_TRUE(k.key(Qt::Key_Tab, "\t"));
    EXPECT_EQ(k.d.selectedName(), "cherry");
    EXPECT_TRUE(k.key(Qt::Key_Tab, "\t"));
    EXPECT_EQ(k.d.selectedName(), "apple");   // wrapped
    EXPECT_TRUE(k.key(Qt::Key_Backtab, {}, Qt::ShiftModifier));
    EXPECT_EQ(k.d.selectedName(), "cherry");  // wrapped back
    // Scrolling comes after selecting, as it is the new selection that has to be brought into
    // view.
    EXPECT_EQ(k.d.calls.last(), "scroll");
    // Nothing selected: handled, nothing happens.
    k.d.selected.clear();
    // Drops the calls of the earlier keys, so that the empty list below speaks for this Tab alone.
    k.d.calls.clear();
    EXPECT_TRUE(k.key(Qt::Key_Tab, "\t"));
    EXPECT_TRUE(k.d.calls.isEmpty());
}

// Keys only extend the typed word at once; the search runs later, from the event loop. That is why
// settle() has to come before a check of the selection.
TEST(ZKBrowserKeyEventHandler, TypedLettersFormAWordUntilAPause)
{
    // "b" alone leads to banana and "be" to berry, so the selected name shows which word was
    // searched.
    Keys k({"apple", "banana", "berry", "cherry"});
    EXPECT_TRUE(k.type("b", 10.0));
    EXPECT_TRUE(k.type("e", 10.5));   // 0.5 s later: one word
    k.settle();
    EXPECT_EQ(k.d.selectedName(), "berry");
    // A search for each key would have left four entries, two of them from a passing selection of
    // banana.
    EXPECT_EQ(k.d.calls, (QStringList{"select", "scroll"}));   // one search for both keys

    k.type("b", 20.0);
    k.settle();
    EXPECT_EQ(k.d.selectedName(), "banana");
    // Had "c" joined the earlier "b", the word would be "bc", which begins no name here, and
    // banana would stay selected.
    k.type("c", 21.0);   // 1 s later: a new word
    k.settle();
    EXPECT_EQ(k.h->keyDownBuffer(), "c");
    EXPECT_EQ(k.d.selectedName(), "cherry");

    // No match: the selection stays.
    k.type("x", 30.0);
    // Waiting is needed here too: before the search has run, the selection would be unchanged
    // whatever the search does.
    k.settle();
    EXPECT_EQ(k.d.selectedName(), "cherry");
}

// Of several matching names the first in name order wins, not the first listed. "FILE" fits file10
// and File9; file10 is listed first, but File9 is chosen because numbers compare by value. "e"
// fits Éclair and eagle, and eagle sorts first.
TEST(ZKBrowserKeyEventHandler, MatchesIgnoreCaseAndAccentsAndTakeTheFirstInNameOrder)
{
    Keys k({"file10", "File9", "Éclair", "eagle", "my file", "zed"});
    struct Case { QString typed; QString expected; };
    const Case cases[] = {{"FILE", "File9"}, {"file1", "file10"}, {"ec", "Éclair"}, {"e", "eagle"}, {"z", "zed"}};
    double t = 100;
    for (const Case &c : cases) {
        // The letters of a word are 0.1 s apart, well within the pause that would end it. `t` runs
        // on through the whole test, so time never goes back.
        for (const QChar ch : c.typed)
            k.type(QString(ch), t += 0.1);
        k.settle();
        EXPECT_EQ(k.d.selectedName(), c.expected) << qPrintable(c.typed);
        // Ends the word. Otherwise the letters of "file1" would be added to "FILE" and match
        // nothing.
        t += 5;
    }
    // A space starts Quick Look only with nothing typed; inside a word it is part of it.
    k.type(" ", t += 5);
    // The 0 is the flag passed to key_toggleQuickLook, so a plain space asks with false.
    EXPECT_EQ(k.d.calls.last(), "quicklook 0");
    // Without this the Quick Look call just made would still be in the list and fail the last
    // check of this test.
    k.d.calls.clear();
    t += 5;
    for (const QString &ch : {"m", "y", " ", "f"})
        k.type(ch, t += 0.1);
    k.settle();
    EXPECT_EQ(k.d.selectedName(), "my file");
    EXPECT_FALSE(k.d.calls.contains("quicklook 0"));
}

// Caches are compared by address: the same pointer means that the cache was kept, another one that
// it was rebuilt.
TEST(ZKBrowserKeyEventHandler, TheCacheIsKeptUntilTheListingOrItsSortChanges)
{
    Keys k({"a", "b"});
    k.h->buildKeySearchCache();
    const ZKKeyDownSearchCache *first = k.h->keySearchCache();
    k.h->buildKeySearchCache();
    EXPECT_EQ(k.h->keySearchCache(), first);
    // Only the sort order changes, the items stay the same, so this alone has to cause the
    // rebuild.
    k.d.sortOrder = 4;
    k.h->buildKeySearchCache();
    EXPECT_NE(k.h->keySearchCache(), first);
    // Taken after the first rebuild, so the item added next is the only difference left to notice.
    const ZKKeyDownSearchCache *second = k.h->keySearchCache();
    k.d.items << ZKFileServerItem::item(ZKFileDesc::descNoResolve(QStringLiteral("/d/c")));
    k.h->buildKeySearchCache();
    EXPECT_NE(k.h->keySearchCache(), second);
}

// The two settings get opposite values, which shows that each key reads its own: Enter opens and
// Return renames. Neither changes the selection, so Escape still has something to deselect.
TEST(ZKBrowserKeyEventHandler, EnterReturnAndEscapeFollowTheSelectionAndTheDefaults)
{
    ZKUserDefaults &defaults = ZKUserDefaults::standardUserDefaults();
    Keys k({"a", "b"});
    EXPECT_FALSE(k.key(Qt::Key_Enter));
    EXPECT_FALSE(k.key(Qt::Key_Escape));
    k.d.selected = {0};
    defaults.setBool("kEnterKeyStartsRename", false);
    defaults.setBool("kReturnKeyStartsRename", true);
    EXPECT_TRUE(k.key(Qt::Key_Enter));
    EXPECT_TRUE(k.key(Qt::Key_Return));
    EXPECT_EQ(k.d.calls, (QStringList{"open", "rename"}));
    EXPECT_TRUE(k.key(Qt::Key_Escape));
    EXPECT_TRUE(k.d.selected.isEmpty());
}

// Renaming is the default: a setting that was never stored counts as on, and only a stored false
// makes the key open the selection. F2 renames even with both settings off.
TEST(ZKBrowserKeyEventHandler, EnterAndReturnRenameUnlessTurnedOffAndF2AlwaysRenames)
{
    ZKUserDefaults &defaults = ZKUserDefaults::standardUserDefaults();
    const QString enter = QStringLiteral("kEnterKeyStartsRename"), ret = QStringLiteral("kReturnKeyStartsRename");
    struct Case {
        const char *what;
        QVariant enterSetting, returnSetting;   // invalid: never set
        int key;
        const char *call;                       // null: not handled
    };
    const Case cases[] = {
        {"Enter, never set", {}, {}, Qt::Key_Enter, "rename"},
        {"Return, never set", {}, {}, Qt::Key_Return, "rename"},
        {"Enter, turned off", false, {}, Qt::Key_Enter, "open"},
        {"Return, turned off", {}, false, Qt::Key_Return, "open"},
        {"Return, turned on", {}, true, Qt::Key_Return, "rename"},
        {"F2, Enter and Return off", false, false, Qt::Key_F2, "rename"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Both settings are written or removed for each case, so no value from an earlier case or
        // test remains.
        for (const auto &[key, value] : {std::pair{enter, c.enterSetting}, std::pair{ret, c.returnSetting}}) {
            if (value.isValid())
                defaults.setBool(key, value.toBool());
            else
                defaults.removeObjectForKey(key);
        }
        Keys k({"a", "b"});
        k.d.selected = {1};
        EXPECT_TRUE(k.key(c.key));
        EXPECT_EQ(k.d.calls, QStringList{QString::fromUtf8(c.call)});
        // Nothing selected: nothing to rename or open, the key goes on.
        k.d.selected.clear();
        // The rename or open from the first half of the case must not count for the key pressed
        // without a selection.
        k.d.calls.clear();
        EXPECT_FALSE(k.key(c.key));
        EXPECT_TRUE(k.d.calls.isEmpty());
    }
    // The defaults are shared by the whole process, so what the last case stored has to go.
    defaults.removeObjectForKey(enter);
    defaults.removeObjectForKey(ret);
}

// Row 0 is the heading, which is no item to select, so asking for index 0 has to end at row 1.
TEST(ZKBrowserKeyEventHandler, AControllerSelectsTheItemBelowAGroupHeading)
{
    TestBrowserController vc(1);
    vc.rows = {ZKFileServerItem::groupHeader(ZKAttributeKind, QStringLiteral("Folders")),
               ZKFileServerItem::item(ZKFileDesc::descNoResolve(QStringLiteral("/d/x")))};
    vc.key_selectVisibleIndex(0, false);
    EXPECT_EQ(vc.selectedNames(), QStringList{"x"});
}

TEST(ZKBrowserKeyEventHandler, KeysFromTheListingAnswerAsKeysMadeAfresh)
{
    // Over a real folder the cache takes the keys of the listing's own items from the listing;
    // without a request it makes them all itself. Both must give the same order and matches,
    // also for a view that shows a heading and another folder's items, and after the listing
    // refreshed some names in place.
    TestDir t;
    // The names mix accents, upper and lower case and numbers, the points where two ways of making
    // a key could differ. Ten files, which is the count awaited below.
    for (const char *n : {"Éclair", "eagle", "Ünit 2", "unit 10", "ÉCRAN", "zeta", "Zèbre", "file9", "BETA", "Alpha"})
        t.file(QStringLiteral("d/") + QString::fromUtf8(n));
    // The listing of "d" has no keys for these two, so a cache has to make them itself even when
    // it is given the request.
    const auto other = ZKFileServerItem::item(ZKFileDesc::descNoResolve(t.file(QString::fromUtf8("e/Écho"))));
    const auto otherPlain = ZKFileServerItem::item(ZKFileDesc::descNoResolve(t.file(QStringLiteral("e/Bravo"))));
    TestBrowserController vc(1);
    vc.setNewRequestAndViewOptions(requestFor(t.abs("d")), nullptr);
    ASSERT_TRUE(waitUntil([&] { return vc.rows.size() == 10; }));
    // Adds the row index to each name, as in "eagle@1", so a right order that points to wrong rows
    // is noticed too.
    auto names = [](const ZKKeyDownSearchCache &c) {
        QStringList out;
        for (const ZKKeyDownSearchItem *i : c.sortedItems())
            out << i->desc()->name() + QLatin1Char('@') + QString::number(i->index);
        return out;
    };
    // The two caches differ only in the request. Null makes the second one compute all its keys,
    // which gives the answer the first is measured against.
    auto expectSame = [&](const ZKFileServerItemList &rows) {
        const ZKKeyDownSearchCache listed(vc.serverRequest(), rows, 0, true, 1, true, true);
        const ZKKeyDownSearchCache fresh(nullptr, rows, 0, true, 1, true, true);
        EXPECT_EQ(names(listed), names(fresh));
        for (const char *typed : {"ec", "écr", "un", "ünit 2", "unit 1", "ze", "zè", "f", "x", "b", "be", "al", "br"}) {
            const ZKKeyDownSearchItem *a = listed.matchingSearchItem(QString::fromUtf8(typed));
            const ZKKeyDownSearchItem *b = fresh.matchingSearchItem(QString::fromUtf8(typed));
            // Settles first whether there is a match at all, because the index is read through the
            // pointer below. "x" finds nothing in either cache; "br" finds something only when
            // Bravo is among the rows.
            ASSERT_EQ(a == nullptr, b == nullptr) << typed;
            if (a)
                EXPECT_EQ(a->index, b->index) << typed;
        }
    };
    {
        SCOPED_TRACE("the listing as shown");
        expectSame(vc.rows);
        const ZKKeyDownSearchCache listed(vc.serverRequest(), vc.rows, 0, true, 1, true, true);
        // Two caches could agree and both be wrong, so two answers are also checked by name. "ec"
        // fits Éclair and ÉCRAN, and Éclair comes first.
        EXPECT_EQ(listed.matchingSearchItem(QStringLiteral("ec"))->desc()->name(), QString::fromUtf8("Éclair"));
        EXPECT_EQ(listed.matchingSearchItem(QStringLiteral("be"))->desc()->name(), QStringLiteral("BETA"));
    }
    {
        SCOPED_TRACE("with a heading and another folder's items");
        ZKFileServerItemList rows = vc.rows;
        // The heading inserted afterwards moves Bravo from row 3 to row 4, so the indexes no
        // longer match those of the listing.
        rows.insert(3, otherPlain);
        rows.insert(0, ZKFileServerItem::groupHeader(ZKAttributeKind, QStringLiteral("Documents")));
        rows.append(other);
        expectSame(rows);
    }
    {
        SCOPED_TRACE("after the listing refreshed in place");
        // No new request is made: the controller has to pick up the eleventh file by itself,
        // through a refresh of the listing it already shows.
        t.file("d/Charlie");
        ASSERT_TRUE(waitUntil([&] { return vc.rows.size() == 11; }));
        expectSame(vc.rows);
    }
}

// Where each target lands in a row of items, from the selection's edges or, with none, from the
// other end; nothing beside the items or without any.
TEST(ZKBrowserKeyEventHandler, ScrollTargetsLandFromTheSelectionsEdges)
{
    using T = ZKScrollTarget;
    struct Case {
        T target;
        qsizetype count;
        QList<qsizetype> selected;
        std::optional<qsizetype> expected;
    };
    // Previous counts from the first selected item (2 and 3 give 1), Next from the last (1 and 2
    // give 3). Both stop at the ends: 0 stays 0, and 4 of 5 stays 4. Left and Right have no
    // meaning in a single row and give no index.
    const Case cases[] = {
        {T::Last, 5, {1}, 4},         {T::First, 5, {3}, 0},         {T::Previous, 5, {2, 3}, 1},
        {T::Previous, 5, {0}, 0},     {T::Previous, 5, {}, 4},       {T::Next, 5, {1, 2}, 3},
        {T::Next, 5, {4}, 4},         {T::Next, 5, {}, 0},           {T::Right, 5, {1}, std::nullopt},
        {T::Left, 5, {1}, std::nullopt}, {T::First, 0, {}, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ZKScrollTargetIndex(c.target, c.count, c.selected), c.expected)
            << int(c.target) << " of " << c.count << " from " << c.selected.size() << " selected";
}
