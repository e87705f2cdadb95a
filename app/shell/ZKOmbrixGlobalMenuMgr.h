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
// Where another application's windows can be raised (X11), the running applications end the
// menu, one row each by name, Ombrix's own row first of all; the list is read again each time the
// menu opens, and a changed list rebuilds the menu.
// Main thread.

#include <QKeySequence>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <vector>

#include "ZKFileDesc.h"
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

    // Adds one row per application (their ".desktop" files; a file named twice gives one row),
    // sending switchToApplicationAction: with the file: Ombrix's own at the top of the menu, the
    // others after a separator at the end, by name.
    void addRunningApplications(const ZKFileDescList &applications);

private:
    void addFolderRow(const QString &title, const QByteArray &path, const QString &iconName);
    QMenu *m_menu = nullptr;
    QSystemTrayIcon *m_tray = nullptr;
    bool m_menuIsValid = false;
    std::vector<ZKObservation> m_observations;
};
