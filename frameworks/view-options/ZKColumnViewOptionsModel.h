/*
 * Binds the common view options to style 4 and adds three boolean options, whose accessors read
 * and write the wrapped record under the getter's name.
 */
#pragma once
// The options of the column style: column resizing, the preview column and column headers.

#include "ZKCommonViewOptionsModel.h"

class ZKColumnViewOptionsModel : public ZKCommonViewOptionsModel {
public:
    static std::shared_ptr<ZKColumnViewOptionsModel> optionsModel(const ZKDataStoreObjectPtr &record = nullptr)
    {
        return make<ZKColumnViewOptionsModel>(record);
    }
    QString className() const override { return QStringLiteral("ZKColumnViewOptionsModel"); }
    // setUp() uses this number to pick the shared default record and the display title.
    int browserViewStyle() const override { return 4; }
    bool supportsShowGrid() const override { return false; }
    const OptionTypes &optionTypes() const override;
    QVariantMap initializeDefaults() const override;

    ZK_BOOL_OPTION(autoresizeColumns, setAutoresizeColumns)
    ZK_BOOL_OPTION(showPreviewColumn, setShowPreviewColumn)
    ZK_BOOL_OPTION(showColumnHeaders, setShowColumnHeaders)

protected:
    // make() in the base class calls the protected constructor through new T, which needs this
    // friendship.
    friend class ZKCommonViewOptionsModel;
    ZKColumnViewOptionsModel() = default;
};
