// Descriptors on real files in a temporary folder: names, links, hidden items, odd names,
// vanished items and special files.

#include "TestDir.h"
#include "Unprivileged.h"
#include "ZKFileAttributeLoader.h"
#include "ZKFileDesc.h"
#include "ZKPathUtilities.h"

#include <QFile>
#include <QTest>
#include <gtest/gtest.h>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// The fixture hands out paths as QString, while the system calls here and some expected values
// need bytes. UTF-8 is used whatever the locale, so this serves only paths that a QString can
// hold.
QByteArray enc(const QString &s) { return s.toUtf8(); }

// Creates a file from raw bytes, for names that are not valid UTF-8 and so cannot pass through a
// QString. The return type must stay void because ASSERT_ macros leave with a plain return. They
// leave only this helper: the calling test records the failure and goes on.
void makeFile(const QByteArray &path, const QByteArray &content = {})
{
    // O_EXCL makes the call fail if the name is already taken, so a leftover item cannot pass for
    // the one the test wanted.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << path.toStdString();
    // With the default empty content this writes 0 bytes and expects 0 back, so an empty file goes
    // through the same check.
    ASSERT_EQ(::write(fd, content.constData(), content.size()), content.size());
    ::close(fd);
}
} // namespace

// Works on path text alone: the listed paths need not exist. Normalising drops doubled and
// trailing slashes, removes "." and lets ".." take away the component before it, so "/a/b/.."
// gives "/a", and "/.." stays at "/". Names that merely contain dots, such as "..b" or "b.", must
// come through untouched.
TEST(ZKFileDesc, PathsAreNormalisedByNameAndKeptOtherwise)
{
    struct Case { const char *in; const char *out; };
    const Case cases[] = {
        {"/", "/"}, {"/a/b", "/a/b"}, {"/a//b/", "/a/b"}, {"/a/./b", "/a/b"}, {"/a/b/..", "/a"},
        {"/..", "/"}, {"//", "/"}, {"/a/.b", "/a/.b"}, {"/a/..b", "/a/..b"}, {"/a/b.", "/a/b."},
    };
    for (const Case &c : cases) {
        const auto d = ZKFileDesc::descNoResolve(QByteArray(c.in));
        ASSERT_TRUE(d) << c.in;
        EXPECT_EQ(d->nativePath(), QByteArray(c.out)) << c.in;
    }
    EXPECT_FALSE(ZKFileDesc::descNoResolve(QByteArray()));
    // The explicit length keeps the bytes after the NUL. Without it QByteArray would stop at the
    // NUL and the test would pass a harmless "/tmp/a", which is not the case meant here.
    EXPECT_FALSE(ZKFileDesc::descNoResolve(QByteArray("/tmp/a\0/etc/passwd", 19))) << "a NUL would name another item";
    const QByteArray normal("/already/normal");
    // EXPECT_EQ on two char pointers compares addresses, not text. Equal addresses show that an
    // already normal path still uses the caller's implicitly shared buffer. Any rewrite of the
    // path, even to the same bytes, would detach it and fail here.
    EXPECT_EQ(ZKFileDesc::descNoResolve(normal)->nativePath().constData(), normal.constData()) << "shared, not copied";
}

TEST(ZKFileDesc, NamesParentsAndComponents)
{
    const auto d = ZKFileDesc::descNoResolve(QStringLiteral("/home/u/report.final.txt"));
    EXPECT_EQ(d->name(), QStringLiteral("report.final.txt"));
    EXPECT_EQ(d->extension(), QStringLiteral("txt"));
    EXPECT_EQ(d->parentDesc()->path(), QStringLiteral("/home/u"));
    const auto comps = d->pathComponents();
    // The four components are "/", "/home", "/home/u" and the full path. Each is a descriptor of
    // its own with a complete path, not a bare name.
    ASSERT_EQ(comps.size(), 4);
    EXPECT_EQ(comps.first()->nativePath(), QByteArray("/"));
    EXPECT_EQ(comps.last()->nativePath(), d->nativePath());
    // The root ends the parent chain with a null descriptor, so code that walks upwards has to
    // test for null.
    EXPECT_FALSE(ZKFileDesc::descNoResolve(QByteArray("/"))->parentDesc());
    // The dot that starts a name does not open an extension; otherwise ".profile" would have the
    // extension "profile".
    EXPECT_EQ(ZKFileDesc::descNoResolve(QByteArray("/home/.profile"))->extension(), QString());
}

