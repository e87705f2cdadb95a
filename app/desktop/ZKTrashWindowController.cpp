/*
 * Keeps the trash can window in line with the user defaults. Setters only write a default; the
 * observers registered in the constructor then run syncWithPreferences(), which creates or drops
 * the window and applies stacking, size and place in that order. In the other direction, window
 * moves start a single-shot timer whose end writes the frame under a key made from the primary
 * screen's geometry. The m_syncing flag separates the two directions, so that the controller's own
 * changes are not taken for the user's. Changes of the screens bring back the frame kept for the
 * new primary screen.
 */
#include "ZKTrashWindowController.h"

#include "ZKDesktopOptionsModel.h"
#include "ZKPropertyListValues.h"
#include "ZKTrashWindow.h"
#include "ZKUserDefaults.h"
#include "ZKViewOptionsMgr.h"
#include "ZKWindowSaveHelper.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cmath>

namespace {
// The desktop options' keys the can's labels follow (the alignment stays centred whatever it says).
const QStringList kLabelKeys = {QStringLiteral("font"), QStringLiteral("textColor"), QStringLiteral("alignment"),
                                QStringLiteral("lineBreakMode"), QStringLiteral("shadowed")};
} // namespace

ZKTrashWindowController::ZKTrashWindowController()
{
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(kSaveDelayMsec);
    connect(&m_saveTimer, &QTimer::timeout, this, &ZKTrashWindowController::save);
    // A move not written yet is written at quit.
    connect(qGuiApp, &QGuiApplication::aboutToQuit, this, [this] {
        // An idle timer means that no move is waiting, so nothing is written.
        if (!m_saveTimer.isActive())
            return;
        save();
        ZKUserDefaults::standardUserDefaults().synchronize();
    });
    ZKUserDefaults &defaults = ZKUserDefaults::standardUserDefaults();
    for (const QString &key : {kZKTrashIsVisible, kZKTrashIsFloat, kZKTrashIconSize})
        defaults.observeKey(this, key, [this](const QVariant &) { syncWithPreferences(); });
    // Shared by the screens present now and those added later, so that a change of geometry or
    // work area on either reaches screensChanged().
    auto watchScreen = [this](QScreen *screen) {
        connect(screen, &QScreen::geometryChanged, this, &ZKTrashWindowController::screensChanged);
        connect(screen, &QScreen::availableGeometryChanged, this, &ZKTrashWindowController::screensChanged);
    };
    for (QScreen *screen : QGuiApplication::screens())
        watchScreen(screen);
    connect(qGuiApp, &QGuiApplication::screenAdded, this, [this, watchScreen](QScreen *screen) {
        watchScreen(screen);
        screensChanged();
    });
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, &ZKTrashWindowController::screensChanged);
    connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, &ZKTrashWindowController::screensChanged);
    if (auto options = ZKViewOptionsMgr::sharedInstance().desktopOptions())
        options->addObserver(this, [this](const ZKNotification &n) {
            if (m_window && n.containsAnyKey(kLabelKeys))
                m_window->setTextAttributes();
        });
    // After start-up, so that the can shows once the application runs.
    QTimer::singleShot(0, this, &ZKTrashWindowController::syncWithPreferences);
}

bool ZKTrashWindowController::isVisible() const
{
    return m_window != nullptr;
}

ZKTrashWindow *ZKTrashWindowController::window() const
{
    return m_window;
}

void ZKTrashWindowController::setVisible(bool visible)
{
    ZKUserDefaults::standardUserDefaults().setBool(kZKTrashIsVisible, visible);
}

bool ZKTrashWindowController::isFloating() const
{
    // Answers from the window, not from the stored default: a hidden can is not floating even if
    // the default says so.
    return m_window && m_window->isFloating();
}

void ZKTrashWindowController::setFloating(bool floating)
{
    ZKUserDefaults::standardUserDefaults().setBool(kZKTrashIsFloat, floating);
}

double ZKTrashWindowController::iconSize() const
{
    return m_window ? m_window->iconSize() : 0;
}

void ZKTrashWindowController::setIconSize(double size)
{
    ZKUserDefaults::standardUserDefaults().setDouble(kZKTrashIconSize, size);
}

bool ZKTrashWindowController::canFloat()
{
    return ZKWindowGeometry::windowPositionsApply();
}

double ZKTrashWindowController::storedIconSize()
{
    const ZKUserDefaults &defaults = ZKUserDefaults::standardUserDefaults();
    // A missing value must be told from a stored one, or the default size would not be used for a
    // can that was never resized.
    if (!defaults.hasStoredValue(kZKTrashIconSize))
        return kDefaultIconSize;
    const double size = defaults.doubleForKey(kZKTrashIconSize);
    // std::clamp would hand NaN through, as each comparison with it is false. Ordinary values are
    // limited: 4 gives 16 and 1000 gives 512.
    if (std::isnan(size))
        return kDefaultIconSize;
    return std::clamp(size, kMinIconSize, kMaxIconSize);
}

