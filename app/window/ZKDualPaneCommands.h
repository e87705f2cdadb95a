#pragma once
// The commands of a browser window's two panes, made and owned by its document, which hands them
// every action they carry: copying, moving, compressing and expanding the focused pane's
// selection into the other pane's folder (each shown by a heads-up display when
// "kShowDualPaneCommandNotifications" is on), the toolbar's copy, move, compress and expand,
// comparing and synchronising the two panes, browsing in the next pane, the two-pane
// preferences, and Tab between the panes (the window's key filter). Each command is registered
// with the rule that enables it. Main thread only.

#include "ZKResponder.h"
#include "ZKWindow.h"

#include <QObject>
#include <QVariantMap>
#include <functional>

#include "ZKFileDesc.h"

class QOBrowserContainerViewController;
class QOBrowserWindow;
class ZKBrowserOptionsModel;
class ZKFileBrowserDocument;
enum class ZKDualPaneCommandType : int;

class ZKDualPaneCommands : public QObject, public ZKResponder, public ZKWindowKeyFilter {
    Q_OBJECT
public:
    // Registers the commands and becomes the window's key filter; the document outlives it.
    explicit ZKDualPaneCommands(ZKFileBrowserDocument *document);
    ~ZKDualPaneCommands() override;

    // "kZKDualPaneCommandDirection" (where the other pane is: 0 left, 1 right, 2 top, 3 bottom),
    // "kZKDualPaneSources" (the focused pane's selection, ZKFileDescList) and
    // "kZKDualPaneDestination" (the other pane's folder, ZKFileDescPtr); empty with one pane.
    QVariantMap dualPaneCommandInfo() const;
    void copyToOtherPane();
    void moveToOtherPane();
    void compressToOtherPane();
    void decompressToOtherPane();
    // The toolbar's copy, move, compress and expand: into the other pane with two panes, else the
    // browser's own command ("copyAction:", "moveAction:", "compress:", "decompress:").
    void commandFromToolbar(const QString &dualPaneAction, const QString &singlePaneAction, QObject *sender);
    // Compares the item selected in browser 1 with the one in browser 2 (each exactly one) through
    // the application's compare command ("compareItems:", whose sender carries both).
    void compareInPanes();
    // Opens folder synchronisation for the two panes' folders (the one shown first first).
    void syncInPanes();
    void browseInNextPane();
    // Shows the heads-up display for a command when "kShowDualPaneCommandNotifications" is on.
    void showDualPaneHUD(ZKDualPaneCommandType type, const QVariantMap &info);
    // The folder synchronisation of the plug-in "com.velnor.Ombrix.Mirrorpair", when it is loaded:
    // called with the two folders. None: the command is disabled.
    using FolderSyncHandler = std::function<void(const ZKFileDescPtr &first, const ZKFileDescPtr &second)>;
    static void setFolderSyncHandler(FolderSyncHandler handler);
    static bool hasFolderSyncHandler();
    // Tab and Shift+Tab (no Ctrl, Alt or Meta) move the focus to the other pane while the focus is
    // in a pane and is not a text editor (a rename field or the path bar's editor keep Tab).
    bool keyFilter_handleKeyEvent(QKeyEvent *event) override;

private:
    QOBrowserWindow *window() const;
    QOBrowserContainerViewController *container() const;
    ZKBrowserOptionsModel *options() const;

    ZKFileBrowserDocument *m_document;   // not owned; owns this
};