// Follows three awkward names through the descriptor: bytes that are not UTF-8, a line break, and
// a name of the greatest usual length. The native path has to stay byte for byte the same, while
// displayName may replace what cannot be shown. An ordinary accented name serves as the
// counter-example.
TEST(ZKFileDesc, OddNamesKeepTheirBytesAndShowEscaped)
{
    TestDir t;
    const QByteArray dir = enc(t.path());
    const QByteArray invalid = dir + "/bad\xff\xfe.txt";
    const QByteArray newline = dir + "/two\nlines";
    const QByteArray longName = dir + '/' + QByteArray(251, 'x') + ".txt";  // 255 bytes
    makeFile(invalid, "a");
    makeFile(newline, "b");
    makeFile(longName, "c");

    const auto bad = ZKFileDesc::descNoResolve(invalid);
    EXPECT_FALSE(bad->pathIsUtf8());
    EXPECT_EQ(bad->nativePath(), invalid);
    EXPECT_EQ(bad->displayName(), QStringLiteral("bad\\xFF\\xFE.txt"));
    EXPECT_TRUE(bad->isValid());
    EXPECT_EQ(bad->size(), 1u);
    // The URL and the dictionary key carry the bytes exactly and come back unchanged.
    EXPECT_EQ(ZKFileDesc::descWithURL(bad->URL())->nativePath(), invalid);
    EXPECT_TRUE(bad->dictionaryKey().startsWith(QLatin1String("raw:")));
    // mid(4) skips the four characters of "raw:". What remains is percent-encoded ASCII, so
    // toLatin1 loses nothing and decoding must give back the original bytes, 0xFF and 0xFE
    // included.
    EXPECT_EQ(QByteArray::fromPercentEncoding(bad->dictionaryKey().mid(4).toLatin1()), invalid);

    const auto nl = ZKFileDesc::descNoResolve(newline);
    EXPECT_TRUE(nl->isValid());
    EXPECT_EQ(nl->name(), QStringLiteral("two\nlines"));
    // The line feed, 0x0A, is shown as the control picture at 0x2400 + 0x0A = 0x240A, which keeps
    // the shown name on one line. name() still returns the real line feed.
    EXPECT_EQ(nl->displayName(), QStringLiteral("two") + QChar(0x240A) + QStringLiteral("lines"));
    EXPECT_EQ(ZKFileDesc::descWithURL(nl->URL())->nativePath(), newline);

    const auto lg = ZKFileDesc::descNoResolve(longName);
    EXPECT_TRUE(lg->isValid());
    EXPECT_EQ(lg->nativeName().size(), 255);

    // The literal percent sign tests the URL round trip: it has to be encoded itself, or decoding
    // would take it for the start of an escape.
    const auto utf = ZKFileDesc::descNoResolve(t.file(QStringLiteral("Ünïcödé 100%.txt"), "x"));
    EXPECT_TRUE(utf->pathIsUtf8());
    EXPECT_EQ(utf->displayName(), QStringLiteral("Ünïcödé 100%.txt"));
    // A path in valid UTF-8 is its own key. The "raw:" prefix marks only paths that a QString
    // cannot carry, so the two kinds of key can be told apart: an absolute path starts with a
    // slash.
    EXPECT_EQ(utf->dictionaryKey(), utf->path());
    EXPECT_EQ(ZKFileDesc::descWithURL(utf->URL())->nativePath(), utf->nativePath());
    // The fixture removes files by QString names, which cannot spell this one.
    ::unlink(invalid.constData());
}

