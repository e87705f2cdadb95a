/*
 * Turns each change of a watched defaults key into one notification on the default centre,
 * carrying just that key.
 */
#include "ZKPrefNotificationCenter.h"

#include "ZKUserDefaults.h"

ZKPrefNotificationCenter &ZKPrefNotificationCenter::sharedInstance()
{
    static ZKPrefNotificationCenter *center = new ZKPrefNotificationCenter(ZKUserDefaults::standardUserDefaults());
    return *center;
}

ZKPrefNotificationCenter::ZKPrefNotificationCenter(ZKUserDefaults &defaults) : m_defaults(defaults) {}

void ZKPrefNotificationCenter::notifyForDefaults(const QStringList &keys)
{
    for (const QString &key : keys) {
        // Skips keys already watched, including repeats within this list; a second observation
        // would post every change twice.
        if (m_keys.contains(key))
            continue;
        m_keys.insert(key);
        m_observations.push_back(m_defaults.observeKey(key, [this, key](const QVariant &) {
            ZKNotificationCenter::defaultCenter().post(kZKPreferencesModifiedNotification, this,
                                                       QVariantMap{{kZKChangedKeys, QStringList{key}}});
        }));
    }
}
