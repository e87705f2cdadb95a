#pragma once
// The copy and move engine (also duplicate): one call, run on a worker thread, answers the done
// dictionary.
//
// What it promises:
// - Nothing is replaced without a decision. A name in the way is put to the conflict question
//   (replace, skip, keep both); a replaced item goes to the trash, not to nowhere.
// - Copying an item onto itself (same device and inode) gives the copy a unique name; moving an
//   item onto itself does nothing. A folder is never copied or moved into itself or into one of
//   its own folders (canonical paths, whole components).
// - A copy is made under a hidden temporary name beside the target and renamed into place only
//   when complete; a failure or a stop removes the unfinished copy and leaves the source alone.
// - A move within a device is one rename whatever the size. Across devices the item is copied,
//   written to disk and checked, renamed into place, and only then is the source removed. A move
//   in which any entry could not be copied moves nothing.
//
// The done dictionary: "ZKFOPluginMessage" 1, "ZKFOPluginCopy", "ZKFOPluginOriginalURLs" and
// "ZKFOPluginNewURLs" (in step: the items handled and where they are now), and on failures
// "key_error" (the first) and "key_errorArray" ({"key_fileURL", "key_error"} per failed item);
// "key_warnings" when attributes could not be kept.

#include "QOFileIO.h"
#include "QOFileOpSupport.h"
#include "QOOperationControl.h"

#include <QByteArray>
#include <QVariantMap>
#include <memory>
#include <vector>

struct QOCopyItem {
    QByteArray source;             // absolute path
    QByteArray destinationDir;     // absolute path of the folder to copy into
    QByteArray destinationName;    // empty: the source's own name
};

struct QOCopyOptions {
    bool isCopy = true;
    bool uniqueNames = false;      // duplicate: always a name of its own, never a conflict
    bool verify = false;           // read every copy back and compare
    QOFileOp::UniqueNamer namer;   // default QOFileOp::defaultUniqueName
    // Sends an item that the user chose to replace to the trash; 0 or -errno. Default: QOTrash.
    std::function<int(const QByteArray &path)> trashReplaced;
    // An item in the way is replaced (it goes to the trash) without a question, unless it holds
    // the source; the same item already in place is left as it is.
    bool replaceWithoutAsking = false;
    // Entries inside copied folders that are not copied (given their source path).
    std::function<bool(const QByteArray &srcPath)> leaveOut;
};

class QOCopy {
public:
    QOCopy(std::vector<QOCopyItem> items, QOCopyOptions options, std::shared_ptr<QOOperationControl> control,
           std::shared_ptr<QOFileIO> io = QOFileIO::system());
    ~QOCopy();

    // Does the whole operation; blocks (worker thread).
    QVariantMap run();
    bool performedWork() const { return m_performedWork; }
    bool stoppedByUser() const { return m_stopped; }

private:
    enum class Outcome { Done, Skipped, Failed, Stop };
    Outcome runItem(size_t index);
    Outcome copyInto(size_t index, int srcParent, const QByteArray &srcName, const struct stat &srcSt, int dstDir,
                     const QByteArray &dstName, bool moving, bool replace);
    int resolveConflict(size_t index, int dstDir, const QByteArray &dstDirPath, QByteArray *name, const struct stat &srcSt,
                        bool *replace);
    Outcome fail(size_t index, int err, const QByteArray &path, int allowed = QOResponseRetry | QOResponseSkip | QOResponseAbort,
                 bool *retry = nullptr);
    void countTotals();
    QByteArray unique(const QByteArray &dirPath, const QByteArray &name);

    struct Private;
    std::unique_ptr<Private> d;
    std::vector<QOCopyItem> m_items;
    QOCopyOptions m_options;
    std::shared_ptr<QOOperationControl> m_control;
    std::shared_ptr<QOFileIO> m_io;
    bool m_performedWork = false;
    bool m_stopped = false;
};