TEST(ZKFileDesc, KindsOfRealItems)
{
    TestDir t;
    t.file("f.txt", "hello");
    t.dir("d");
    t.link("lf", "f.txt");
    t.link("ld", "d");
    t.file("app.desktop", "[Desktop Entry]\n");
    ASSERT_EQ(::mkfifo(enc(t.abs("fifo")).constData(), 0644), 0);

    struct Case { const char *name; bool file, dir, alias, special; };
    // Links are judged as themselves, not by their target: "ld" points to a folder, yet counts as
    // a file and an alias and not as a directory. The FIFO is both a file and a special file, so
    // isFile alone does not mean that an item may be opened and read.
    const Case cases[] = {
        {"f.txt", true, false, false, false}, {"d", false, true, false, false},
        {"lf", true, false, true, false},     {"ld", true, false, true, false},
        {"fifo", true, false, false, true},
    };
    for (const Case &c : cases) {
        const auto d = ZKFileDesc::descNoResolve(t.abs(c.name));
        EXPECT_TRUE(d->isValid()) << c.name;
        EXPECT_EQ(d->isFile(), c.file) << c.name;
        EXPECT_EQ(d->isDirectory(), c.dir) << c.name;
        EXPECT_EQ(d->isAlias(), c.alias) << c.name;
        EXPECT_EQ(d->isSpecialFile(), c.special) << c.name;
        EXPECT_FALSE(d->isPackage()) << c.name;
        EXPECT_FALSE(d->isVolume()) << c.name;
    }
    EXPECT_TRUE(ZKFileDesc::descNoResolve(t.abs("app.desktop"))->isApplication());
    EXPECT_EQ(ZKFileDesc::descNoResolve(t.abs("d"))->typeIdentifier(), QStringLiteral("inode/directory"));
    EXPECT_EQ(ZKFileDesc::descNoResolve(t.abs("f.txt"))->typeIdentifier(), QStringLiteral("text/plain"));
    EXPECT_TRUE(ZKFileDesc::descNoResolve(t.abs("f.txt"))->isText());
    EXPECT_TRUE(ZKFileDesc::descNoResolve(QByteArray("/"))->isVolume());
    // A FIFO is never opened: asking for its type by content answers at once.
    EXPECT_EQ(ZKFileDesc::descNoResolve(t.abs("fifo"))->mimeTypeByContent().name(), QStringLiteral("inode/fifo"));
    // /dev/null stands in for device nodes because it is there already; making one would need
    // privileges. Its type has to come from the kind of node, since it holds no content to
    // examine.
    const auto sock = ZKFileDesc::descNoResolve(QByteArray("/dev/null"));
    EXPECT_TRUE(sock->isSpecialFile());
    EXPECT_EQ(sock->mimeTypeByContent().name(), QStringLiteral("inode/chardevice"));
}

// Pins down the caching contract: the first question reads the attributes, later ones reuse them,
// and only refresh() or a new descriptor from freshDesc() sees changes made on disk.
TEST(ZKFileDesc, AttributesAreCachedUntilRefresh)
{
    TestDir t;
    t.file("f", "12345");
    t.setTime("f", QDateTime(QDate(2020, 5, 17), QTime(10, 30), Qt::UTC));
    const auto d = ZKFileDesc::descNoResolve(t.abs("f"));
    EXPECT_EQ(d->size(), 5u);
    EXPECT_EQ(d->modificationDate(), QDateTime(QDate(2020, 5, 17), QTime(10, 30), Qt::UTC));
    // The size and date were read above, so the old mode may already be held. The refresh below is
    // what lets 0640 show.
    t.setMode("f", 0640);
    d->refresh();
    EXPECT_EQ(d->permissions(), 0640u);
    // A new file belongs to the effective user of the process that made it, so this holds for root
    // and for ordinary users alike.
    EXPECT_EQ(d->ownerID(), ::geteuid());
    EXPECT_FALSE(d->ownerName().isEmpty());
    t.file("f", "1234567890");
    EXPECT_EQ(d->size(), 5u) << "cached";
    d->refresh();
    EXPECT_EQ(d->size(), 10u);
    EXPECT_EQ(d->freshDesc()->size(), 10u);
}

TEST(ZKFileDesc, VanishedItemAnswersInvalidEverywhere)
{
    TestDir t;
    t.file("gone", "x");
    const auto d = ZKFileDesc::descNoResolve(t.abs("gone"));
    // This question is needed for more than its answer: it loads the attributes while the file
    // exists. Without it nothing would be cached when the file goes, and the next isValid() would
    // already find it missing.
    EXPECT_TRUE(d->isValid());
    QFile::remove(t.abs("gone"));
    EXPECT_TRUE(d->isValid()) << "cached until refresh";
    // stillExists() asks the disk even though the cached attributes still call the item valid.
    // That is why the two answers differ until refresh().
    EXPECT_FALSE(d->stillExists());
    d->refresh();
    EXPECT_FALSE(d->isValid());
    EXPECT_EQ(d->error(), ENOENT);
    EXPECT_FALSE(d->isFile());
    EXPECT_FALSE(d->isDirectory());
    // isWritable and isReadOnly are not opposites. For a missing item both are false, so neither
    // may be derived by negating the other.
    EXPECT_FALSE(d->isWritable());
    EXPECT_FALSE(d->isReadOnly());
    EXPECT_FALSE(d->nodeID().isValid());
    EXPECT_FALSE(d->modificationDate().isValid());
    EXPECT_EQ(d->size(), 0u);
    EXPECT_EQ(d->ownerName(), QString());
    EXPECT_TRUE(d->tags().isEmpty());
    EXPECT_EQ(d->descResolveIfAlias(), d);
    // Neither item exists, so neither has a valid node. Two invalid nodes must not count as the
    // same one, or missing items would all compare equal.
    EXPECT_FALSE(d->isEqualToDesc(ZKFileDesc::descNoResolve(t.abs("other"))));
    // The name comes from the path and not from the disk, so it outlives the file.
    EXPECT_EQ(d->name(), QStringLiteral("gone"));
}

