#include "ZKRetainUntilDoneMgr.h"

void ZKRetainUntilDoneMgr::retain(std::shared_ptr<void> object)
{
    if (object)
        m_objects.emplace(object.get(), std::move(object));
}

void ZKRetainUntilDoneMgr::retain(QObject *object)
{
    if (!object)
        return;
    m_qobjects.emplace(object, object);
    // An object deleted by someone else is simply forgotten.
    QObject::connect(object, &QObject::destroyed, [this, object] { m_qobjects.erase(object); });
}

void ZKRetainUntilDoneMgr::release(const void *object)
{
    if (auto it = m_qobjects.find(object); it != m_qobjects.end()) {
        QObject *o = it->second;
        m_qobjects.erase(it);
        o->deleteLater();
        return;
    }
    // Dropping the last reference may run code that retains or releases others: erase first.
    auto it = m_objects.find(object);
    if (it == m_objects.end())
        return;
    std::shared_ptr<void> keep = std::move(it->second);
    m_objects.erase(it);
}

bool ZKRetainUntilDoneMgr::isRetained(const void *object) const
{
    return m_objects.count(object) || m_qobjects.count(object);
}
