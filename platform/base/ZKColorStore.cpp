#include "ZKColorStore.h"

#include "ZKNotificationCenter.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

namespace {
// How far a dimmed colour moves toward the window colour behind it.
constexpr double kDimmedBlend = 0.5;

QColor blend(const QColor &from, const QColor &to, double t)
{
    const QColor a = from.toRgb(), b = to.toRgb();
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t), float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

QColor paletteColor(QPalette::ColorRole role, bool dimmed)
{
    const QPalette p = QGuiApplication::palette();
    const QColor c = p.color(QPalette::Active, role);
    return dimmed ? blend(c, p.color(QPalette::Inactive, QPalette::Window), kDimmedBlend) : c;
}
} // namespace

// Watches the application object for palette changes for as long as the store lives (the
// process); made only when an application exists.
struct ZKColorStore::PaletteWatcher : QObject {
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::ApplicationPaletteChange && watched == QCoreApplication::instance())
            ZKNotificationCenter::defaultCenter().post(kQOColorStoreUpdated, &ZKColorStore::sharedInstance());
        return false;
    }
};

ZKColorStore::ZKColorStore()
{
    if (auto *app = QCoreApplication::instance()) {
        m_watcher = std::make_unique<PaletteWatcher>();
        app->installEventFilter(m_watcher.get());
    }
}

QColor ZKColorStore::dividerColor(bool dimmed) const
{
    return paletteColor(QPalette::Mid, dimmed);
}

QColor ZKColorStore::frameColor(bool dimmed) const
{
    return paletteColor(QPalette::Dark, dimmed);
}

QLinearGradient ZKColorStore::windowHeaderGradient() const
{
    const QColor window = QGuiApplication::palette().color(QPalette::Active, QPalette::Window);
    QLinearGradient g(0, 0, 0, 1);
    g.setCoordinateMode(QGradient::ObjectMode);
    g.setColorAt(0, window.lighter(108));
    g.setColorAt(1, window.darker(106));
    return g;
}
