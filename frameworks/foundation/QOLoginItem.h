#pragma once
// Whether Ombrix starts when the user logs in: an autostart entry
// "$XDG_CONFIG_HOME/autostart/org.ombrix.Ombrix.desktop" that runs OmbrixLauncher.
//
// Turning it off removes the user's entry; when a system-wide entry of the same name exists
// (in an autostart folder of $XDG_CONFIG_DIRS), the user's entry stays with Hidden=true, which
// is how an autostart entry is turned off over one of the system's.

#include <QString>

class QOLoginItem {
public:
    static inline const QString kEntryName = QStringLiteral("org.ombrix.Ombrix.desktop");

    // false (logged) when the entry could not be written or removed.
    static bool setEnabled(bool enabled);
    static bool isEnabled();
    // The user's entry.
    static QString entryPath();
    // The launcher the entry runs: OmbrixLauncher beside this program unless set.
    static QString launcherPath();
    static void setLauncherPath(const QString &path);
};
