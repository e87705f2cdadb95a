/*
 * Keeps property-list values in a map and reports each change to a delegate. Callers write through
 * the client, which checks the value, updates the map and then calls its owner, and the owner
 * passes the keys on. data() and defaultsContainer() turn the map into bytes and back.
 */
#include "ZKDefaultsContainer.h"

#include "ZKException.h"
#include "ZKLog.h"
#include "ZKPropertyList.h"

void ZKDefaultsClient::setObject(const QVariant &value, const QString &key)
{
    if (!value.isValid()) {
        // Removing an absent key changes nothing, so the delegate is not told.
        if (!m_values.remove(key))
            return;
    } else {
        QString why;
        if (!ZKPropertyList::canEncode(value, &why)) {
            ZKLog("ZKDefaultsContainer", "setObject:forKey:", QStringLiteral("refused value for \"%1\": %2").arg(key, why));
            return;
        }
        m_values.insert(key, value);
    }
    // Comes after the map is updated, so a delegate that calls data() from its callback gets the
    // new contents.
    m_owner->clientChanged({key});
}

std::unique_ptr<ZKDefaultsContainer> ZKDefaultsContainer::defaultsContainer(ZKDefaultsContainerDelegate *delegate, const QByteArray &data)
{
    std::unique_ptr<ZKDefaultsContainer> c(new ZKDefaultsContainer(delegate));
    if (data.isEmpty())
        return c;
    QString why;
    const QVariant v = ZKPropertyList::fromData(data, &why);
    // Filled directly rather than through setObject, so loading sends no change notices.
    if (v.metaType().id() == QMetaType::QVariantMap)
        c->m_client.m_values = v.toMap();
    else
        ZKLog("ZKDefaultsContainer", "defaultsContainer:data:",
              QStringLiteral("unusable container data (%1); starting empty").arg(why.isEmpty() ? QStringLiteral("not a dictionary") : why));
    return c;
}

ZKDefaultsContainer::~ZKDefaultsContainer()
{
    ZKRequireDelegateCleared(m_delegate, "ZKDefaultsContainer");
}

QByteArray ZKDefaultsContainer::data() const
{
    if (m_client.m_values.isEmpty())
        return {};
    return ZKPropertyList::toData(m_client.m_values);
}

void ZKDefaultsContainer::clientChanged(const QStringList &keys)
{
    if (m_delegate)
        m_delegate->containerWasModified(this, keys);
}
