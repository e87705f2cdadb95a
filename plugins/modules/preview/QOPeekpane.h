#pragma once
// The preview module's principal class: the preview pane (QOPreviewMainViewController) with its
// own settings record, updated on the selection (and on the folder in the inspector). A new record
// in an info or inspector host takes the window background.

#include "QOModulePrincipal.h"
#include "QOPreviewMainViewController.h"
#include "QOPreviewSettings.h"
#include "QOPreviewSettingsViewController.h"

struct QOPeekpaneRow {
    using Settings = QOPreviewSettings;
    using MainViewController = QOPreviewMainViewController;
    using SettingsViewController = QOPreviewSettingsViewController;
    static constexpr QOModuleEvents events = QOModuleEvents::Standard;
    static constexpr bool windowBackgroundRule = true;
    static void applyWindowBackground(QOPreviewSettings &settings)
    {
        settings.setBackgroundColor(QOModuleColors::windowBackgroundColor());
    }
};

class QOPeekpane final : public QOModulePrincipal<QOPeekpaneRow> {
public:
    using QOModulePrincipal<QOPeekpaneRow>::QOModulePrincipal;
};
