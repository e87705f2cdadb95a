#pragma once
// The nearby-sharing view plug-in (bundle "com.velnor.Ombrix.Nearsend"): a browser pane that shows
// the nearby-sharing place asks it once for the view that fills the pane there.

#include "QOModulePlugin.h"

class QONearsend final : public QOViewPlugin {
public:
    QString identifier;   // not set by the plug-in itself
    // A new view on every call; the caller takes it into its widget tree.
    QWidget *viewController() override;
};
