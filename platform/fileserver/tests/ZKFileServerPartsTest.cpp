// The engine's parts on their own: natural order, the sort mapping, settings, requests, the item
// search and text images.

#include "TestDir.h"
#include "ZKFileServer.h"
#include "ZKFileServerItemSearch.h"
#include "ZKItemDetails.h"
#include "ZKListingPool.h"
#include "ZKLaunchServices.h"
#include "ZKNaturalSort.h"
#include "ZKStringImager.h"

#include <QFile>
#include <QGuiApplication>
#include <QTest>
#include <atomic>
#include <random>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <gtest/gtest.h>
#include <sched.h>

// Neighbours must differ strictly, so the list also pins the finer ties: "1" comes before "01"
// because fewer leading zeros go first, "A1" sits between "a" and "a2" because case is ignored,
// and the accented "cole" name sorts as "ecole", ahead of "ecole2". A name added here has to go in
// its exact place.
TEST(ZKNaturalSort, OrdersNamesAsPeopleExpect)
{
    // Each name sorts before the next.
    const QStringList order{" lead", "1", "01", "2", "10", "a", "A1", "a2", "a10", "b", QString::fromUtf8("\xc3\xa9") + "cole",
                            "ecole2", "file", "file 2", "file-2", "file2", "file10", "File11", "z"};
    // Both directions are asked, because a comparison that answers "less" both ways would pass the
    // first check alone and still break a sort.
    for (qsizetype i = 0; i + 1 < order.size(); ++i) {
        EXPECT_LT(ZKNaturalSort::compareTexts(order[i], order[i + 1]), 0) << order[i].toStdString() << " / " << order[i + 1].toStdString();
        EXPECT_GT(ZKNaturalSort::compareTexts(order[i + 1], order[i]), 0) << order[i].toStdString();
    }
    // Names that differ only in case tie, so code that needs one fixed order for them must break
    // the tie itself.
    EXPECT_EQ(ZKNaturalSort::compareTexts(QStringLiteral("ABC"), QStringLiteral("abc")), 0);
    // A name that is its own key needs no separate key built. One accented letter is enough to
    // lose that.
    EXPECT_TRUE(ZKNaturalSort::isOwnKey("plain.txt"));
    EXPECT_FALSE(ZKNaturalSort::isOwnKey("\xc3\xa9"));
    EXPECT_EQ(ZKNaturalSort::key("bad\xff"), QByteArray("bad\xff"));   // not UTF-8: its bytes
}

TEST(ZKNaturalSort, ANameKeyedFromItsBytesEqualsTheKeyOfItsText)
{
    // key() makes the keys of names of ASCII and two-byte UTF-8 code points without decoding
    // them; they must be the keys of the names' texts. Every such code point alone, between
    // letters and digits, before a combining mark and after a decomposed letter, then seeded
    // random names mixing them, and names that hold longer sequences.
    // (An ASCII name is its own key, folded as it is compared: not asked here.)
    const auto expectSame = [](const QByteArray &name) {
        // A failed ASSERT returns from this lambda only. The loops below go on with the next name.
        ASSERT_FALSE(ZKNaturalSort::isOwnKey(name));
        EXPECT_EQ(ZKNaturalSort::key(name), ZKNaturalSort::keyForText(QString::fromUtf8(name))) << name.toHex().toStdString();
    };
    const auto utf8 = [](char32_t cp) { return QString::fromUcs4(&cp, 1).toUtf8(); };
    // U+0301 is the combining acute accent. It takes two bytes in UTF-8 itself, so adding it keeps
    // a name within the range that key() handles without decoding.
    const QByteArray acute = utf8(0x301);
    // 0x80 to 0x7FF are exactly the code points that UTF-8 writes in two bytes, 1920 of them, so
    // this range is covered in full rather than sampled.
    for (char32_t cp = 0x80; cp < 0x800; ++cp) {
        const QByteArray c = utf8(cp);
        expectSame(c);
        expectSame("Ab" + c + "Z09");
        // Here the code point follows a decomposed letter ("e" and the accent) and carries an
        // accent itself, so folding that looks at neighbouring marks is exercised on both sides.
        expectSame("e" + acute + c + acute + "7");
    }
    // The fixed seed gives the same names on every run, so a failure can be repeated. The message
    // prints the failing name in hex.
    std::mt19937 random(20261217);
    const QByteArray ascii = "AaZz09 ._-(";
    for (int i = 0; i < 20000; ++i) {
        QByteArray name;
        // The length is drawn once, from 1 to 8 characters. Each character is then two-byte in two
        // draws out of three and otherwise comes from the ASCII list.
        for (int k = 1 + int(random() % 8); k > 0; --k)
            name += random() % 3 ? utf8(char32_t(0x80 + random() % (0x800 - 0x80))) : QByteArray(1, ascii[random() % ascii.size()]);
        // A draw can come out as ASCII only, for instance one character from the list. Such a name
        // is its own key and would fail the first check in expectSame, so it is passed over.
        if (!ZKNaturalSort::isOwnKey(name))
            expectSame(name);
    }
    // These hold three-byte and four-byte sequences, some next to two-byte letters, so a name that
    // starts on the short path must still end with the key of its decoded text.
    for (const char *name : {"Caf\xc3\xa9 \xe2\x98\x95", "\xc3\x89t\xc3\xa9 \xf0\x9f\x98\x80 2", "\xea\xb0\x80\xc3\xa9", "\xef\xac\x81le"})
        expectSame(name);
}

