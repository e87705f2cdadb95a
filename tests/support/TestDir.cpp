/*
 * Each object owns one numbered folder under testRoot() and works in it mostly through plain POSIX
 * calls, because the tests need exact control over links, modes and times. The helpers that make,
 * change or read something get their full path from abs() and throw through fail(), so a test
 * stops at the first step that did not work. The destructor walks the tree twice, first to open up
 * folder modes and then to delete.
 */
#include "TestDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <atomic>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <ftw.h>

namespace {
std::atomic<int> s_counter{0};

void ensureParent(const QString &absPath)
{
    QDir().mkpath(QFileInfo(absPath).absolutePath());
}

[[noreturn]] void fail(const char *what, const QString &p)
{
    throw std::runtime_error(std::string(what) + ": " + p.toStdString());
}

// Only folders need this: deleting an entry takes write and search permission on the folder that
// holds it, not on the entry itself.
int makeWritable(const char *p, const struct stat *, int flag, struct FTW *)
{
    if (flag == FTW_D || flag == FTW_DP || flag == FTW_DNR)
        ::chmod(p, 0700);
    // A nonzero answer would end the nftw() walk, so both callbacks go on whatever chmod, rmdir or
    // unlink returned.
    return 0;
}

// Removes by the raw bytes of each name, so names that are not valid UTF-8 go too.
int removeEntry(const char *p, const struct stat *, int flag, struct FTW *)
{
    if (flag == FTW_DP)
        ::rmdir(p);
    else
        ::unlink(p);
    return 0;
}
} // namespace

TestDir::TestDir()
{
    // testRoot() is empty until the test main has chosen its root, so no TestDir may be made
    // before that, for example as a static object.
    m_path = testRoot() + QStringLiteral("/t%1").arg(s_counter++);
    if (!QDir().mkpath(m_path))
        fail("cannot make test folder", m_path);
}

TestDir::~TestDir()
{
    // FTW_PHYS keeps both walks from following symbolic links, so a link to a place outside is
    // unlinked and its target left alone. FTW_DEPTH hands over a folder after its contents, since
    // rmdir() takes only empty ones.
    const QByteArray p = QFile::encodeName(m_path);
    ::nftw(p.constData(), makeWritable, 16, FTW_PHYS);
    ::nftw(p.constData(), removeEntry, 16, FTW_PHYS | FTW_DEPTH);
}

QString TestDir::abs(const QString &rel) const
{
    return rel.isEmpty() ? m_path : m_path + QLatin1Char('/') + rel;
}

QString TestDir::file(const QString &rel, const QByteArray &content)
{
    const QString p = abs(rel);
    ensureParent(p);
    QFile f(p);
    // An existing file is replaced; a short write counts as a failure too.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(content) != content.size())
        fail("cannot write", p);
    return p;
}

QString TestDir::dir(const QString &rel)
{
    const QString p = abs(rel);
    if (!QDir().mkpath(p))
        fail("cannot make folder", p);
    return p;
}

QString TestDir::link(const QString &rel, const QString &target)
{
    const QString p = abs(rel);
    ensureParent(p);
    // The target is stored as given, so a relative one resolves from the folder of the link, not
    // from the test folder.
    if (::symlink(QFile::encodeName(target).constData(), QFile::encodeName(p).constData()) != 0)
        fail("cannot link", p);
    return p;
}

QString TestDir::hardLink(const QString &rel, const QString &existingRel)
{
    const QString p = abs(rel);
    ensureParent(p);
    if (::link(QFile::encodeName(abs(existingRel)).constData(), QFile::encodeName(p).constData()) != 0)
        fail("cannot hard-link", p);
    return p;
}

void TestDir::setTime(const QString &rel, const QDateTime &modified)
{
    struct timespec ts[2];
    const qint64 ms = modified.toMSecsSinceEpoch();
    ts[0].tv_sec = ts[1].tv_sec = ms / 1000;
    ts[0].tv_nsec = ts[1].tv_nsec = (ms % 1000) * 1000000;
    if (::utimensat(AT_FDCWD, QFile::encodeName(abs(rel)).constData(), ts, AT_SYMLINK_NOFOLLOW) != 0)
        fail("cannot set time", abs(rel));
}

void TestDir::setMode(const QString &rel, unsigned mode)
{
    // Unlike setTime(), this follows a symbolic link and changes its target.
    if (::chmod(QFile::encodeName(abs(rel)).constData(), mode) != 0)
        fail("cannot chmod", abs(rel));
}

QByteArray TestDir::read(const QString &rel) const
{
    QFile f(abs(rel));
    if (!f.open(QIODevice::ReadOnly))
        fail("cannot read", abs(rel));
    return f.readAll();
}

bool TestDir::exists(const QString &rel) const
{
    struct stat st;
    return ::lstat(QFile::encodeName(abs(rel)).constData(), &st) == 0;
}
