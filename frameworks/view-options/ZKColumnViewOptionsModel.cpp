/*
 * Extends the common option types and defaults with three column options; each key needs an entry
 * in both, because updateWithOptionsModel walks the defaults and raises for a key that has no
 * type.
 */
#include "ZKColumnViewOptionsModel.h"

const ZKCommonViewOptionsModel::OptionTypes &ZKColumnViewOptionsModel::optionTypes() const
{
    static const OptionTypes types = [] {
        OptionTypes t = commonOptionTypes();
        for (const char *k : {"autoresizeColumns", "showPreviewColumn", "showColumnHeaders"})
            t.insert(QLatin1String(k), OptionType::Bool);
        return t;
    }();
    return types;
}

QVariantMap ZKColumnViewOptionsModel::initializeDefaults() const
{
    QVariantMap d = ZKCommonViewOptionsModel::initializeDefaults();
    d.insert(QStringLiteral("autoresizeColumns"), false);
    d.insert(QStringLiteral("showPreviewColumn"), true);
    d.insert(QStringLiteral("showColumnHeaders"), true);
    return d;
}