TEST(ZKNaturalSort, HeadsNeverContradictTheFullComparison)
{
    // Every pair: where the heads differ they order as compare() does; where they are equal
    // compare() decides. Names chosen where a packed head could go wrong: digit runs against
    // letters and punctuation, leading zeros, runs of nine digits and more, names that end
    // inside the head or just past it, shared stems longer than the head, case, accents and
    // bytes that are not UTF-8.
    const QString longRun = QString(300, QLatin1Char('9'));
    const QStringList names{
        "", "0", "00", "000", "1", "01", "001", "0001", "9", "10", "010", "99999999", "100000000", "0100000000",
        "123456789", "1234567890123456789012345", "1234567890123456789012346", "01234567890123456789012345",
        "a", "A", "a0", "a00", "a1", "a01", "a 1", "a-1", "a/1", "a:1", "a~", "a1b", "a1B", "a01b", "a1.txt",
        "file-1.txt", "file-01.txt", "file-001.txt", "file-000123.txt", "file-0000123.txt", "file-123.txt",
        "file-123.png", "file-1234.txt", "file-12345.txt", "file-12346.txt", "file-99999.txt", "file-100000.txt",
        "File-12345.TXT", "file-12345.txt2", "file-12345.txt10", "file-12345", "file-12345.",
        "a-very-long-shared-stem-1", "a-very-long-shared-stem-2", "a-very-long-shared-stem-10",
        "a-very-long-shared-stem-01", "A-VERY-LONG-SHARED-STEM-1", "abcdefghijklmno", "abcdefghijklmnop",
        "abcdefghijklmnopq", "abcdefghijklmn9", "abcdefghijklmn10", "abcdefghijklmno1", "abcdefghijklmno01",
        "x" + longRun, "x" + longRun + "0", "x0" + longRun, "x" + QString(300, QLatin1Char('0')) + "1", "x" + longRun + "a",
        QString::fromUtf8("\xc3\xa9" "cole"), "ecole", "Ecole2", QString::fromUtf8("\xc3\x89" "COLE10"), "ecole10",
        QString::fromUtf8("men\xc3\xbc 2"), "menu 10", QString::fromUtf8("\xc3\x9c" "bersicht"), "ubersicht",
        "IMG_20150101_100000.jpg", "IMG_20150101_99999.jpg", "IMG_2015_1.jpg", "track 3 - x", "track 10 - x"};
    QList<QByteArray> keys;
    for (const QString &n : names)
        keys << ZKNaturalSort::keyForText(n);
    // These go through key() because they are raw bytes with no faithful text form. The literals
    // are split before the digit because "\xfe1" would be read as one longer hex escape.
    keys << ZKNaturalSort::key("bad\xff\xfe" "1") << ZKNaturalSort::key("bad\xff\xfe" "01") << ZKNaturalSort::key("bad\xff" "2");
    // The two comparisons promise a sign, not a size, so results are reduced to -1, 0 or 1 before
    // they are matched: 7 gives 1 - 0 = 1.
    const auto sign = [](int v) { return (v > 0) - (v < 0); };
    // The double loop takes each pair in both orders and each key against itself, so a head that
    // orders a name before itself is caught too.
    for (const QByteArray &a : keys)
        for (const QByteArray &b : keys) {
            const int full = ZKNaturalSort::compare(a, b);
            const int heads = ZKNaturalSort::compareHeads(ZKNaturalSort::head(a), ZKNaturalSort::head(b));
            // The rule runs one way. Equal heads with a nonzero full result are allowed, since the
            // caller then falls back to compare(); a head with the wrong sign would settle the
            // order wrongly with no second look.
            if (heads != 0)
                EXPECT_EQ(sign(heads), sign(full)) << a.toStdString() << " / " << b.toStdString();
            // Names that tie in full, such as "a" and "A", must have heads that tie as well, so
            // folding has to happen before the head is packed.
            if (full == 0)
                EXPECT_EQ(heads, 0) << a.toStdString() << " / " << b.toStdString();
        }
    // The heads decide plain names that differ only after a shared stem: that is what they are for.
    const char *const decided[][2] = {{"file-12345.txt", "file-12346.txt"}, {"file-99999.txt", "file-100000.txt"},
                                      {"file-123.png", "file-123.txt"}, {"file-000123.txt", "file-0000123.txt"}};
    for (const auto &pair : decided)
        EXPECT_LT(ZKNaturalSort::compareHeads(ZKNaturalSort::head(pair[0]), ZKNaturalSort::head(pair[1])), 0) << pair[0];
}

