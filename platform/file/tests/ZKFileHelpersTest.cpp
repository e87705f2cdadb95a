// Naming, path helpers, representations, list questions, standard places and icons, thread counts.

#include "TestDir.h"
#include "ZKCPUs.h"
#include "ZKDefaultDirectory.h"
#include "ZKDirectoryReader.h"
#include "ZKFileDescArray.h"
#include "ZKFileNamingManager.h"
#include "ZKFileRep.h"
#include "ZKImageStore.h"
#include "ZKLabelColorMgr.h"
#include "ZKNotificationCenter.h"
#include "ZKPathUtilities.h"
#include "ZKUserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSet>
#include <QTest>
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <sched.h>
#include <stdlib.h>
#include <unistd.h>

// Drives the helpers around ZKFileDesc with real files and settings: picking free names, splitting
// and showing names, recognising items after a rename, questions about selections, user folders,
// icons, label colours and worker counts. Files under test mostly live in a TestDir, and the
// answers are compared with the paths made there. Some state is shared by the whole process: the
// singletons, the folder in XDG_CONFIG_HOME, the stored defaults and the CPU mask. Tests that
// change the defaults or the mask undo this before they end. Order matters within a test, since
// later steps build on files or settings left by earlier ones.
TEST(ZKFileNamingManager, NumbersAndWordsKeepTheExtension)
{
    TestDir t;
    auto &m = ZKFileNamingManager::sharedInstance();
    EXPECT_EQ(m.uniqueName(t.abs("free.txt")), t.abs("free.txt")) << "a free name is kept";
    t.file("a.txt");
    EXPECT_EQ(m.uniqueName(t.abs("a.txt")), t.abs("a 2.txt"));
    t.file("a 2.txt");
    EXPECT_EQ(m.uniqueName(t.abs("a.txt")), t.abs("a 3.txt"));
    // The trailing number is read as a counter, so the base is "a" and the search goes on from 2.
    // Since "a 3.txt" has not been created, it is the first free name.
    EXPECT_EQ(m.uniqueName(t.abs("a 2.txt")), t.abs("a 3.txt")) << "counts on, not \"a 2 2\"";
    EXPECT_EQ(m.uniqueName(t.abs("a.txt"), QStringLiteral("copy")), t.abs("a copy.txt"));
    t.file("a copy.txt");
    EXPECT_EQ(m.uniqueName(t.abs("a.txt"), QStringLiteral("copy")), t.abs("a copy 2.txt"));
    // The word is already at the end of the name, so it is not added again; counting starts at 2
    // instead of giving "a copy copy.txt".
    EXPECT_EQ(m.uniqueName(t.abs("a copy.txt"), QStringLiteral("copy")), t.abs("a copy 2.txt"));
    // The folder has to exist, because only the disk tells that ".folder" is part of a folder's
    // name and not an extension. For a file of that name the number would go before the dot.
    t.dir("my.folder");
    EXPECT_EQ(m.uniqueName(t.abs("my.folder")), t.abs("my.folder 2")) << "a folder's name is whole";
    t.file(".profile");
    EXPECT_EQ(m.uniqueName(t.abs(".profile")), t.abs(".profile 2"));
    // Never longer than a name may be.
    const QString longName = QString(251, QLatin1Char('x')) + QStringLiteral(".txt");
    t.file(longName);
    const QString u = m.uniqueName(t.abs(longName));
    EXPECT_FALSE(u.isEmpty());
    EXPECT_LE(QFileInfo(u).fileName().toUtf8().size(), 255);
    EXPECT_TRUE(u.endsWith(QLatin1String(" 2.txt")));
    // Bytes that are not UTF-8 stay as they are.
    const QByteArray bad = t.path().toUtf8() + "/b\xff";
    // If open fails it returns -1, and close(-1) fails as well, so this one check covers both
    // calls.
    ASSERT_EQ(::close(::open(bad.constData(), O_CREAT | O_WRONLY, 0644)), 0);
    EXPECT_EQ(m.uniqueName(bad), bad + " 2");
    ::unlink(bad.constData());  // the fixture cannot spell this name
}

