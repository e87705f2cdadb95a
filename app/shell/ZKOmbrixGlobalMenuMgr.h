#pragma once
// ZKOmbrixGlobalMenuMgr: the status menu, a tray icon ("OmbrixStatus") with a menu of new
// windows, terminals and text files, the application launcher, the recent lists, the standard
// folders (each submenu lists its folder when it opens) and Hide Ombrix. Qt shows it as a
// StatusNotifierItem when a host runs on the session bus, else through XEmbed on X11; with
// neither, the preference does nothing and one line is logged.
//
// The icon is shown exactly while "globalAppsMenuEnabled" is on. The menu is rebuilt when it is
// about to open and only when something it shows changed (the key preferences); the recent and
// folder submenus keep themselves up to date. The launcher item's key equivalent is the function
// key of "applicationLauncherFKey" with "…Modifiers" (none for a double-tap choice or when off).
// Main thread.

#include <QKeySequence>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <vector>

#include "ZKNotificationCenter.h"

class QAction;
class QMenu;
class QSystemTrayIcon;

inline const QString kGlobalAppsMenuEnabledKey = QStringLiteral("globalAppsMenuEnabled");

class ZKOmbrixGlobalMenuMgr : public QObject {
    Q_OBJECT
public:
    // Makes the manager on the first call.
    static ZKOmbrixGlobalMenuMgr &install();
    ZKOmbrixGlobalMenuMgr();
    ~ZKOmbrixGlobalMenuMgr() override;

    QMenu *statusMenu() const { return m_menu; }
    QSystemTrayIcon *trayIcon() const { return m_tray; }
    bool menuIsValid() const { return m_menuIsValid; }

    // Shows or removes the tray icon as the preference says.
    void updateGlobalMenuFromPreference();
    // Rebuilds the items when they are not valid (what opening the menu does).
    void menuNeedsUpdate();
    // Sets the launcher item's key equivalent from the preferences.
    void setMenuCmdKeyInMenu(QMenu *menu);

    // The key sequence of a function-key choice (63236 F1 … 63250 F15) with modifier flags;
    // empty for a double-tap choice or another code.
    static QKeySequence keyForChoice(int character, quint64 modifierFlags);

private:
    void addFolderRow(const QString &title, const QByteArray &path, const QString &iconName);
    QMenu *m_menu = nullptr;
    QSystemTrayIcon *m_tray = nullptr;
    bool m_menuIsValid = false;
    std::vector<ZKObservation> m_observations;
};
