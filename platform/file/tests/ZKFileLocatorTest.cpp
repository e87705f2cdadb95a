// Finding images and media for a slide show: by name only, within the count and depth asked,
// files of a folder before its subfolders', hidden entries and link loops skipped, and a raised stop
// flag ending the walk before another folder is opened.

#include "TestDir.h"
#include "ZKFileLocator.h"

#include <QDir>
#include <QFileInfo>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
QStringList relative(const TestDir &d, const QList<QString> &paths)
{
    QStringList out;
    for (const QString &p : paths)
        out << p.mid(d.path().size() + 1);
    return out;
}
} // namespace

TEST(ZKFileLocator, KindsByNameLimitsAndOrder)
{
    TestDir d;
    d.file("top/a.png", "not really a png");      // the name decides, not the content
    d.file("top/notes.txt", "x");
    d.file("top/b.mp4");
    d.file("top/.hidden.jpg");
    d.file("top/sub/c.flac");
    d.file("top/sub/deeper/d.jpeg");
    d.file("top/.cache/e.png");
    d.file("top/fake.jpg/inside.gif");            // a folder named like an image is walked, not listed
    d.link("top/sub/loop", "..");                  // never followed
    d.link("top/link.png", "a.png");               // links are not files of the folder

    const struct {
        const char *name;
        int max;
        int level;
        QStringList expected;   // sorted; the walk's own order is checked below
    } cases[] = {
        {"level 1: the folder's own files", 100, 1, {"top/a.png", "top/b.mp4"}},
        {"level 2 adds subfolders' files", 100, 2, {"top/a.png", "top/b.mp4", "top/fake.jpg/inside.gif", "top/sub/c.flac"}},
        {"level 3 goes one deeper", 100, 3,
         {"top/a.png", "top/b.mp4", "top/fake.jpg/inside.gif", "top/sub/c.flac", "top/sub/deeper/d.jpeg"}},
        {"the count stops the walk", 3, 12, {}},
        {"nothing asked", 0, 12, {}},
    };
    for (const auto &c : cases) {
        const QList<QString> found = ZKFileLocator::findImagesAndMedia(d.abs("top"), c.max, c.level);
        if (c.max == 3) {
            EXPECT_EQ(found.size(), 3) << c.name;
            continue;
        }
        QStringList got = relative(d, found);
        got.sort();
        EXPECT_EQ(got, c.expected) << c.name;
    }

    // A folder's own files come before those of its subfolders.
    const QStringList deep = relative(d, ZKFileLocator::findImagesAndMedia(d.abs("top"), 100, 12));
    ASSERT_EQ(deep.size(), 5);
    EXPECT_TRUE(deep.indexOf("top/a.png") < 2 && deep.indexOf("top/b.mp4") < 2) << deep.join(',').toStdString();
    EXPECT_GT(deep.indexOf("top/sub/deeper/d.jpeg"), deep.indexOf("top/sub/c.flac"));
}

TEST(ZKFileLocator, MissingFoldersAndAStopFlagGiveNothingFurther)
{
    TestDir d;
    d.file("f/one.png");
    d.file("f/sub/two.png");
    EXPECT_TRUE(ZKFileLocator::findImagesAndMedia(d.abs("missing"), 100, 12).isEmpty());
    EXPECT_TRUE(ZKFileLocator::findImagesAndMedia(d.abs("f/one.png"), 100, 12).isEmpty());   // not a folder

    std::atomic<bool> stop{true};
    EXPECT_TRUE(ZKFileLocator::findImagesAndMedia(d.abs("f"), 100, 12, &stop).isEmpty());
    stop = false;
    EXPECT_EQ(ZKFileLocator::findImagesAndMedia(d.abs("f"), 100, 12, &stop).size(), 2);
}

// Run as an unprivileged user (root reads every folder): a folder that user may not read is
// skipped and the walk goes on with the others.
TEST(ZKFileLocator, UnreadableFoldersAreSkipped)
{
    TestDir d;
    d.file("p/a.png");
    d.file("p/locked/b.png");
    d.file("p/open/c.png");
    d.setMode("p/locked", 0700);   // root's alone
    // Every folder from the test root down must be searchable by the unprivileged user.
    for (QDir dir(d.abs("p")); dir.absolutePath().startsWith(testRoot()) && dir.absolutePath() != QStringLiteral("/"); dir.cdUp())
        ::chmod(QFile::encodeName(dir.absolutePath()).constData(), 0755);
    ::chmod(QFile::encodeName(testRoot()).constData(), 0755);

    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipeFds[0]);
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        QStringList names;
        for (const QString &p : ZKFileLocator::findImagesAndMedia(d.abs("p"), 100, 12))
            names << QFileInfo(p).fileName();
        names.sort();
        const QByteArray out = names.join(',').toUtf8();
        (void)!::write(pipeFds[1], out.constData(), size_t(out.size()));
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    QByteArray got;
    char buf[256];
    for (ssize_t n; (n = ::read(pipeFds[0], buf, sizeof buf)) > 0;)
        got.append(buf, n);
    ::close(pipeFds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "could not become the unprivileged user";
    EXPECT_EQ(got, QByteArray("a.png,c.png"));
}
