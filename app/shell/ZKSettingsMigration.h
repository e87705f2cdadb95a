#pragma once
// Bringing the settings store of the previous format ("settings9") to the current file
// ("settings10") in the settings folder, once, before anything opens the store.
//
// The store is taken over as one unit, and only when "settings10" is absent: settings9 is opened
// read-only with SQLite and written to a new settings10 by VACUUM INTO, which folds in what its
// write-ahead log holds. No "-wal" or "-shm" file is ever copied, so an old log can never be
// replayed into a newer store. A settings9 that cannot be read or is not a settings store is left
// as it is (logged) and the new store starts empty; settings9 is never changed.

#include <QString>

enum class ZKSettingsMigrationResult {
    Migrated,
    NothingToDo,     // settings10 exists, or there is no settings9
    Failed,          // settings9 unreadable, foreign, or settings10 could not be written
};

ZKSettingsMigrationResult ZKMigrateSettingsStore(const QString &settingsFolder);
