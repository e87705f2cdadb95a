#pragma once
// The options of the desktop, an icon style of its own: whether the desktop is shown and what it
// includes, with its own defaults for size, layout, colours and font.

#include "ZKIconViewOptionsModel.h"

class ZKDesktopOptionsModel : public ZKIconViewOptionsModel {
public:
    static std::shared_ptr<ZKDesktopOptionsModel> optionsModel(const ZKDataStoreObjectPtr &record = nullptr)
    {
        return make<ZKDesktopOptionsModel>(record);
    }
    QString className() const override { return QStringLiteral("ZKDesktopOptionsModel"); }
    int browserViewStyle() const override { return 3; }
    bool supportsColorOptions() const override { return false; }
    const OptionTypes &optionTypes() const override;
    QVariantMap initializeDefaults() const override;

    ZK_BOOL_OPTION(showDesktop, setShowDesktop)   // no default: NO until set
    ZK_BOOL_OPTION(includeFilesAndFolders, setIncludeFilesAndFolders)
    ZK_BOOL_OPTION(includeHardDisks, setIncludeHardDisks)
    ZK_BOOL_OPTION(includeRemovableMedia, setIncludeRemovableMedia)
    ZK_BOOL_OPTION(includeNetworkServers, setIncludeNetworkServers)

protected:
    friend class ZKCommonViewOptionsModel;
    ZKDesktopOptionsModel() = default;
};
