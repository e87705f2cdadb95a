// Compressing and expanding: every format round-trips, archives never land on an existing name,
// and expansion never writes outside its destination.

#include "EngineTestSupport.h"
#include "QOCompress.h"

#include <archive.h>
#include <archive_entry.h>
#include <unistd.h>

namespace {
// Runs to its end on the calling thread. With an empty dst the engine picks the place and the name
// itself: the tests below find the archive beside its source.
QVariantMap compress(const QList<QString> &sources, const QString &dst, int format,
                     std::shared_ptr<QOOperationControl> c = autoControl())
{
    QList<QByteArray> s;
    for (const QString &p : sources)
        s << N(p);
    return QOCompress(s, N(dst), format, c).run();
}

QVariantMap expand(const QString &archive, const QString &dest, std::shared_ptr<QOOperationControl> c = autoControl())
{
    return QOExpand({N(archive)}, {N(dest)}, c).run();
}

// Writes a tar archive with the given entries: {path, content, symlink target, hardlink target}.
struct RawEntry {
    QByteArray path;
    QByteArray content;
    QByteArray symlink;
    QByteArray hardlink;
    // All twelve mode bits, set-id and sticky included, so 06755 is a valid value.
    unsigned mode = 0644;
    bool directory = false;
};
// The first filled field decides the kind of an entry: symlink, then hardlink, then directory,
// else a regular file. The function returns void because ASSERT_EQ needs that; a failed open ends
// only this helper, not the test that called it.
void writeTar(const QString &path, const std::vector<RawEntry> &entries)
{
    archive *a = archive_write_new();
    archive_write_set_format_pax_restricted(a);
    ASSERT_EQ(archive_write_open_filename(a, N(path).constData()), ARCHIVE_OK);
    for (const RawEntry &r : entries) {
        archive_entry *e = archive_entry_new();
        archive_entry_set_pathname(e, r.path.constData());
        if (!r.symlink.isEmpty()) {
            archive_entry_set_filetype(e, AE_IFLNK);
            archive_entry_set_symlink(e, r.symlink.constData());
        } else if (!r.hardlink.isEmpty()) {
            archive_entry_set_filetype(e, AE_IFREG);
            archive_entry_set_hardlink(e, r.hardlink.constData());
        } else if (r.directory) {
            archive_entry_set_filetype(e, AE_IFDIR);
        } else {
            archive_entry_set_filetype(e, AE_IFREG);
            // A tar header stands before the data and carries its length, so the size must be set
            // before the header is written.
            archive_entry_set_size(e, r.content.size());
        }
        archive_entry_set_perm(e, r.mode);
        // Owned by whoever expands it: the case where nothing but the expander's care drops set-id bits.
        archive_entry_set_uid(e, ::geteuid());
        archive_entry_set_gid(e, ::getegid());
        archive_write_header(a, e);
        if (!r.content.isEmpty() && r.symlink.isEmpty() && r.hardlink.isEmpty())
            archive_write_data(a, r.content.constData(), size_t(r.content.size()));
        archive_entry_free(e);
    }
    // Closing writes the end of the archive and flushes it; the expander may open the file only
    // after this.
    archive_write_close(a);
    archive_write_free(a);
}
} // namespace

