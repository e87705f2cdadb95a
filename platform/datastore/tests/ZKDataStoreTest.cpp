/*
 * Checks stores through real files: records are changed through sub-stores, the file is written
 * after a wait or by synchronize(), and a second store on the same path, or a plain property-list
 * read, shows what arrived. The second store comes from open(), because store() answers the object
 * it already has for a path and would prove nothing about the file. The later tests start from
 * damaged or odd files and check how much of them a store gives up.
 */
#include "ZKDataStore.h"
#include "ZKPropertyList.h"
#include "TestDir.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

namespace {
// Looks at the file itself, past any open store. toMap() gives an empty map for a value of another
// type, so a missing sub-store or key ends as an invalid QVariant.
QVariant storedSubStoreValue(const QString &path, const QString &sub, const QString &key)
{
    return ZKPropertyList::readFile(path).toMap().value(sub).toMap().value(key);
}
} // namespace

TEST(ZKDataStore, FolderIsUnderTheApplicationsDataFolder)
{
    EXPECT_EQ(ZKDataStore::pathToDataStoreFolder(), testRoot() + QStringLiteral("/home/.local/share/Ombrix/DataStore"));
}

TEST(ZKDataStore, ChangesPersistByThemselvesAndReadBack)
{
    TestDir d;
    const QString path = d.abs(QStringLiteral("DataStore/directoryAttributes.plist"));
    auto store = ZKDataStore::store(QStringLiteral("directoryAttributesStore"), path);
    EXPECT_EQ(ZKDataStore::store(QStringLiteral("directoryAttributesStore"), path), store);   // one per file

    auto sub = store->storeWithName(QStringLiteral("directoryAttributes"));
    EXPECT_EQ(store->storeWithName(QStringLiteral("directoryAttributes")), sub);
    auto folder = ZKDataStoreObject::object(QStringLiteral("/home/u:1"), QStringLiteral("directoryAttributesStore"));
    sub->setObject(folder, QStringLiteral("/home/u:1"));
    // Set after folder was stored: sub keeps folder itself, so the later value still belongs to
    // the store.
    folder->setObject(2, QStringLiteral("viewStyle"));
    EXPECT_FALSE(QFile::exists(path));   // not written on the spot: the write is coalesced

    // Runs the event loop until the delayed write is done, for at most 10 seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return bool(!store->hasUnsavedChanges()); }, 10000));
    ASSERT_TRUE(QFile::exists(path));
    // A change deep inside a nested record reaches the file too.
    folder->setObject(QStringLiteral("{10, 20}"), QStringLiteral("scrollPosition"));
    // The store was clean before this change, so a change two levels down has to mark it unsaved.
    // If it did not, the wait would end at once and scrollPosition would be missing from the file.
    EXPECT_TRUE(QTest::qWaitFor([&] { return bool(!store->hasUnsavedChanges()); }, 10000));

    auto reopened = ZKDataStore::open(QStringLiteral("directoryAttributesStore"), path);
    EXPECT_TRUE(reopened->movedAsidePath().isEmpty());
    auto rec = reopened->storeWithName(QStringLiteral("directoryAttributes"))->recordForKey(QStringLiteral("/home/u:1"));
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->objectForKey(QStringLiteral("viewStyle")).toInt(), 2);
    EXPECT_EQ(rec->objectForKey(QStringLiteral("scrollPosition")).toString(), QStringLiteral("{10, 20}"));
    EXPECT_EQ(rec->key(), QStringLiteral("/home/u:1"));
    EXPECT_EQ(rec->storeName(), QStringLiteral("directoryAttributesStore"));

    // Only the file is left behind: the temporary file of the atomic write is gone.
    EXPECT_EQ(QDir(d.abs(QStringLiteral("DataStore"))).entryList(QDir::Files), QStringList{QStringLiteral("directoryAttributes.plist")});
}

TEST(ZKDataStore, SynchronizeWritesNowAndClearStoreKeepsSubStores)
{
    TestDir d;
    const QString path = d.abs(QStringLiteral("trashAttributes.plist"));
    auto store = ZKDataStore::open(QStringLiteral("trashAttributesStore"), path);
    auto sub = store->storeWithName(QStringLiteral("trashAttributes"));
    sub->setObject(QStringLiteral("/home/u/doc"), QStringLiteral("/home/u/.local/share/Trash/files/doc"));
    store->root()->setObject(QStringLiteral("plain"), QStringLiteral("note"));
    // No wait comes before this, so the values read next from the file are there through this
    // call.
    EXPECT_TRUE(store->synchronize());
    EXPECT_EQ(storedSubStoreValue(path, QStringLiteral("trashAttributes"), QStringLiteral("/home/u/.local/share/Trash/files/doc")).toString(),
              QStringLiteral("/home/u/doc"));

    store->clearStore();
    // clearStore() empties a sub-store in place, so pointers handed out earlier stay usable; the
    // plain note in the root is removed altogether.
    EXPECT_EQ(store->storeWithName(QStringLiteral("trashAttributes")), sub);
    EXPECT_EQ(sub->count(), 0);
    EXPECT_FALSE(store->root()->containsKey(QStringLiteral("note")));
    EXPECT_TRUE(store->synchronize());
    auto reopened = ZKDataStore::open(QStringLiteral("trashAttributesStore"), path);
    EXPECT_EQ(reopened->storeWithName(QStringLiteral("trashAttributes"))->count(), 0);
}

