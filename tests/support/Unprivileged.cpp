#include "Unprivileged.h"

#include "TestDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <grp.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;

// The child writes each failure between these markers on its stderr, which the parent reads.
const char kFailureStart[] = "\n@@unprivileged-failure@@ ";
const char kFailureEnd[] = "\n@@end@@\n";
// Exit codes of the child besides 0 (all passed) and 1 (some expectation failed).
constexpr int kCannotDrop = 3;

} // namespace

bool makeTestRootReachable()
{
    const QByteArray root = QFile::encodeName(testRoot());
    const QByteArray outer = qgetenv("OMBRIX_TEST_ROOT_OUTER");
    return ::chmod(root.constData(), 0711) == 0 && (outer.isEmpty() || ::chmod(outer.constData(), 0711) == 0);
}

bool dropToUnprivilegedUser()
{
    if (::geteuid() != 0)
        return true;
    return ::setgroups(0, nullptr) == 0 && ::setresgid(kNoGroup, kNoGroup, kNoGroup) == 0
           && ::setresuid(kNobody, kNobody, kNobody) == 0 && ::geteuid() == kNobody;
}

namespace {

[[noreturn]] void runInChild(const std::function<void()> &body, bool unprivileged)
{
    if (unprivileged && ::geteuid() == 0) {
        // The child's temporary root (and the test root of the process that started it, which
        // holds it) must be reachable for the ordinary user; the folders below are 0755.
        if (!makeTestRootReachable()) {
            std::fprintf(stderr, "cannot make the test root reachable\n");
            std::_Exit(kCannotDrop);
        }
        if (!dropToUnprivilegedUser()) {
            std::perror("cannot drop to uid 65534");
            std::_Exit(kCannotDrop);
        }
    }
    ::testing::TestPartResultArray results;
    {
        ::testing::ScopedFakeTestPartResultReporter catcher(::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS,
                                                            &results);
        try {
            body();
        } catch (const std::exception &e) {
            ADD_FAILURE() << "exception: " << e.what();
        } catch (...) {
            ADD_FAILURE() << "an exception that is no std::exception";
        }
    }
    bool failed = false;
    for (int i = 0; i < results.size(); ++i) {
        const ::testing::TestPartResult &r = results.GetTestPartResult(i);
        if (r.type() == ::testing::TestPartResult::kSuccess)
            continue;
        failed = true;   // a skip counts as a failure: the body must run
        std::fprintf(stderr, "%s%s:%d\n%s%s%s", kFailureStart, r.file_name() ? r.file_name() : "?", r.line_number(),
                     r.skipped() ? "skipped: " : "", r.message(), kFailureEnd);
    }
    std::fflush(stderr);
    std::_Exit(failed ? 1 : 0);
}

// Reports the child's failures as the test's own; answers how many it found.
int reportFailures(const std::string &output, const std::string &prefix)
{
    int found = 0;
    for (size_t at = output.find(kFailureStart); at != std::string::npos; at = output.find(kFailureStart, at)) {
        at += sizeof kFailureStart - 1;
        const size_t lineEnd = output.find('\n', at);
        const size_t end = output.find(kFailureEnd, at);
        if (lineEnd == std::string::npos || end == std::string::npos || end < lineEnd)
            break;
        const std::string where = output.substr(at, lineEnd - at);
        const size_t colon = where.rfind(':');
        const std::string file = where.substr(0, colon);
        const int line = colon == std::string::npos ? 0 : std::atoi(where.c_str() + colon + 1);
        ADD_FAILURE_AT(file.c_str(), line) << prefix << output.substr(lineEnd + 1, end - lineEnd - 1);
        ++found;
        at = end;
    }
    return found;
}
} // namespace

uid_t unprivilegedUid()
{
    // In the child, after the drop, the uid is already the ordinary one.
    return ::geteuid() == 0 ? kNobody : ::geteuid();
}

gid_t unprivilegedGid()
{
    return ::geteuid() == 0 ? kNoGroup : ::getegid();
}

namespace {

// Runs the body in a fresh start of the test executable (see Unprivileged.h) and reports its failures.
void runInStartedChild(const std::function<void()> &body, bool unprivileged, const std::string &prefix, const char *part)
{
    // A fresh process rather than a plain fork: the test may have started threads (workers, pools)
    // that a forked child would not have.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    int status = -1;
    std::string output;
    const ::testing::Matcher<const std::string &> keepOutput =
        ::testing::Truly([&output](const std::string &s) { output = s; return true; });
    EXPECT_EXIT(runInChild(body, unprivileged), ([&status](int s) { status = s; return true; }), keepOutput);
    GTEST_FLAG_SET(death_test_style, style);
    const int failures = reportFailures(output, prefix);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 1 && failures > 0)
        return;
    if (WIFSIGNALED(status))
        ADD_FAILURE() << "the " << part << " was killed by signal " << WTERMSIG(status) << "\n" << output;
    else
        ADD_FAILURE() << "the " << part << " ended with status " << (WIFEXITED(status) ? WEXITSTATUS(status) : status)
                      << "\n" << output;
}

} // namespace

