#pragma once
// A key/value container that archives itself as data and tells its delegate which keys changed.
//
// - client() is the key/value object callers use: objectForKey(), setObject() (an invalid value
//   removes the key; values must have a property-list form).
// - After each change of the client's values the delegate is told containerWasModified() with the
//   changed keys, at once, on the caller's thread.
// - data() answers the contents as a binary property list, or empty data when the container holds
//   nothing. defaultsContainer() reads such data back; data that is not a dictionary is dropped with
//   a log line and the container starts empty.
// The owner must clearDelegate() before releasing a container whose delegate is set.

#include <QByteArray>
#include <QStringList>
#include <QVariantMap>
#include <memory>

class ZKDefaultsContainer;

class ZKDefaultsContainerDelegate {
public:
    virtual void containerWasModified(ZKDefaultsContainer *container, const QStringList &updatedKeys) = 0;

protected:
    ~ZKDefaultsContainerDelegate() = default;
};

class ZKDefaultsClient {
public:
    QVariant objectForKey(const QString &key) const { return m_values.value(key); }
    void setObject(const QVariant &value, const QString &key);
    QStringList allKeys() const { return m_values.keys(); }
    const QVariantMap &values() const { return m_values; }

private:
    friend class ZKDefaultsContainer;
    explicit ZKDefaultsClient(ZKDefaultsContainer *owner) : m_owner(owner) {}
    ZKDefaultsContainer *m_owner;
    QVariantMap m_values;
};

class ZKDefaultsContainer {
public:
    static std::unique_ptr<ZKDefaultsContainer> defaultsContainer(ZKDefaultsContainerDelegate *delegate, const QByteArray &data = {});
    ~ZKDefaultsContainer();
    ZKDefaultsContainer(const ZKDefaultsContainer &) = delete;
    ZKDefaultsContainer &operator=(const ZKDefaultsContainer &) = delete;

    QByteArray data() const;
    ZKDefaultsClient &client() { return m_client; }
    const ZKDefaultsClient &client() const { return m_client; }
    ZKDefaultsContainerDelegate *delegate() const { return m_delegate; }
    void clearDelegate() { m_delegate = nullptr; }

private:
    friend class ZKDefaultsClient;
    explicit ZKDefaultsContainer(ZKDefaultsContainerDelegate *delegate) : m_delegate(delegate), m_client(this) {}
    void clientChanged(const QStringList &keys);

    ZKDefaultsContainerDelegate *m_delegate;
    ZKDefaultsClient m_client;
};
