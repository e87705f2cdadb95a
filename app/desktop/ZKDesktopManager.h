#pragma once
// The desktop Ombrix draws when the desktop option "showDesktop" is on (Window > Show Ombrix
// Desktop): one desktop window per screen (ZKDesktopWindow), primary screen first, holding the
// mounted disks and the contents of the Desktop folder as icons. Each item shows on one screen:
// every other screen's filter (keyed by the screen's frame string, kept across restarts in the
// computer's attribute file, ZKDirectoryAttributesMgr) names it. Items that no filter names yet go
// to the first screen.
//
// Listings are read on workers (ZKFolderListing) and applied here; a newer one wins. The hide
// flags of the options leave out hard disks (not ejectable, not network), removable media
// (ejectable) and network volumes. Hidden entries of the Desktop folder are not shown; its
// launchers (".desktop" files) show by their Name and Icon, read on a worker, broken ones as
// files. A Desktop folder that is missing, a file, unreadable or the home folder itself
// (xdg-user-dirs turned it off) shows no files and says so in one log line.
//
// X11 only. While installed the manager owns the selection _NET_DESKTOP_MANAGER_S<n>; when
// another client owns it, or shows a desktop window of its own, nothing is installed, the option
// goes back off and an alert names that client. While the desktop is on, an autostart entry
// (org.ombrix.Ombrix.Desktop.desktop) brings it back at the next login. Screen changes (any number
// in one turn of the event loop) rebuild the windows once. Main thread only.

#include "ZKFileServerItem.h"
#include "ZKFolderListing.h"
#include "ZKSingleton.h"

#include <QAbstractNativeEventFilter>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QScreen>
#include <QSet>
#include <QTimer>

class ZKDesktopOptionsModel;
class ZKDesktopWindow;

class ZKDesktopManager : public QObject, public ZKSingleton<ZKDesktopManager>, public ZKFolderListingObserver,
                         public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    static inline const QString kAutostartName = QStringLiteral("org.ombrix.Ombrix.Desktop.desktop");

    // Follows the desktop options from now on; installs when they ask for it.
    void start();
    bool isDesktopInstalled() const { return m_installed; }
    void installDesktop();
    void removeDesktop();
    // Whether this session can have a desktop of Ombrix's (X11).
    static bool isSupported();

    QList<ZKDesktopWindow *> windows() const;
    // The items of all screens, in order (disks first, then the Desktop folder's by name).
    const ZKFileServerItemList &allItems() const { return m_items; }
    // The keys of the screens' filters, in the windows' order: the frame's rectangle string, and
    // the screen's name after it for a later screen with the same frame (another X screen).
    const QStringList &screenKeys() const { return m_screenKeys; }
    // The paths a screen leaves out, by its key.
    QSet<QByteArray> filterForScreen(const QString &key) const;
    int screenRebuilds() const { return m_rebuilds; }

    // Whether the options show a volume of this kind: network volumes by "includeNetworkServers",
    // other ejectable ones by "includeRemovableMedia", the rest (hard disks) by "includeHardDisks"
    // (the listing settings' hide flags of the same names say it).
    static bool showsVolume(bool ejectable, bool network, const ZKDesktopOptionsModel &options);
    // The program that already draws the desktop (its WM_CLASS or name), empty when none does.
    static QString otherDesktopOwner();
    // The autostart entry's path ($XDG_CONFIG_HOME/autostart).
    static QString autostartPath();

    // ZKFolderListingObserver
    void listingDidChange(ZKFolderListing *listing, const ZKFileServerItemList &modified) override;
    void listingItemsDidChange(ZKFolderListing *listing, const ZKFileServerItemList &items) override;
    void listingBusyDidChange(ZKFolderListing *) override {}

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    friend ZKSingleton;
    ZKDesktopManager();
    void optionsChanged();
    void screensChanged();
    void watchScreen(QScreen *screen);
    void rebuildItems();
    void distribute();
    bool acquireSelection();
    void releaseSelection();
    void writeAutostart(bool on);
    QList<QRect> currentScreenRects() const;
    void readLauncher(const ZKFileServerItemPtr &item);

    bool m_started = false;
    bool m_installed = false;
    QList<QPointer<ZKDesktopWindow>> m_windows;
    QList<QRect> m_screenRects;
    QStringList m_screenKeys;
    std::shared_ptr<ZKFolderListing> m_desktopListing;
    std::shared_ptr<ZKFolderListing> m_computerListing;
    ZKFileServerItemList m_items;
    QHash<QString, QSet<QByteArray>> m_filters;
    QSet<QByteArray> m_known;   // paths every filter has been told about
    QByteArray m_loggedError;
    // The Desktop folder's launchers by path: the item shown for each (named by its entry; null
    // while it is read or when it cannot be) and its icon.
    struct Launcher {
        ZKFileServerItemPtr item;
        QString icon;
    };
    QHash<QByteArray, Launcher> m_launchers;   // the Desktop folder whose listing error was logged
    QTimer m_screenTurn;
    int m_rebuilds = 0;
    quint32 m_selectionWindow = 0;
    bool m_filterInstalled = false;
};
