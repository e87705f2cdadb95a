#pragma once
// The stored form shared by the tab-set and browser-set lists: under a defaults key, property-list
// data of a dictionary {"setsKey": data of the array of the sets' keyed archives, plus any other
// keys of the list's own}. The key is absent while the list is empty. Main thread only.

#include "ZKUserDefaults.h"

#include <QVariantList>
#include <QVariantMap>
#include <optional>

inline const QString kZKPresetSetsKey = QStringLiteral("setsKey");

namespace ZKPresetArchive {
struct Stored {
    QVariantList sets;      // the sets' archives
    QVariantMap outer;      // the whole dictionary (its other keys)
};
// What is stored under `key`; nullopt when nothing readable is.
std::optional<Stored> read(const QString &key, ZKUserDefaults &defaults = ZKUserDefaults::standardUserDefaults());
// Stores the sets (with `extra` beside "setsKey") under `key`, replacing what was there; without
// sets the key is removed.
void write(const QString &key, const QVariantList &sets, const QVariantMap &extra = {},
           ZKUserDefaults &defaults = ZKUserDefaults::standardUserDefaults());
} // namespace ZKPresetArchive
