/*
 * Stores a window's frame in the user defaults under an autosave name and restores it, fitted to a
 * screen. The helper filters the window's events and saves after moves and resizes, except while
 * it is restoring. The geometry functions choose the screen, shrink and shift the rectangle, and
 * offset a new window from an existing one. Where the platform does not let clients place windows,
 * only the size is restored.
 */
#include "ZKWindowSaveHelper.h"

#include "QOGeometry.h"
#include "ZKPropertyListValues.h"
#include "ZKUserDefaults.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace {
const QString kFrameKey = QStringLiteral("frame");
const QString kGeometryKey = QStringLiteral("geometry");
} // namespace

std::unique_ptr<ZKWindowSaveHelper> ZKWindowSaveHelper::helper(QWidget *window, const QString &autosaveName)
{
    return std::unique_ptr<ZKWindowSaveHelper>(new ZKWindowSaveHelper(window, autosaveName));
}

ZKWindowSaveHelper::ZKWindowSaveHelper(QWidget *window, const QString &autosaveName)
    : m_window(window), m_autosaveName(autosaveName)
{
    if (window)
        window->installEventFilter(this);
}

ZKWindowSaveHelper::~ZKWindowSaveHelper()
{
    if (m_window)
        m_window->removeEventFilter(this);
}

bool ZKWindowSaveHelper::setFrameUsingAutosaveName(bool)
{
    if (!m_window || m_autosaveName.isEmpty())
        return false;
    const QVariantMap saved = ZKUserDefaults::standardUserDefaults().objectForKey(m_autosaveName).toMap();
    // A missing entry, a value that is not a map and malformed text all end as an empty rectangle,
    // so one test below covers them and the window is left as it was.
    const QRectF frame = ZKRectFromString(saved.value(kFrameKey).toString());
    if (frame.isEmpty() || frame.width() < 1 || frame.height() < 1)
        return false;
    // Setting the geometry can send move and resize events at once; the flag keeps eventFilter()
    // from saving over the stored frame during that time.
    m_restoring = true;
    const QRectF fitted = ZKWindowGeometry::adjustWindowRect(frame, ZKWindowGeometry::screenRectForRect(frame));
    if (ZKWindowGeometry::windowPositionsApply())
        m_window->setGeometry(fitted.toRect());
    else
        m_window->resize(fitted.size().toSize());
    m_restoring = false;
    return true;
}

void ZKWindowSaveHelper::saveFrameUsingAutosaveName()
{
    if (!m_window || m_autosaveName.isEmpty())
        return;
    // geometry() leaves out the window decorations and setGeometry() expects the same, so repeated
    // saving and restoring does not shift the window by the height of its title bar.
    ZKUserDefaults::standardUserDefaults().setObject(
        m_autosaveName, QVariantMap{{kFrameKey, ZKStringFromRect(QRectF(m_window->geometry()))},
                                    {kGeometryKey, m_window->saveGeometry()}});
}

bool ZKWindowSaveHelper::eventFilter(QObject *watched, QEvent *event)
{
    // Moves and resizes made before the window is shown are not saved, so setting it up cannot
    // replace the stored frame.
    if (watched == m_window && !m_restoring && m_window->isVisible()
        && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        saveFrameUsingAutosaveName();
    return QObject::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------

bool ZKWindowGeometry::windowPositionsApply()
{
    // The prefix also matches variants such as wayland-egl.
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

QList<QRectF> ZKWindowGeometry::availableScreenRects()
{
    QList<QRectF> out;
    // The primary screen goes first and is skipped in the loop, so it appears once; with no
    // screens the list is empty.
    if (QScreen *primary = QGuiApplication::primaryScreen())
        out.append(primary->availableGeometry());
    for (QScreen *screen : QGuiApplication::screens())
        if (screen != QGuiApplication::primaryScreen())
            out.append(screen->availableGeometry());
    return out;
}

QRectF ZKWindowGeometry::adjustWindowRect(const QRectF &rect, const QRectF &screenRect)
{
    // An empty screen rectangle means no screen was found, and the rectangle passes through
    // unchanged.
    if (screenRect.isEmpty())
        return rect;
    // The size is cut before the position is clamped, since std::clamp needs its lower bound not
    // to exceed its upper one. A width of 2500 on a screen 1920 wide becomes 1920, which leaves
    // the left edge as the only position.
    const double w = std::min(rect.width(), screenRect.width());
    const double h = std::min(rect.height(), screenRect.height());
    const double x = std::clamp(rect.x(), screenRect.x(), QOMaxX(screenRect) - w);
    const double y = std::clamp(rect.y(), screenRect.y(), QOMaxY(screenRect) - h);
    return {x, y, w, h};
}

// The centre decides, so a window lying across two screens is treated as belonging to one of them.
QRectF ZKWindowGeometry::screenRectForRect(const QRectF &rect)
{
    QScreen *screen = QOScreenForPoint(QORectCenter(rect));
    return screen ? QRectF(screen->availableGeometry()) : QRectF();
}

void ZKWindowGeometry::cascade(QWidget *window, const QList<QWidget *> &others, bool matchSize)
{
    if (!window || !windowPositionsApply())
        return;
    QWidget *front = nullptr;
    // The first visible entry other than the window itself is taken as the front one, so the
    // caller must pass the list front to back.
    for (QWidget *other : others)
        if (other && other != window && other->isVisible()) {
            front = other;
            break;
        }
    if (!front)
        return;
    QRectF frame = window->geometry();
    if (matchSize)
        frame.setSize(front->geometry().size());
    frame.moveTopLeft(QPointF(front->geometry().topLeft()) + QPointF(kCascadeOffset, kCascadeOffset));
    const QRectF screen = screenRectForRect(frame);
    // When the offset would push the window past the right or bottom edge, the cascade starts
    // again at the screen's top left corner. A frame too large even there is shrunk by
    // adjustWindowRect().
    if (!screen.isEmpty() && (QOMaxX(frame) > QOMaxX(screen) || QOMaxY(frame) > QOMaxY(screen)))
        frame.moveTopLeft(screen.topLeft());
    window->setGeometry(adjustWindowRect(frame, screen).toRect());
}
