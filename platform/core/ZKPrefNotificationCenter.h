#pragma once
// Preference changes as one notification: components name the defaults keys they care about
// (notifyForDefaults) and observe "kZKPreferencesModifiedNotification" (object: the centre), whose
// changed keys (kZKChangedKeys) say which of the named keys changed; isPreferenceChanged tests one.
// A thin layer over the user defaults' key observers: a key is observed once however often it is
// named. Main thread only.

#include "ZKNotificationCenter.h"

#include <QSet>
#include <QStringList>
#include <list>

class ZKUserDefaults;

inline const QString kZKPreferencesModifiedNotification = QStringLiteral("kZKPreferencesModifiedNotification");

class ZKPrefNotificationCenter {
public:
    // The centre over the standard user defaults; it lives until the process ends.
    static ZKPrefNotificationCenter &sharedInstance();

    explicit ZKPrefNotificationCenter(ZKUserDefaults &defaults);
    ZKPrefNotificationCenter(const ZKPrefNotificationCenter &) = delete;
    ZKPrefNotificationCenter &operator=(const ZKPrefNotificationCenter &) = delete;

    void notifyForDefaults(const QStringList &keys);
    static bool isPreferenceChanged(const ZKNotification &n, const QString &key) { return n.containsKey(key); }

private:
    ZKUserDefaults &m_defaults;
    QSet<QString> m_keys;
    std::list<ZKObservation> m_observations;
};
