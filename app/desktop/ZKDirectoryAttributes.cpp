/*
 * Remembers attributes of the items in one folder in a persistent dictionary, and finds them again
 * after an item is renamed or replaced. Two maps lead from an item to a number: "accurateMap" by
 * identity (disk UUID, or device and inode) and "guessMap" by name or label. "attributeMap" holds
 * the attributes under that number. Reads and writes both go through lookUpMapKey, which keeps the
 * maps in step. Reads also schedule a clean-up that lists the folder on a worker thread and then
 * drops dead keys on the application's thread.
 */
#include "ZKDirectoryAttributes.h"

#include "QOUtilities.h"
#include "ZKLog.h"
#include "ZKVolume.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QMutex>
#include <QFileInfo>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include <dirent.h>
#include <sys/stat.h>

namespace {
const QString kAccurateMap = QStringLiteral("accurateMap");
const QString kGuessMap = QStringLiteral("guessMap");
const QString kAttributeMap = QStringLiteral("attributeMap");
const QString kVersion = QStringLiteral("2");

// The file-system UUID of a volume's device, from the links in /dev/disk/by-uuid; empty when none.
// Looked up once per mount (a layout pass asks for every disk icon); the clean-up's worker asks too.
QString volumeUUID(const ZKFileDescPtr &item)
{
    // Only sources that are absolute paths can match a device link; other mounts have no UUID
    // here.
    const auto volume = item->volume();
    if (!volume || !volume->source.startsWith('/'))
        return {};
    static QMutex lock;
    static QHash<QPair<quint64, QByteArray>, QString> known;
    const QPair<quint64, QByteArray> mount(volume->mountID, volume->source);
    // Held during the scan too, so a second thread asking for the same mount waits and then finds
    // the answer.
    QMutexLocker locked(&lock);
    if (const auto found = known.constFind(mount); found != known.cend())
        return *found;
    QString uuid;
    const QString device = QFileInfo(QString::fromUtf8(volume->source)).canonicalFilePath();
    // The links lead to block devices, which QDir::Files alone would leave out; QDir::System lets
    // them through.
    QDirIterator it(QStringLiteral("/dev/disk/by-uuid"), QDir::Files | QDir::System | QDir::NoDotAndDotDot);
    while (!device.isEmpty() && uuid.isEmpty() && it.hasNext()) {
        it.next();
        if (it.fileInfo().canonicalFilePath() == device)
            uuid = it.fileName();
    }
    // An empty result is stored as well, so a disk without a UUID is not scanned for again while
    // it stays mounted.
    known.insert(mount, uuid);
    return uuid;
}
}

ZKDirectoryAttributes::ZKDirectoryAttributes(const ZKFileDescPtr &directory, const QString &settingsFolder, QObject *parent)
    : QObject(parent), m_directory(directory)
{
    QString path;
    const bool computer = !directory || directory->isComputer();
    // The path stays empty without a settings folder or when the directory is gone. The computer
    // level, which a null directory also means, has no folder to check.
    if (!settingsFolder.isEmpty() && (computer || directory->stillExists()))
        path = settingsFolder + QLatin1Char('/') + fileNameForDirectory(directory);
    m_dict = new ZKPersistentDictionary(path, kVersion, folderKey(directory), this);
    // Numbering resumes above the highest stored number: with entries 3 and 7, the next is 8.
    for (auto it = map(kAttributeMap).cbegin(); it != map(kAttributeMap).cend(); ++it)
        m_nextMapKey = std::max(m_nextMapKey, it.key().toLongLong() + 1);
}

QString ZKDirectoryAttributes::folderKey(const ZKFileDescPtr &directory)
{
    return !directory || directory->isComputer() ? QStringLiteral("Computer") : directory->dictionaryKey();
}