TEST(ZKPathUtilities, NamesExtensionsAndChecks)
{
    struct Case { const char *name; const char *stripped; const char *ext; };
    // Only the last dot separates an extension, and only with text on both sides of it. So
    // ".profile" and "name." stay whole, while "/x/y.tar.gz" loses just "gz" and keeps its folder
    // part.
    const Case cases[] = {{"a.b.txt", "a.b", "txt"}, {".profile", ".profile", ""}, {"name.", "name.", ""},
                          {"plain", "plain", ""}, {"/x/y.tar.gz", "/x/y.tar", "gz"}};
    for (const Case &c : cases) {
        EXPECT_EQ(ZKPathUtilities::strictStringByDeletingPathExtension(QString::fromUtf8(c.name)), QString::fromUtf8(c.stripped)) << c.name;
        EXPECT_EQ(ZKPathUtilities::pathExtension(QString::fromUtf8(c.name)), QString::fromUtf8(c.ext)) << c.name;
    }
    for (const char *bad : {"", ".", "..", "a/b"})
        EXPECT_FALSE(ZKPathUtilities::isValidFileName(QString::fromUtf8(bad))) << bad;
    // The NUL is added as a QChar because a C string would end there. System calls would likewise
    // stop at it and act on the shorter name "a".
    EXPECT_FALSE(ZKPathUtilities::isValidFileName(QStringLiteral("a") + QChar(0) + QStringLiteral("b")));
    // This and the next check mark the limit from both sides: 256 characters are refused and 255
    // accepted. The letters are ASCII, so characters and UTF-8 bytes are the same number here.
    EXPECT_FALSE(ZKPathUtilities::isValidFileName(QString(256, QLatin1Char('x'))));
    EXPECT_TRUE(ZKPathUtilities::isValidFileName(QString(255, QLatin1Char('x'))));
    // Only "." and ".." have a special meaning in a folder; three dots make an ordinary name.
    EXPECT_TRUE(ZKPathUtilities::isValidFileName(QStringLiteral("...")));
    TestDir t;
    t.link("dangling", "nowhere");
    // The check has to look at the link itself and not follow it. Following would report the name
    // as free, although a new item could not be created there without clashing with the link.
    EXPECT_TRUE(ZKPathUtilities::pathOK(t.abs("dangling"))) << "a dangling link is something";
    EXPECT_FALSE(ZKPathUtilities::pathOK(t.abs("nothing")));
    // The tab, 0x09, becomes the control picture 0x2409. DEL, 0x7F, lies outside that simple
    // offset and has its own picture, 0x2421.
    EXPECT_EQ(ZKPathUtilities::displayString(QByteArray("tab\there\x7f")), QStringLiteral("tab") + QChar(0x2409) + QStringLiteral("here") + QChar(0x2421));
    // C3 A9 is a complete "é", whereas the final C3 opens a two-byte sequence that never
    // continues. Only that stray byte is escaped; the valid part before it stays readable.
    EXPECT_EQ(ZKPathUtilities::displayString(QByteArray("\xc3\xa9\xc3")), QStringLiteral("é\\xC3")) << "a cut sequence";
    // These three bytes would decode to U+D800, a surrogate, which UTF-8 does not allow. Each byte
    // is therefore escaped on its own.
    EXPECT_EQ(ZKPathUtilities::displayString(QByteArray("\xed\xa0\x80")), QStringLiteral("\\xED\\xA0\\x80")) << "no surrogates";
}

TEST(ZKFileRep, IdentityHashAndArchive)
{
    TestDir t;
    t.file("a", "x");
    const auto a = ZKFileDesc::descNoResolve(t.abs("a"));
    // Taken before the rename below, so later matches have to rest on the node recorded here and
    // not on the name.
    const ZKFileRep r = ZKFileRep::rep(a);
    EXPECT_TRUE(r.matchesNodeID(a));
    EXPECT_TRUE(r.matchesDisplayName(QStringLiteral("a")));
    // A rename keeps the node: the representation still matches.
    ASSERT_TRUE(QFile::rename(t.abs("a"), t.abs("b")));
    const auto b = ZKFileDesc::descNoResolve(t.abs("b"));
    EXPECT_TRUE(r.matchesNodeID(b));
    EXPECT_EQ(r, ZKFileRep::rep(b));
    // Equal representations must hash alike even though their paths now differ; otherwise a QSet
    // could hold the same item twice or fail to find it.
    EXPECT_EQ(qHash(r), qHash(ZKFileRep::rep(b)));
    // Missing items are equal only by path.
    const ZKFileRep m1 = ZKFileRep::rep(ZKFileDesc::descNoResolve(t.abs("m"))), m2 = ZKFileRep::rep(ZKFileDesc::descNoResolve(t.abs("m")));
    EXPECT_EQ(m1, m2);
    EXPECT_NE(m1, r);
    EXPECT_FALSE(m1.matchesNodeID(a));

    // One existing and one missing item, so that the round trip covers both kinds of identity: by
    // node and by path.
    const QSet<ZKFileRep> set{r, m1};
    const QSet<ZKFileRep> back = ZKFileRep::unarchiveSet(ZKFileRep::archiveSet(set));
    EXPECT_EQ(back, set);
    // Wrong types are refused, not guessed.
    QVariantMap bad = r.archive();
    // Puts a QString where the archive expects another type. The entry has to be refused as a
    // whole, not converted.
    bad[QStringLiteral("path")] = QStringLiteral("/a/string");
    EXPECT_FALSE(ZKFileRep::unarchive(bad));
    EXPECT_FALSE(ZKFileRep::unarchive(QVariant(QStringLiteral("x"))));
    // Bad entries are dropped one by one without losing the rest: of the three values only the
    // untouched archive survives, so the set has one member.
    EXPECT_EQ(ZKFileRep::unarchiveSet(QVariantList{bad, r.archive(), 5}).size(), 1);
}

