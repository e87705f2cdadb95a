#pragma once
// Copies one item (a file, a link, a special file or a whole folder) from a name in one folder to
// a name in another, keeping what the item is: data (reflinked where the file system can, then
// copy_file_range, then plain reads and writes; holes of sparse files stay holes), permissions,
// owner and group where allowed, times, extended attributes and ACLs; symbolic links are copied
// as links and hard links inside the tree stay linked.
//
// The target name must be free (it is created with O_EXCL / mkdir); the caller gives a temporary
// name and renames the finished copy into place. An entry that fails is put to the operation's
// error question (retry, skip, abort); a skipped entry is left out and remembered.
// Attributes the target cannot hold are put to the metadata question (continue, abort) once per
// kind, and listed in warnings().
//
// One copier per operation, used on one thread.

#include "QOFileIO.h"
#include "QOOperationControl.h"

#include <QByteArray>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <utility>
#include <vector>

class QOTreeCopier {
public:
    enum class Result { Ok, Skipped, Aborted };

    QOTreeCopier(std::shared_ptr<QOFileIO> io, std::shared_ptr<QOOperationControl> control);

    // Write each file through to the disk before answering (a move across devices removes its
    // source afterwards, so the copy must be on the disk first).
    void setSyncFiles(bool sync) { m_syncFiles = sync; }
    // Read every copied file back and compare it with its source.
    void setVerify(bool verify) { m_verify = verify; }
    // Entries inside a copied folder for which this answers true (given the entry's source path)
    // are left out without a word: items the caller wants left alone.
    void setLeaveOut(std::function<bool(const QByteArray &srcPath)> leaveOut) { m_leaveOut = std::move(leaveOut); }

    // Copies `srcName` in `srcDir` to `dstName` in `dstDir`. The paths are for messages and for
    // hard links. Skipped entries inside a folder make skippedSomething() true but answer Ok.
    // `typeHint` is the listing's DT_* type when known.
    Result copy(int srcDir, const QByteArray &srcName, const QByteArray &srcPath, int dstDir,
                const QByteArray &dstName, const QByteArray &dstPath, unsigned char typeHint = 0);

    bool skippedSomething() const { return m_skipped; }
    void resetSkipped() { m_skipped = false; }
    // Errors met (one line per failed entry) and attributes that could not be kept.
    const QStringList &errors() const { return m_errors; }
    struct Failure { QByteArray path; QString text; };
    const std::vector<Failure> &failures() const { return m_failures; }
    std::vector<Failure> takeFailures() { return std::exchange(m_failures, {}); }
    QStringList warnings() const;

private:
    enum Loss { LostXattrs = 1, LostAcls = 2, LostOwner = 4 };
    int copyFile(int srcDir, const QByteArray &srcName, int dstDir, const QByteArray &dstName,
                 const QByteArray &dstPath);
    int copyData(int src, int dst, const struct stat &st);
    int copyRange(int src, int dst, off_t from, off_t length);
    int copyRangeByReading(int src, int dst, off_t from, off_t length);
    int compareContents(int src, int dst, off_t size);
    int copyDirectory(int srcDir, const QByteArray &srcName, const QByteArray &srcPath, int dstDir,
                      const QByteArray &dstName, const QByteArray &dstPath, Result *result);
    int copySymlink(int srcDir, const QByteArray &srcName, int dstDir, const QByteArray &dstName);
    int copySpecial(int srcDir, const QByteArray &srcName, int dstDir, const QByteArray &dstName,
                    const QByteArray &dstPath, const struct stat &listed);
    // Attributes of an open target; answers <0 only when the user chose to stop.
    int copyMetadata(int src, int dst, const struct stat &st, const QByteArray &path);
    int copyXattrs(int src, int dst, const QByteArray &path);
    int noteLoss(Loss loss, const QByteArray &path);
    Result decide(int err, const QByteArray &path);

    std::shared_ptr<QOFileIO> m_io;
    std::shared_ptr<QOOperationControl> m_control;
    bool m_syncFiles = false;
    bool m_verify = false;
    std::function<bool(const QByteArray &)> m_leaveOut;
    bool m_skipped = false;
    bool m_cloneUnsupported = false;
    bool m_rangeUnsupported = false;
    int m_losses = 0;
    int m_lossesAccepted = 0;
    std::map<std::pair<dev_t, ino_t>, QByteArray> m_links;   // hard-linked sources → their first copy
    std::vector<char> m_buffer;
    QStringList m_errors;
    std::vector<Failure> m_failures;
    const uid_t m_uid;
    const gid_t m_gid;
};
