/*
 * Runs the recent-items manager against real files: a shared XBEL bookmark list that other
 * programs write too, and a separate list of applications. Each test adds items through the shared
 * manager and calls waitForWrites before it looks at the results, because the writes need not be
 * finished when the add calls return. The first two tests write the bookmark file themselves
 * beforehand, to see what becomes of content the manager did not create.
 */
#include "QOFileHistoryMgr.h"

#include "LogCapture.h"
#include "TestDir.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

// An entry as another program would leave it, with a group, an application and a use count of 3.
// The tests below look for these exact pieces after the manager has rewritten the file.
const QByteArray kForeign =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<xbel version=\"1.0\"\n"
    "      xmlns:bookmark=\"http://www.freedesktop.org/standards/desktop-bookmarks\"\n"
    "      xmlns:mime=\"http://www.freedesktop.org/standards/shared-mime-info\"\n"
    ">\n"
    "  <bookmark href=\"file:///elsewhere/notes%20a.txt\" added=\"2024-01-01T10:00:00.000000Z\" "
    "modified=\"2024-01-01T10:00:00.000000Z\" visited=\"2024-01-01T10:00:00.000000Z\">\n"
    "    <info>\n"
    "      <metadata owner=\"http://freedesktop.org\">\n"
    "        <mime:mime-type type=\"text/plain\"/>\n"
    "        <bookmark:groups><bookmark:group>gedit</bookmark:group></bookmark:groups>\n"
    "        <bookmark:applications>\n"
    "          <bookmark:application name=\"gedit\" exec=\"&apos;gedit %u&apos;\" modified=\"2024-01-01T10:00:00Z\" count=\"3\"/>\n"
    "        </bookmark:applications>\n"
    "      </metadata>\n"
    "    </info>\n"
    "  </bookmark>\n"
    "</xbel>\n";

QStringList paths(const ZKFileDescList &l)
{
    QStringList out;
    for (const auto &d : l)
        out << d->path();
    return out;
}

} // namespace

TEST(QOFileHistoryMgrTest, AddsOurItemsAndKeepsOtherProgramsEntries)
{
    TestDir d;
    auto &mgr = QOFileHistoryMgr::sharedInstance();
    const QString xbel = QOFileHistoryMgr::bookmarkFilePath();
    QDir().mkpath(QFileInfo(xbel).path());
    QFile f(xbel);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(kForeign);
    f.close();

    // The space, brackets and semicolon must be percent-encoded in the href, giving
    // a%20doc%20%5B1%5D%3B.txt.
    const QString doc = d.file(QStringLiteral("a doc [1];.txt"), "x");
    const QString doc2 = d.file(QStringLiteral("b.txt"), "x");
    const QString folder = d.dir(QStringLiteral("folder"));
    mgr.addRecentDocument(ZKFileDesc::descNoResolve(doc));
    mgr.addRecentFolders({ZKFileDesc::descNoResolve(folder)});
    mgr.addRecentDocument(ZKFileDesc::descNoResolve(doc2));
    // Adding the first document again must move it to the front and raise its count to 2, not
    // create a second entry.
    mgr.addRecentDocument(ZKFileDesc::descNoResolve(doc));
    mgr.waitForWrites();

    // The other program's entry stays in the file but does not appear among our documents.
    EXPECT_EQ(paths(mgr.recentDocuments()), (QStringList{doc, doc2}));
    EXPECT_EQ(paths(mgr.recentFolders()), QStringList{folder});
    QFile r(xbel);
    ASSERT_TRUE(r.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(r.readAll());
    // The other program's entry with all its metadata; ours once each, counted.
    EXPECT_TRUE(text.contains(QStringLiteral("href=\"file:///elsewhere/notes%20a.txt\"")));
    EXPECT_TRUE(text.contains(QStringLiteral("<bookmark:group>gedit</bookmark:group>")));
    EXPECT_TRUE(text.contains(QStringLiteral("name=\"gedit\"")));
    EXPECT_TRUE(text.contains(QStringLiteral("count=\"3\"")));
    EXPECT_EQ(text.count(QStringLiteral("a%20doc%20%5B1%5D%3B.txt\"")), 1);
    EXPECT_TRUE(text.contains(QStringLiteral("count=\"2\"")));
    // One foreign entry, two documents and one folder. The space after the tag name keeps
    // bookmark:group and the other prefixed elements out of the count.
    EXPECT_EQ(text.count(QStringLiteral("<bookmark ")), 4);
}

TEST(QOFileHistoryMgrTest, ACorruptListIsMovedAsideNeverTruncated)
{
    TestDir d;
    auto &mgr = QOFileHistoryMgr::sharedInstance();
    const QString xbel = QOFileHistoryMgr::bookmarkFilePath();
    QDir().mkpath(QFileInfo(xbel).path());
    // Not well-formed: none of the three elements is closed.
    const QByteArray junk = "<xbel version=\"1.0\"><bookmark href=\"file:///x\">  <unclosed>";
    QFile f(xbel);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(junk);
    f.close();
    // Created before the add, so that it catches the line logged when the list is found broken.
    LogCapture log;
    const QString doc = d.file(QStringLiteral("a.txt"), "x");
    mgr.addRecentDocument(ZKFileDesc::descNoResolve(doc));
    mgr.waitForWrites();
    EXPECT_EQ(paths(mgr.recentDocuments()), QStringList{doc});
    const QStringList aside = QDir(QFileInfo(xbel).path()).entryList({QStringLiteral("recently-used.xbel.corrupt-*")});
    // Must stop the test on failure, since the first name is used below.
    ASSERT_EQ(aside.size(), 1);
    QFile kept(QFileInfo(xbel).path() + u'/' + aside[0]);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), junk);
    EXPECT_EQ(log.lines().size(), 1);
}

TEST(QOFileHistoryMgrTest, RecentApplicationsNewestFirstWithoutRepeats)
{
    TestDir d;
    auto &mgr = QOFileHistoryMgr::sharedInstance();
    const QString a = d.file(QStringLiteral("a.desktop"), "[Desktop Entry]\n");
    const QString b = d.file(QStringLiteral("b.desktop"), "[Desktop Entry]\n");
    mgr.addRecentApplication(ZKFileDesc::descNoResolve(a));
    mgr.addRecentApplication(ZKFileDesc::descNoResolve(b));
    // The order of adding is a, b, a; the repeat moves a to the front, so the list is a, b and not
    // a, b, a.
    mgr.addRecentApplication(ZKFileDesc::descNoResolve(a));
    mgr.waitForWrites();
    EXPECT_EQ(paths(mgr.recentApplications()), (QStringList{a, b}));
    EXPECT_TRUE(QOFileHistoryMgr::applicationsFilePath().startsWith(qEnvironmentVariable("XDG_STATE_HOME")));
}
