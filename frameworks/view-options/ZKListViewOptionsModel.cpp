/*
 * Defines the list style's options on top of the common ones. The column keys are listed once, in
 * columnKeys(), and both the type table and the defaults loop over that list, so a column added
 * there gets a bool type and a default of hidden in one step.
 */
#include "ZKListViewOptionsModel.h"

const QStringList &ZKListViewOptionsModel::columnKeys()
{
    // These strings are the keys the options are stored under, so renaming one would orphan values
    // already saved.
    static const QStringList keys{
        QStringLiteral("dateModifiedColumn"), QStringLiteral("dateCreatedColumn"), QStringLiteral("dateAddedColumn"),
        QStringLiteral("dateLastOpenedColumn"), QStringLiteral("sizeColumn"), QStringLiteral("kindColumn"),
        QStringLiteral("versionColumn"), QStringLiteral("labelColumn"), QStringLiteral("ownerColumn"),
        QStringLiteral("groupColumn"), QStringLiteral("applicationColumn"), QStringLiteral("extensionColumn"),
        QStringLiteral("parentColumn"), QStringLiteral("accessColumn"), QStringLiteral("pathColumn"),
        QStringLiteral("commentsColumn"), QStringLiteral("itemInfoColumn"), QStringLiteral("tagsColumn"),
        QStringLiteral("ratingColumn")};
    return keys;
}

const ZKCommonViewOptionsModel::OptionTypes &ZKListViewOptionsModel::optionTypes() const
{
    static const OptionTypes types = [] {
        OptionTypes t = commonOptionTypes();
        for (const QString &k : columnKeys())
            t.insert(k, OptionType::Bool);
        t.insert(QStringLiteral("useRelativeDates"), OptionType::Bool);
        t.insert(QStringLiteral("calculateAllSizes"), OptionType::Bool);
        // The only string among the options added here; initializeDefaults() gives it no value.
        t.insert(QStringLiteral("columnLayout"), OptionType::String);
        return t;
    }();
    return types;
}

QVariantMap ZKListViewOptionsModel::initializeDefaults() const
{
    QVariantMap d = ZKCommonViewOptionsModel::initializeDefaults();
    d.insert(QStringLiteral("showRowSeparators"), true);
    d.insert(QStringLiteral("showOpenButton"), true);
    // All columns are switched off first and three switched on after. The order matters: run last,
    // this loop would hide those three as well. The result is 3 of 19 columns shown: date
    // modified, size and kind.
    for (const QString &k : columnKeys())
        d.insert(k, false);
    d.insert(QStringLiteral("dateModifiedColumn"), true);
    d.insert(QStringLiteral("sizeColumn"), true);
    d.insert(QStringLiteral("kindColumn"), true);
    d.insert(QStringLiteral("useRelativeDates"), true);
    d.insert(QStringLiteral("calculateAllSizes"), false);
    return d;
}