TEST(QOCompress, EveryFormatRoundTrips)
{
    for (int format = 1; format <= 19; ++format) {
        if (format == 2)
            continue;   // with a password: below
        SCOPED_TRACE(format);
        // A new folder for each format keeps the archive's name free, so the result is "tree."
        // plus the extension and not a numbered name.
        TestDir t;
        t.file("work/report.txt", "report");
        t.file("work/tree/inner.txt", "inner");
        t.link("work/tree/link", "inner.txt");
        const QVariantMap r = compress({t.abs("work/tree")}, QString(), format);
        if (format == 4 && r.contains(kKeyError))
            continue;   // XAR needs libxml2 in the library; without it the error is the answer
        ASSERT_FALSE(r.contains(kKeyError)) << r[kKeyError].toString().toStdString();
        const QStringList made = urlsToPaths(r[kKeyResultURLs]);
        // Guards made[0] below: an empty list would be read out of range.
        ASSERT_EQ(made.size(), 1);
        EXPECT_EQ(made[0], t.abs("work/tree.") + QOCompress::extensionForFormat(format));
        t.dir("out");
        const QVariantMap x = expand(made[0], t.abs("out"));
        ASSERT_FALSE(x.contains(kKeyError)) << x[kKeyError].toString().toStdString();
        // A single top-level item lands directly in the destination under its own name, with no
        // folder around it.
        EXPECT_EQ(urlsToPaths(x[kKeyResultURLs]), QStringList{t.abs("out/tree")});
        EXPECT_EQ(t.read("out/tree/inner.txt"), "inner");
        if (format != 3) {   // 7-Zip keeps links as files of text in some builds
            EXPECT_TRUE(S_ISLNK(lstatOf(t.abs("out/tree/link")).st_mode));
        }
        EXPECT_TRUE(leftovers(t.path()).isEmpty());
    }
}

TEST(QOCompress, SeveralItemsMakeAnArchiveAndExpandIntoAFolderOfTheirOwn)
{
    TestDir t;
    t.file("w/a.txt", "a");
    t.file("w/b.txt", "b");
    // Takes the default name for several items, which pushes the new archive on to "Archive
    // 2.zip".
    t.file("w/Archive.zip", "in the way");
    const QVariantMap r = compress({t.abs("w/a.txt"), t.abs("w/b.txt")}, QString(), 1);
    EXPECT_EQ(urlsToPaths(r[kKeyResultURLs]), QStringList{t.abs("w/Archive 2.zip")});
    EXPECT_EQ(t.read("w/Archive.zip"), "in the way");
    // The destination still holds the a.txt and b.txt that went in. Two top-level items get a
    // folder named after the archive, so they do not collide with them.
    const QVariantMap x = expand(t.abs("w/Archive 2.zip"), t.abs("w"));
    EXPECT_EQ(urlsToPaths(x[kKeyResultURLs]), QStringList{t.abs("w/Archive 2")});
    EXPECT_EQ(t.read("w/Archive 2/a.txt"), "a");
    EXPECT_EQ(t.read("w/Archive 2/b.txt"), "b");
}