void runAsUnprivileged(const std::function<void()> &body)
{
    runInStartedChild(body, true, "(as uid " + std::to_string(unprivilegedUid()) + ") ", "unprivileged part");
}

void runInFreshProcess(const std::function<void()> &body)
{
    runInStartedChild(body, false, "(in a fresh process) ", "part in a fresh process");
}

namespace {

// Whether a process of another user may pass every folder down to `path` and read or run it.
bool othersReach(const QString &path)
{
    const QByteArray native = QFile::encodeName(QFileInfo(path).absoluteFilePath());
    struct stat st;
    if (::stat(native.constData(), &st) != 0 || !(st.st_mode & S_IROTH))
        return false;
    for (qsizetype slash = native.lastIndexOf('/'); slash > 0; slash = native.lastIndexOf('/', slash - 1))
        if (::stat(native.left(slash).constData(), &st) != 0 || !(st.st_mode & S_IXOTH))
            return false;
    return true;
}

// Copies a file (keeping its mode, readable by all) or a folder tree; false on a failure.
bool copyReadable(const QString &from, const QString &to)
{
    const QFileInfo info(from);
    if (info.isDir() && !info.isSymLink()) {
        if (!QDir().mkpath(to) || ::chmod(QFile::encodeName(to).constData(), 0755) != 0)
            return false;
        const QDir dir(from);
        for (const QString &name : dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
            if (!copyReadable(dir.filePath(name), to + QLatin1Char('/') + name))
                return false;
        return true;
    }
    if (info.isSymLink())
        return QFile::link(info.symLinkTarget(), to);
    struct stat st;
    if (::stat(QFile::encodeName(from).constData(), &st) != 0)
        return false;
    QFile::remove(to);
    return QFile::copy(from, to) && ::chmod(QFile::encodeName(to).constData(), (st.st_mode & 07777) | 0444) == 0;
}

} // namespace

QString reachableByUnprivileged(const QString &path)
{
    static QHash<QString, QString> copies;
    if (::geteuid() != 0 || othersReach(path))
        return path;
    const QString mirror = testRoot() + QStringLiteral("/reachable-build");
    // Into this process's environment on every call that answers a copy: the test main puts the
    // environment back before each test.
    const auto findCopiedLibraries = [&mirror] {
        const QByteArray lib = QFile::encodeName(mirror + QStringLiteral("/lib"));
        const QByteArray before = qgetenv("LD_LIBRARY_PATH");
        if (!before.split(':').contains(lib))
            ::setenv("LD_LIBRARY_PATH", lib + (before.isEmpty() ? QByteArray() : ":" + before), 1);
    };
    if (const auto found = copies.constFind(path); found != copies.constEnd()) {
        findCopiedLibraries();
        return *found;
    }
    // Every program and test of the build lives in its bin/, the libraries in its lib/.
    const QString build = QFileInfo(QCoreApplication::applicationDirPath() + QStringLiteral("/..")).canonicalFilePath();
    const QString absolute = QFileInfo(path).canonicalFilePath();
    if (build.isEmpty() || !absolute.startsWith(build + QLatin1Char('/'))) {
        ADD_FAILURE() << "not in the build, cannot be made reachable: " << path.toStdString();
        return path;
    }
    if (!makeTestRootReachable()) {
        ADD_FAILURE() << "cannot make the test root reachable";
        return path;
    }
    if (!QFileInfo::exists(mirror + QStringLiteral("/lib"))) {
        if (!QDir().mkpath(mirror) || ::chmod(QFile::encodeName(mirror).constData(), 0755) != 0
            || !copyReadable(build + QStringLiteral("/lib"), mirror + QStringLiteral("/lib"))) {
            ADD_FAILURE() << "cannot copy the build's libraries to " << mirror.toStdString();
            return path;
        }
    }
    findCopiedLibraries();
    const QString copy = mirror + absolute.mid(build.size());
    if (!QFileInfo::exists(copy)) {
        const QString parent = QFileInfo(copy).absolutePath();
        for (QString folder = parent; folder.size() > mirror.size(); folder = QFileInfo(folder).absolutePath()) {
            QDir().mkpath(folder);
            ::chmod(QFile::encodeName(folder).constData(), 0755);
        }
        if (!copyReadable(absolute, copy)) {
            ADD_FAILURE() << "cannot copy " << path.toStdString() << " to " << copy.toStdString();
            return path;
        }
    }
    copies.insert(path, copy);
    return copy;
}

int statusOfChildProcess(const std::function<int()> &body)
{
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0)
        std::_Exit(body());
    int status = -1;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid)
        ADD_FAILURE() << "cannot run a child process";
    return status;
}
