/*
 * Picks the options model and the colour set for a view's controller by asking it through the
 * ZKViewOptionsClient interface. The controller comes as a plain QObject, so each answer rests on
 * a dynamic cast that may fail.
 */
#include "ZKViewOptions.h"

#include "ZKException.h"
#include "ZKLog.h"
#include "ZKUserDefaults.h"
#include "ZKViewColorSetMgr.h"
#include "ZKViewOptionsMgr.h"

#include <QObject>

namespace {
int styleOf(const QObject *controller)
{
    const auto *client = dynamic_cast<const ZKViewOptionsClient *>(controller);
    const int style = client ? client->viewOptionsStyle() : 0;
    // Zero stands for no usable style: a null controller, one that is not a client, or a number
    // outside 1 to 4.
    return (style >= 1 && style <= 4) ? style : 0;
}
}

std::shared_ptr<ZKCommonViewOptionsModel> ZKViewOptions::viewOptionsWithController(const QObject *controller) const
{
    if (!controller)
        return nullptr;
    ZKViewOptionsMgr &mgr = ZKViewOptionsMgr::sharedInstance();
    switch (styleOf(controller)) {
    case 1: return mgr.listOptions();
    case 2: return mgr.iconOptions();
    case 3: return mgr.desktopOptions();
    case 4: return mgr.columnOptions();
    default:
        // Reached for style 0 only; the null test above is what lets the class name be read here.
        ZKException::raise(QStringLiteral("ZKViewOptions: controller is bad."),
                           QString::fromLatin1(controller->metaObject()->className()));
    }
}

int ZKViewOptions::browserStyleForController(const QObject *controller) const
{
    return styleOf(controller);
}

ZKViewColorSet ZKViewOptions::colorSetForController(const QObject *controller)
{
    // A null controller is only logged: the cast below then gives null, themed stays false and the
    // default set is returned.
    if (!controller)
        ZKLog("NSApplication", "colorSetForController:", QStringLiteral("themeForController is controller is nil"));
    // The person's own colours for views that support themes, while the system's are not asked for.
    const auto *kind = dynamic_cast<const ZKViewOptionsClient *>(controller);
    const bool themed = kind ? kind->controllerSupportsThemes() : false;
    if (themed && !ZKUserDefaults::standardUserDefaults().boolForKey(QStringLiteral("QOUseSystemColors")))
        return ZKViewColorSetMgr::sharedInstance().customSet();
    return ZKViewColorSetMgr::sharedInstance().defaultSet();
}