TEST(ZKFileDesc, LinksResolveBreakAndLoopWithoutHanging)
{
    TestDir t;
    t.file("dir/target.txt", "t");
    t.link("rel", "dir/target.txt");
    t.link("chain", "rel");
    // A relative target counts from the folder that holds the link: "dir/up" leads to dir/../rel,
    // which is "rel", and that leads on to dir/target.txt.
    t.link("dir/up", "../rel");
    t.link("broken", "nowhere");
    t.link("loopA", "loopB");
    t.link("loopB", "loopA");
    t.link("self", "self");

    const QByteArray target = enc(t.abs("dir/target.txt"));
    for (const char *name : {"rel", "chain", "dir/up"}) {
        // Starting at -1 shows that success really writes 0. The failing cases below start at 0
        // for the opposite reason, so that the error code has to be written too.
        int err = -1;
        const auto r = ZKFileDesc::descNoResolve(t.abs(name))->descResolveIfAlias(&err);
        ASSERT_TRUE(r) << name;
        EXPECT_EQ(err, 0);
        EXPECT_EQ(r->nativePath(), target) << name;
        EXPECT_FALSE(r->isAlias());
    }
    int err = 0;
    EXPECT_FALSE(ZKFileDesc::descNoResolve(t.abs("broken"))->descResolveIfAlias(&err));
    EXPECT_EQ(err, ENOENT);
    EXPECT_TRUE(ZKFileDesc::descNoResolve(t.abs("broken"))->isBrokenAlias());
    // loopA and loopB point at each other and "self" points at itself. Resolving has to give up
    // with ELOOP and a null result instead of following them for ever.
    for (const char *name : {"loopA", "self"}) {
        err = 0;
        EXPECT_FALSE(ZKFileDesc::descResolve(t.abs(name), &err)) << name;
        EXPECT_EQ(err, ELOOP) << name;
    }
    // Not a link: the same descriptor comes back.
    const auto plain = ZKFileDesc::descNoResolve(target);
    EXPECT_EQ(plain->descResolveIfAlias(), plain);
}

TEST(ZKFileDesc, InvisibleByDotOrByTheFoldersHiddenFile)
{
    TestDir t;
    t.file("visible");
    t.file(".dot");
    t.file("listed");
    t.file("crlf");
    t.file("sub/listed");  // the same name in another folder stays visible
    // The second entry ends in CR LF, so the carriage return has to be dropped before "crlf" can
    // match. The last entry names no existing file and must do no harm.
    t.file(".hidden", "listed\ncrlf\r\nnot-there\n");
    EXPECT_FALSE(ZKFileDesc::descNoResolve(t.abs("visible"))->isInvisible());
    EXPECT_TRUE(ZKFileDesc::descNoResolve(t.abs(".dot"))->isInvisible());
    EXPECT_TRUE(ZKFileDesc::descNoResolve(t.abs("listed"))->isInvisible());
    EXPECT_TRUE(ZKFileDesc::descNoResolve(t.abs("crlf"))->isInvisible());
    EXPECT_FALSE(ZKFileDesc::descNoResolve(t.abs("sub/listed"))->isInvisible());

    // Changing ".hidden" shows after a refresh (the cached list is read again when the file changes).
    const auto listed = ZKFileDesc::descNoResolve(t.abs("listed"));
    // The new list differs in size as well as in time, 8 bytes against 23, so the change can be
    // noticed even if both versions were written at nearly the same moment.
    ASSERT_TRUE(QFile::remove(t.abs(".hidden")));
    t.file(".hidden", "visible\n");
    listed->refresh();
    EXPECT_FALSE(listed->isInvisible());
    EXPECT_TRUE(ZKFileDesc::descNoResolve(t.abs("visible"))->isInvisible());

    // The bulk loader reads the same answer.
    ZKFileDescList all{ZKFileDesc::descNoResolve(t.abs("visible")), ZKFileDesc::descNoResolve(t.abs("crlf"))};
    ZKFileAttributeLoader::loadBlocking(all, 2);
    EXPECT_TRUE(all[0]->isInvisible());
    EXPECT_FALSE(all[1]->isInvisible());
}