TEST(ZKFileServer, SortMappingRoundTrips)
{
    // The Arrange By menu names size, the dates and kind with numbers of its own (22–27); they
    // group by those attributes, and the grouping reads back as the attribute.
    struct Case { int arrange; bool arrangeAsc; int sort; bool sortAsc; int count; int arrangeBack; ZKAttributeID grouped; };
    // The last two rows, 16 and 99, name no attribute to group by. They must give the plain sort
    // alone, not an error or an empty list.
    const Case cases[] = {{0, true, 1, true, 1, 0, ZKAttributeNone},           {5, false, 2, true, 2, 5, ZKAttributeKind},
                          {0, true, 21, false, 1, 0, ZKAttributeNone},         {19, true, 17, false, 2, 19, ZKAttributeRating},
                          {27, true, 1, true, 2, 5, ZKAttributeKind},          {22, false, 1, true, 2, 4, ZKAttributeSize},
                          {23, true, 4, false, 2, 2, ZKAttributeDate},         {24, true, 1, true, 2, 3, ZKAttributeCDate},
                          {25, true, 1, true, 2, 21, ZKAttributeLastOpened},   {26, true, 1, true, 2, 20, ZKAttributeAdded},
                          {16, true, 1, true, 1, 0, ZKAttributeNone},          {99, true, 1, true, 1, 0, ZKAttributeNone}};
    for (const Case &c : cases) {
        const auto d = ZKFileServer::sortDescriptors(c.arrange, c.arrangeAsc, c.sort, c.sortAsc);
        EXPECT_EQ(d.size(), c.count) << c.arrange;
        // The grouping descriptor comes first and the sort second. With a single descriptor,
        // first() is the sort, so there is no grouping to check.
        if (c.count == 2)
            EXPECT_EQ(d.first().attributeID, c.grouped) << c.arrange;
        EXPECT_EQ(ZKFileServer::arrangeOrderForSortDescriptors(d), c.arrangeBack) << c.arrange;
        EXPECT_EQ(ZKFileServer::sortOrderForSortDescriptors(d), c.sort);
        // With no grouping descriptor there is no direction to read, and the answer is ascending.
        EXPECT_EQ(ZKSortDescriptor::arrangeAscending(d), c.arrangeBack ? c.arrangeAsc : true);
        EXPECT_EQ(ZKSortDescriptor::sortAscending(d), c.sortAsc);
    }
    for (ZKAttributeID a : ZKAttributes::all()) {
        // An attribute's enum value doubles as its sort order number, so renumbering the enum
        // changes what a given number sorts by.
        EXPECT_EQ(ZKFileServer::attributeIDForSortOrder(int(a)), a);
        EXPECT_EQ(ZKAttributes::forIdentifier(ZKAttributes::identifier(a)), a);
        EXPECT_EQ(ZKFileServer::sortDescriptorForAttributeID(ZKAttributes::identifier(a), false).attributeID, a);
    }
    // An attribute added to or dropped from all() must be reflected here, which also draws
    // attention to the mapping table above.
    EXPECT_EQ(ZKAttributes::all().size(), 20);
    // 16 is a gap in the numbering: converting it must yield no attribute, which is why the row
    // with arrange 16 above has no grouping.
    EXPECT_EQ(ZKFileServer::attributeIDForSortOrder(16), ZKAttributeNone);
    // An unknown identifier falls back to sorting by name, so a caller gets a usable descriptor
    // without checking first.
    EXPECT_EQ(ZKFileServer::sortDescriptorForAttributeID(QStringLiteral("nonsense"), true).attributeID, ZKAttributeName);
}

