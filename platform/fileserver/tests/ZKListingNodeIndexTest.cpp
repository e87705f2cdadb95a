// Finding items by node through a listing's node index must answer as reading every shown item's
// node does: views that also show other folders' items, hard links, group headings, items of an
// older snapshot, and nodes that changed in place.

#include "TestDir.h"
#include "ZKFileAttrs.h"
#include "ZKFileServerItemSearch.h"
#include "ZKFolderListing.h"

#include <QFile>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

ZKFileServerItemPtr itemFor(const QString &path)
{
    auto d = ZKFileDesc::descNoResolve(path);
    d->refresh();
    return ZKFileServerItem::item(d);
}

ZKNodeID nodeOf(const ZKFileServerItemPtr &i)
{
    return i->desc()->attrsIfLoaded()->node;
}

std::vector<ZKListingEntry> entriesOf(const ZKFileServerItemList &items)
{
    std::vector<ZKListingEntry> out;
    for (const auto &i : items) {
        ZKListingEntry e;
        e.item = i;
        out.push_back(e);
    }
    return out;
}

void link(const QString &from, const QString &to)
{
    ASSERT_EQ(::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()), 0);
}

// Every node asked of `view`, answered with and without the listing's index.
void expectSameAnswers(const ZKFileServerItemList &view, const ZKListingNodeIndexPtr &index, const QList<ZKNodeID> &nodes)
{
    ASSERT_TRUE(index);
    const auto plain = ZKFileServerItemSearch::search(view);
    const auto helped = ZKFileServerItemSearch::search(view, false, index);
    const QList<qsizetype> got = helped->indexesWithNodes(nodes);
    ASSERT_EQ(got.size(), nodes.size());
    for (qsizetype k = 0; k < nodes.size(); ++k) {
        qsizetype want = ZKFileServerItemSearch::kNotFound;
        for (qsizetype i = 0; i < view.size(); ++i) {
            const auto &it = view[i];
            if (it->desc() && !it->isGroupHeader() && it->desc()->attrsIfLoaded()
                && it->desc()->attrsIfLoaded()->error == 0 && nodes[k].isValid() && nodeOf(it) == nodes[k]) {
                want = i;
                break;
            }
        }
        EXPECT_EQ(got[k], want) << "node " << k;
        EXPECT_EQ(plain->indexesWithNodes({nodes[k]}).front(), want) << "node " << k;
    }
}

} // namespace