// Opening a FIFO for reading blocks until some process opens it for writing. If the list were
// opened without first checking what kind of item it is, this test would hang rather than fail.
TEST(ZKFileDesc, HiddenFileThatIsAFifoIsNeverOpened)
{
    TestDir t;
    t.file("a");
    ASSERT_EQ(::mkfifo(enc(t.abs(".hidden")).constData(), 0644), 0);
    EXPECT_FALSE(ZKFileDesc::descNoResolve(t.abs("a"))->isInvisible());
}

// Two descriptors are equal if their normalised paths match or if they lead to the same node. The
// node is what catches hard links and routes through a linked folder, where the path text differs.
TEST(ZKFileDesc, EqualityByPathOrNode)
{
    TestDir t;
    t.file("real/f", "x");
    t.link("alias", "real");
    t.hardLink("hard", "real/f");
    const auto f = ZKFileDesc::descNoResolve(t.abs("real/f"));
    EXPECT_TRUE(f->isEqualToDesc(ZKFileDesc::descNoResolve(t.abs("real//f"))));
    EXPECT_TRUE(f->isEqualToDesc(ZKFileDesc::descNoResolve(t.abs("alias/f")))) << "same node through a linked folder";
    EXPECT_TRUE(f->isEqualToDesc(ZKFileDesc::descNoResolve(t.abs("hard"))));
    EXPECT_FALSE(f->isEqualToDesc(ZKFileDesc::descNoResolve(t.abs("alias")))) << "a link is not its target";
    EXPECT_FALSE(f->isEqualToDesc(nullptr));
    const ZKFileDescList a{f, ZKFileDesc::descNoResolve(t.abs("real"))};
    const ZKFileDescList b{ZKFileDesc::descNoResolve(t.abs("real")), ZKFileDesc::descNoResolve(t.abs("real/f"))};
    EXPECT_TRUE(ZKFileDesc::isEqualToDescs(a, b, false));
    // The last argument decides whether order counts. The lists hold the same two items, but a
    // starts with the file and b with the folder, so they match with false and differ with true.
    EXPECT_FALSE(ZKFileDesc::isEqualToDescs(a, b, true));
}

TEST(ZKFileDesc, ParentTestIsAnAncestorTestOnWholeComponents)
{
    TestDir t;
    t.dir("a/b/c");
    t.dir("ab");
    t.link("la", "a");
    const auto a = ZKFileDesc::descNoResolve(t.abs("a"));
    EXPECT_TRUE(a->isParentOfDesc(ZKFileDesc::descNoResolve(t.abs("a/b"))));
    EXPECT_TRUE(a->isParentOfDesc(ZKFileDesc::descNoResolve(t.abs("a/b/c")))) << "any depth";
    // The text of la/b/c does not begin with the path of a, so comparing strings cannot find this
    // ancestor; the nodes of the folders on the way up have to be compared.
    EXPECT_TRUE(a->isParentOfDesc(ZKFileDesc::descNoResolve(t.abs("la/b/c")))) << "through a link";
    EXPECT_FALSE(a->isParentOfDesc(ZKFileDesc::descNoResolve(t.abs("ab")))) << "a prefix is not a parent";
    EXPECT_FALSE(a->isParentOfDesc(a));
    EXPECT_FALSE(ZKFileDesc::descNoResolve(t.abs("a/b"))->isParentOfDesc(a));
    EXPECT_TRUE(ZKFileDesc::descNoResolve(QByteArray("/"))->isParentOfDesc(a));
}

TEST(ZKFileDesc, AccessFollowsPermissionsForOrdinaryUsers)
{
    TestDir t;
    t.file("ro", "x");
    t.setMode("ro", 0444);
    const auto d = ZKFileDesc::descNoResolve(t.abs("ro"));
    EXPECT_TRUE(d->isReadable());
    EXPECT_FALSE(d->isReadOnly()) << "read-only means the volume or an immutable flag";
    // Root passes write checks whatever the mode bits say, so the refusal can only be tested as an
    // ordinary user. The descriptor is made anew inside, so that it does not reuse access answers
    // obtained outside.
    runAsUnprivileged([&] {
        const auto ro = ZKFileDesc::descNoResolve(t.abs("ro"));
        EXPECT_TRUE(ro->isReadable());
        EXPECT_FALSE(ro->isWritable());
        EXPECT_FALSE(ro->isExecutable());
    });
}