TEST(ZKFileServerSettings, MadeFromADictionaryAndTellingTheirServer)
{
    // With two descriptors the first is the grouping (kind, descending) and the second the sort.
    // The size entry leaves out "ascending", so a missing key has to be accepted.
    const auto s = ZKFileServerSettings::settings({
        {"sortDescriptors", QVariantList{QVariantMap{{"key", "kind"}, {"ascending", false}}, QVariantMap{{"key", "size"}}}},
        {"hideInvisibles", false}, {"smartSort", false}, {"calculateFolderSizes", true},
        {"smartSortOrderArray", QVariantList{QVariantMap{{"type", 2}, {"enabled", true}}, QVariantMap{{"type", 3}, {"enabled", false}},
                                             QVariantMap{{"type", 0}, {"enabled", true}}}}});
    EXPECT_EQ(s->arrangeAttribute(), ZKAttributeKind);
    EXPECT_EQ(s->sortAttribute(), ZKAttributeSize);
    EXPECT_FALSE(ZKSortDescriptor::arrangeAscending(s->sortDescriptors()));
    EXPECT_FALSE(s->hideInvisibles());
    EXPECT_TRUE(s->calculateFolderSizes());
    // The array is indexed by type and holds its rank. Type 2 is listed first and gets 0; type 3
    // is disabled and gets 4; type 0 is listed third but gets 1, because a disabled entry uses up
    // no rank; type 1 is not listed and gets 4. The extra parentheses keep the commas from
    // splitting the macro's arguments.
    EXPECT_EQ(s->smartSortRanks(), (std::array<int, 4>{1, 4, 0, 4}));
    unsigned seen = 0;
    // Bits are gathered with OR, so the checks depend on which kinds of change were reported, not
    // on how many calls came or in what order.
    s->setChangeHandler([&](unsigned w) { seen |= w; });
    s->setHideInvisibles(false);   // unchanged: no call
    EXPECT_EQ(seen, 0u);
    s->setBoldFolders(true);
    s->setSortDescriptors({{ZKAttributeName, true}});
    // The comparison is exact, so a setter that reports some further kind of change fails as well
    // as one that stays silent.
    EXPECT_EQ(seen, unsigned(ZKFileServerSettings::Display | ZKFileServerSettings::Order));
}

TEST(ZKFileServerRequest, LocationAndSelection)
{
    TestDir t;
    t.file("a/x");
    const auto a = ZKFileServerRequest::requestWithDirectory(ZKFileDesc::descNoResolve(t.abs("a")));
    // The same folder written with two trailing slashes must count as the same location, so paths
    // are not compared as typed.
    const auto a2 = ZKFileServerRequest::requestWithDirectory(ZKFileDesc::descNoResolve(t.abs("a") + QStringLiteral("//")));
    const auto b = ZKFileServerRequest::requestWithDirectory(ZKFileDesc::descNoResolve(t.abs("b")));
    EXPECT_TRUE(a->isLocationEqual(a2));
    EXPECT_FALSE(a->isLocationEqual(b));
    // Two kinds of nothing must be kept apart: nullRequest() is a real object whose isNull() is
    // true, while a request for a null directory is a null pointer that can't be called.
    EXPECT_TRUE(ZKFileServerRequest::nullRequest()->isNull());
    EXPECT_FALSE(ZKFileServerRequest::requestWithDirectory(nullptr));
    // The selection belongs to isEqualTo() but not to the location: a and a2 matched as locations
    // above, and now differ as requests.
    a2->setSelectionSpec(ZKSelectionSpec::spec({ZKFileDesc::descNoResolve(t.abs("a/x"))}));
    EXPECT_FALSE(a->isEqualTo(a2));
    // A copy has to carry the selection along, or it would equal a rather than a2.
    const auto c = a2->copy();
    EXPECT_TRUE(c->isEqualTo(a2));
    EXPECT_TRUE(c->selectionSpec()->isEqualToDescs({ZKFileDesc::descNoResolve(t.abs("a/x"))}, true));
    Q_UNUSED(b)
}

