/*
 * Copies an older settings database into the file of the current format, letting SQLite produce
 * the copy instead of copying files. The source is opened read-only and checked for its two
 * expected tables, then written out under a temporary name that is renamed into place as the last
 * step. A failed copy is logged and its temporary file removed.
 */
#include "ZKSettingsMigration.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>

namespace {
const QString kOldStore = QStringLiteral("settings9");
const QString kNewStore = QStringLiteral("settings10");

void logFailure(const QString &what, sqlite3 *db)
{
    qWarning().noquote() << "The settings of the previous version are not taken over:" << what
                         << (db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString());
}

// SQLite reads little or nothing when it opens a file, so one that is no database at all usually
// fails here, in the prepare. Both tables must exist: a database with just one of them counts 1
// and is refused.
bool isSettingsStore(sqlite3 *db)
{
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN ('QOObjects', 'QOValues')",
                           -1, &statement, nullptr) != SQLITE_OK)
        return false;
    const bool found = sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_int(statement, 0) == 2;
    sqlite3_finalize(statement);
    return found;
}
} // namespace

ZKSettingsMigrationResult ZKMigrateSettingsStore(const QString &settingsFolder)
{
    const QDir folder(settingsFolder);
    const QString oldPath = folder.filePath(kOldStore);
    const QString newPath = folder.filePath(kNewStore);
    // Any file of the new store (even a lone log) means the new store has been used: leave it.
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        if (QFileInfo::exists(newPath + suffix) || QFileInfo(newPath + suffix).isSymLink())
            return ZKSettingsMigrationResult::NothingToDo;
    if (!QFileInfo(oldPath).isFile())
        return ZKSettingsMigrationResult::NothingToDo;

    sqlite3 *db = nullptr;
    const QByteArray oldName = QFile::encodeName(oldPath);
    if (sqlite3_open_v2(oldName.constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // A failed open can still hand back a handle, which carries the message and has to be
        // closed.
        logFailure(oldPath, db);
        sqlite3_close(db);
        return ZKSettingsMigrationResult::Failed;
    }
    if (!isSettingsStore(db)) {
        logFailure(oldPath + QStringLiteral(" is not a settings store"), db);
        sqlite3_close(db);
        return ZKSettingsMigrationResult::Failed;
    }
    // Written under a temporary name and renamed, so a half-written store is never taken for one.
    const QString partPath = newPath + QStringLiteral(".migrating");
    // VACUUM INTO refuses a target that already has content, so the leftover of an interrupted run
    // must go first.
    QFile::remove(partPath);
    sqlite3_stmt *statement = nullptr;
    // The path is bound as a parameter, so a quote in a folder name cannot break the statement.
    bool ok = sqlite3_prepare_v2(db, "VACUUM INTO ?1", -1, &statement, nullptr) == SQLITE_OK;
    const QByteArray partName = QFile::encodeName(partPath);
    if (ok) {
        sqlite3_bind_text(statement, 1, partName.constData(), int(partName.size()), SQLITE_TRANSIENT);
        ok = sqlite3_step(statement) == SQLITE_DONE;
    }
    if (!ok)
        logFailure(newPath, db);
    // The statement goes first, since sqlite3_close refuses a database with unfinalized
    // statements; after a failed prepare it is null and finalizing does nothing.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    if (!ok) {
        QFile::remove(partPath);
        return ZKSettingsMigrationResult::Failed;
    }
    // The rename never replaces a file: a store that appeared meanwhile is kept.
    if (!QFile::rename(partPath, newPath)) {
        qWarning().noquote() << "The settings of the previous version are not taken over: cannot write" << newPath;
        QFile::remove(partPath);
        return ZKSettingsMigrationResult::Failed;
    }
    return ZKSettingsMigrationResult::Migrated;
}
