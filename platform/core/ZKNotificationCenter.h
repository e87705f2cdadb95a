#pragma once
// The notification centre: named notifications with an object and a user-info map.
//
// - Delivery is synchronous, on the posting thread, in the order observers were added.
// - An observer matches by name (empty = every name) and object (nullptr = any object).
// - Observers can be removed at any time, also from inside a handler: a removed observer is never
//   called again, even by a post that is already being delivered. (Removing from another thread
//   while that observer runs does not wait for it; remove observers on the thread that posts.)
// - The object is only an identity (a pointer compared for equality); handlers that know its type
//   use objectAs<T>().
// - Change notifications that name the keys they changed put them under kZKChangedKeys (a
//   QStringList); containsKey / containsAnyKey test for them.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <memory>

inline const QString kZKChangedKeys = QStringLiteral("ZKChangedKeys");

struct ZKNotification {
    QString name;
    const void *object = nullptr;
    QVariantMap userInfo;

    template <class T> T *objectAs() const { return static_cast<T *>(const_cast<void *>(object)); }
    QStringList changedKeys() const { return userInfo.value(kZKChangedKeys).toStringList(); }
    bool containsKey(const QString &key) const { return changedKeys().contains(key); }
    bool containsAnyKey(const QStringList &keys) const;
};

class ZKNotificationCenter;

// An observer registration. Removes the observer when it goes away (or on reset()). Move-only.
class ZKObservation {
public:
    ZKObservation() = default;
    ~ZKObservation() { reset(); }
    ZKObservation(ZKObservation &&o) noexcept : m_center(o.m_center), m_id(o.m_id) { o.m_id = 0; }
    ZKObservation &operator=(ZKObservation &&o) noexcept;
    ZKObservation(const ZKObservation &) = delete;
    ZKObservation &operator=(const ZKObservation &) = delete;

    void reset();
    bool isActive() const { return m_id != 0; }

private:
    friend class ZKNotificationCenter;
    ZKObservation(ZKNotificationCenter *c, quint64 id) : m_center(c), m_id(id) {}
    ZKNotificationCenter *m_center = nullptr;
    quint64 m_id = 0;
};

class ZKNotificationCenter {
public:
    using Handler = std::function<void(const ZKNotification &)>;

    ZKNotificationCenter();
    ~ZKNotificationCenter();
    ZKNotificationCenter(const ZKNotificationCenter &) = delete;
    ZKNotificationCenter &operator=(const ZKNotificationCenter &) = delete;

    // The process's centre; it lives until the process ends.
    static ZKNotificationCenter &defaultCenter();

    // Observes until the returned registration goes away.
    [[nodiscard]] ZKObservation addObserver(const QString &name, const void *object, Handler handler);
    // Observes until `owner` is destroyed (or removeObservers(owner)).
    void addObserver(QObject *owner, const QString &name, const void *object, Handler handler);
    // Removes every observer added with this owner; with a name, only those for that name (and object, when given).
    void removeObservers(QObject *owner, const QString &name = {}, const void *object = nullptr);

    void post(const ZKNotification &n);
    void post(const QString &name, const void *object = nullptr, const QVariantMap &userInfo = {});

    int observerCount() const;

private:
    friend class ZKObservation;
    struct Entry;
    struct Private;
    quint64 add(QObject *owner, const QString &name, const void *object, Handler handler);
    void remove(quint64 id);
    std::unique_ptr<Private> d;
};
