#pragma once
// Which options model a browser uses for a folder: the default model of the view style, or the
// folder's own options (list and icon styles only, when the browser's use-default flag for the
// folder is off). The four default models are made on first read and kept for the process.

#include "ZKColumnViewOptionsModel.h"
#include "ZKDesktopOptionsModel.h"
#include "ZKIconViewOptionsModel.h"
#include "ZKListViewOptionsModel.h"
#include "ZKSingleton.h"

class ZKViewOptionsMgr : public ZKSingleton<ZKViewOptionsMgr> {
public:
    using ModelPtr = std::shared_ptr<ZKCommonViewOptionsModel>;

    // The model for that folder (nullptr for an unknown style). Each call for a folder with its own
    // options makes a new model object on the folder's one record.
    ModelPtr optionsForViewStyle(int style, const QString &directoryID, quint64 browserID);
    ModelPtr defaultForViewStyle(int style);
    bool isDefaultViewOption(const ZKCommonViewOptionsModel *model);

    std::shared_ptr<ZKListViewOptionsModel> listOptions();
    std::shared_ptr<ZKIconViewOptionsModel> iconOptions();
    std::shared_ptr<ZKColumnViewOptionsModel> columnOptions();
    std::shared_ptr<ZKDesktopOptionsModel> desktopOptions();
    void setListOptions(const std::shared_ptr<ZKListViewOptionsModel> &m) { m_listOptions = m; }
    void setIconOptions(const std::shared_ptr<ZKIconViewOptionsModel> &m) { m_iconOptions = m; }
    void setColumnOptions(const std::shared_ptr<ZKColumnViewOptionsModel> &m) { m_columnOptions = m; }
    void setDesktopOptions(const std::shared_ptr<ZKDesktopOptionsModel> &m) { m_desktopOptions = m; }

private:
    friend ZKSingleton;
    ZKViewOptionsMgr() = default;
    std::shared_ptr<ZKListViewOptionsModel> m_listOptions;
    std::shared_ptr<ZKIconViewOptionsModel> m_iconOptions;
    std::shared_ptr<ZKColumnViewOptionsModel> m_columnOptions;
    std::shared_ptr<ZKDesktopOptionsModel> m_desktopOptions;
};
