#pragma once
// Maps a view controller (or a result view of the find window) to its view style and the default
// options of that style, and gives a controller its colour set.
//
// Each kind of view answers its style through ZKViewOptionsClient: 1 the list kinds, 2 the icon
// kinds, 3 the desktop, 4 the column view. Any other object asking for options is a programming
// error ("ZKViewOptions: controller is bad.", reason: its class name).

#include "ZKCommonViewOptionsModel.h"
#include "ZKSingleton.h"
#include "ZKViewColorSetMgr.h"

#include <memory>

class QObject;

class ZKViewOptionsClient {
public:
    virtual ~ZKViewOptionsClient() = default;
    // The kind's view style; 0 when it is none of the known kinds.
    virtual int viewOptionsStyle() const = 0;
    // Whether the view draws with the user's custom colours rather than the default set.
    virtual bool controllerSupportsThemes() const { return true; }
};

class ZKViewOptions : public ZKSingleton<ZKViewOptions> {
public:
    // The default options of the object's style; nullptr for nullptr.
    std::shared_ptr<ZKCommonViewOptionsModel> viewOptionsWithController(const QObject *controller) const;
    // 1 list, 2 icon, 3 desktop, 4 column, 0 anything else.
    int browserStyleForController(const QObject *controller) const;
    // The colours the controller draws with: the custom set (ZKViewColorSetMgr) for controllers
    // that support themes while "QOUseSystemColors" is off, else the default set.
    static ZKViewColorSet colorSetForController(const QObject *controller);

private:
    friend ZKSingleton;
    ZKViewOptions() = default;
};
