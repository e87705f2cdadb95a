// Saved search files: written and read back, canned searches inside their folders, and every kind
// of bad file refused with a reason, never taken for a search of everything.

#include "TestDir.h"
#include "ZKFileServerRequest.h"
#include "ZKKeyedArchive.h"
#include "ZKPropertyList.h"
#include "ZKSavedSearch.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

// Takes saved searches through a full round trip on disk, then checks that malformed ones are
// turned away. The good path runs from writeSavedSearch through savedSearchWithDesc to
// requestWithSavedSearch, and the query text, locations and display name are compared along the
// way. The bad path builds its property lists by hand, nesting an archived predicate as data
// inside a dictionary, so that a single part can be spoiled at a time. Both tests work in a
// TestDir of their own and share no state.
TEST(ZKSavedSearch, WrittenFilesAndCannedSearchesReadBackAsTheirSearch)
{
    TestDir t;
    const QString format = QStringLiteral("kMDItemFSName ENDSWITH[c] \".pdf\" AND kMDItemFSSize > 100");
    QString error;
    // The test makes neither "docs" nor "more", so writing and reading back must not depend on the
    // search locations being present.
    ASSERT_TRUE(ZKSavedSearch::writeSavedSearch(t.abs("PDFs.savedQOSearch"), format, {t.abs("docs"), t.abs("more")}, &error))
        << qPrintable(error);
    const auto saved = ZKSavedSearch::savedSearchWithDesc(ZKFileDesc::descNoResolve(t.abs("PDFs.savedQOSearch")), &error);
    ASSERT_TRUE(saved) << qPrintable(error);
    EXPECT_EQ(saved->predicate()->format(), format);
    EXPECT_EQ(saved->predicate()->displayName(), QStringLiteral("PDFs"));
    // An ASSERT, because element 1 is read next and a shorter list has to end the test first.
    // Looking at the second location also shows that the order is kept.
    ASSERT_EQ(saved->predicate()->searchLocations().size(), 2);
    EXPECT_EQ(saved->predicate()->searchLocations()[1]->path(), t.abs("more"));
    EXPECT_EQ(ZKSavedSearch::queryStringWithDesc(ZKFileDesc::descNoResolve(t.abs("PDFs.savedQOSearch"))), format);

    // The request keeps its file; a copy too.
    const auto request = ZKFileServerRequest::requestWithSavedSearch(saved);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->type(), int(ZKFileServerRequest::Spotlight));
    EXPECT_EQ(request->savedSearchFile()->path(), t.abs("PDFs.savedQOSearch"));
    EXPECT_EQ(request->copy()->savedSearchFile(), request->savedSearchFile());
    EXPECT_EQ(request->displayName(), QStringLiteral("PDFs"));

    // A canned search is a folder with the file inside; without scopes it searches home.
    t.dir("Recent.cannedSearch/Contents/Resources");
    ASSERT_TRUE(ZKSavedSearch::writeSavedSearch(t.abs("Recent.cannedSearch/Contents/Resources/search.savedQOSearch"),
                                                QStringLiteral("kMDItemLastUsedDate >= $time.today(-7)"), {}));
    const auto canned = ZKSavedSearch::savedSearchWithDesc(ZKFileDesc::descNoResolve(t.abs("Recent.cannedSearch")), &error);
    ASSERT_TRUE(canned) << qPrintable(error);
    // The name comes from the outer folder, not from the inner file, which would have given
    // "search".
    EXPECT_EQ(canned->predicate()->displayName(), QStringLiteral("Recent"));
    ASSERT_EQ(canned->predicate()->searchLocations().size(), 1);
    EXPECT_EQ(canned->predicate()->searchLocations()[0]->path(), QDir::homePath());
    EXPECT_TRUE(ZKSavedSearch::isSavedSearch(ZKFileDesc::descNoResolve(t.abs("Recent.cannedSearch"))));
    // notes.txt is never created, so this answer is about a name without a file behind it.
    EXPECT_FALSE(ZKSavedSearch::isSavedSearch(ZKFileDesc::descNoResolve(t.abs("notes.txt"))));
}