TEST(ZKFileDescArray, QuestionsAboutSelections)
{
    TestDir t;
    t.file("f.png", "x");
    t.dir("d");
    t.link("l", "f.png");
    const auto f = ZKFileDesc::descNoResolve(t.abs("f.png"));
    const auto d = ZKFileDesc::descNoResolve(t.abs("d"));
    const auto l = ZKFileDesc::descNoResolve(t.abs("l"));
    const auto root = ZKFileDesc::descNoResolve(QByteArray("/"));
    EXPECT_TRUE(containsFile({f, d}));
    EXPECT_FALSE(containsFile({d}));
    EXPECT_TRUE(containsDirectory({f, d}));
    EXPECT_FALSE(containsDirectory({f}));
    EXPECT_TRUE(containsImage({f}));
    EXPECT_TRUE(containsImagesOrMedia({d, f}));
    EXPECT_FALSE(containsPackage({f, d}));
    EXPECT_TRUE(containsAlias({f, l}));
    EXPECT_FALSE(containsAlias({f, d}));
    // Despite its wording this asks whether at least one item is not an alias. The list {l, f}
    // passes because of f although l is a link, and {l} alone fails. containsNoVolume is likewise
    // false for a list holding only the root.
    EXPECT_TRUE(containsNoAlias({l, f}));
    EXPECT_FALSE(containsNoAlias({l}));
    EXPECT_TRUE(containsVolume({f, root}));
    EXPECT_FALSE(containsNoVolume({root}));
    EXPECT_TRUE(containsWritableItem({f}));
    EXPECT_TRUE(containsMovableItem({f}));
    EXPECT_FALSE(containsMovableItem({root}));
    EXPECT_EQ(descsToPaths({f, d}), (QStringList{t.abs("f.png"), t.abs("d")}));
    EXPECT_EQ(descsToURLs({f}).first(), QUrl::fromLocalFile(t.abs("f.png")));
    ZKFileDescList files, folders;
    descsToFilesAndFolders({f, d, l}, &files, &folders);
    // The link goes with the files, since links are judged as themselves: f.png and l on one side,
    // d on the other.
    EXPECT_EQ(files.size(), 2);
    EXPECT_EQ(folders.size(), 1);
    EXPECT_EQ(dictionaryForDescs({f, d}).value(t.abs("d")), d);
}

