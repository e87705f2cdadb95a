#pragma once
// The view options' stores as a first launch finds them: the default options of every view style,
// the folders' own options and attributes and the put-back places all empty. The stores are opened
// once per process and the models made on them stay, so tests that change options register this to
// run before each test (PerTestReset) instead of expecting a fresh process.

#include "ZKDirectoryAttributesStore.h"
#include "ZKTrashAttributesStore.h"
#include "ZKViewOptionsStore.h"

inline void emptyViewOptionStores()
{
    for (const std::shared_ptr<ZKDataStore> &store :
         {ZKViewOptionsStore::sharedInstance().defaultsStore(), ZKViewOptionsStore::sharedInstance().directoryStore(),
          ZKDirectoryAttributesStore::sharedInstance().dataStore()})
        if (store)
            store->clearStore();
    ZKTrashAttributesStore::sharedInstance().clearStore();
}
