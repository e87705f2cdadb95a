#pragma once
// The options of the list style: which optional columns are shown, relative dates, folder sizes
// and the column layout string the list view writes.

#include "ZKCommonViewOptionsModel.h"

class ZKListViewOptionsModel : public ZKCommonViewOptionsModel {
public:
    static std::shared_ptr<ZKListViewOptionsModel> optionsModel(const ZKDataStoreObjectPtr &record = nullptr)
    {
        return make<ZKListViewOptionsModel>(record);
    }
    QString className() const override { return QStringLiteral("ZKListViewOptionsModel"); }
    int browserViewStyle() const override { return 1; }
    const OptionTypes &optionTypes() const override;
    QVariantMap initializeDefaults() const override;

    ZK_BOOL_OPTION(dateModifiedColumn, setDateModifiedColumn)
    ZK_BOOL_OPTION(dateCreatedColumn, setDateCreatedColumn)
    ZK_BOOL_OPTION(dateAddedColumn, setDateAddedColumn)
    ZK_BOOL_OPTION(dateLastOpenedColumn, setDateLastOpenedColumn)
    ZK_BOOL_OPTION(sizeColumn, setSizeColumn)
    ZK_BOOL_OPTION(kindColumn, setKindColumn)
    ZK_BOOL_OPTION(versionColumn, setVersionColumn)
    ZK_BOOL_OPTION(labelColumn, setLabelColumn)
    ZK_BOOL_OPTION(ownerColumn, setOwnerColumn)
    ZK_BOOL_OPTION(groupColumn, setGroupColumn)
    ZK_BOOL_OPTION(applicationColumn, setApplicationColumn)
    ZK_BOOL_OPTION(extensionColumn, setExtensionColumn)
    ZK_BOOL_OPTION(parentColumn, setParentColumn)
    ZK_BOOL_OPTION(accessColumn, setAccessColumn)
    ZK_BOOL_OPTION(pathColumn, setPathColumn)
    ZK_BOOL_OPTION(commentsColumn, setCommentsColumn)
    ZK_BOOL_OPTION(itemInfoColumn, setItemInfoColumn)
    ZK_BOOL_OPTION(tagsColumn, setTagsColumn)
    ZK_BOOL_OPTION(ratingColumn, setRatingColumn)
    ZK_BOOL_OPTION(useRelativeDates, setUseRelativeDates)
    ZK_BOOL_OPTION(calculateAllSizes, setCalculateAllSizes)
    // No default: a null string until the list view writes one; a null string removes it.
    QString columnLayout() const { return stringOption(QStringLiteral("columnLayout")); }
    void setColumnLayout(const QString &s) { setStringOption(QStringLiteral("columnLayout"), s); }

    // The nineteen optional-column keys, in the order above.
    static const QStringList &columnKeys();

protected:
    friend class ZKCommonViewOptionsModel;
    ZKListViewOptionsModel() = default;
};