TEST(ZKDefaultDirectory, XdgUserFoldersAndFallbacks)
{
    const QString home = QDir::homePath();
    // The test writes user-dirs.dirs straight into this folder. The variable must therefore point
    // to a scratch place before the tests run, or the user's own settings would be overwritten.
    const QString config = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"));
    QDir().mkpath(config);
    QFile f(config + QStringLiteral("/user-dirs.dirs"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Covers the forms a line can take: a comment, a path with $HOME to expand, an absolute path,
    // and an unquoted value that is ignored. Music therefore falls back to its default under the
    // home folder, as does Documents, which has no line.
    f.write("# comment\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\nXDG_DOWNLOAD_DIR=\"/srv/dl\"\nXDG_MUSIC_DIR=junk\n");
    // Closing flushes the buffer of QFile. Without it the lookups below could read an empty or
    // partial file.
    f.close();
    EXPECT_EQ(ZKDefaultDirectory::desktop()->path(), home + QStringLiteral("/Schreibtisch"));
    EXPECT_EQ(ZKDefaultDirectory::downloads()->path(), QStringLiteral("/srv/dl"));
    EXPECT_EQ(ZKDefaultDirectory::music()->path(), home + QStringLiteral("/Music"));
    EXPECT_EQ(ZKDefaultDirectory::documents()->path(), home + QStringLiteral("/Documents"));
    EXPECT_EQ(ZKDefaultDirectory::home()->path(), home);
    EXPECT_TRUE(ZKDefaultDirectory::home()->isHomeDirectory());
    EXPECT_TRUE(ZKDefaultDirectory::trash()->path().endsWith(QLatin1String("/Trash/files")));
    EXPECT_TRUE(ZKDefaultDirectory::computer()->isComputer());
    const ZKFileDescList vols = ZKDefaultDirectory::computerContents();
    for (const auto &v : vols)
        EXPECT_TRUE(v->isVolume()) << v->path().toStdString();
    EXPECT_FALSE(ZKDefaultDirectory::applicationDirectories().isEmpty());
}

// The file's answers are kept between calls, yet a rewritten, replaced or removed file is read
// again at the next call.
TEST(ZKDefaultDirectory, UserFoldersFollowTheirFile)
{
    const QString home = QDir::homePath();
    const QString config = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"));
    QDir().mkpath(config);
    const QString path = config + QStringLiteral("/user-dirs.dirs");
    // The QFile is closed, and so flushed, when the lambda returns; a lookup after the call sees
    // the full text. A failed ASSERT leaves only the lambda, not the test.
    const auto write = [&](const QString &target, const QByteArray &text) {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    };
    // Runs on every way out, including the early return of a failed ASSERT, so the file does not
    // change the answers in later tests.
    const auto restore = qScopeGuard([&] { QFile::remove(path); });
    // The rows run in order and each starts from the file the row before has left. They walk
    // through writing, writing the same text again, rewriting in place, replacing by rename,
    // removal and creation anew; shuffling them would test other transitions.
    const struct {
        const char *step;
        QByteArray text;      // null: the file is removed
        bool replace;         // written beside it and renamed over it
        QString desktop;
    } steps[] = {
        {"first", "XDG_DESKTOP_DIR=\"/srv/a\"\n", false, QStringLiteral("/srv/a")},
        {"asked again", "XDG_DESKTOP_DIR=\"/srv/a\"\n", false, QStringLiteral("/srv/a")},
        {"rewritten", "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n", false, home + QStringLiteral("/Bureau")},
        {"replaced", "XDG_DESKTOP_DIR=\"/srv/bb\"\n", true, QStringLiteral("/srv/bb")},
        {"removed", QByteArray(), false, home + QStringLiteral("/Desktop")},
        {"made again", "XDG_DESKTOP_DIR=\"/srv/c\"\n", false, QStringLiteral("/srv/c")},
    };
    for (const auto &s : steps) {
        // A null QByteArray means removal and is not the same as an empty text, which would leave
        // an empty file in place.
        if (s.text.isNull()) {
            QFile::remove(path);
        } else if (s.replace) {
            write(path + QStringLiteral(".new"), s.text);
            // The new file is in the same folder, so rename swaps it in as one step. The path then
            // leads to another node, a change that a watch on the old file alone could miss.
            ASSERT_EQ(::rename(QFile::encodeName(path + QStringLiteral(".new")).constData(), QFile::encodeName(path).constData()), 0);
        } else {
            write(path, s.text);
        }
        EXPECT_EQ(ZKDefaultDirectory::desktop()->path(), s.desktop) << s.step;
    }
}

TEST(ZKImageStore, EveryNamedIconAndItemHasAPicture)
{
    auto &s = ZKImageStore::sharedInstance();
    // Relies on the enum values running without gaps from Folder to Eject. A name added outside
    // that range would not be covered here.
    for (int n = ZKImageStore::Folder; n <= ZKImageStore::Eject; ++n) {
        const QPixmap pm = s.namedImage(ZKImageStore::Name(n), 32);
        EXPECT_FALSE(pm.isNull()) << n;
        EXPECT_FALSE(s.namedIcon(ZKImageStore::Name(n)).isNull()) << n;
    }
    TestDir t;
    t.file("a.txt");
    t.dir("d");
    t.link("broken", "nowhere");
    // Broken links and missing items must also get a picture, so that callers can draw any
    // descriptor without testing for null first.
    for (const char *n : {"a.txt", "d", "broken", "missing"})
        EXPECT_FALSE(s.iconImage(ZKFileDesc::descNoResolve(t.abs(n)), 48).isNull()) << n;
    EXPECT_FALSE(s.iconImage(ZKFileDesc::computer(), 16).isNull());
    // An unknown type has to fall back to some general icon instead of an empty pixmap.
    EXPECT_FALSE(s.iconForMimeType(QStringLiteral("no/such-type"), 16).isNull());
    // Cached by type and size: the same pixmap comes back.
    EXPECT_EQ(s.iconForMimeType(QStringLiteral("text/plain"), 24).cacheKey(), s.iconForMimeType(QStringLiteral("text/plain"), 24).cacheKey());
}

TEST(ZKImageStore, ALinkShowsItsTargetsIconWithTheLinkBadge)
{
    auto &s = ZKImageStore::sharedInstance();
    TestDir t;
    t.file("doc.txt", "x");
    t.dir("folder");
    t.link("doc-link", t.abs("doc.txt"));
    t.link("folder-link", t.abs("folder"));
    constexpr int size = 32;
    for (const auto &[link, target] : {std::pair{"doc-link", "doc.txt"}, std::pair{"folder-link", "folder"}}) {
        SCOPED_TRACE(link);
        // Both images are brought to the same format, so that the pixel comparison sees only
        // differences in content.
        const QImage plain = s.iconImage(ZKFileDesc::descNoResolve(t.abs(target)), size).toImage().convertToFormat(QImage::Format_ARGB32);
        const QImage linked = s.iconImage(ZKFileDesc::descNoResolve(t.abs(link)), size).toImage().convertToFormat(QImage::Format_ARGB32);
        // Has to hold before the loop, which reads both images at coordinates taken from the plain
        // one.
        ASSERT_EQ(linked.size(), plain.size());
        // The badge covers the lower left quarter; the rest is the target's icon as it is.
        bool badge = false, rest = true;
        for (int y = 0; y < plain.height(); ++y)
            for (int x = 0; x < plain.width(); ++x) {
                // y grows downwards, so the lower left quarter of a 32-pixel icon is x 0 to 15 and
                // y 16 to 31. One differing pixel there is enough to prove the badge; outside it a
                // single difference fails the test.
                const bool corner = x < plain.width() / 2 && y >= plain.height() / 2;
                if (corner)
                    badge |= linked.pixel(x, y) != plain.pixel(x, y);
                else
                    rest &= linked.pixel(x, y) == plain.pixel(x, y);
            }
        EXPECT_TRUE(badge);
        EXPECT_TRUE(rest);
    }
}

TEST(ZKLabelColorMgr, TheUserDefaultsShadeEachLabelColour)
{
    ZKUserDefaults &defaults = ZKUserDefaults::standardUserDefaults();
    ZKLabelColorMgr *m = ZKLabelColorMgr::sharedInstance();
    // Labels count from 1 and the list from 0, so label 6 is at index 5. The untouched defaults
    // are kept here to compare against.
    const QColor red = m->defaultColors()[5];     // label 6
    const QColor green = m->defaultColors()[1];   // label 2
    int announced = 0;
    const ZKObservation seen = ZKNotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(ZKLabelColorMgr::kNotificationName), m, [&](const ZKNotification &) { ++announced; });
    // The tests run in light surroundings: the first value of each pair applies.
    struct Case {
        const char *what;
        QVariantMap stored;
        std::function<bool(const QColor &)> redIs;
    };
    // Positive values lighten and negative ones darken: 0.5 gives a lighter red, -1.0 black. In
    // {0.0, 1.0} the light value is 0, so red stays red. Text instead of a list is ignored. The
    // 7.0 counts as the full 1.0 and gives white, and it also shows that a list with one value is
    // accepted.
    const Case cases[] = {
        {"lighter", {{QStringLiteral("6"), QVariantList{0.5, -1.0}}},
         [&](const QColor &c) { return c.lightnessF() > red.lightnessF() && c != QColor(Qt::white); }},
        {"black", {{QStringLiteral("6"), QVariantList{-1.0, 0.0}}}, [](const QColor &c) { return c == QColor(Qt::black); }},
        {"only a dark shade", {{QStringLiteral("6"), QVariantList{0.0, 1.0}}}, [&](const QColor &c) { return c == red; }},
        {"not numbers", {{QStringLiteral("6"), QStringLiteral("bright")}}, [&](const QColor &c) { return c == red; }},
        {"out of range", {{QStringLiteral("6"), QVariantList{7.0}}}, [](const QColor &c) { return c == QColor(Qt::white); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        defaults.setObject(ZKLabelColorMgr::kQOLabelColors, c.stored);
        // The colour may follow the stored value only after the event loop has run, so the test
        // polls for up to five seconds instead of checking at once.
        EXPECT_TRUE(QTest::qWaitFor([&] { return c.redIs(m->fillColor(6)); }, 5000)) << m->fillColor(6).name().toStdString();
        // Only label 6 is stored, so label 2 must keep its default colour through every case.
        EXPECT_EQ(m->fillColor(2), green);
    }
    EXPECT_GT(announced, 0);
    // Taking the key away must bring the default back, which also leaves no shade behind for later
    // tests.
    defaults.removeObjectForKey(ZKLabelColorMgr::kQOLabelColors);
    EXPECT_TRUE(QTest::qWaitFor([&] { return m->fillColor(6) == red; }, 5000));
}

// Worker pools follow the CPUs the process may use: pinned to one CPU, the reader and the attribute
// loader use one thread, whatever the machine has.
TEST(ZKCPUs, ThreadCountsFollowTheAffinityMask)
{
    cpu_set_t saved;
    ASSERT_EQ(::sched_getaffinity(0, sizeof saved, &saved), 0);
    const int allowed = CPU_COUNT(&saved);
    // Compared with the mask and not with the number of CPUs in the machine, which can be larger,
    // for example in a container or under taskset.
    EXPECT_EQ(ZKCPUs::usable(), allowed);
    EXPECT_EQ(ZKDirectoryReader::defaultThreads(), std::min(allowed, int(ZKDirectoryReader::kMaxThreads)));

    int first = 0;
    // Picks a CPU from the saved mask, because CPU 0 may not be among those allowed. The loop ends
    // because a running thread has at least one CPU in its mask.
    while (!CPU_ISSET(first, &saved))
        ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
    // Both counts are taken while pinned and checked only after the old mask is back, so a failed
    // check cannot leave the remaining tests on one CPU. Getting 1 here also shows that the count
    // is asked anew and not remembered from the first call.
    const int pinned = ZKCPUs::usable();
    const int readerThreads = ZKDirectoryReader::defaultThreads();
    ::sched_setaffinity(0, sizeof saved, &saved);
    EXPECT_EQ(pinned, 1);
    EXPECT_EQ(readerThreads, 1);
}

// The reader tells how many names it has seen: never fewer than the entries it has handed on, and
// the folder's entry count once every name is read, with one thread or several.
TEST(ZKDirectoryReader, ProgressRunsAheadOfTheEntriesAndEndsAtTheCount)
{
    struct Case {
        int files;
        int threads;
    };
    // The empty folder checks that the end is reported even when there is no entry to hand on. The
    // larger folder runs with one thread and with four, as only the latter can hand on entries
    // concurrently.
    for (const Case c : {Case{0, 1}, Case{10, 4}, Case{3000, 1}, Case{3000, 4}}) {
        SCOPED_TRACE(testing::Message() << c.files << " files, " << c.threads << " threads");
        TestDir t;
        t.dir("d");
        for (int i = 0; i < c.files; ++i)
            t.file("d/n" + QString::number(i));
        ZKDirectoryReader::Progress progress;
        std::mutex mutex;
        QSet<QByteArray> seen;
        bool behind = false;
        const int error = ZKDirectoryReader::read(QFile::encodeName(t.abs("d")), [&](ZKFileDescPtr desc, int) {
            // With several threads the callback can run on more than one at a time. The lock
            // guards both the set and the flag, neither of which is atomic.
            std::lock_guard lock(mutex);
            seen.insert(desc->nativeName());
            // Compared after the insert, so the entry just received counts too: when the third
            // name arrives, the reader must already have counted at least 3. Once set, the flag
            // stays set, and one lapse fails the test.
            behind = behind || progress.names.load() < seen.size();
        }, c.threads, nullptr, &progress);
        EXPECT_EQ(error, 0);
        EXPECT_FALSE(behind);
        // The set holds distinct names, so a missing entry shows up as a smaller size even when
        // the reader returns no error.
        EXPECT_EQ(seen.size(), c.files);
        EXPECT_TRUE(progress.allNames.load());
        EXPECT_EQ(progress.names.load(), c.files);
    }
}
