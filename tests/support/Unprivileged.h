#pragma once
// Running part of a test in another process.
//
// Running the part of a test that must be refused by the permissions as an ordinary user, also
// when the tests run as root (as they do in CI, where root may read and write anything).
//
//   t.setMode("locked", 0);                                 // made as the test's own user
//   runAsUnprivileged([&] {
//       EXPECT_EQ(::opendir(path), nullptr);                // refused: runs as uid 65534
//   });
//
// The body runs in a child process that starts the test executable again and runs the current
// test up to the call (so whatever the test made before it is made again by the child, with the
// threads it starts), then drops to uid and gid 65534 without supplementary groups, when it is
// root, and runs the body. When the tests run as an ordinary user, the body runs in the child as
// that user. The test's temporary root is made reachable (not readable) for the child; folders
// the body must read or write need modes that let it.
//
// The body's failed expectations are reported in the test with their own file and line; a child
// that crashes or cannot drop its privileges fails the test. Code after the call runs in the
// test's own process only.

#include <QString>
#include <functional>
#include <sys/types.h>

void runAsUnprivileged(const std::function<void()> &body);

// Runs `body` the same way, in a fresh start of the test executable that runs only the current
// test, but as the test's own user: for a test of what a process does the first time it uses
// something (a store file opened once per process, a manager that reads its stored default when it
// is made) that an earlier test of the same run may have used already. Its failures are reported
// in the test as above.
void runInFreshProcess(const std::function<void()> &body);

// Drops the calling process to uid and gid 65534 without supplementary groups when it is root;
// does nothing for an ordinary user. Answers whether the process now runs unprivileged. Only
// async-signal-safe calls: usable between fork and exec (QProcess::setChildProcessModifier).
bool dropToUnprivilegedUser();

// The user the body runs as: 65534 when the tests run as root, else the tests' own user.
uid_t unprivilegedUid();
gid_t unprivilegedGid();

// Lets the unprivileged user pass through the test root (and the one it lies in) to the folders
// below it that let it in; what runAsUnprivileged does before it drops. False when it cannot.
bool makeTestRootReachable();

// Where the unprivileged user reaches a file or folder of the build (a program, a plug-in bundle):
// `path` itself when that user may pass every folder above it, else a copy. A checkout inside a
// folder others may not enter (a home of mode 0700, a `mktemp -d` folder) keeps the whole build
// out of its reach, so the copy is made under the test root (made reachable), the build's lib/
// folder (its libraries and task bundles) copied beside it once, and LD_LIBRARY_PATH set in this
// process's environment to the copied libraries (the build's programs name their libraries by
// absolute path, which the user cannot reach either). Call it as the test's own user, before the
// drop (before runAsUnprivileged, a fork, or a child's start); later calls with the same path
// answer the same copy without copying.
QString reachableByUnprivileged(const QString &path);

// Runs `body` in a plain forked child (for code that may crash, or a process that must die
// midway) and answers the child's wait status; the child ends with what `body` answers. The child
// has only the calling thread: `body` must not need the test's other threads.
int statusOfChildProcess(const std::function<int()> &body);
