// The canned searches: bundles the find window's language reads, written once and kept.

#include "QOSidebarCannedSearches.h"
#include "QOSidebarSettings.h"
#include "TestDir.h"
#include "Unprivileged.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

TEST(SidebarCannedSearches, EveryBundleNamesItsSearchInTheFindWindowsLanguage)
{
    TestDir d;
    QOSidebarCannedSearches::writeMissing(d.path());
    for (const QString &name : QOSidebarCannedSearches::names()) {
        const auto search = QOSidebarCannedSearches::read(d.abs(name + QStringLiteral(".cannedSearch")));
        EXPECT_EQ(search.displayName, name);
        // Asserted rather than expected, because the next check dereferences the predicate.
        ASSERT_TRUE(search.predicate) << name.toStdString();
        QString error;
        // Having a predicate is not enough: it must also turn into a query, and the error text is
        // printed if it does not.
        EXPECT_TRUE(search.predicate->query(QDateTime::currentDateTime(), &error)) << name.toStdString() << ": " << error.toStdString();
    }
    EXPECT_EQ(QOSidebarCannedSearches::read(d.abs(QStringLiteral("All Downloads.cannedSearch"))).predicate->searchLocations().value(0)->path(),
              QDir::homePath() + QStringLiteral("/Downloads"));
}

TEST(SidebarCannedSearches, ABundleThereStaysAndAMissingOneComesBackAtTheNextStart)
{
    const QString folder = QOSidebarCannedSearches::folderPath();
    QOSidebarCannedSearches::writeMissing(folder);
    // The user's own change of a bundle is kept.
    const QString today = folder + QStringLiteral("/Today.cannedSearch/Info.plist");
    // WriteOnly truncates, so the bundle's plist now holds nothing but the changed display name,
    // which a rewrite would replace.
    QFile f(today);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<plist><dict><key>CFBundleDisplayName</key><string>Heute</string></dict></plist>");
    f.close();
    ASSERT_TRUE(QDir(folder + QStringLiteral("/Yesterday.cannedSearch")).removeRecursively());
    // The new process stands for the next start. It finds the edited Today bundle and the missing
    // Yesterday bundle on disk, with nothing remembered in memory.
    runInFreshProcess([&] {
        const QVariantList all = QOSidebarCannedSearches::allSearches();
        EXPECT_EQ(all.size(), 11);
        // allSearches has to restore the deleted bundle as part of its work, since nothing else
        // here writes it.
        EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/Yesterday.cannedSearch/Info.plist")));
        EXPECT_EQ(QOSidebarCannedSearches::read(folder + QStringLiteral("/Today.cannedSearch")).displayName, QStringLiteral("Heute"));
        // A new record shows them all, in their order; none is left over.
        const auto s = QOSidebarSettings::create();
        // List equality covers the order as well as the contents.
        EXPECT_EQ(s->searches(), all);
        EXPECT_TRUE(s->removedSearches().isEmpty());
        // Taking out the third search must move exactly that entry to the removed ones, in the
        // same form that allSearches gave.
        s->removeBookmark(all.at(2), QOSidebarGroupTypeSearches);
        EXPECT_EQ(s->removedSearches(), QVariantList{all.at(2)});
    });
}
