#include "ZKBrowserStateMgr.h"

namespace {
ZKBrowserStateMgr *g_registry = nullptr;
}

ZKBrowserStateMgr *ZKBrowserStateMgr::sharedInstance()
{
    return g_registry;
}

void ZKBrowserStateMgr::install(ZKBrowserStateMgr *registry)
{
    g_registry = registry;
}