TEST(ZKFileServerRequest, SearchesAreTheSameLocationOnlyForTheSameSearch)
{
    TestDir t;
    const ZKFileDescList ab{ZKFileDesc::descNoResolve(t.dir("a")), ZKFileDesc::descNoResolve(t.dir("b"))};
    // The same two folders in reverse, to show that their order is part of a search's identity.
    const ZKFileDescList ba{ab[1], ab[0]};
    const auto find = [](const QString &s, const ZKFileDescList &l) {
        return ZKFileServerRequest::requestWithFind(ZKFindFileParam::findByNameParam(s, l));
    };
    const auto meta = [](const QString &s, const ZKFileDescList &l, bool content) {
        return ZKFileServerRequest::requestWithSpotlight(ZKSpotlightPredicate::spotlightPredicateWithString(s, l, content));
    };
    const auto base = find(QStringLiteral("x"), ab);
    ASSERT_TRUE(base);
    EXPECT_TRUE(base->isSearch());
    // A search has folders to look in but no directory of its own, so code that handles requests
    // must test for this before using directory().
    EXPECT_FALSE(base->directory());
    EXPECT_EQ(base->searchString(), QStringLiteral("x"));
    EXPECT_TRUE(ZKFileDesc::isEqualToDescs(base->searchLocations(), ab, true));
    struct Case { ZKFileServerRequestPtr other; bool same; const char *what; };
    // Each row changes one thing about the base search, so a failing row, named by its text,
    // points at the part that was compared wrongly.
    const Case cases[] = {
        {find(QStringLiteral("x"), ab), true, "same text and folders"},
        {base->copy(), true, "a copy"},
        {find(QStringLiteral("X"), ab), false, "other text"},
        {find(QStringLiteral("x"), ba), false, "folders in another order"},
        {find(QStringLiteral("x"), {ab[0]}), false, "fewer folders"},
        {meta(QStringLiteral("x"), ab, true), false, "a metadata search"},
        {ZKFileServerRequest::requestWithDirectory(ab[0]), false, "the first folder itself"},
        {ZKFileServerRequest::nullRequest(), false, "nothing"},
    };
    for (const Case &c : cases) {
        // The factories return null when they refuse their input. Stopping here keeps the calls
        // below from going through a null pointer.
        ASSERT_TRUE(c.other) << c.what;
        EXPECT_EQ(base->isLocationEqual(c.other), c.same) << c.what;
        // Asked from the other side too, since the other request may be of another kind and its
        // comparison must still agree.
        EXPECT_EQ(c.other->isLocationEqual(base), c.same) << c.what;
    }
    EXPECT_TRUE(meta(QStringLiteral("x"), ab, true)->isLocationEqual(meta(QStringLiteral("x"), ab, true)));
    // Whether contents are searched is part of the identity, even with the same text and folders.
    EXPECT_FALSE(meta(QStringLiteral("x"), ab, true)->isLocationEqual(meta(QStringLiteral("x"), ab, false)));
    // Nothing to look for, or nowhere to look: no search.
    EXPECT_FALSE(find(QString(), ab));
    EXPECT_FALSE(find(QStringLiteral("x"), {}));
    EXPECT_FALSE(meta(QString(), ab, true));
    EXPECT_FALSE(ZKFileServerRequest::requestWithFind(nullptr));
}

