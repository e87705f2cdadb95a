#pragma once
// The two global keys of the Keyboard sub-pane: reveal ("revealFKey", "revealFKeyModifiers") and
// the application launcher ("applicationLauncherFKey", "applicationLauncherFKeyModifiers"), read
// from the defaults once and written on each change. One key cannot serve both: choosing the
// other command's key beeps and keeps the old one.

#include "ZKFKeyPrefItem.h"

#include <memory>

inline const QString kZKRevealFKey = QStringLiteral("revealFKey");
inline const QString kZKApplicationLauncherFKey = QStringLiteral("applicationLauncherFKey");

class ZKFKeyPrefModel {
public:
    static std::unique_ptr<ZKFKeyPrefModel> model();

    const QList<ZKFKeyPrefItem> &FKeyMenuContents() const { return ZKFKeyPrefItem::defaultItems(); }
    const ZKFKeyPrefItem &revealFKey() const { return m_revealFKey; }
    const ZKFKeyPrefItem &applicationLauncherFKey() const { return m_applicationLauncherFKey; }
    // False (with a beep) when the other command has that key; nothing changes then.
    bool setRevealFKey(const ZKFKeyPrefItem &item);
    bool setApplicationLauncherFKey(const ZKFKeyPrefItem &item);

private:
    bool set(ZKFKeyPrefItem &mine, const ZKFKeyPrefItem &other, const QString &key, const ZKFKeyPrefItem &item);
    ZKFKeyPrefItem m_revealFKey;
    ZKFKeyPrefItem m_applicationLauncherFKey;
};