TEST(ZKListingNodeIndex, AnswersAsReadingEveryItem)
{
    TestDir here, there;
    for (const char *n : {"a", "b", "c", "d"})
        here.file(QLatin1String(n), "x");
    link(here.abs("a"), here.abs("a-again"));     // two names of one file in the folder
    there.file("e", "y");
    link(here.abs("b"), there.abs("b-elsewhere")); // one file in both folders

    const ZKFileServerItemList listed{itemFor(here.abs("a")), itemFor(here.abs("b")), itemFor(here.abs("c")),
                                      itemFor(here.abs("d")), itemFor(here.abs("a-again"))};
    const ZKListingNodeIndexPtr index = ZKListingNodeIndex::build(entriesOf(listed));
    const auto e = itemFor(there.abs("e"));
    const auto bElsewhere = itemFor(there.abs("b-elsewhere"));
    const auto heading = ZKFileServerItem::groupHeader(ZKAttributeKind, QStringLiteral("Documents"));
    const QList<ZKNodeID> asked{nodeOf(listed[0]), nodeOf(listed[1]), nodeOf(listed[2]), nodeOf(listed[3]),
                                nodeOf(e), ZKNodeID{}, ZKNodeID{1, 12345678}, nodeOf(listed[1])};

    struct Case { const char *what; ZKFileServerItemList view; };
    const Case cases[] = {
        {"the listing in its order", listed},
        {"the later name of a hard link shown first", {listed[4], listed[3], listed[2], listed[1], listed[0]}},
        {"a heading and another folder's items", {heading, e, listed[0], listed[1], bElsewhere, listed[2]}},
        {"another folder's link to an item shown before it", {listed[3], bElsewhere, listed[1], listed[0]}},
        {"a filtered view", {listed[2]}},
        {"nothing shown", {}},
        {"an item shown twice", {listed[2], listed[0], listed[2]}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        expectSameAnswers(c.view, index, asked);
    }
}

TEST(ZKListingNodeIndex, StepsAsideWhenANodeChangesInPlace)
{
    TestDir t;
    for (const char *n : {"a", "b", "c"})
        t.file(QLatin1String(n), "x");
    const ZKFileServerItemList listed{itemFor(t.abs("a")), itemFor(t.abs("b")), itemFor(t.abs("c"))};
    const ZKListingNodeIndexPtr index = ZKListingNodeIndex::build(entriesOf(listed));
    ASSERT_TRUE(index && index->isCurrent());
    const ZKNodeID oldB = nodeOf(listed[1]);

    // "b" replaced by another file; its descriptor is read again without a new listing.
    t.file("b-new", "z");   // made while "b" still holds its node, so it gets another
    ASSERT_EQ(::rename(QFile::encodeName(t.abs("b-new")).constData(), QFile::encodeName(t.abs("b")).constData()), 0);
    listed[1]->desc()->refresh();
    ASSERT_NE(nodeOf(listed[1]), oldB);
    EXPECT_FALSE(index->isCurrent());
    expectSameAnswers(listed, index, {oldB, nodeOf(listed[1]), nodeOf(listed[2])});

    // Reading the same node again keeps an index taken since.
    const ZKListingNodeIndexPtr fresh = ZKListingNodeIndex::build(entriesOf(listed));
    listed[2]->desc()->refresh();
    EXPECT_TRUE(fresh->isCurrent());
}

TEST(ZKListingNodeIndex, NoneWhenAnItemsNodeIsUnknown)
{
    TestDir t;
    t.file("a");
    const ZKFileServerItemList listed{itemFor(t.abs("a")), ZKFileServerItem::item(ZKFileDesc::descNoResolve(t.abs("b")))};
    EXPECT_FALSE(ZKListingNodeIndex::build(entriesOf(listed)));
}

TEST(ZKListingNodeIndex, BigListingsAnswerTheSame)
{
    // Big enough that the nodes are gathered on several threads: hard links whose names fall far
    // apart, items asked for at either end, and an unread item anywhere leaves no index.
    TestDir t;
    const int count = 20500;
    ZKFileServerItemList listed;
    for (int i = 0; i < count; ++i) {
        const QString name = QStringLiteral("f%1").arg(i);
        const int fd = ::open(QFile::encodeName(t.abs(name)).constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
        listed << itemFor(t.abs(name));
    }
    link(t.abs("f3"), t.abs("link-of-3"));
    link(t.abs("f20000"), t.abs("link-of-20000"));
    listed.insert(count / 2, itemFor(t.abs("link-of-20000")));   // the later name in an earlier slice
    listed << itemFor(t.abs("link-of-3"));
    const ZKListingNodeIndexPtr index = ZKListingNodeIndex::build(entriesOf(listed));
    QList<ZKNodeID> asked{ZKNodeID{1, 12345678}};
    for (qsizetype i : {qsizetype(0), qsizetype(3), qsizetype(count / 4), qsizetype(count / 2) - 1, qsizetype(count / 2),
                        qsizetype(count / 2) + 1, qsizetype(20000), listed.size() - 2, listed.size() - 1})
        asked << nodeOf(listed[i]);
    expectSameAnswers(listed, index, asked);
    ZKFileServerItemList reversed(listed.rbegin(), listed.rend());
    expectSameAnswers(reversed, index, asked);

    for (qsizetype at : {qsizetype(0), qsizetype(count / 2), listed.size()}) {
        ZKFileServerItemList withUnread = listed;
        withUnread.insert(at, ZKFileServerItem::item(ZKFileDesc::descNoResolve(t.abs("never-read"))));
        EXPECT_FALSE(ZKListingNodeIndex::build(entriesOf(withUnread))) << at;
    }
}
