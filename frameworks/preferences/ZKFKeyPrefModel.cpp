/*
 * Holds the two global keys in memory and writes a change through to the user defaults. model()
 * loads both; each setter then hands set() its own key and the other one, so that a clash is found
 * before anything is changed.
 */
#include "ZKFKeyPrefModel.h"

#include "ZKUserDefaults.h"

#include <QApplication>

namespace {
ZKFKeyPrefItem storedItem(const QString &key)
{
    const ZKUserDefaults &defaults = ZKUserDefaults::standardUserDefaults();
    // Negative numbers become 0, since a cast of -1 to quint64 would give a huge code.
    return ZKFKeyPrefItem::item(quint64(std::max<qint64>(0, defaults.integerForKey(key))),
                                quint64(std::max<qint64>(0, defaults.integerForKey(key + QStringLiteral("Modifiers")))));
}

bool sameKey(const ZKFKeyPrefItem &a, const ZKFKeyPrefItem &b)
{
    // Compares the numbers, as operator== compares titles and different codes can share one.
    return a.FKey == b.FKey && a.modifierMask == b.modifierMask;
}
} // namespace

std::unique_ptr<ZKFKeyPrefModel> ZKFKeyPrefModel::model()
{
    auto m = std::make_unique<ZKFKeyPrefModel>();
    m->m_revealFKey = storedItem(kZKRevealFKey);
    m->m_applicationLauncherFKey = storedItem(kZKApplicationLauncherFKey);
    return m;
}

bool ZKFKeyPrefModel::set(ZKFKeyPrefItem &mine, const ZKFKeyPrefItem &other, const QString &key, const ZKFKeyPrefItem &item)
{
    // Tested before the clash, so choosing the present key again succeeds without a beep or a
    // write.
    if (sameKey(mine, item))
        return true;
    if (sameKey(other, item)) {
        QApplication::beep();
        return false;
    }
    mine = item;
    ZKUserDefaults &defaults = ZKUserDefaults::standardUserDefaults();
    defaults.setInteger(key, qint64(item.FKey));
    defaults.setInteger(key + QStringLiteral("Modifiers"), qint64(item.modifierMask));
    return true;
}

bool ZKFKeyPrefModel::setRevealFKey(const ZKFKeyPrefItem &item)
{
    return set(m_revealFKey, m_applicationLauncherFKey, kZKRevealFKey, item);
}

bool ZKFKeyPrefModel::setApplicationLauncherFKey(const ZKFKeyPrefItem &item)
{
    return set(m_applicationLauncherFKey, m_revealFKey, kZKApplicationLauncherFKey, item);
}
