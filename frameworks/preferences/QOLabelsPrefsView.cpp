/*
 * Edits the label display mode and a light and a dark shade per label, with the stored preferences
 * as the only link between the controls. A slider move goes through changeColor into the stored
 * dictionary; the wells are repainted when the colour manager reports new colours, and the sliders
 * are set again when the key changes. Both maps are keyed by tag, which carries the label and the
 * surroundings in one number. The constructor fills the maps before the first update of wells and
 * sliders, since those updates walk them.
 */
#include "QOLabelsPrefsView.h"

#include "ZKLabelColorMgr.h"
#include "ZKPrefsBinding.h"
#include "ZKUserDefaults.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <cmath>

namespace {
// Tags above this are dark ones, so label numbers must not exceed it, or a light tag would be
// taken for a dark one.
constexpr int kDarkTagOffset = 10;
constexpr QSize kWellSize(28, 16);

// Tag 13 gives label 3, and tag 3 gives 3 as well.
int labelOfTag(int tag)
{
    return tag > kDarkTagOffset ? tag - kDarkTagOffset : tag;
}

// The stored shade of a label for one surroundings: a number, else 0; clamped to ±1.
double storedShade(const QVariantMap &colors, int label, bool light)
{
    // An absent label yields an invalid variant, which becomes an empty list here and so reads as
    // 0 below.
    const QVariant entry = colors.value(QString::number(label));
    const QVariantList values = entry.typeId() == QMetaType::QVariantList ? entry.toList() : QVariantList();
    const int index = light ? 0 : 1;
    // The length is tested first: a list with one value has a light shade, while its dark one
    // reads as 0.
    if (index >= values.size() || !ZKPrefsBinding::isNumber(values.at(index)))
        return 0;
    return std::clamp(values.at(index).toDouble(), -1.0, 1.0);
}
} // namespace

QOLabelsPrefsView::QOLabelsPrefsView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("labelsView"));
    auto *layout = new QVBoxLayout(this);
    auto *modes = new QGroupBox(tr("Show labels as"), this);
    auto *modesLayout = new QVBoxLayout(modes);
    m_modes = ZKPrefsBinding::radioGroup(modes, kQOPrefsLabelsDisplayMode,
                                         {{tr("A bar with dots for the other labels"), qint64(0)},
                                          {tr("Dots only"), qint64(1)},
                                          {tr("A bar only"), qint64(2)}},
                                         qint64(0));   // as the views read an absent or unknown mode
    for (QAbstractButton *button : m_modes->buttons())
        modesLayout->addWidget(button);
    layout->addWidget(modes);

    auto *colours = new QGroupBox(tr("Label colours"), this);
    colours->setObjectName(kQOPrefsLabelColors);
    auto *grid = new QGridLayout(colours);
    grid->addWidget(new QLabel(tr("Light"), colours), 0, 1, 1, 2, Qt::AlignHCenter);
    grid->addWidget(new QLabel(tr("Dark"), colours), 0, 3, 1, 2, Qt::AlignHCenter);
    ZKLabelColorMgr *labels = ZKLabelColorMgr::sharedInstance();
    int row = 1;
    for (const int label : labels->labelOrder()) {
        grid->addWidget(new QLabel(labels->labelName(label), colours), row, 0);
        for (const int tag : {label, label + kDarkTagOffset}) {
            auto *well = new QLabel(colours);
            well->setObjectName(QStringLiteral("colorWell-%1").arg(tag));
            well->setFixedSize(kWellSize);
            auto *slider = new QSlider(Qt::Horizontal, colours);
            slider->setObjectName(QStringLiteral("slider-%1").arg(tag));
            slider->setRange(-10, 10);
            // Without tracking, valueChanged comes when the handle is released, so one drag writes
            // the preference once and not at every step.
            slider->setTracking(false);
            connect(slider, &QSlider::valueChanged, this, [this, slider] { changeColor(slider); });
            const int column = tag > kDarkTagOffset ? 3 : 1;
            grid->addWidget(well, row, column);
            grid->addWidget(slider, row, column + 1);
            m_wells.insert(tag, well);
            m_sliders.insert(tag, slider);
        }
        ++row;
    }
    layout->addWidget(colours);
    m_restore = new QPushButton(tr("Restore Default"), this);
    m_restore->setObjectName(QStringLiteral("restoreDefaultButton"));
    connect(m_restore, &QPushButton::clicked, this, &QOLabelsPrefsView::restoreDefault);
    layout->addWidget(m_restore, 0, Qt::AlignRight);
    layout->addStretch(1);

    updateColorWells();
    updateSliders();
    // The wells follow the label colours, the sliders a change of the key made elsewhere.
    connect(labels, &ZKLabelColorMgr::labelColorsChanged, this, &QOLabelsPrefsView::updateColorWells);
    ZKUserDefaults::standardUserDefaults().observeKey(this, kQOPrefsLabelColors, [this](const QVariant &) { updateSliders(); });
    // The width is at least 460; the zero leaves the height to the size hint.
    setFixedSize(sizeHint().expandedTo(QSize(460, 0)));
}

