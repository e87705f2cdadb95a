/*
 * Exercises records on their own: no store is opened, so the checks run on values in memory. The
 * tests make records with object() or fromPropertyList(), change them, and check reads, posted
 * notifications and the property-list form. A record rebuilt from that form shares no nested
 * object with the first one, which is how the tests see whether a nested change has reached its
 * parent.
 */
#include "ZKDataStoreObject.h"
#include "ZKNotificationCenter.h"

#include <QDateTime>
#include <QPointF>
#include <gtest/gtest.h>

namespace {
// Collects the changed keys of one record, one entry per notification. The callback captures this,
// so a Heard has to stay where it was built.
struct Heard {
    QList<QStringList> keys;
    ZKObservation obs;
    explicit Heard(const ZKDataStoreObjectPtr &r)
    {
        obs = ZKNotificationCenter::defaultCenter().addObserver(r->notificationName(), r.get(),
                                                                [this](const ZKNotification &n) { keys << n.changedKeys(); });
    }
};
} // namespace

TEST(ZKDataStoreObject, StoredValueThenDefaultThenNothing)
{
    auto r = ZKDataStoreObject::object(QStringLiteral("k"), QStringLiteral("store"));
    const QVariantMap defaults{{QStringLiteral("iconSize"), 14}, {QStringLiteral("boldFolders"), true}};
    // Defaults belong to the single call: this read gives 14, and the next one, which passes none,
    // finds nothing.
    EXPECT_EQ(r->objectForKey(QStringLiteral("iconSize"), defaults).toInt(), 14);
    EXPECT_FALSE(r->objectForKey(QStringLiteral("iconSize")).isValid());

    r->setObject(128, QStringLiteral("iconSize"));
    EXPECT_EQ(r->objectForKey(QStringLiteral("iconSize"), defaults).toInt(), 128);
    r->setObject(QVariant(), QStringLiteral("iconSize"));   // nil removes
    EXPECT_FALSE(r->containsKey(QStringLiteral("iconSize")));
    EXPECT_EQ(r->objectForKey(QStringLiteral("iconSize"), defaults).toInt(), 14);
}

