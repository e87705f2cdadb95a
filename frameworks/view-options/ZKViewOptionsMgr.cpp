/*
 * Chooses the options model for a folder. Desktop and column styles use the shared default model;
 * list and icon styles do so too unless ZKDirectoryAttributesStore says this browser has the
 * default switched off for the folder. In that case the folder's record comes from
 * ZKViewOptionsStore and is wrapped in a new model, filled from the defaults if the record was
 * just made.
 */
#include "ZKViewOptionsMgr.h"
#include "ZKDirectoryAttributesStore.h"
#include "ZKViewOptionsStore.h"

#include "ZKLog.h"

std::shared_ptr<ZKListViewOptionsModel> ZKViewOptionsMgr::listOptions()
{
    // Made on demand, so passing null to setListOptions() brings a fresh model at the next read.
    if (!m_listOptions)
        m_listOptions = ZKListViewOptionsModel::optionsModel();
    return m_listOptions;
}

std::shared_ptr<ZKIconViewOptionsModel> ZKViewOptionsMgr::iconOptions()
{
    if (!m_iconOptions)
        m_iconOptions = ZKIconViewOptionsModel::optionsModel();
    return m_iconOptions;
}

std::shared_ptr<ZKColumnViewOptionsModel> ZKViewOptionsMgr::columnOptions()
{
    if (!m_columnOptions)
        m_columnOptions = ZKColumnViewOptionsModel::optionsModel();
    return m_columnOptions;
}

std::shared_ptr<ZKDesktopOptionsModel> ZKViewOptionsMgr::desktopOptions()
{
    if (!m_desktopOptions)
        m_desktopOptions = ZKDesktopOptionsModel::optionsModel();
    return m_desktopOptions;
}

ZKViewOptionsMgr::ModelPtr ZKViewOptionsMgr::defaultForViewStyle(int style)
{
    switch (style) {
    case 1: return listOptions();
    case 2: return iconOptions();
    case 3: return desktopOptions();
    case 4: return columnOptions();
    default:
        ZKLog("ZKViewOptionsMgr", "defaultForViewStyle:", QStringLiteral("shouldn't get here"));
        return nullptr;
    }
}

bool ZKViewOptionsMgr::isDefaultViewOption(const ZKCommonViewOptionsModel *model)
{
    // Compares object identity, not contents. The members are read directly so that asking doesn't
    // create a default model, and null is refused first because a member not yet made is null too
    // and would match.
    return model && (model == m_listOptions.get() || model == m_iconOptions.get() || model == m_desktopOptions.get()
                     || model == m_columnOptions.get());
}

ZKViewOptionsMgr::ModelPtr ZKViewOptionsMgr::optionsForViewStyle(int style, const QString &directoryID, quint64 browserID)
{
    // An empty but non-null key passes this test, yet still ends at the default:
    // useDefaultViewOptions() finds no record for it and answers true.
    if (directoryID.isNull() || (style != 1 && style != 2))
        return defaultForViewStyle(style);
    if (ZKDirectoryAttributesStore::sharedInstance().useDefaultViewOptions(directoryID, browserID))
        return defaultForViewStyle(style);

    auto &store = ZKViewOptionsStore::sharedInstance();
    // Asked first without creating, as that is the only way to tell a new record from an existing
    // one. browserID isn't part of the request, so browsers with the default switched off share
    // the folder's options.
    ZKDataStoreObjectPtr record = store.viewOptions(style, directoryID, false);
    const bool isNew = !record;
    if (isNew)
        record = store.viewOptions(style, directoryID, true);
    ModelPtr model;
    if (style == 1)
        model = ZKListViewOptionsModel::optionsModel(record);
    else
        model = ZKIconViewOptionsModel::optionsModel(record);
    // A folder's own options start as a copy of the style's defaults at this moment.
    if (isNew && model && model->dataStoreObject()) {
        // Done for a new record only; repeating it would overwrite the folder's own choices at
        // each call.
        const ModelPtr defaults = defaultForViewStyle(style);
        if (defaults && defaults->dataStoreObject())
            model->dataStoreObject()->copyValuesFrom(*defaults->dataStoreObject());
    }
    return model;
}
