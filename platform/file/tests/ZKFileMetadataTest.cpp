// Tags, labels, comments and ratings in extended attributes, as other file managers read them.

#include "TestDir.h"
#include "ZKFileDesc.h"
#include "ZKFileMetadata.h"
#include "ZKLabelColorMgr.h"
#include "ZKNotificationCenter.h"

#include <QFile>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <sys/xattr.h>

namespace {
// Tries a real write, because support depends on the file system that holds the test folder. The
// probe is removed again so that the tests start with a file without attributes of their own.
bool xattrsWork(const QByteArray &path)
{
    if (::lsetxattr(path.constData(), "user.ombrix.probe", "1", 1, 0) != 0)
        return false;
    ::lremovexattr(path.constData(), "user.ombrix.probe");
    return true;
}
// Returns the stored bytes without any parsing. A missing attribute, an empty value and one longer
// than the buffer all come back as an empty array, so a test that must tell these apart has to
// call lgetxattr itself and look at errno.
QByteArray raw(const QByteArray &path, const char *name)
{
    char buf[1024];
    const ssize_t n = ::lgetxattr(path.constData(), name, buf, sizeof buf);
    return n < 0 ? QByteArray() : QByteArray(buf, n);
}
} // namespace

class ZKFileMetadataTest : public ::testing::Test {
protected:
    // A skip raised here also keeps the test body from running, so the tests can take working
    // attributes for granted. The fixture is built anew for each test, and no tags carry over.
    void SetUp() override
    {
        path = t.file("doc.txt", "x").toUtf8();
        if (!xattrsWork(path))
            GTEST_SKIP() << "this file system keeps no user extended attributes";
    }
    TestDir t;
    QByteArray path;
};

TEST_F(ZKFileMetadataTest, TagsAreCommaJoinedAndLabelsKeptApart)
{
    // The input mixes a repeated tag, plain label names and tags with a newline and a number
    // behind the name. The second "Work" is dropped, and the names are stored in the order given,
    // without their suffixes.
    ASSERT_TRUE(QOTags::setTags(path, {QStringLiteral("Work"), QStringLiteral("Red"), QStringLiteral("Proj/A"),
                                       QStringLiteral("Blue\n4"), QStringLiteral("Work"), QStringLiteral("Trip\n3")}));
    // A known tag's colour stays with the tag list: the file holds only its name. Label tags stay
    // in the shared list, for the other programs that read it.
    EXPECT_EQ(raw(path, "user.xdg.tags"), QByteArray("Work,Red,Proj/A,Blue,Trip"));
    // Red gives 6 and Blue gives 4, in tag order. The 3 behind "Trip" adds no label, as Trip is
    // not a label's name.
    EXPECT_EQ(raw(path, "user.ombrix.labels"), QByteArray("6,4"));
    const auto d = ZKFileDesc::descNoResolve(path);
    // Reading puts the tags that belong to stored labels first, in the order of the label list,
    // then the rest in file order: 6 and 4 bring Red and Blue ahead of Work.
    EXPECT_EQ(d->tags(), (QStringList{QStringLiteral("Red"), QStringLiteral("Blue"), QStringLiteral("Work"), QStringLiteral("Proj/A"),
                                      QStringLiteral("Trip")}));
    EXPECT_EQ(d->displayLabels(), (QList<int>{6, 4}));

    // Written by another program, with blanks: trimmed; a plain "Green" tag counts as the label.
    ASSERT_EQ(::lsetxattr(path.constData(), "user.xdg.tags", "a, b ,,Green", 12, 0), 0);
    ASSERT_EQ(::lremovexattr(path.constData(), "user.ombrix.labels"), 0);
    // Without the label attribute nothing is moved to the front: Green stays last, though it still
    // counts as label 2. The empty entry between the two commas is dropped.
    EXPECT_EQ(d->tags(), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("Green")}));
    EXPECT_EQ(d->displayLabels(), (QList<int>{2}));

    // An empty list removes both attributes.
    ASSERT_TRUE(QOTags::setTags(path, {}));
    // Cleared so that ENODATA can only come from the call below. It proves that the attribute is
    // gone, which an empty result from raw() would not.
    errno = 0;
    EXPECT_LT(::lgetxattr(path.constData(), "user.xdg.tags", nullptr, 0), 0);
    EXPECT_EQ(errno, ENODATA);
    EXPECT_TRUE(d->tags().isEmpty());
}

