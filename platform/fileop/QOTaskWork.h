#pragma once
// The work of the file-operation tasks, from a task's parameter dictionary (the keys the task
// plug-ins read: "key_commandID", "key_fileURLs", "key_destURL"…) to its final dictionary: the
// engine's done dictionary plus "key_done", "key_performedWork", "key_stoppedByUser" and
// "key_refreshURLs" where there are folders to refresh. Runs on the calling thread; progress and
// questions go through the control. Both the in-process runner and the task processes call it.

#include "QOOperationControl.h"

#include <QString>
#include <QVariantMap>
#include <memory>

// Parameters of our own beside the plug-ins' keys.
inline const QString kQOTrashCommandKey = QStringLiteral("key_trashCommand");   // a QOTrashCommand
inline const QString kQOMatchNameKey = QStringLiteral("key_matchName");         // delete matching items
inline const QString kQODisplayOnlyKey = QStringLiteral("key_displayOnly");
inline const QString kQOToggleKey = QStringLiteral("key_toggle");   // attributes: flip the first item's flag
// "key_commandID" of an attributes run that hands folders' attributes down to their contents.
inline constexpr int kQOApplyFolderAttributesCommand = 2;
inline const QString kQOTouchKey = QStringLiteral("key_touch");     // attributes: modification dates to now
inline const QString kQOConflictResponseKey = QStringLiteral("key_conflictResponse");   // a QOResponse, 0: ask

// What a task process and the runner that started it say to each other beside the final
// dictionary. Outputs: "key_progress" {counters, "path"} at most 10 a second; "key_question"
// {"id", "kind", "path", "otherPath", "code", "text", "allowed"}; "key_temporary" the path of a
// hidden temporary, sent before anything is written into it. Input: "key_answer" {"id",
// "response", "applyToAll", "text"}.
inline const QString kQOTaskProgressKey = QStringLiteral("key_progress");
inline const QString kQOTaskQuestionKey = QStringLiteral("key_question");
inline const QString kQOTaskAnswerKey = QStringLiteral("key_answer");
inline const QString kQOTaskTemporaryKey = QStringLiteral("key_temporary");

// What a trash task does, by "key_trashCommand" (sent as its number).
enum class QOTrashCommand : int {
    Trash = 0,         // the items ("key_fileURLs") to the trash of their volume
    PutBack = 1,       // trashed items back to where they came from
    Empty = 2,         // every trash
    EmptyFolder = 3,   // the trash folders named ("key_fileURLs"): one volume's trash
};

class QOTaskWork {
public:
    // Copy or move ("key_commandID" & 0xff non-zero: copy).
    static QVariantMap copy(const QVariantMap &parameters, const std::shared_ptr<QOOperationControl> &control);
    // Compress ("key_commandID" & 0xff: the format) or expand (0).
    static QVariantMap compress(const QVariantMap &parameters, const std::shared_ptr<QOOperationControl> &control);
    // Synchronise: the sources ("key_fileURLs") copied into their folders ("key_destURLs"), the
    // items of "key_destNames" to the trash, those of "key_refreshURLs" left alone (see QOSync).
    static QVariantMap sync(const QVariantMap &parameters, const std::shared_ptr<QOOperationControl> &control);
    // Delete the items, or the items matching a name in a folder.
    static QVariantMap remove(const QVariantMap &parameters, const std::shared_ptr<QOOperationControl> &control);
    // Move to the trash, put back or empty, by "key_trashCommand" (a QOTrashCommand); a missing
    // or unknown command does nothing and answers an error.
    static QVariantMap trash(const QVariantMap &parameters, const std::shared_ptr<QOOperationControl> &control);
    // Changes one attribute ("key_fileAttributeID", a ZKFileAttributeID) of the items; the
    // answer is the request plus "key_error" with the first failure. A failure does not stop the
    // other items. Command kQOApplyFolderAttributesCommand instead gives everything inside each
    // folder of the items the folder's mode, owner and group (see ZKFolderAttributes).
    static QVariantMap attributes(const QVariantMap &parameters);
    // The utility commands: new file (2), new folder (3), links (4), renames (5), custom icon (6:
    // "key_dataInput" .icns data sets it, no data removes it; see ZKICNSImage).
    static QVariantMap utility(const QVariantMap &parameters);
};
