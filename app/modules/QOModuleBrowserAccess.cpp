/*
 * Keeps the one pointer through which module hosts find the browser access, without owning it.
 */
#include "QOModuleBrowserAccess.h"

namespace {
QOModuleBrowserAccess *g_access = nullptr;
} // namespace

QOModuleBrowserAccess::~QOModuleBrowserAccess()
{
    // A newer access may already be installed; it must stay.
    if (g_access == this)
        g_access = nullptr;
}

QOModuleBrowserAccess *QOModuleBrowserAccess::sharedInstance()
{
    return g_access;
}

void QOModuleBrowserAccess::install(QOModuleBrowserAccess *access)
{
    g_access = access;
}

QRect QOModuleBrowserAccess::frameForItem(const ZKFileDescPtr &, QWidget *, quint16)
{
    return {};
}