QColor QOLabelsPrefsView::wellColor(int tag) const
{
    const QLabel *well = m_wells.value(tag);
    // The colour comes from the property that updateColorWells sets beside the swatch. An unknown
    // tag gives an invalid colour.
    return well ? well->property("color").value<QColor>() : QColor();
}

void QOLabelsPrefsView::changeColor(QSlider *slider)
{
    // Searches the map backwards from slider to tag. 0 stands for a slider that is not in the map,
    // and such a call stores nothing.
    const int tag = m_sliders.key(slider, 0);
    if (!tag)
        return;
    const bool light = tag <= kDarkTagOffset;
    const int label = labelOfTag(tag);
    ZKUserDefaults &defaults = ZKUserDefaults::standardUserDefaults();
    QVariantMap colors = defaults.dictionaryForKey(kQOPrefsLabelColors);
    // The other element keeps its value as the views read it.
    QVariantList entry = {storedShade(colors, label, true), storedShade(colors, label, false)};
    // The slider at -4 with tag 13 stores -0.4 as the second element of label 3 and leaves the
    // first as read above.
    entry[light ? 0 : 1] = slider->value() / 10.0;
    colors.insert(QString::number(label), entry);
    // The whole dictionary is written back, so the entries of the other labels must have been read
    // first.
    defaults.setObject(kQOPrefsLabelColors, colors);
}

void QOLabelsPrefsView::updateColorWells()
{
    ZKLabelColorMgr *labels = ZKLabelColorMgr::sharedInstance();
    const QMap<int, QColor> light = labels->lightColors();
    const QMap<int, QColor> dark = labels->darkColors();
    for (auto it = m_wells.cbegin(); it != m_wells.cend(); ++it) {
        const int tag = it.key();
        // The manager's maps are keyed by plain label numbers, so a dark tag loses its offset
        // before the lookup.
        const QColor color = tag > kDarkTagOffset ? dark.value(tag - kDarkTagOffset) : light.value(tag);
        QPixmap swatch(kWellSize);
        swatch.fill(color);
        it.value()->setPixmap(swatch);
        it.value()->setProperty("color", color);
    }
}

void QOLabelsPrefsView::updateSliders()
{
    const QVariantMap colors = ZKUserDefaults::standardUserDefaults().dictionaryForKey(kQOPrefsLabelColors);
    for (auto it = m_sliders.cbegin(); it != m_sliders.cend(); ++it) {
        // setValue would otherwise emit valueChanged and run changeColor, which would write the
        // rounded position over the stored value: 0.25 becomes 2.5, rounds to 3 and would be
        // stored as 0.3.
        const QSignalBlocker quiet(it.value());
        it.value()->setValue(int(std::lround(storedShade(colors, labelOfTag(it.key()), it.key() <= kDarkTagOffset) * 10)));
    }
}

void QOLabelsPrefsView::restoreDefault()
{
    // No control is touched here. The slider positions follow through the observer set up in the
    // constructor, and an absent entry reads as 0.
    ZKUserDefaults &defaults = ZKUserDefaults::standardUserDefaults();
    defaults.removeObjectForKey(kQOPrefsLabelsDisplayMode);
    defaults.removeObjectForKey(kQOPrefsLabelColors);
}
