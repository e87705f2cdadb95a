/*
 * Keeps a list of observers behind one mutex and delivers each notification to those whose name
 * and object match. Both ways of observing go through add(), which hands out an id; a
 * ZKObservation or the owner's destroyed() signal later passes that id to remove(). post() picks
 * its targets under the lock but calls them after releasing it, so handlers may add, remove or
 * post themselves.
 */
#include "ZKNotificationCenter.h"

#include <QMetaObject>
#include <QPointer>
#include <atomic>
#include <mutex>
#include <vector>

bool ZKNotification::containsAnyKey(const QStringList &keys) const
{
    const QStringList changed = changedKeys();
    for (const QString &k : keys)
        if (changed.contains(k))
            return true;
    return false;
}

ZKObservation &ZKObservation::operator=(ZKObservation &&o) noexcept
{
    if (this != &o) {
        // The observer held so far is removed first, or its id would be overwritten and nothing
        // could remove it through this registration.
        reset();
        m_center = o.m_center;
        m_id = o.m_id;
        o.m_id = 0;
    }
    return *this;
}

void ZKObservation::reset()
{
    if (m_id && m_center)
        m_center->remove(m_id);
    m_id = 0;
}

struct ZKNotificationCenter::Entry {
    quint64 id;
    QString name;
    const void *object;
    QObject *owner;           // identity only; the destroyed() connection removes the entry
    Handler handler;
    // Outlives the entry's place in the list: a post() under way holds its own pointer to the
    // entry and reads this before calling.
    std::atomic<bool> alive{true};
};

struct ZKNotificationCenter::Private {
    mutable std::mutex mutex;
    std::vector<std::shared_ptr<Entry>> entries;
    // Starts at 1 because ZKObservation takes id 0 to mean that it holds no observer.
    quint64 nextId = 1;
};

ZKNotificationCenter::ZKNotificationCenter() : d(std::make_unique<Private>()) {}
ZKNotificationCenter::~ZKNotificationCenter() = default;

ZKNotificationCenter &ZKNotificationCenter::defaultCenter()
{
    // Deliberately never destroyed: observers held by other static objects may go away after it would.
    static ZKNotificationCenter *center = new ZKNotificationCenter;
    return *center;
}

quint64 ZKNotificationCenter::add(QObject *owner, const QString &name, const void *object, Handler handler)
{
    auto e = std::make_shared<Entry>();
    e->name = name;
    e->object = object;
    e->owner = owner;
    e->handler = std::move(handler);
    std::lock_guard lock(d->mutex);
    e->id = d->nextId++;
    d->entries.push_back(e);
    return e->id;
}

void ZKNotificationCenter::remove(quint64 id)
{
    // Declared outside the lock so that the handler is destroyed after unlocking; a capture whose
    // destructor calls remove() would otherwise lock the same mutex twice.
    std::shared_ptr<Entry> gone;
    {
        std::lock_guard lock(d->mutex);
        for (auto it = d->entries.begin(); it != d->entries.end(); ++it) {
            if ((*it)->id == id) {
                gone = *it;
                d->entries.erase(it);
                break;
            }
        }
    }
    if (gone)
        gone->alive = false;
}

ZKObservation ZKNotificationCenter::addObserver(const QString &name, const void *object, Handler handler)
{
    return ZKObservation(this, add(nullptr, name, object, std::move(handler)));
}

void ZKNotificationCenter::addObserver(QObject *owner, const QString &name, const void *object, Handler handler)
{
    Q_ASSERT(owner);
    const quint64 id = add(owner, name, object, std::move(handler));
    // Runs during the owner's destruction, so this centre must outlive the owner. If
    // removeObservers() came first, remove() finds no such id and does nothing.
    QObject::connect(owner, &QObject::destroyed, owner, [this, id] { remove(id); }, Qt::DirectConnection);
}

void ZKNotificationCenter::removeObservers(QObject *owner, const QString &name, const void *object)
{
    std::vector<std::shared_ptr<Entry>> gone;
    {
        std::lock_guard lock(d->mutex);
        // Compacts in place and keeps the order: removing B from A, B, C moves C into the second
        // slot, and erase() drops the tail.
        auto keep = d->entries.begin();
        for (auto &e : d->entries) {
            const bool match = e->owner == owner && (name.isEmpty() || e->name == name) && (!object || e->object == object);
            if (match)
                gone.push_back(e);
            else
                *keep++ = e;
        }
        d->entries.erase(keep, d->entries.end());
    }
    for (auto &e : gone)
        e->alive = false;
}

void ZKNotificationCenter::post(const ZKNotification &n)
{
    std::vector<std::shared_ptr<Entry>> targets;
    {
        std::lock_guard lock(d->mutex);
        for (const auto &e : d->entries)
            if ((e->name.isEmpty() || e->name == n.name) && (!e->object || e->object == n.object))
                targets.push_back(e);
    }
    // Observers added by a handler during this loop are not in targets and first hear the next
    // post.
    for (const auto &e : targets)
        if (e->alive)
            e->handler(n);
}

void ZKNotificationCenter::post(const QString &name, const void *object, const QVariantMap &userInfo)
{
    post(ZKNotification{name, object, userInfo});
}

int ZKNotificationCenter::observerCount() const
{
    std::lock_guard lock(d->mutex);
    return int(d->entries.size());
}
