/*
 * Showing and storing run on separate paths that meet in the defaults. The click handler writes
 * the chosen colour under the key and doesn't touch the icon; the observer on that key then reads
 * the colour back through colorForKey and hands it to showColor. A change made elsewhere takes the
 * same observer path. The chooser is one function shared by all wells, asked for at the click.
 */
#include "ZKColorWell.h"

#include "ZKPropertyListValues.h"
#include "ZKUserDefaults.h"

#include <QColorDialog>
#include <QPainter>
#include <QPixmap>

namespace {
ZKColorWell::Chooser &colorChooser()
{
    static ZKColorWell::Chooser c;
    return c;
}
} // namespace

void ZKColorWell::setChooser(Chooser chooser)
{
    colorChooser() = std::move(chooser);
}

ZKColorWell::ZKColorWell(QWidget *parent) : QPushButton(parent)
{
    setIconSize(QSize(36, 14));
}

// A stored value that can't be read as a colour counts as none. Next comes `otherwise`, whose
// answer is returned even if invalid; the registered value is read when no `otherwise` was given,
// with black as the last resort.
QColor ZKColorWell::colorForKey(const QString &key, const std::function<QColor()> &otherwise)
{
    ZKUserDefaults &defaults = ZKUserDefaults::standardUserDefaults();
    if (const std::optional<QColor> stored = ZKColorFromPropertyList(defaults.objectForKey(key)))
        return *stored;
    if (otherwise)
        return otherwise();
    return ZKColorFromPropertyList(defaults.registeredDefaults().value(key)).value_or(QColor(Qt::black));
}

void ZKColorWell::showColor(const QColor &color)
{
    m_color = color;
    QPixmap swatch(iconSize());
    swatch.fill(color);
    QPainter frame(&swatch);
    frame.setPen(Qt::gray);
    // The outline of a rectangle drawn with a one-pixel pen reaches one pixel past its width and
    // height, so a 36 × 14 swatch needs a 35 × 13 rectangle to keep the right and bottom edges.
    frame.drawRect(swatch.rect().adjusted(0, 0, -1, -1));
    frame.end();
    setIcon(swatch);
}

ZKColorWell *ZKColorWell::bindToKey(QWidget *parent, const QString &key, std::function<QColor()> otherwise)
{
    auto *well = new ZKColorWell(parent);
    well->setObjectName(key);
    well->showColor(colorForKey(key, otherwise));
    connect(well, &QPushButton::clicked, well, [well, key] {
        std::optional<QColor> chosen;
        if (colorChooser()) {
            chosen = colorChooser()(well->window(), well->m_color);
        } else {
            const QColor color = QColorDialog::getColor(well->m_color, well->window());
            if (color.isValid())
                chosen = color;
        }
        if (chosen && chosen->isValid())
            ZKUserDefaults::standardUserDefaults().setObject(key, ZKPropertyListFromColor(*chosen));
    });
    ZKUserDefaults::standardUserDefaults().observeKey(well, key,
                                                      [well, key, otherwise](const QVariant &) { well->showColor(colorForKey(key, otherwise)); });
    return well;
}