TEST(ZKSavedSearch, BadFilesAreRefusedWithAReason)
{
    TestDir t;
    // Archives one value under "format" for a root class of the caller's choice. Changing the
    // class name or the value's type is enough to make the wrong-class and number-format cases.
    auto archive = [](const QString &cls, const QVariant &format) {
        ZKKeyedArchiver a(cls);
        a.encode(QStringLiteral("format"), format);
        return a.data();
    };
    // The lambda returns nothing because ASSERT_TRUE needs a void function. A failed write leaves
    // only the lambda, and the test itself goes on.
    auto plist = [&](const QString &name, const QVariantMap &dict) {
        ASSERT_TRUE(ZKPropertyList::writeFile(t.abs(name), dict, ZKPropertyList::Format::Xml));
    };
    // A predicate that parses, so the two scope cases below can be refused only for their scopes.
    const QByteArray good = archive(QStringLiteral("ZKSpotlightPredicate"), QStringLiteral("kMDItemFSName CONTAINS \"a\""));
    t.file("text.savedQOSearch", "this is no property list");
    plist("wrong-class.savedQOSearch", {{kZKSavedSearchPredicateKey, archive(QStringLiteral("NSPredicate"), QStringLiteral("x"))}});
    plist("no-predicate.savedQOSearch", {{QStringLiteral("other"), 1}});
    plist("number-format.savedQOSearch", {{kZKSavedSearchPredicateKey, archive(QStringLiteral("ZKSpotlightPredicate"), 12)}});
    plist("unknown-key.savedQOSearch",
          {{kZKSavedSearchPredicateKey, archive(QStringLiteral("ZKSpotlightPredicate"), QStringLiteral("kMDItemNothing == 1"))}});
    // The scope is an absolute path but stands as a bare string where a list is expected.
    plist("scopes-not-list.savedQOSearch", {{kZKSavedSearchPredicateKey, good},
                                            {kZKSavedSearchRawQueryDictKey, QVariantMap{{kZKSavedSearchSearchScopesKey, QStringLiteral("/")}}}});
    // Here the list is right and its entry is wrong, since "docs" does not start at the root.
    plist("relative-scope.savedQOSearch", {{kZKSavedSearchPredicateKey, good},
                                           {kZKSavedSearchRawQueryDictKey, QVariantMap{{kZKSavedSearchSearchScopesKey, QVariantList{QStringLiteral("docs")}}}}});
    plist("array.savedQOSearch", {});
    // Readable as a property list, but its root is a list rather than a dictionary.
    ASSERT_TRUE(ZKPropertyList::writeFile(t.abs("array.savedQOSearch"), QVariantList{1, 2}, ZKPropertyList::Format::Xml));
    {
        // Too big to be read at all (sparse: no 100 MiB written).
        QFile big(t.abs("huge.savedQOSearch"));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        ASSERT_TRUE(big.resize(100 * 1024 * 1024));
    }
    // A folder that bears the file's extension, and a canned search with nothing inside it.
    t.dir("folder.savedQOSearch");
    t.dir("empty.cannedSearch");
    for (const char *name : {"text.savedQOSearch", "wrong-class.savedQOSearch", "no-predicate.savedQOSearch",
                             "number-format.savedQOSearch", "unknown-key.savedQOSearch", "scopes-not-list.savedQOSearch",
                             "relative-scope.savedQOSearch", "array.savedQOSearch", "huge.savedQOSearch",
                             "folder.savedQOSearch", "empty.cannedSearch", "missing.savedQOSearch"}) {
        // Declared inside the loop so that the reason left by one file cannot satisfy the check
        // for the next.
        QString error;
        EXPECT_FALSE(ZKSavedSearch::savedSearchWithDesc(ZKFileDesc::descNoResolve(t.abs(QString::fromLatin1(name))), &error)) << name;
        EXPECT_FALSE(error.isEmpty()) << name;
        EXPECT_FALSE(ZKFileServerRequest::requestWithSavedSearch(nullptr));
    }
}
