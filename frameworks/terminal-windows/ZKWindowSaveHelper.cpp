/*
 * Stores a window's position and size in the user defaults as four numbers in one string, and
 * reads them back when a helper is built. The constructor applies the kept frame before it
 * installs itself as event filter; from then on moves, resizes and closes of the visible window
 * lead through eventFilter to save. cascade needs no helper object: it works from a static table
 * of the window last placed under each name.
 */
#include "ZKWindowSaveHelper.h"

#include "ZKUserDefaults.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHash>
#include <QScreen>
#include <QWidget>

namespace {
// The offset of a cascaded window from the one before it.
constexpr int kCascadeStep = 24;

QHash<QString, QPointer<QWidget>> &lastPlaced()
{
    // A QPointer turns null when its window is destroyed, so cascade can test an entry before
    // using it.
    static QHash<QString, QPointer<QWidget>> windows;
    return windows;
}
} // namespace

ZKWindowSaveHelper::ZKWindowSaveHelper(QWidget *window, const QString &name)
    : QObject(window)
    , m_window(window)
    , m_name(name)
{
    const QRect saved = savedFrame(name);
    if (saved.isValid()) {
        window->resize(saved.size());
        if (placesWindows())
            window->move(saved.topLeft());
    } else if (placesWindows()) {
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            window->move(screen->availableGeometry().center() - window->rect().center());
    }
    window->installEventFilter(this);
}

bool ZKWindowSaveHelper::placesWindows()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

QRect ZKWindowSaveHelper::savedFrame(const QString &name)
{
    const QStringList parts =
        ZKUserDefaults::standardUserDefaults().stringForKey(defaultsKey(name)).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // An empty string splits into no parts and is refused here like a malformed one.
    if (parts.size() != 4)
        return {};
    int values[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[i] = parts[i].toInt(&ok);
        if (!ok)
            return {};
    }
    const QRect frame(values[0], values[1], values[2], values[3]);
    return frame.width() > 0 && frame.height() > 0 ? frame : QRect();
}

void ZKWindowSaveHelper::cascade(QWidget *window, const QString &name)
{
    QPointer<QWidget> &previous = lastPlaced()[name];
    if (previous && previous != window && previous->isVisible() && placesWindows()) {
        QPoint at = previous->pos() + QPoint(kCascadeStep, kCascadeStep);
        if (const QScreen *screen = previous->screen()) {
            const QRect area = screen->availableGeometry();
            // With an area 1920 wide from 0, right() is 1919: a window 800 wide going to x 1134
            // would reach 1934, so it starts again at the top left.
            if (at.x() + window->width() > area.right() || at.y() + window->height() > area.bottom())
                at = area.topLeft();
        }
        window->move(at);
    }
    previous = window;
}

void ZKWindowSaveHelper::save()
{
    if (!m_window)
        return;
    const QRect frame(m_window->pos(), m_window->size());
    ZKUserDefaults::standardUserDefaults().setObject(
        defaultsKey(m_name),
        QStringLiteral("%1 %2 %3 %4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height()));
}

bool ZKWindowSaveHelper::eventFilter(QObject *watched, QEvent *event)
{
    // Once m_window is null the comparison fails first, so isVisible is not called through it.
    if (watched == m_window && m_window->isVisible()
        && (event->type() == QEvent::Move || event->type() == QEvent::Resize || event->type() == QEvent::Close))
        save();
    return QObject::eventFilter(watched, event);
}
