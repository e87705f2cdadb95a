/*
 * Builds the desktop's option table and defaults by taking the icon style's and changing them.
 * Both methods call the ZKIconViewOptionsModel version by its qualified name, then insert; an
 * insert under a key already present replaces the inherited value, so the base call has to come
 * first.
 */
#include "ZKDesktopOptionsModel.h"

#include "QOFoundation.h"
#include "ZKPropertyListValues.h"

const ZKCommonViewOptionsModel::OptionTypes &ZKDesktopOptionsModel::optionTypes() const
{
    static const OptionTypes types = [this] {
        OptionTypes t = ZKIconViewOptionsModel::optionTypes();
        for (const char *k : {"showDesktop", "includeFilesAndFolders", "includeHardDisks", "includeRemovableMedia", "includeNetworkServers"})
            t.insert(QLatin1String(k), OptionType::Bool);
        return t;
    }();
    return types;
}

QVariantMap ZKDesktopOptionsModel::initializeDefaults() const
{
    // After the inserts below, iconSize goes from the icon style's 128 to 48, layoutDirection from
    // 0 to 1 and keepIconsArranged from true to false.
    QVariantMap d = ZKIconViewOptionsModel::initializeDefaults();
    d.insert(QStringLiteral("iconSize"), 48);
    d.insert(QStringLiteral("layoutDirection"), 1);
    d.insert(QStringLiteral("keepIconsArranged"), false);
    d.insert(QStringLiteral("useDefaultColors"), false);
    d.insert(QStringLiteral("shadowed"), true);
    d.insert(QStringLiteral("textColor"), ZKPropertyListFromColor(Qt::white));
    d.insert(QStringLiteral("infoTextColor"), ZKPropertyListFromColor(Qt::white));
    // The inherited default font, plain, two points larger.
    QFont font = QOFont::normalFont(ZKFontFromPropertyList(d.value(QStringLiteral("font"))).value_or(QFont()));
    // An inherited 12-point font becomes 14 points.
    font.setPointSizeF(font.pointSizeF() + 2.0);
    d.insert(QStringLiteral("font"), ZKPropertyListFromFont(font));
    for (const char *k : {"includeFilesAndFolders", "includeHardDisks", "includeRemovableMedia", "includeNetworkServers"})
        d.insert(QLatin1String(k), true);
    return d;
}
