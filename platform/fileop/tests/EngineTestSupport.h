/*
 * Runs one copy or move to its end and hands the outcome back as plain values to compare. Items
 * and options go into runCopy with a control whose answers are set beforehand, and come back as a
 * CopyRun. The helpers that look at the disk do not follow links, so a link is judged as itself
 * and not as its target. Paths are QString in the tests and become bytes at the system calls.
 */
#pragma once
// Helpers of the engine tests: run a copy, look at what is on disk.

#include "QOCopy.h"
#include "QOFileOpSupport.h"
#include "QOFileOperationKeys.h"
#include "TestDir.h"

#include <QDirIterator>
#include <QFile>
#include <QUrl>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

inline QByteArray N(const QString &s) { return QFile::encodeName(s); }

inline struct stat lstatOf(const QString &p)
{
    struct stat st {};
    EXPECT_EQ(::lstat(N(p).constData(), &st), 0) << p.toStdString();
    return st;
}

inline QStringList urlsToPaths(const QVariant &v)
{
    QStringList out;
    for (const QVariant &u : v.toList())
        out << u.toUrl().toLocalFile();
    return out;
}

// Every leftover of unfinished work ("….ombrix-…") below a folder.
inline QStringList leftovers(const QString &root)
{
    QStringList found;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        // The whole path is matched, so the contents of a leftover folder are listed along with
        // the folder itself.
        if (p.contains(QStringLiteral(".ombrix-")))
            found << p;
    }
    return found;
}

// The id of a process that ran and is gone (a child that ended and was waited for).
inline pid_t pidOfAFinishedProcess()
{
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(0);
    EXPECT_GT(pid, 0);
    // Until it is waited for, an ended child is a zombie and its id still counts as existing.
    EXPECT_EQ(::waitpid(pid, nullptr, 0), pid);
    return pid;
}

inline std::shared_ptr<QOOperationControl> autoControl(QOResponse conflict = QOResponseNone,
                                                       QOResponse error = QOResponseNone,
                                                       QOResponse metadata = QOResponseNone)
{
    auto c = std::make_shared<QOOperationControl>();
    c->setAutoResponse(QOQuestionKind::Conflict, conflict);
    c->setAutoResponse(QOQuestionKind::Error, error);
    c->setAutoResponse(QOQuestionKind::MetadataLoss, metadata);
    return c;
}

struct CopyRun {
    QVariantMap result;
    bool performedWork = false;
    bool stopped = false;
};

inline CopyRun runCopy(std::vector<QOCopyItem> items, QOCopyOptions options,
                       std::shared_ptr<QOOperationControl> control = autoControl(),
                       std::shared_ptr<QOFileIO> io = QOFileIO::system())
{
    QOCopy copy(std::move(items), std::move(options), std::move(control), std::move(io));
    CopyRun r;
    r.result = copy.run();
    // Both flags describe the finished run, so they are read only after run() has returned.
    r.performedWork = copy.performedWork();
    r.stopped = copy.stoppedByUser();
    return r;
}

inline QOCopyItem item(const QString &src, const QString &dstDir, const QString &name = {})
{
    return QOCopyItem{N(src), N(dstDir), N(name)};
}

inline QOCopyOptions copyOptions(bool isCopy = true)
{
    QOCopyOptions o;
    o.isCopy = isCopy;
    return o;
}

inline QByteArray xattr(const QString &p, const char *name)
{
    char buf[4096];
    const ssize_t n = ::lgetxattr(N(p).constData(), name, buf, sizeof buf);
    // A missing attribute and an empty one compare equal here. A value longer than 4096 bytes
    // fails with ERANGE and looks missing too.
    return n < 0 ? QByteArray() : QByteArray(buf, int(n));
}
