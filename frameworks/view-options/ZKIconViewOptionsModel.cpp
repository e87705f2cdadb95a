/*
 * Defines the icon style's options: their value types and their defaults, each laid over what the
 * common model supplies. The desktop model starts from both results, so a key or default added
 * here reaches the desktop too unless it is replaced there.
 */
#include "ZKIconViewOptionsModel.h"

#include "ZKUserDefaults.h"

const ZKCommonViewOptionsModel::OptionTypes &ZKIconViewOptionsModel::optionTypes() const
{
    // Built once, at the first call, and shared by all instances; the returned reference stays
    // valid.
    static const OptionTypes types = [] {
        OptionTypes t = commonOptionTypes();
        t.insert(QStringLiteral("layoutDirection"), OptionType::Int);
        t.insert(QStringLiteral("labelPosition"), OptionType::Int);
        t.insert(QStringLiteral("showItemInfo"), OptionType::Bool);
        t.insert(QStringLiteral("snapToGrid"), OptionType::Bool);
        t.insert(QStringLiteral("keepIconsArranged"), OptionType::Bool);
        t.insert(QStringLiteral("enableInlinePreview"), OptionType::Bool);
        t.insert(QStringLiteral("gridSpacing"), OptionType::Double);
        return t;
    }();
    return types;
}

QVariantMap ZKIconViewOptionsModel::initializeDefaults() const
{
    // The common defaults come first so that the inserts below replace any of the same name.
    QVariantMap d = ZKCommonViewOptionsModel::initializeDefaults();
    d.insert(QStringLiteral("iconSize"), 128);
    d.insert(QStringLiteral("showIconPreview"), true);
    d.insert(QStringLiteral("layoutDirection"), 0);
    d.insert(QStringLiteral("labelPosition"), 0);
    d.insert(QStringLiteral("showItemInfo"), true);
    d.insert(QStringLiteral("snapToGrid"), false);
    d.insert(QStringLiteral("keepIconsArranged"), true);
    d.insert(QStringLiteral("enableInlinePreview"), true);
    // Going through float rounds the number: 0.1 is stored as about 0.1000000015, while 0.5 stays
    // exact. Comparing the default with the original double can therefore fail.
    const float fraction = float(ZKUserDefaults::standardUserDefaults().doubleForKey(QStringLiteral("iconGridFraction")));
    d.insert(QStringLiteral("gridSpacing"), double(fraction));
    return d;
}