void ZKTrashWindowController::setWindow(ZKTrashWindow *window)
{
    if (m_window == window)
        return;
    if (m_window) {
        ZKTrashWindow *old = m_window;
        // Cleared before close(), because closing calls windowWasClosed(), which would otherwise
        // see the current window and could write the can as hidden.
        m_window = nullptr;
        old->close();
        // Deleted later, so that an event of the window still being handled can finish first.
        old->deleteLater();
    }
    m_window = window;
}

void ZKTrashWindowController::syncWithPreferences()
{
    // Stops re-entry: a default changed while the window is being set up would otherwise start a
    // second pass inside this one.
    if (m_syncing)
        return;
    m_syncing = true;
    const ZKUserDefaults &defaults = ZKUserDefaults::standardUserDefaults();
    if (!defaults.boolForKey(kZKTrashIsVisible)) {
        // A move not written yet is written now: hidden within the second, the can keeps its place.
        if (m_saveTimer.isActive())
            save();
        setWindow(nullptr);
        m_syncing = false;
        return;
    }
    if (!m_window)
        setWindow(new ZKTrashWindow(ZKWindowGeometry::windowPositionsApply() ? windowFrameFromPreferences() : QRect()));
    // Stacking is set before show(), so that a new window is mapped with the right flags from the
    // start.
    m_window->setFloating(canFloat() && defaults.boolForKey(kZKTrashIsFloat));
    m_window->setIconSize(storedIconSize());
    // Comes after the size, because the check compares the visible part with the window's final
    // width and height.
    if (ZKWindowGeometry::windowPositionsApply())
        adjustWindowFrame();
    // Still under m_syncing: showing delivers the move event Qt held back while the window was
    // hidden, and that must not start a save.
    m_window->show();
    m_syncing = false;
}

QString ZKTrashWindowController::preferenceKey()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return kZKTrashWindowFrame;
    // With a primary screen of 1920 by 1080 at the origin the key ends in the text of that
    // rectangle, so each screen geometry keeps its own place.
    return kZKTrashWindowFrame + QLatin1Char(':') + ZKStringFromRect(screen->geometry());
}

QRect ZKTrashWindowController::windowFrameFromPreferences()
{
    const QRectF stored = ZKRectFromString(ZKUserDefaults::standardUserDefaults().stringForKey(preferenceKey()));
    const QRect frame = stored.toRect();
    // Text that gives no usable rectangle, or one without width or height after rounding, falls
    // back to the default frame.
    if (stored.isNull() || frame.width() <= 0 || frame.height() <= 0)
        return defaultWindowFrame();
    return frame;
}

QRect ZKTrashWindowController::defaultWindowFrame()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    // Resting on the bottom of the work area.
    return QRect(area.x() + area.width() - kDefaultRightInset, area.y() + area.height() - kDefaultSide, kDefaultSide,
                 kDefaultSide);
}

void ZKTrashWindowController::adjustWindowFrame()
{
    if (!m_window)
        return;
    const QRect frame = m_window->geometry();
    for (const QScreen *screen : QGuiApplication::screens()) {
        // Each screen is tested alone, and doubling avoids rounding a half: of a window 124 wide,
        // 62 visible pixels are enough and 61 are not.
        const QRect shown = frame.intersected(screen->geometry());
        if (shown.width() > 0 && shown.width() * 2 >= frame.width() && shown.height() > 0
            && shown.height() * 2 >= frame.height())
            return;
    }
    // The default place, at the window's own size, resting on the work area's bottom.
    const QRect fallback = defaultWindowFrame();
    // QRect::bottom() is the last row inside, hence the + 1. With a default frame ending at 1040
    // and a height of 124, the top is 916.
    m_window->setGeometry(QRect(QPoint(fallback.x(), fallback.bottom() + 1 - frame.height()), frame.size()));
}

void ZKTrashWindowController::windowDidMove()
{
    // A running timer is not restarted, so a long drag is still written a second after its first
    // move; save() reads the geometry at that moment and so gets the latest place.
    if (!m_window || m_syncing || !ZKWindowGeometry::windowPositionsApply() || m_saveTimer.isActive())
        return;
    m_saveTimer.start();
}

void ZKTrashWindowController::save()
{
    // Also reached directly when hiding or quitting, where a timer left running would write again.
    m_saveTimer.stop();
    if (!m_window || !ZKWindowGeometry::windowPositionsApply())
        return;
    ZKUserDefaults::standardUserDefaults().setObject(preferenceKey(), ZKStringFromRect(m_window->geometry()));
}

void ZKTrashWindowController::windowWasClosed(ZKTrashWindow *window)
{
    // A window already replaced or dropped no longer matches. For the current one the default is
    // written, and the observer then removes the window.
    if (window == m_window && !m_syncing)
        setVisible(false);
}

void ZKTrashWindowController::screensChanged()
{
    if (!m_window || !ZKWindowGeometry::windowPositionsApply())
        return;
    // The place kept for the new primary screen, else the default.
    const QRect frame = windowFrameFromPreferences();
    // Only the left and bottom edges are taken from the stored frame; the size stays the window's
    // own, as the icon size may have changed since that frame was saved.
    m_window->setGeometry(QRect(QPoint(frame.x(), frame.bottom() + 1 - m_window->height()), m_window->size()));
    adjustWindowFrame();
}