TEST(ZKFileDesc, BulkLoaderMatchesLazyReads)
{
    TestDir t;
    ZKFileDescList many, single;
    for (int i = 0; i < 1500; ++i) {
        // Spreads the files over three folders of 500, with sizes from 0 to 16 bytes. File 20, for
        // example, becomes d2/f20 with 3 bytes. Varied sizes would reveal results stored with the
        // wrong descriptor.
        const QString n = QStringLiteral("d%1/f%2").arg(i % 3).arg(i);
        t.file(n, QByteArray(i % 17, 'x'));
        many.append(ZKFileDesc::descNoResolve(t.abs(n)));
        // A second descriptor for the same path keeps the comparison honest: the loader fills one,
        // and the other reads its attributes by itself when first asked.
        single.append(ZKFileDesc::descNoResolve(t.abs(n)));
    }
    // A missing item must count as loaded too, with a failed result. Otherwise the check of
    // attrsIfLoaded below would stop at the last entry.
    many.append(ZKFileDesc::descNoResolve(t.abs("missing")));
    single.append(ZKFileDesc::descNoResolve(t.abs("missing")));
    ZKFileAttributeLoader::loadBlocking(many, 4);
    for (qsizetype i = 0; i < many.size(); ++i) {
        // Has to come before the getters: they read missing attributes on demand and would hide an
        // entry that the loader had skipped.
        ASSERT_TRUE(many[i]->attrsIfLoaded());
        EXPECT_EQ(many[i]->isValid(), single[i]->isValid());
        EXPECT_EQ(many[i]->size(), single[i]->size());
        EXPECT_EQ(many[i]->nodeID(), single[i]->nodeID());
    }
    EXPECT_FALSE(many.last()->isValid());

    // The asynchronous form reports on the main thread once everything is read.
    ZKFileDescList fresh;
    for (const auto &d : single)
        fresh.append(d->freshDesc());
    QObject ctx;
    bool done = false;
    ZKFileAttributeLoader::load(fresh, &ctx, [&] { done = true; });
    // The wait runs the event loop, which the completion callback needs in order to arrive on this
    // thread. A plain sleep would block it until the time ran out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 20000));
    for (const auto &d : fresh)
        EXPECT_TRUE(d->attrsIfLoaded());
}

TEST(ZKFileDesc, ComputerRootIsAVirtualFolder)
{
    const auto c = ZKFileDesc::computer();
    EXPECT_TRUE(c->isComputer());
    EXPECT_TRUE(c->isDirectory());
    EXPECT_TRUE(c->isValid());
    EXPECT_FALSE(c->parentDesc());
    EXPECT_EQ(c->displayName(), QStringLiteral("Computer"));
    // The computer counts as an ancestor of "/", although "/" itself reports no parent. The
    // relation therefore cannot be found by walking parentDesc() upwards.
    EXPECT_TRUE(c->isParentOfDesc(ZKFileDesc::descNoResolve(QByteArray("/"))));
    EXPECT_FALSE(c->isEqualToDesc(ZKFileDesc::descNoResolve(QByteArray("/"))));
}

TEST(ZKFileDesc, TheNameWhenCreatedStaysWithTheDescriptorAcrossARename)
{
    TestDir t;
    t.file("before.txt", "x");
    const ZKFileDescPtr before = ZKFileDesc::descNoResolve(t.abs("before.txt"));
    // Loads the node while the old name still exists. After the rename the old path leads nowhere,
    // and only the node already held can show that both descriptors mean one file.
    before->refresh();
    ASSERT_EQ(::rename(QFile::encodeName(t.abs("before.txt")).constData(), QFile::encodeName(t.abs("after.txt")).constData()), 0);
    const ZKFileDescPtr after = ZKFileDesc::descNoResolve(t.abs("after.txt"));
    EXPECT_TRUE(before->isEqualToDesc(after));
    EXPECT_EQ(before->nameWhenCreated(), QStringLiteral("before.txt"));
    EXPECT_EQ(after->nameWhenCreated(), QStringLiteral("after.txt"));
}
