#pragma once
// The trash can that stays on the screen: one controller makes, shows, hides and places its window
// from three user defaults, and remembers where it stands for each size of the primary screen.
//
//   "trash_isVisible"  bool    (false)  the can is on the screen
//   "trash_isFloat"    bool    (false)  above ordinary windows; else below them, over the desktop
//   "trash_iconSize"   double  (64)     the side of the can; read clamped to kMinIconSize–kMaxIconSize
//   "trashWindow:{{x, y}, {w, h}}"      the window's frame (ZKStringFromRect, Qt's global
//                                       coordinates) under the primary screen's geometry; "trashWindow"
//                                       when there is no screen
//
// The setters write the defaults only; the controller follows the defaults, whoever writes them.
// A frame that no screen shows by at least half its width and half its height, or that cannot be
// read, gives way to the default frame: 150 points left of the work area's right edge, resting on
// its bottom. A change of size keeps the window's bottom-left corner. Moves are saved once, a
// second after the first of them (at once when the can is hidden or the application quits).
//
// On Wayland the compositor places windows and keeps none above or below the others: the can
// shows where the compositor puts it, keeps no place and cannot float (canFloat() is false).
// Main thread only.

#include "ZKSingleton.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QTimer>

class ZKTrashWindow;

inline const QString kZKTrashIsVisible = QStringLiteral("trash_isVisible");
inline const QString kZKTrashIsFloat = QStringLiteral("trash_isFloat");
inline const QString kZKTrashIconSize = QStringLiteral("trash_iconSize");
inline const QString kZKTrashWindowFrame = QStringLiteral("trashWindow");

class ZKTrashWindowController : public QObject, public ZKSingleton<ZKTrashWindowController> {
    Q_OBJECT
public:
    static constexpr double kDefaultIconSize = 64.0;
    static constexpr double kMinIconSize = 16.0;
    static constexpr double kMaxIconSize = 512.0;
    // The icon sizes the menus offer.
    static constexpr int kMenuIconSizes[] = {32, 48, 64, 96, 128};
    // How long after a move its frame is written.
    static constexpr int kSaveDelayMsec = 1000;
    // The default frame: this far left of the work area's right edge, this big until the icon
    // size gives the window its size.
    static constexpr int kDefaultRightInset = 150;
    static constexpr int kDefaultSide = 100;

    bool isVisible() const;
    void setVisible(bool visible);
    bool isFloating() const;
    void setFloating(bool floating);
    // The can's size (0 while it is hidden).
    double iconSize() const;
    void setIconSize(double size);
    // Whether the window system lets a window stay above the others (not on Wayland).
    static bool canFloat();

    ZKTrashWindow *window() const;

    // The steps, public for the tests.
    void syncWithPreferences();
    void save();
    bool isSaving() const { return m_saveTimer.isActive(); }
    static QString preferenceKey();
    static QRect windowFrameFromPreferences();
    static QRect defaultWindowFrame();
    // The stored icon size, clamped (a value that is no number reads as the default).
    static double storedIconSize();
    // The default frame when the window's frame is not shown by half on any screen.
    void adjustWindowFrame();
    // The window moved (a move by the user or by the window manager).
    void windowDidMove();
    // The window was closed from outside (the window manager, a test's dismissal): hidden.
    void windowWasClosed(ZKTrashWindow *window);

private:
    friend ZKSingleton;
    ZKTrashWindowController();
    void screensChanged();
    void setWindow(ZKTrashWindow *window);
    QPointer<ZKTrashWindow> m_window;
    QTimer m_saveTimer;
    bool m_syncing = false;
};
