/*
 * Loads the default model from the user defaults, or starts a fresh one, and writes it back under
 * the same key whenever it reports a change.
 */
#include "ZKBrowserOptionsModelMgr.h"

QString ZKBrowserOptionsModelMgr::defaultsKey()
{
    return QStringLiteral("Default:%1").arg(ZKBrowserOptionsModel::staticClassName());
}

ZKBrowserOptionsModelMgr::ZKBrowserOptionsModelMgr()
{
    m_defaultOptionsModel = ZKModelObject::loadFromUserDefaults<ZKBrowserOptionsModel>(defaultsKey());
    // A fresh model is not saved here; it first reaches the user defaults with its first change.
    if (!m_defaultOptionsModel)
        m_defaultOptionsModel = ZKBrowserOptionsModel::create();
    m_observed = m_defaultOptionsModel;
    m_observed->addObserver(this, [this](const ZKNotification &n) { modelChangedNotification(n); });
}

void ZKBrowserOptionsModelMgr::modelChangedNotification(const ZKNotification &)
{
    m_observed->saveToUserDefaults(defaultsKey());
}