TEST(ZKDataStoreObject, ChangesAreAnnouncedWithTheirKeys)
{
    auto r = ZKDataStoreObject::object(QStringLiteral("k"), QStringLiteral("store"));
    auto other = ZKDataStoreObject::object(QStringLiteral("o"), QStringLiteral("store"));
    Heard heard(r);
    Heard otherHeard(other);

    r->setObject(true, QStringLiteral("showInvisibles"));
    r->setObject(true, QStringLiteral("showInvisibles"));        // every write is a change
    r->removeObjectForKey(QStringLiteral("missing"));             // nothing removed: nothing heard
    r->setObject(QVariant(), QStringLiteral("showInvisibles"));

    other->setObject(1, QStringLiteral("a"));
    other->setObject(2, QStringLiteral("b"));
    r->copyValuesFrom(*other);

    // Four are expected from r: the two equal writes, the removal of showInvisibles and the copy.
    // ASSERT stops the test on fewer, since the lines below index up to keys[3].
    ASSERT_EQ(heard.keys.size(), 4);
    EXPECT_EQ(heard.keys[0], QStringList{QStringLiteral("showInvisibles")});
    EXPECT_EQ(heard.keys[2], QStringList{QStringLiteral("showInvisibles")});
    // Copying two values gives one notification that carries both keys, not one for each.
    EXPECT_EQ(heard.keys[3], (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(otherHeard.keys.size(), 2);   // notifications are per record
}

TEST(ZKDataStoreObject, NestedRecordsAreTheSameObjectAndCopiesAreDeep)
{
    auto parent = ZKDataStoreObject::object(QStringLiteral("p"), QStringLiteral("store"));
    auto child = ZKDataStoreObject::object(QStringLiteral("c"), QStringLiteral("store"));
    child->setObject(QStringLiteral("x"), QStringLiteral("v"));
    // child has no parent yet, so parent keeps this very object and the pointer comparisons below
    // hold.
    parent->setObject(child, QStringLiteral("c"));
    EXPECT_EQ(parent->recordForKey(QStringLiteral("c")), child);
    EXPECT_EQ(parent->objectForKey(QStringLiteral("c")).value<ZKDataStoreObjectPtr>(), child);

    // A record rebuilt from the property-list form makes its nested records once, then keeps them.
    auto again = ZKDataStoreObject::fromPropertyList(parent->propertyList());
    ASSERT_TRUE(again);
    auto nested = again->recordForKey(QStringLiteral("c"));
    ASSERT_TRUE(nested);
    EXPECT_EQ(again->recordForKey(QStringLiteral("c")), nested);
    EXPECT_EQ(nested->objectForKey(QStringLiteral("v")).toString(), QStringLiteral("x"));

    // A change to the nested record shows in the parent's form.
    child->setObject(QStringLiteral("y"), QStringLiteral("v"));
    auto rebuilt = ZKDataStoreObject::fromPropertyList(parent->propertyList());
    // The value was x when child was stored, so reading y shows that propertyList() refreshes the
    // nested part instead of answering its old form.
    EXPECT_EQ(rebuilt->recordForKey(QStringLiteral("c"))->objectForKey(QStringLiteral("v")).toString(), QStringLiteral("y"));

    // copyValuesFrom copies nested records: changing the copy leaves the original alone.
    auto copy = ZKDataStoreObject::object(QStringLiteral("q"), QStringLiteral("store"));
    copy->copyValuesFrom(*parent);
    auto copiedChild = copy->recordForKey(QStringLiteral("c"));
    ASSERT_TRUE(copiedChild);
    EXPECT_NE(copiedChild, child);
    copiedChild->setObject(QStringLiteral("z"), QStringLiteral("v"));
    EXPECT_EQ(child->objectForKey(QStringLiteral("v")).toString(), QStringLiteral("y"));

    // A record that lives elsewhere is stored as a copy; a record cannot hold itself.
    copy->setObject(child, QStringLiteral("elsewhere"));
    EXPECT_NE(copy->recordForKey(QStringLiteral("elsewhere")), child);
    // parent already holds child, so this would close a ring of shared pointers that keep each
    // other alive. It is refused outright, with no copy stored in its place.
    child->setObject(parent, QStringLiteral("loop"));
    EXPECT_FALSE(child->containsKey(QStringLiteral("loop")));
}

TEST(ZKDataStoreObject, RefusesValuesWithoutAPropertyListForm)
{
    auto r = ZKDataStoreObject::object(QStringLiteral("k"), QStringLiteral("store"));
    r->setObject(QVariant::fromValue(QPointF(1, 2)), QStringLiteral("point"));
    // One invalid element refuses the whole list; it is not stored with that element left out.
    r->setObject(QVariantList{1, QVariant()}, QStringLiteral("list"));
    EXPECT_EQ(r->count(), 0);
    r->setObject(QVariantList{1, QStringLiteral("a"), QDateTime::currentDateTimeUtc()}, QStringLiteral("list"));
    EXPECT_EQ(r->count(), 1);
}

TEST(ZKDataStoreObject, OnlyWellFormedRecordsAreReadAndFormKeysAreReserved)
{
    struct Case { const char *what; QVariant plist; bool ok; };
    const QVariantMap good{{QStringLiteral("$record"), QStringLiteral("s")}, {QStringLiteral("$key"), QStringLiteral("k")},
                           {QStringLiteral("a"), 1}};
    // Each bad map starts from good and spoils one entry, so a refusal can be put down to that
    // entry alone.
    QVariantMap badStore = good;
    badStore.insert(QStringLiteral("$record"), 3);
    QVariantMap badKey = good;
    badKey.insert(QStringLiteral("$key"), 7);
    QVariantMap noKey = good;
    noKey.remove(QStringLiteral("$key"));
    const Case cases[] = {
        {"good", good, true},
        {"store name not a string", badStore, false},
        {"key not a string", badKey, false},
        {"no key", noKey, false},
        {"not a dictionary", QVariantList{1}, false},
        {"a plain dictionary", QVariantMap{{QStringLiteral("a"), 1}}, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(bool(ZKDataStoreObject::fromPropertyList(c.plist)), c.ok) << c.what;
    auto read = ZKDataStoreObject::fromPropertyList(good);
    EXPECT_EQ(read->allKeys(), QStringList{QStringLiteral("a")});
    EXPECT_EQ(read->key(), QStringLiteral("k"));

    // A value that merely looks odd stays a plain value of its record.
    auto r = ZKDataStoreObject::object(QStringLiteral("k"), QStringLiteral("s"));
    // badStore has 3 under $record, so it does not count as a record and comes back as the same
    // map. Reserved keys are refused as keys of a record, not inside a value.
    r->setObject(badStore, QStringLiteral("d"));
    EXPECT_FALSE(r->recordForKey(QStringLiteral("d")));
    EXPECT_EQ(r->objectForKey(QStringLiteral("d")).toMap(), badStore);

    // The form's own keys can be neither written nor read through the record.
    r->setObject(QStringLiteral("other"), QStringLiteral("$record"));
    EXPECT_EQ(r->storeName(), QStringLiteral("s"));
    EXPECT_FALSE(r->objectForKey(QStringLiteral("$key")).isValid());
    EXPECT_EQ(r->allKeys(), QStringList{QStringLiteral("d")});
    r->removeAllObjects();
    // count() leaves out the two form keys, so an emptied record counts 0 and still has the
    // $record and $key that its form needs.
    EXPECT_EQ(r->count(), 0);
    EXPECT_TRUE(ZKDataStoreObject::isRecordPropertyList(r->propertyList()));
}