TEST(QOCompress, AZipWithAPasswordNeedsIt)
{
    TestDir t;
    t.file("w/secret.txt", "hidden-content");
    auto control = std::make_shared<QOOperationControl>();
    QString answer = QStringLiteral("open sesame");
    int asked = 0;
    // The handler captures by reference, so changing the answer further down changes what the same
    // control replies in later runs. It also keeps the control from owning itself through its own
    // handler.
    control->setAskHandler([&](quint64 id, const QOQuestion &q) {
        EXPECT_EQ(q.kind, QOQuestionKind::Password);
        ++asked;
        // An empty answer stands for a user who gives no password, and is sent as an abort.
        control->answer(id, QOAnswer{answer.isEmpty() ? QOResponseAbort : QOResponseContinue, false, answer});
    });
    const QVariantMap r = compress({t.abs("w/secret.txt")}, QString(), 2, control);
    if (r.contains(kKeyError))
        GTEST_SKIP() << "this libarchive cannot encrypt: " << r[kKeyError].toString().toStdString();
    ASSERT_EQ(asked, 1);
    const QString zip = urlsToPaths(r[kKeyResultURLs]).value(0);
    QFile f(zip);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_FALSE(f.readAll().contains("hidden-content"));
    // without the password nothing is expanded, and nothing is left
    t.dir("no");
    answer.clear();
    EXPECT_TRUE(expand(zip, t.abs("no"), control).contains(kKeyError));
    // QDir::isEmpty passes over hidden entries unless told otherwise, and the unpacking folder has
    // a name that starts with a dot.
    EXPECT_TRUE(QDir(t.abs("no")).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    // with it, the file comes back
    t.dir("yes");
    answer = QStringLiteral("open sesame");
    EXPECT_FALSE(expand(zip, t.abs("yes"), control).contains(kKeyError));
    EXPECT_EQ(t.read("yes/secret.txt"), "hidden-content");
}

TEST(QOExpand, NeverWritesOutsideItsDestination)
{
    struct Case { const char *what; std::vector<RawEntry> entries; };
    // Unpacking happens in a hidden folder inside dest, so links are aimed at different depths.
    // From dest, "../outside" is the real outside folder; from the hidden folder one level down,
    // it takes "../../outside/victim.txt" to reach the victim. The dot-dot case has a good entry
    // first, to show that one bad entry takes back what was already unpacked.
    const std::vector<Case> cases = {
        {"dot-dot", {{"ok.txt", "ok", {}, {}}, {"../evil.txt", "evil", {}, {}}}},
        {"absolute", {{"/tmp/ombrix-evil-absolute.txt", "evil", {}, {}}}},
        {"through a link", {{"link", {}, "../outside", {}}, {"link/evil.txt", "evil", {}, {}}}},
        {"hard link out", {{"h", {}, {}, "../../outside/victim.txt"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TestDir t;
        t.file("outside/victim.txt", "victim");
        t.dir("dest");
        writeTar(t.abs("bad.tar"), c.entries);
        const QVariantMap x = expand(t.abs("bad.tar"), t.abs("dest"));
        EXPECT_TRUE(x.contains(kKeyError));
        EXPECT_TRUE(x[kKeyResultURLs].toList().isEmpty());
        EXPECT_FALSE(t.exists("evil.txt"));
        EXPECT_FALSE(t.exists("outside/evil.txt"));
        EXPECT_FALSE(QFile::exists(QStringLiteral("/tmp/ombrix-evil-absolute.txt")));
        EXPECT_EQ(t.read("outside/victim.txt"), "victim");
        // Catches an entry that climbed out of the hidden folder but stayed in dest: "../evil.txt"
        // seen from there is dest/evil.txt.
        EXPECT_TRUE(QDir(t.abs("dest")).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    }
}

TEST(QOExpand, SetIdBitsAreNeverTakenFromTheArchive)
{
    TestDir t;
    // 06755 is 04000 + 02000 + 0755, and only the last part may arrive. The sticky bit is no
    // set-id bit, so 01754 must come through unchanged. The 0775 of the folder also shows that the
    // mode is set afterwards: at creation a umask of 022 would make it 0755.
    writeTar(t.abs("setid.tar"), {{"pkg/tool", "#!/bin/sh\n", {}, {}, 06755},
                                  {"pkg/shared", {}, {}, {}, 02775, true},
                                  {"pkg/group-tool", "x", {}, {}, 02750},
                                  {"pkg/plain", "y", {}, {}, 01754}});
    t.dir("out");
    const QVariantMap x = expand(t.abs("setid.tar"), t.abs("out"));
    ASSERT_FALSE(x.contains(kKeyError)) << x.value(kKeyError).toString().toStdString();
    struct Case { const char *path; unsigned mode; };
    for (const Case &c : {Case{"out/pkg/tool", 0755}, Case{"out/pkg/shared", 0775}, Case{"out/pkg/group-tool", 0750},
                          Case{"out/pkg/plain", 01754}})
        EXPECT_EQ(lstatOf(t.abs(QString::fromLatin1(c.path))).st_mode & 07777, c.mode) << c.path;
}

TEST(QOExpand, TheUnpackingOfAProcessThatDiedIsClearedAway)
{
    TestDir t;
    t.file("in/item.txt", "item");
    // Only the archive is needed from this run; a failed one gives an empty string, which the next
    // line catches.
    const QString tar = urlsToPaths(compress({t.abs("in/item.txt")}, t.abs("item.tar"), 5)[kKeyResultURLs]).value(0);
    ASSERT_FALSE(tar.isEmpty());
    // a hidden unpacking folder of a process that is gone, one of this live process, and a user's
    // item that only looks alike
    const pid_t dead = pidOfAFinishedProcess();
    const QString deadName = QStringLiteral(".item.tar.ombrix-%1-abcdef1").arg(dead);
    // The parent's id belongs to a live process that is not this one, so an expander that spares
    // only its own folders would fail here.
    const QString liveName = QStringLiteral(".item.tar.ombrix-%1-abcdef2").arg(::getppid());
    t.file(QStringLiteral("out/") + deadName + QStringLiteral("/half.txt"), "half");
    t.file(QStringLiteral("out/") + liveName + QStringLiteral("/busy.txt"), "busy");
    // Same ending and same dead id, but no leading dot and not this archive's name: the ending
    // alone must not be enough to delete an item.
    t.file(QStringLiteral("out/notes.ombrix-%1-abcdef1").arg(dead), "a user's file");
    EXPECT_FALSE(expand(tar, t.abs("out")).contains(kKeyError));
    EXPECT_EQ(t.read("out/item.txt"), "item");
    EXPECT_FALSE(t.exists(QStringLiteral("out/") + deadName));
    EXPECT_EQ(t.read(QStringLiteral("out/") + liveName + QStringLiteral("/busy.txt")), "busy");
    EXPECT_EQ(t.read(QStringLiteral("out/notes.ombrix-%1-abcdef1").arg(dead)), "a user's file");
}

TEST(QOExpand, ACorruptArchiveLeavesNothing)
{
    TestDir t;
    t.file("w/data.txt", QByteArray(100000, 'd'));
    // Format 6 is tgz, so cutting the file breaks the gzip stream in the middle of its data.
    const QString zip = urlsToPaths(compress({t.abs("w/data.txt")}, QString(), 6)[kKeyResultURLs]).value(0);
    QFile f(zip);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    bytes.truncate(bytes.size() / 2);
    // readAll left the position at the end. Shrinking the file moves it back to 0, so the half is
    // written from the start and not after a hole.
    f.resize(0);
    f.write(bytes);
    // QFile buffers what it writes; closing puts the bytes on disk before the expander reads them.
    f.close();
    t.dir("out");
    const QVariantMap x = expand(zip, t.abs("out"));
    EXPECT_TRUE(x.contains(kKeyError));
    EXPECT_TRUE(QDir(t.abs("out")).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

TEST(QOExpand, KnowsWhatItCanExpand)
{
    // Case is ignored for "TBZ", but "Z" counts only as a capital: "a.z" is in the list of
    // refusals below.
    for (const char *yes : {"a.zip", "a.tar.gz", "a.tgz", "a.TBZ", "a.txz", "a.Z", "a.7z", "a.cpgz", "a.pax"}) {
        EXPECT_TRUE(QOExpand::isExpandableFile(QString::fromLatin1(yes))) << yes;
        EXPECT_TRUE(QOExpand::isExpandableNoBookFile(QString::fromLatin1(yes))) << yes;
    }
    EXPECT_TRUE(QOExpand::isExpandableFile(QStringLiteral("b.epub")));
    EXPECT_FALSE(QOExpand::isExpandableNoBookFile(QStringLiteral("b.epub")));
    // The suffix must match as a whole and follow a dot, which rules out "a.zipx" and a file
    // simply named "zip".
    for (const char *no : {"a.txt", "a.z", "zip", "a.zipx"})
        EXPECT_FALSE(QOExpand::isExpandableFile(QString::fromLatin1(no))) << no;
    EXPECT_EQ(QOCompress::extensionForFormat(6), QStringLiteral("tgz"));
    EXPECT_EQ(QOCompress::extensionForFormat(13), QStringLiteral("Z"));
    // A number past the last format gives an empty extension.
    EXPECT_TRUE(QOCompress::extensionForFormat(20).isEmpty());
}