TEST_F(ZKFileMetadataTest, TagsNamedLikeLabelsStayForOtherPrograms)
{
    // Another program's tags, one of them named like a label.
    ASSERT_EQ(::lsetxattr(path.constData(), "user.xdg.tags", "Red,todo", 8, 0), 0);
    // One descriptor serves the whole test: its getters must show what is in the file at the time
    // of the call, including changes made after it was created.
    const auto d = ZKFileDesc::descNoResolve(path);
    QStringList tags = d->tags();
    EXPECT_EQ(tags, (QStringList{QStringLiteral("Red"), QStringLiteral("todo")}));
    tags.append(QStringLiteral("Green"));
    ASSERT_TRUE(QOTags::setTags(path, tags));
    // The file keeps the caller's order, with Green at the end. Only reading moves Green forward,
    // because the label list now holds 6 and 2.
    EXPECT_EQ(raw(path, "user.xdg.tags"), QByteArray("Red,todo,Green"));
    EXPECT_EQ(raw(path, "user.ombrix.labels"), QByteArray("6,2"));
    EXPECT_EQ(d->tags(), (QStringList{QStringLiteral("Red"), QStringLiteral("Green"), QStringLiteral("todo")}));
    // A tag the user takes away goes from both.
    ASSERT_TRUE(QOTags::setTags(path, {QStringLiteral("todo"), QStringLiteral("Green")}));
    EXPECT_EQ(raw(path, "user.xdg.tags"), QByteArray("todo,Green"));
    EXPECT_EQ(raw(path, "user.ombrix.labels"), QByteArray("2"));
}

TEST_F(ZKFileMetadataTest, CommentAndRating)
{
    const auto d = ZKFileDesc::descNoResolve(path);
    // A file without these attributes reads as an empty comment and a rating of 0, not as an
    // error.
    EXPECT_EQ(d->comment(), QString());
    EXPECT_EQ(d->rating(), 0);
    ASSERT_TRUE(ZKFileMetadata::setComment(path, QStringLiteral("Ünïcode note")));
    ASSERT_TRUE(ZKFileMetadata::setRating(path, 7));
    EXPECT_EQ(d->comment(), QStringLiteral("Ünïcode note"));
    EXPECT_EQ(raw(path, "user.baloo.rating"), QByteArray("7"));
    EXPECT_EQ(d->rating(), 7);
    ASSERT_TRUE(ZKFileMetadata::setRating(path, 42));
    EXPECT_EQ(d->rating(), 10) << "clamped to 0–10";
    ASSERT_EQ(::lsetxattr(path.constData(), "user.baloo.rating", "junk", 4, 0), 0);
    // Text that is no number reads like an unrated file.
    EXPECT_EQ(d->rating(), 0);
    ASSERT_TRUE(ZKFileMetadata::setComment(path, QString()));
    EXPECT_EQ(raw(path, "user.xdg.comment"), QByteArray());
}

TEST_F(ZKFileMetadataTest, CommonTagsAndFailures)
{
    const QByteArray other = t.file("other.txt").toUtf8();
    ASSERT_TRUE(QOTags::setTags(path, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("Red")}));
    ASSERT_TRUE(QOTags::setTags(other, {QStringLiteral("b"), QStringLiteral("Red")}));
    const QList<QUrl> urls{ZKFileDesc::descNoResolve(path)->URL(), ZKFileDesc::descNoResolve(other)->URL()};
    // Only tags that both items carry are returned, so "a" drops out; the label tag again comes
    // before the plain one.
    EXPECT_EQ(QOTags::commonTagsWithUrls(urls), (QStringList{QStringLiteral("Red"), QStringLiteral("b")}));

    int err = 0;
    EXPECT_FALSE(QOTags::setTags(t.abs("missing").toUtf8(), {QStringLiteral("x")}, &err));
    EXPECT_EQ(err, ENOENT);
    // An empty list alone could also mean an item without tags; the error value tells the two
    // apart.
    EXPECT_TRUE(QOTags::tags(t.abs("missing").toUtf8(), &err).isEmpty());
    EXPECT_EQ(err, ENOENT);
}