TEST(ZKFileServerItemSearch, FindsByNodePathAndName)
{
    TestDir t;
    ZKFileServerItemList items;
    for (const char *n : {"one", "two", "three"}) {
        auto d = ZKFileDesc::descNoResolve(t.file(QLatin1String(n)));
        d->refresh();
        items.append(ZKFileServerItem::item(d));
    }
    // Headers take up places in the list: "one" is at 0, this header at 1, "two" at 2 and "three"
    // at 3. The indexes checked below count it.
    items.insert(1, ZKFileServerItem::groupHeader(ZKAttributeKind, QStringLiteral("Group")));
    const auto s = ZKFileServerItemSearch::search(items);
    EXPECT_EQ(s->indexWithDesc(ZKFileDesc::descNoResolve(t.abs("three"))), 3);
    EXPECT_EQ(s->indexWithDisplayName(QStringLiteral("two")), 2);
    // A header's title is not a file's name, so looking it up must miss although the text is in
    // the list.
    EXPECT_EQ(s->indexWithDisplayName(QStringLiteral("Group")), ZKFileServerItemSearch::kNotFound);

    // Renamed since: found by its node; a representation of a lost item is found by name.
    const ZKFileRep rep = ZKFileRep::rep(items[0]->desc());
    // A rename within a folder keeps the file's node while its path and name change. The lookups
    // below mean nothing if it fails, hence ASSERT.
    ASSERT_EQ(::rename(QFile::encodeName(t.abs("one")).constData(), QFile::encodeName(t.abs("uno")).constData()), 0);
    // Set to the wrong answer first, so the check below passes only if the call writes false.
    bool byName = true;
    EXPECT_EQ(s->indexWithFileRep(rep, &byName), 0);
    EXPECT_FALSE(byName);
    // This one knows only the new path and name, which the search never saw. Its node is what
    // leads back to index 0.
    const auto moved = ZKFileDesc::descNoResolve(t.abs("uno"));
    moved->refresh();
    EXPECT_EQ(s->indexWithDesc(moved), 0);
    // A second folder gives a file with the same name but another path and another node, so only
    // the name is left to match.
    TestDir other;
    const ZKFileRep stranger = ZKFileRep::rep(ZKFileDesc::descNoResolve(other.file("two")));
    EXPECT_EQ(s->indexWithFileRep(stranger, &byName), 2);
    EXPECT_TRUE(byName);
    EXPECT_EQ(s->indexWithDesc(ZKFileDesc::descNoResolve(other.abs("nothing"))), ZKFileServerItemSearch::kNotFound);
}