QString ZKDirectoryAttributes::fileNameForDirectory(const ZKFileDescPtr &directory)
{
    if (!directory || directory->isComputer())
        return QStringLiteral("Computer_DA");
    // Hashing gives a name of fixed length without slashes, whatever the key holds; 32 hex digits
    // keep 128 bits of it.
    const QByteArray hash = QCryptographicHash::hash(directory->dictionaryKey().toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
    return QStringLiteral("Directory_DA_") + QString::fromLatin1(hash);
}

QString ZKDirectoryAttributes::accurateMatchKey(const ZKFileDescPtr &item)
{
    if (!item)
        return {};
    if (item->isComputer())
        return QStringLiteral("computer");
    // The UUID comes first because a disk's device number can differ from one mount to the next.
    // Without one, the disk is keyed by node like other items.
    if (item->isVolume()) {
        const QString uuid = volumeUUID(item);
        if (!uuid.isEmpty())
            return QStringLiteral("uuid:") + uuid;
    }
    const ZKNodeID node = item->nodeID();
    if (!node.isValid())
        return {};
    return QStringLiteral("node:%1:%2").arg(node.dev).arg(node.ino);
}

QString ZKDirectoryAttributes::guessMatchKey(const ZKFileDescPtr &item)
{
    if (!item)
        return {};
    if (item->isVolume()) {
        const auto volume = item->volume();
        return QStringLiteral("label:") + (volume ? volume->name : item->name());
    }
    // Only the part after the last slash counts, so a key ending in "/notes.txt" gives
    // "name:notes.txt".
    return QStringLiteral("name:") + item->dictionaryKey().section(QLatin1Char('/'), -1);
}

bool ZKDirectoryAttributes::useGuessMapForDesc(const ZKFileDescPtr &item)
{
    // Plain folders are left out: one made anew under an old name does not inherit the attributes
    // of the former.
    return item && !item->isComputer() && (item->isVolume() || item->isPackage() || !item->isDirectory());
}

const QVariantMap &ZKDirectoryAttributes::map(const QString &name) const
{
    // Static, because the function returns a reference that must outlive the call.
    static const QVariantMap kNone;
    const QVariantMap &dict = m_dict->dict();
    const auto it = dict.constFind(name);
    if (it == dict.cend() || it->metaType() != QMetaType::fromType<QVariantMap>())
        return kNone;
    return *static_cast<const QVariantMap *>(it->constData());
}

QVariantMap &ZKDirectoryAttributes::mutableMap(const QString &name)
{
    // Changed in place: a copy of a map of thousands of items at every change would make a layout
    // pass that remembers every icon quadratic.
    QVariant &value = m_dict->mutableDict()[name];
    // A missing entry, or one of another type read from the file, becomes an empty map, which
    // makes the cast below valid.
    if (value.metaType() != QMetaType::fromType<QVariantMap>())
        value = QVariantMap();
    m_dict->markDirty();
    return *static_cast<QVariantMap *>(value.data());
}

QString ZKDirectoryAttributes::lookUpMapKey(const ZKFileDescPtr &item, bool create, bool *created)
{
    *created = false;
    const QString ak = accurateMatchKey(item);
    if (ak.isEmpty())
        return {};
    const bool guess = useGuessMapForDesc(item);
    const QString gk = guess ? guessMatchKey(item) : QString();
    // Values read from the file are checked: a map key is a number in "attributeMap".
    auto known = [&](const QVariant &v) {
        // A number whose attribute entry is missing or is not a map counts as unknown, so the item
        // is handled as if it had no number.
        return (v.metaType().id() == QMetaType::LongLong || v.metaType().id() == QMetaType::Int)
                   && map(kAttributeMap).value(QString::number(v.toLongLong())).metaType().id() == QMetaType::QVariantMap
               ? QString::number(v.toLongLong())
               : QString();
    };
    QString m = known(map(kAccurateMap).value(ak));
    if (!m.isEmpty()) {
        if (guess) {
            // After a rename the identity still matches but the new name has no guess yet. It is
            // added here, even on a read, so that a later replacement under the new name is
            // recognised.
            const QVariant stored = map(kGuessMap).value(gk);
            if (!stored.isValid() || stored.toLongLong() != m.toLongLong())
                mutableMap(kGuessMap).insert(gk, m.toLongLong());
        }
        return m;
    }
    if (!create)
        return {};
    // A file saved by replacement has a new inode but its old name. If "name:a.txt" led to 7, the
    // new inode gets, say, 8 with a copy of 7's attributes, and the name now leads to 8. Entry 7
    // stays under the old inode until a clean-up.
    QVariantMap found;
    if (guess) {
        const QString g = known(map(kGuessMap).value(gk));
        if (!g.isEmpty())
            found = map(kAttributeMap).value(g).toMap();
    }
    while (map(kAttributeMap).contains(QString::number(m_nextMapKey)))
        ++m_nextMapKey;
    const qint64 key = m_nextMapKey++;
    mutableMap(kAccurateMap).insert(ak, key);
    if (guess)
        mutableMap(kGuessMap).insert(gk, key);
    mutableMap(kAttributeMap).insert(QString::number(key), found);
    *created = true;
    return QString::number(key);
}

QVariantMap ZKDirectoryAttributes::attrDictForDesc(const ZKFileDescPtr &item)
{
    // Unlike attributeForKey, this creates the entry when the item has none.
    bool created = false;
    const QString m = lookUpMapKey(item, true, &created);
    return m.isEmpty() ? QVariantMap() : map(kAttributeMap).value(m).toMap();
}

QVariant ZKDirectoryAttributes::attributeForKey(const QString &key, const ZKFileDescPtr &item)
{
    cleanDictionaryOfDeadEntries(kCleanDelayMinutes);
    bool created = false;
    // A read never makes an entry; only a write does.
    const QString m = lookUpMapKey(item, false, &created);
    if (m.isEmpty()) {
        if (!useGuessMapForDesc(item))
            return {};
        // A replaced file is read through its name without being given a number; the copy is made
        // at its first write.
        const QVariant g = map(kGuessMap).value(guessMatchKey(item));
        if (!g.isValid())
            return {};
        return map(kAttributeMap).value(QString::number(g.toLongLong())).toMap().value(key);
    }
    return map(kAttributeMap).value(m).toMap().value(key);
}

void ZKDirectoryAttributes::setAttributeForKey(const QVariant &value, const QString &key, const ZKFileDescPtr &item)
{
    // An invalid value is ignored, so this cannot be used to remove an attribute.
    if (!value.isValid() || key.isEmpty())
        return;
    bool created = false;
    const QString m = lookUpMapKey(item, true, &created);
    if (m.isEmpty())
        return;
    QVariant &entry = mutableMap(kAttributeMap)[m];
    if (entry.metaType() != QMetaType::fromType<QVariantMap>())
        entry = QVariantMap();
    static_cast<QVariantMap *>(entry.data())->insert(key, value);
}

void ZKDirectoryAttributes::cleanDictionaryOfDeadEntries(int minutes)
{
    // At most one timer is pending, however many reads ask for it.
    if (m_cleanScheduled || !m_directory || m_directory->isComputer())
        return;
    m_cleanScheduled = true;
    QTimer::singleShot(std::chrono::minutes(minutes), this, &ZKDirectoryAttributes::cleanAfterDelay);
}

void ZKDirectoryAttributes::cleanAfterDelay()
{
    // Cleared first, since the retry below would otherwise return at once and no clean-up would
    // ever run again.
    m_cleanScheduled = false;
    const bool idle = idleCheck ? idleCheck() : QOUtilities::isMachineIdleForMinutes(1);
    if (idle)
        cleanDeadEntriesNow();
    else
        cleanDictionaryOfDeadEntries(kCleanRetryMinutes);
}

// Passes `done` the number of keys removed from the two match maps, or -1 when nothing could be
// checked. A deleted file known by both inode and name counts as 2. For the computer level `done`
// runs before this returns, otherwise later on the application's thread.
void ZKDirectoryAttributes::cleanDeadEntriesNow(std::function<void(int)> done)
{
    if (!m_directory || m_directory->isComputer()) {
        if (done)
            done(-1);
        return;
    }
    const QByteArray folder = m_directory->nativePath();
    // The worker uses only the copied path and static functions; the object may be destroyed
    // meanwhile, so the pointer is tested back on the application's thread.
    QPointer<ZKDirectoryAttributes> self(this);
    QThreadPool::globalInstance()->start([self, folder, done] {
        // The listing: every item's node and name; a folder that cannot be opened lists nothing.
        QSet<QString> present;
        // Tells an empty folder, whose keys all go, from one that could not be opened, whose keys
        // must all stay.
        bool ok = false;
        if (DIR *dir = ::opendir(folder.constData())) {
            ok = true;
            while (dirent *e = ::readdir(dir)) {
                const QByteArray name(e->d_name);
                if (name == "." || name == "..")
                    continue;
                const ZKFileDescPtr item = ZKFileDesc::descNoResolve(folder + '/' + name);
                present.insert(accurateMatchKey(item));
                present.insert(guessMatchKey(item));
            }
            ::closedir(dir);
        }
        // Posted to the application object rather than to this one, so `done` is called even if
        // this object is gone.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, present, ok, done] {
            int removed = -1;
            if (self && ok && self->m_directory->stillExists()) {
                removed = 0;
                // Pruning works on copies; the stored maps are replaced only at the end.
                QVariantMap accurate = self->map(kAccurateMap), guesses = self->map(kGuessMap), attributes = self->map(kAttributeMap);
                QSet<QString> live;
                // Keys of items no longer listed go; the map keys of the others stay alive.
                auto prune = [&](QVariantMap &keys) {
                    for (auto it = keys.begin(); it != keys.end();) {
                        if (present.contains(it.key())) {
                            // After a rename from a.txt to b.txt the old name's key goes, but the
                            // inode's key keeps the number alive and the attributes survive.
                            live.insert(QString::number(it.value().toLongLong()));
                            ++it;
                        } else {
                            it = keys.erase(it);
                            ++removed;
                        }
                    }
                };
                prune(accurate);
                prune(guesses);
                // Must follow both prunes, since a number is dead only when neither map leads to
                // it.
                for (auto it = attributes.begin(); it != attributes.end();)
                    it = live.contains(it.key()) ? std::next(it) : attributes.erase(it);
                // With no key removed, the dictionary is not marked as changed.
                if (removed > 0) {
                    self->mutableMap(kAccurateMap) = accurate;
                    self->mutableMap(kGuessMap) = guesses;
                    self->mutableMap(kAttributeMap) = attributes;
                }
            }
            if (done)
                done(removed);
        });
    });
}