TEST_F(ZKFileMetadataTest, TagsForNewCommonTagsKeepEachItemsOwnAndRefuseUnreadableItems)
{
    const QString a = t.file("a"), b = t.file("b");
    ASSERT_TRUE(QOTags::setTags(QFile::encodeName(a), {QStringLiteral("c1"), QStringLiteral("c2"), QStringLiteral("a")}));
    ASSERT_TRUE(QOTags::setTags(QFile::encodeName(b), {QStringLiteral("b"), QStringLiteral("c2"), QStringLiteral("c1")}));
    const QList<QUrl> urls{QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)};
    // Starts at a value other than 0, so the check below shows that a successful call resets it.
    int error = -1;
    // The items share c1 and c2, and the new common set is c2 and n. So c1 leaves both, c2 keeps
    // its place, each item's own tag stays and n is appended: c1,c2,a becomes c2,a,n. The result
    // holds one list per URL, in URL order.
    EXPECT_EQ(QOTags::tagsForCommonTags({QStringLiteral("c2"), QStringLiteral("n")}, urls, &error),
              (QList<QStringList>{{QStringLiteral("c2"), QStringLiteral("a"), QStringLiteral("n")},
                                  {QStringLiteral("b"), QStringLiteral("c2"), QStringLiteral("n")}}));
    EXPECT_EQ(error, 0);
    // An item whose tags cannot be read: nothing to write.
    EXPECT_TRUE(QOTags::tagsForCommonTags({}, {QUrl::fromLocalFile(a), QUrl(QStringLiteral("https://example.org/x"))}, &error).isEmpty());
    // One unreadable item empties the whole result, even though the other could be read, so a
    // caller never gets lists for only some of the items.
    EXPECT_NE(error, 0);
}

TEST(QOTags, LabelTagIndexScheme)
{
    // The list holds two forms of each label: entries 0 to 6 are the plain names of labels 1 to 7,
    // and entries 7 to 13 are the second form in the same order. Label 3, for example, sits at 2
    // and at 9.
    const QStringList tags = QOTags::labelTags();
    ASSERT_EQ(tags.size(), 14);
    for (int n = 1; n <= 7; ++n) {
        EXPECT_EQ(QOTags::labelForTag(tags[n - 1]), n);
        EXPECT_EQ(QOTags::labelForTag(tags[n + 6]), n);
        EXPECT_EQ(tags[n - 1], QOTags::labelNames()[n - 1]);
    }
    EXPECT_EQ(QOTags::labelForTag(QStringLiteral("red")), 0) << "exact match only";
    // Both spellings of Orange stand for label 7, which is reported once; "x" gives nothing.
    EXPECT_EQ(QOTags::labelsInTags({QStringLiteral("x"), QStringLiteral("Orange"), QStringLiteral("Orange\n7")}), (QList<int>{7}));
}

TEST(ZKLabelColorMgr, ColoursNamesAndOrder)
{
    auto *m = ZKLabelColorMgr::sharedInstance();
    // The order is a list of label numbers, not of positions: Red, number 6, comes first.
    EXPECT_EQ(m->labelOrder(), (QList<int>{6, 7, 5, 2, 4, 3, 1}));
    EXPECT_EQ(m->labelName(6), QStringLiteral("Red"));
    // 0 and 8 lie just outside the valid range of 1 to 7 and give an invalid colour.
    EXPECT_FALSE(m->fillColor(0).isValid());
    EXPECT_FALSE(m->fillColor(8).isValid());
    for (int n = 1; n <= 7; ++n) {
        EXPECT_TRUE(m->fillColor(n).isValid());
        EXPECT_NE(m->fillColor(n), m->borderColor(n));
    }
    // A change is announced both as a Qt signal and through the notification center; each must
    // fire exactly once per call.
    QSignalSpy spy(m, &ZKLabelColorMgr::labelColorsChanged);
    int posted = 0;
    auto obs = ZKNotificationCenter::defaultCenter().addObserver(
        QStringLiteral("ZKLabelColorMgrNotification"), m, [&](const ZKNotification &) { ++posted; });
    // Entry 0 belongs to label 1. A list shorter than seven is allowed: labels beyond its end,
    // here from 2 on, use their default colours.
    m->setLabelColors({QColor(Qt::black)});
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(m->fillColor(1), QColor(Qt::black));
    EXPECT_EQ(m->fillColor(2), m->defaultColors()[1]);
    // The manager is shared by the whole process, so the override is dropped here; otherwise later
    // tests would find label 1 black.
    m->setLabelColors({});
}
