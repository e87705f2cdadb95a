#pragma once
// The options of the icon style (the desktop inherits them): layout direction, label position,
// item info, grid snapping and arrangement, inline previews and grid spacing.

#include "ZKCommonViewOptionsModel.h"

class ZKIconViewOptionsModel : public ZKCommonViewOptionsModel {
public:
    static std::shared_ptr<ZKIconViewOptionsModel> optionsModel(const ZKDataStoreObjectPtr &record = nullptr)
    {
        return make<ZKIconViewOptionsModel>(record);
    }
    QString className() const override { return QStringLiteral("ZKIconViewOptionsModel"); }
    int browserViewStyle() const override { return 2; }
    bool supportsShowRowSeparators() const override { return false; }
    bool supportsShowGrid() const override { return false; }
    const OptionTypes &optionTypes() const override;
    // gridSpacing's default is the user default "iconGridFraction" read now, as a float.
    QVariantMap initializeDefaults() const override;

    ZK_INT_OPTION(layoutDirection, setLayoutDirection)
    ZK_INT_OPTION(labelPosition, setLabelPosition)
    ZK_BOOL_OPTION(showItemInfo, setShowItemInfo)
    ZK_BOOL_OPTION(snapToGrid, setSnapToGrid)
    ZK_BOOL_OPTION(keepIconsArranged, setKeepIconsArranged)
    ZK_BOOL_OPTION(enableInlinePreview, setEnableInlinePreview)
    ZK_DOUBLE_OPTION(gridSpacing, setGridSpacing)

protected:
    friend class ZKCommonViewOptionsModel;
    ZKIconViewOptionsModel() = default;
};