TEST(ZKDataStore, UnusableFilesAreKeptAsideAndTheStoreStartsEmpty)
{
    TestDir d;
    // A good file to damage.
    const QString goodPath = d.abs(QStringLiteral("good.plist"));
    {
        // The store is dropped without synchronize() or a wait, so the bytes read below depend on
        // pending changes being written when s goes away.
        auto s = ZKDataStore::open(QStringLiteral("s"), goodPath);
        for (int i = 0; i < 50; ++i)
            s->storeWithName(QStringLiteral("sub"))->setObject(i, QStringLiteral("k%1").arg(i));
    }
    const QByteArray good = d.read(QStringLiteral("good.plist"));
    ASSERT_FALSE(good.isEmpty());

    auto plist = [](const QVariant &v) { return ZKPropertyList::toData(v); };
    // The three maps are each wrong in one point: version 99 here, then version 1 with another
    // store's name, then both right but a list as key. No case can be refused for another's
    // reason.
    const QVariantMap wrongVersion{{QStringLiteral("$version"), 99}, {QStringLiteral("$record"), QStringLiteral("s")},
                                   {QStringLiteral("$key"), QStringLiteral("s")}};
    QVariantMap otherStore = wrongVersion;
    otherStore.insert(QStringLiteral("$version"), 1);
    otherStore.insert(QStringLiteral("$record"), QStringLiteral("another"));
    QVariantMap keyNotAString = otherStore;
    keyNotAString.insert(QStringLiteral("$record"), QStringLiteral("s"));
    keyNotAString.insert(QStringLiteral("$key"), QVariantList{1, 2});

    struct Case { const char *what; QByteArray bytes; };
    const Case cases[] = {
        {"not a property list", "garbage that is no property list"},
        {"truncated", good.left(good.size() / 2)},
        {"empty", QByteArray()},
        {"an array", plist(QVariantList{1, 2})},
        {"a plain dictionary", plist(QVariantMap{{QStringLiteral("sub"), 1}})},
        {"another version", plist(wrongVersion)},
        {"another store", plist(otherStore)},
        {"a key of the wrong type", plist(keyNotAString)},
        // (reading it used to overflow the stack and crash)
        {"nested a million levels deep", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">"
                                             + QByteArray("<array>").repeated(1000000)
                                             + QByteArray("</array>").repeated(1000000) + "</plist>"},
    };
    for (const Case &c : cases) {
        // The pointer difference is the index, from 0 to 8, and gives each case its own file. c
        // has to stay a reference for that, as a copy would not lie in the array.
        const QString rel = QStringLiteral("bad-%1.plist").arg(&c - cases);
        const QString path = d.file(rel, c.bytes);
        auto s = ZKDataStore::open(QStringLiteral("s"), path);
        ASSERT_FALSE(s->movedAsidePath().isEmpty()) << c.what;
        QFile aside(s->movedAsidePath());
        ASSERT_TRUE(aside.open(QIODevice::ReadOnly)) << c.what;
        EXPECT_EQ(aside.readAll(), c.bytes) << c.what;
        EXPECT_EQ(s->storeWithName(QStringLiteral("sub"))->count(), 0) << c.what;
        // The store works on: its next write makes a good file where the bad one was.
        s->storeWithName(QStringLiteral("sub"))->setObject(1, QStringLiteral("k"));
        EXPECT_TRUE(s->synchronize()) << c.what;
        EXPECT_EQ(storedSubStoreValue(path, QStringLiteral("sub"), QStringLiteral("k")).toInt(), 1) << c.what;
    }
}

TEST(ZKDataStore, ASubStoreOfTheWrongTypeIsReplacedByAnEmptyOne)
{
    TestDir d;
    const QString path = d.abs(QStringLiteral("s.plist"));
    const QVariantMap file{{QStringLiteral("$version"), 1}, {QStringLiteral("$record"), QStringLiteral("s")},
                           {QStringLiteral("$key"), QStringLiteral("s")}, {QStringLiteral("sub"), QStringLiteral("not a record")}};
    ASSERT_TRUE(ZKPropertyList::writeFile(path, file));
    auto s = ZKDataStore::open(QStringLiteral("s"), path);
    // The file as a whole is a good store named s, so it stays in place; only the one entry that
    // is no record gives way.
    EXPECT_TRUE(s->movedAsidePath().isEmpty());
    auto sub = s->storeWithName(QStringLiteral("sub"));
    ASSERT_TRUE(sub);
    EXPECT_EQ(sub->count(), 0);
    // The replacement is kept in the store: a second call answers it instead of making another.
    EXPECT_EQ(s->storeWithName(QStringLiteral("sub")), sub);
}