TEST(ZKFileServerItem, ValuesAndTextImages)
{
    TestDir t;
    auto d = ZKFileDesc::descNoResolve(t.file("report.txt", "hello"));
    d->refresh();
    const auto item = ZKFileServerItem::item(d);
    EXPECT_EQ(item->valueForAttributeID(QStringLiteral("name")).toString(), QStringLiteral("report.txt"));
    EXPECT_EQ(item->valueForAttributeID(ZKAttributeSize).toLongLong(), 5);
    EXPECT_EQ(item->textForAttributeID(ZKAttributeSize), QStringLiteral("5 bytes"));
    EXPECT_EQ(item->valueForAttributeID(ZKAttributeExtension).toString(), QStringLiteral("txt"));
    // The file was made a moment ago, so its date reads as today's.
    EXPECT_TRUE(item->textForAttributeID(ZKAttributeDate, true).startsWith(QStringLiteral("Today, ")));
    EXPECT_FALSE(item->textForAttributeID(ZKAttributeKind).isEmpty());
    EXPECT_FALSE(item->hasChildren());
    // With no children there is nothing to list, and the request is a null pointer.
    EXPECT_FALSE(item->serverRequestForChildren());
    item->setValue(QStringLiteral("renamed.txt"), ZKAttributeName);
    EXPECT_EQ(item->valueForAttributeID(ZKAttributeName).toString(), QStringLiteral("renamed.txt"));
    // An invalid QVariant removes the value set above, and the file's own name shows again. It
    // does not blank the name.
    item->setValue(QVariant(), ZKAttributeName);
    EXPECT_EQ(item->valueForAttributeID(ZKAttributeName).toString(), QStringLiteral("report.txt"));

    ZKTextAttributes attrs = item->attributesForID(ZKAttributeName, ZKTextAlignmentLeft);
    const auto wide = item->textImageForAttributeID(ZKAttributeName, Qt::black, {}, false, false, true, 1, ZKTextAlignmentLeft, true, attrs);
    // Starts as true so that layout() must itself report that nothing was cut.
    bool elided = true;
    EXPECT_EQ(wide->layout(1000, &elided), QStringList{QStringLiteral("report.txt")});
    EXPECT_FALSE(elided);
    const QStringList narrow = wide->layout(40, &elided);
    EXPECT_TRUE(elided);
    EXPECT_TRUE(narrow.first().contains(QChar(0x2026)));   // cut in the middle
    // Even when the text is cut, the rectangle it claims must stay within the width it was given,
    // or it would run into its neighbour.
    EXPECT_LE(wide->textRectForRect(QRectF(0, 0, 40, 20)).width(), 40);
    // The file has no comment. This image shows a dash in place of an empty text.
    const auto blank = item->textImageForAttributeID(ZKAttributeComment, {}, {}, true, false, true, 1, ZKTextAlignmentLeft, true, attrs);
    EXPECT_EQ(blank->text(), QStringLiteral("-"));
    EXPECT_FALSE(wide->image(120).isNull());
    // One image drawn at widths in turn (a view resized back and forth) draws each as a new one does.
    const auto reused = item->textImageForAttributeID(ZKAttributeName, Qt::black, {}, true, false, true, 2, ZKTextAlignmentCentre, true, attrs);
    // 40 and 200 come back after other widths, so a layout kept from an earlier width and not
    // redone would show up as a difference.
    for (int width : {200, 40, 120, 40, 200, 25}) {
        // Made anew in each round, so it has never been laid out at another width and can serve as
        // the reference.
        const auto fresh = item->textImageForAttributeID(ZKAttributeName, Qt::black, {}, true, false, true, 2, ZKTextAlignmentCentre, true, attrs);
        EXPECT_EQ(reused->image(width), fresh->image(width)) << width;
        EXPECT_EQ(reused->textRectForRect(QRectF(0, 0, width, 40)), fresh->textRectForRect(QRectF(0, 0, width, 40))) << width;
    }
}

TEST(ZKFileServerItem, InlinePreviewsAreForFilmsSoundsAndDocumentsOnly)
{
    TestDir t;
    // Each file holds the same single byte, so the answer can come only from the name.
    const std::pair<const char *, bool> cases[] = {
        {"clip.mp4", true}, {"clip.webm", true}, {"song.mp3", true}, {"song.ogg", true}, {"paper.pdf", true},
        {"photo.jpg", false}, {"photo.png", false}, {"notes.txt", false}, {"archive.zip", false},
    };
    for (const auto &[name, previews] : cases) {
        const auto d = ZKFileDesc::descNoResolve(t.file(QString::fromLatin1(name), "x"));
        d->refresh();
        EXPECT_EQ(ZKFileServerItem::item(d)->supportsInlinePreview(), previews) << name;
    }
    // A folder named like a film is not one.
    const auto folder = ZKFileDesc::descNoResolve(t.dir(QStringLiteral("holiday.mp4")));
    folder->refresh();
    EXPECT_FALSE(ZKFileServerItem::item(folder)->supportsInlinePreview());
}

