#pragma once
// The application's menu plug-ins (ZKMenuPluginInstance), one for each menu-plug-in bundle the
// plug-in host lists, in its order; the list never changes once made (a bundle installed later is
// seen at the next start). Commands find their plug-in by bundle identifier and are enabled while
// it is there.
//
// The application makes the shared manager in its delayed start step (install) and has it fill
// the Plug-ins menu: the item tagged kPluginsPlaceholderTag in that menu's tree is replaced by the
// items of the plug-ins shown in it, sorted by title and indented one level. Plug-ins hidden from
// the menu are made only when first needed. Main thread only.

#include "ZKMenuPluginInstance.h"

#include <QList>
#include <memory>

class QMenu;

class ZKPluginManager {
public:
    static constexpr int kPluginsPlaceholderTag = 550;

    // The bundle identifiers of the plug-ins that commands of the application stand on.
    static inline const QString kHexViewID = QStringLiteral("com.velnor.Ombrix.Hexlens");
    static inline const QString kVolumeforgeID = QStringLiteral("com.velnor.Ombrix.Volumeforge");
    static inline const QString kImageEditorID = QStringLiteral("com.velnor.Ombrix.Pixeltouch");
    static inline const QString kDiscwriterID = QStringLiteral("com.velnor.Ombrix.Discwriter");
    static inline const QString kBatchRenameID = QStringLiteral("com.velnor.Ombrix.Massretitle");
    static inline const QString kFolderSyncID = QStringLiteral("com.velnor.Ombrix.Mirrorpair");
    static inline const QString kCaptureID = QStringLiteral("com.velnor.Ombrix.Snapgrab");

    explicit ZKPluginManager(const QList<ZKPluginSpecPtr> &menuPluginSpecs);
    ~ZKPluginManager();

    // The shared manager; null until the application installed one (a null one removes it).
    static ZKPluginManager *sharedInstance();
    static void install(std::unique_ptr<ZKPluginManager> manager);

    const QList<ZKMenuPluginInstancePtr> &plugins() const { return m_plugins; }
    // The first plug-in of that bundle identifier; null when none is installed.
    ZKMenuPluginInstance *pluginWithID(const QString &identifier) const;
    ZKMenuPluginInstance *hexViewPlugin() const { return pluginWithID(kHexViewID); }
    ZKMenuPluginInstance *volumeforge() const { return pluginWithID(kVolumeforgeID); }
    ZKMenuPluginInstance *imageEditorPlugin() const { return pluginWithID(kImageEditorID); }
    ZKMenuPluginInstance *discwriter() const { return pluginWithID(kDiscwriterID); }

    // The shared manager's plug-in of that identifier when it has one and the plug-in was made:
    // what a command asks to know whether it is enabled.
    static ZKMenuPluginInstance *loadedPlugin(const QString &identifier);
    // Hands the items to that plug-in; false when it is not loaded (the command then does nothing).
    static bool processItems(const QString &identifier, const ZKFileDescList &items, const QVariant &parameter,
                             QVariant *answer = nullptr);

    // Replaces the placeholder in the menu's tree by the plug-ins' items; the number of items put
    // in. Without the placeholder the menus stay as they are.
    int buildPluginsMenu(QMenu *menu);
    // The context-menu items of the plug-ins shown in context menus, in list order (owned by the
    // caller).
    QList<QAction *> contextualMenuItems();

private:
    QList<ZKMenuPluginInstancePtr> m_plugins;
};
