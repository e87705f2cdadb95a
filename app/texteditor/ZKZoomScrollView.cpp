/*
 * Keeps the zoom percentage, restores it from the defaults and steps it through a fixed list, with
 * setScaleValue as the one place that changes it after construction.
 */
#include "ZKZoomScrollView.h"

#include "ZKUserDefaults.h"

#include <algorithm>

ZKZoomScrollView::ZKZoomScrollView(const QString &saveName, QWidget *parent) : QScrollArea(parent), m_saveName(saveName)
{
    setWidgetResizable(false);
    setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    if (!m_saveName.isEmpty()) {
        const qint64 saved = ZKUserDefaults::standardUserDefaults().integerForKey(defaultsKey());
        // A saved value of 0 or less leaves the scale at 100, while a saved 5 becomes 10.
        if (saved > 0)
            m_scale = int(std::clamp<qint64>(saved, kMinimumScale, kMaximumScale));
    }
}

const QList<int> &ZKZoomScrollView::zoomValues()
{
    static const QList<int> values{25, 50, 75, 100, 125, 150, 200, 300, 400};
    return values;
}

QString ZKZoomScrollView::defaultsKey() const { return m_saveName + QStringLiteral("ScaleValue"); }

void ZKZoomScrollView::setScaleValue(int percent, bool saveAsDefault)
{
    percent = std::clamp(percent, kMinimumScale, kMaximumScale);
    // Saving comes before the check for an unchanged scale, so the current scale can still be made
    // the default.
    if (saveAsDefault && !m_saveName.isEmpty())
        ZKUserDefaults::standardUserDefaults().setInteger(defaultsKey(), percent);
    if (percent == m_scale)
        return;
    m_scale = percent;
    Q_EMIT scaleChanged(percent);
}

void ZKZoomScrollView::zoomIn()
{
    const QList<int> &values = zoomValues();
    // From 100 or 110 this goes to 125; from 400 up it jumps to 800.
    const auto next = std::upper_bound(values.cbegin(), values.cend(), m_scale);
    setScaleValue(next != values.cend() ? *next : kMaximumScale);
}

void ZKZoomScrollView::zoomOut()
{
    const QList<int> &values = zoomValues();
    // From 110 this goes to 100, from 100 to 75, and from 25 or less to 10.
    const auto below = std::lower_bound(values.cbegin(), values.cend(), m_scale);
    setScaleValue(below != values.cbegin() ? *(below - 1) : kMinimumScale);
}