TEST(ZKItemDetails, DefaultApplicationNamesReadAsTheDesktopReadsThem)
{
    // Values that an INI reader mangles: ";" starts no comment, "," makes no list, quotes stay.
    TestDir d;
    // All four lookup paths are pointed into this test's folder, so the applications and defaults
    // installed on the machine can't change the answers.
    qputenv("XDG_DATA_HOME", QFile::encodeName(d.dir(QStringLiteral("data"))));
    qputenv("XDG_DATA_DIRS", QFile::encodeName(d.dir(QStringLiteral("sys"))));
    // The system's shared MIME data would otherwise be out of reach, since the data folders now
    // lie inside the test folder.
    QFile::link(QStringLiteral("/usr/share/mime"), d.abs(QStringLiteral("sys/mime")));   // types, not applications
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(d.dir(QStringLiteral("config"))));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(d.dir(QStringLiteral("xdg"))));
    // The name holds both a comma and a semicolon, and Exec holds quotes. An INI reader could
    // split the name into a list or cut it short.
    d.file(QStringLiteral("sys/applications/b.desktop"),
           "[Desktop Entry]\nType=Application\nName=Text, Editor; Pro\nExec=sh -c \"echo %f\"\nMimeType=text/plain;\n");
    // a.desktop is named first but does not exist, so the lookup has to pass over it and go on to
    // b.desktop.
    d.file(QStringLiteral("config/mimeapps.list"), "[Default Applications]\ntext/plain=a.desktop;b.desktop;\n");
    // This must follow the writing of the files and variables, so that the lookups below read them
    // and not something remembered from before.
    ZKLaunchServices::invalidate();
    EXPECT_EQ(ZKItemDetails::applicationNameForMimeType(QStringLiteral("text/plain")), QStringLiteral("Text, Editor; Pro"));
    // No default is set for this type and the one application does not claim it, so the name is
    // empty.
    EXPECT_EQ(ZKItemDetails::applicationNameForMimeType(QStringLiteral("image/png")), QString());
    const auto txt = ZKFileDesc::descNoResolve(d.file(QStringLiteral("x.txt"), "x"));
    // The same answer reached from a file: its type is worked out first, then the application for
    // that type.
    EXPECT_EQ(ZKItemDetails::read(txt).application, QStringLiteral("Text, Editor; Pro"));
}

// The listing's jobs, and the threads they start, run in the batch class and only a little nicer
// than the process (a much nicer read loses the CPUs to every other program); the calling thread
// keeps its class and niceness.
TEST(ZKListingPool, JobsAndTheThreadsTheyStartAreBatchThreadsALittleNicerThanTheCaller)
{
    struct Scheduling {
        // -100 lies outside the niceness range of -20 to 19 and is no scheduling class, so a
        // record that was never filled in can't pass the checks.
        int policy = -100;
        int niceness = -100;
        static Scheduling ofThisThread()
        {
            // For sched_getscheduler 0 means the calling thread. Linux keeps niceness per thread,
            // so the thread's id is passed to getpriority; the process id would report the main
            // thread instead.
            return {::sched_getscheduler(0), ::getpriority(PRIO_PROCESS, id_t(::gettid()))};
        }
    };
    const Scheduling caller = Scheduling::ofThisThread();
    // The last checks expect the caller to be in the ordinary class, so a run started in another
    // class stops here.
    ASSERT_EQ(caller.policy, SCHED_OTHER);
    std::atomic<bool> done{false}, doneAgain{false};
    // Plain fields are enough: each is written before its flag is set and read only after that
    // flag has been seen.
    Scheduling job, started, again;
    ZKListingPool::run([&] {
        job = Scheduling::ofThisThread();
        // On Linux a new thread inherits its creator's class and niceness, which is what this
        // records. The join makes sure it is written before the flag goes up.
        std::thread([&] { started = Scheduling::ofThisThread(); }).join();
        done = true;
    });
    // Waits up to ten seconds while still handling events, so a job that never runs fails the test
    // rather than hanging it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 10000));
    // A later job on the same thread finds it so.
    ZKListingPool::run([&] {
        again = Scheduling::ofThisThread();
        doneAgain = true;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return doneAgain.load(); }, 10000));
    // Nicer once per thread, and by less than the 5 that lost a busy machine's CPUs to others.
    ASSERT_LT(ZKListingPool::kJobNiceness, 5);
    for (const Scheduling &s : {job, started, again}) {
        EXPECT_EQ(s.policy, SCHED_BATCH);
        // Niceness stops at 19, so a caller already at 19 expects 19 and not a sum beyond it. The
        // same value for the second job shows that the step is not added again.
        EXPECT_EQ(s.niceness, std::min(19, caller.niceness + ZKListingPool::kJobNiceness));
    }
    // Measured after both jobs, so a change made to the calling thread in place of the worker
    // would be seen here.
    EXPECT_EQ(Scheduling::ofThisThread().policy, SCHED_OTHER);
    EXPECT_EQ(Scheduling::ofThisThread().niceness, caller.niceness);
}
