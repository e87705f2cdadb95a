/*
 * Ties a tree of records to one property-list file. The constructor makes the root record, then
 * the writer that calls back into snapshot() for the data to save, and loads the file last. A
 * change in a record climbs its parents to the root, which calls recordsChanged(), and the writer
 * saves later or on synchronize(). Instances from store() sit in a process-wide table, while those
 * from open() belong to the caller.
 */
#include "ZKDataStore.h"

#include "ZKAtomicFile.h"
#include "ZKLog.h"
#include "ZKPropertyList.h"
#include "ZKPropertyListWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>

namespace {
// The "$" makes the key reserved, so records refuse to set it and leave it out of allKeys().
const QString kVersionKey = QStringLiteral("$version");

// Stores opened with store(), by absolute file path; they live until the process ends.
QHash<QString, std::shared_ptr<ZKDataStore>> &openStores()
{
    // Allocated and never deleted, so the stores are not destroyed among the static objects at
    // exit, when things they use may be gone.
    static auto *stores = new QHash<QString, std::shared_ptr<ZKDataStore>>;
    return *stores;
}
} // namespace

QString ZKDataStore::pathToDataStoreFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Ombrix/DataStore");
}

std::shared_ptr<ZKDataStore> ZKDataStore::store(const QString &name, const QString &filePath)
{
    // Relative and absolute spellings of a path meet in one key, but symbolic links are not
    // resolved.
    const QString key = QFileInfo(filePath).absoluteFilePath();
    auto &stores = openStores();
    auto it = stores.constFind(key);
    if (it != stores.cend()) {
        // A differing name is only logged: the caller gets the store under the name it was first
        // opened with.
        if ((*it)->name() != name)
            ZKLog("ZKDataStore", "store:fileURL:",
                  QStringLiteral("%1 is open as \"%2\", asked for as \"%3\"").arg(key, (*it)->name(), name));
        return *it;
    }
    // Nothing is taken out of the table, so this branch runs for the first store only. The
    // application object has to exist by then for the save at quit to be connected.
    if (stores.isEmpty()) {
        if (auto *app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, [] { synchronizeAll(); });
    }
    std::shared_ptr<ZKDataStore> s(new ZKDataStore(name, key));
    stores.insert(key, s);
    return s;
}

std::unique_ptr<ZKDataStore> ZKDataStore::open(const QString &name, const QString &filePath)
{
    return std::unique_ptr<ZKDataStore>(new ZKDataStore(name, QFileInfo(filePath).absoluteFilePath()));
}

void ZKDataStore::synchronizeAll()
{
    for (auto &s : openStores())
        s->synchronize();
}

ZKDataStore::ZKDataStore(const QString &name, const QString &filePath)
    : m_name(name), m_root(ZKDataStoreObject::object(name, name))
{
    m_root->m_store = this;
    // The writer has to exist before load(), which may clear its path. Its callback captures this,
    // so it must not outlive the store.
    m_writer = std::make_unique<ZKPropertyListWriter>(filePath, kSaveDelay, ZKPropertyList::Format::Binary,
                                                      [this] { return snapshot(); }, "ZKDataStore");
    load(filePath);
}

ZKDataStore::~ZKDataStore()
{
    // The order matters: the last save needs the root and snapshot(), then the writer goes. The
    // root may still be held by others, so its link to the store is cut last.
    synchronize();
    m_writer.reset();
    m_root->m_store = nullptr;
}

void ZKDataStore::load(const QString &filePath)
{
    if (!QFileInfo::exists(filePath))
        return;
    QString why;
    const QVariant v = ZKPropertyList::readFile(filePath, &why);
    if (v.isValid()) {
        const QVariantMap m = v.toMap();
        const QVariant version = m.value(kVersionKey);
        // Both type and value must match, so a missing version or one stored as text is turned
        // down.
        if (version.metaType().id() != QMetaType::LongLong || version.toLongLong() != kFileVersion)
            why = QStringLiteral("not a data-store file of version %1").arg(kFileVersion);
        else if (!ZKDataStoreObject::isRecordPropertyList(m))
            why = QStringLiteral("the file does not hold a store");
        else if (m.value(QStringLiteral("$record")).toString() != m_name)
            why = QStringLiteral("the file holds the store \"%1\"").arg(m.value(QStringLiteral("$record")).toString());
        else {
            // The map is put in place directly, so loading neither notifies observers nor
            // schedules a save.
            m_root->m_values = m;
            return;
        }
    }
    m_movedAside = ZKAtomicFile::moveAside(filePath);
    ZKLog("ZKDataStore", "load",
          QStringLiteral("unusable store file %1 (%2); moved aside to %3, the store \"%4\" starts empty")
              .arg(filePath, why, m_movedAside.isEmpty() ? QStringLiteral("(could not move it; it will not be overwritten)") : m_movedAside, m_name));
    if (m_movedAside.isEmpty())
        m_writer->setPath(QString());   // keep the bad file: never write over it
}

QString ZKDataStore::filePath() const
{
    return m_writer->path();
}

ZKDataStoreObjectPtr ZKDataStore::storeWithName(const QString &name)
{
    if (ZKDataStoreObjectPtr r = m_root->recordForKey(name))
        return r;
    if (m_root->containsKey(name))
        ZKLog("ZKDataStore", "storeWithName:",
              QStringLiteral("\"%1\" in %2 is not a store; it is replaced by an empty one").arg(name, filePath()));
    // The new record has no parent, so the root adopts this very object and the next line answers
    // it. A name beginning with "$" is not stored, and null is returned.
    m_root->setObject(ZKDataStoreObject::object(name, m_name), name);
    return m_root->recordForKey(name);
}

void ZKDataStore::clearStore()
{
    // Sub-stores are emptied rather than dropped, so that their owners keep working on them.
    QStringList plain;
    // allKeys() answers a separate list, so the records may change during the loop. The plain keys
    // are collected and removed in one call, which gives one notification.
    for (const QString &k : m_root->allKeys()) {
        if (ZKDataStoreObjectPtr r = m_root->recordForKey(k))
            r->removeAllObjects();
        else
            plain.append(k);
    }
    m_root->removeObjectsForKeys(plain);
}

void ZKDataStore::recordsChanged()
{
    m_writer->noteChange();
}

QVariant ZKDataStore::snapshot() const
{
    QVariantMap form = m_root->propertyList();
    // Stored as a qint64, the type load() insists on.
    form.insert(kVersionKey, kFileVersion);
    return form;
}

bool ZKDataStore::synchronize()
{
    return m_writer->synchronize();
}

bool ZKDataStore::hasUnsavedChanges() const
{
    return m_writer->hasUnsavedChanges();
}
