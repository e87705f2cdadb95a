#include "ZKFileBrowsersManager.h"

#include "ZKBrowserOptionsModelMgr.h"

#include <QUuid>

ZKDocumentOptionsEntry ZKFileBrowsersManager::documentOptions()
{
    if (!m_allDocumentsOptions.isEmpty())
        return m_allDocumentsOptions.takeFirst();
    ZKBrowserOptionsModelPtr options;
    if (const ZKBrowserOptionsModelPtr &defaults = ZKBrowserOptionsModelMgr::sharedInstance().defaultOptionsModel())
        options = defaults->copy();
    if (!options)
        options = ZKBrowserOptionsModel::create();
    options->syncWithDefaultOptionModel(true);
    return {options, QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()};
}

// Windows save and restore
void ZKFileBrowsersManager::saveFileBrowsers()
{
}

bool ZKFileBrowsersManager::restoreFileBrowsers()
{
    return false;
}
