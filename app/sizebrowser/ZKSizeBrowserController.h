#pragma once
// The size browser window: where the space under one folder goes. Its columns list the folder's
// items largest first and fill in while the walk counts (ZKSizeBrowserModel); the ring beside them
// shows the selected folder's shares; the toolbar shows the selected item in a browser window or
// frees its space (trash, delete, secure delete). One window per folder: asking again for a
// folder that has one brings it to the front. Closing the window stops the walk. Main thread.

#include "ZKActionToken.h"
#include "ZKFileDesc.h"
#include "ZKSecureDeletePanelController.h"

#include <QMainWindow>
#include <memory>

class QAction;
class QLabel;
class ZKSizeBrowserColumns;
class ZKSizeBrowserModel;
class ZKSizeNode;
class ZKSizeRingView;
class ZKWindowSaveHelper;

class ZKSizeBrowserController : public QMainWindow, public ZKSecureDeletePanelControllerDelegate {
    Q_OBJECT
public:
    // Opens (or brings to the front) the size browser on a folder.
    static ZKSizeBrowserController *sizeBrowser(const ZKFileDescPtr &folder);
    // The windows open now, oldest first.
    static QList<ZKSizeBrowserController *> openBrowsers();
    ~ZKSizeBrowserController() override;

    ZKSizeBrowserModel *model() const { return m_model; }
    ZKSizeBrowserColumns *columns() const { return m_columns; }
    ZKSizeRingView *ring() const { return m_ring; }
    ZKSizeNode *selectedNode() const;
    bool isWalkDone() const { return m_walkDone; }

    // The toolbar's commands on the selected item.
    void openInNewWindowAction();
    void moveToTrashAction();
    void deleteAction();
    void secureDeleteAction();
    // Answers whether the toolbar item with that identifier is enabled now.
    bool validateToolbarItem(const QString &identifier) const;

    // ZKSecureDeletePanelControllerDelegate
    void deletePanel_deleteStarted() override;

    static constexpr const char *kAutosaveName = "ZKSizeBrowserController-Window";

protected:
    void closeEvent(QCloseEvent *e) override;

private:
    explicit ZKSizeBrowserController(const ZKFileDescPtr &folder);
    void batch();
    void selectionChanged();
    void validateToolbar();
    void deleteNow(ZKSizeNode *node);

    ZKSizeBrowserModel *m_model;
    ZKSizeBrowserColumns *m_columns;
    ZKSizeRingView *m_ring;
    QLabel *m_info;
    QList<QAction *> m_toolbarActions;
    std::unique_ptr<ZKWindowSaveHelper> m_frame;
    // The node the secure delete panel was opened for.
    ZKSizeNode *m_secureDeleteNode = nullptr;
    ZKActionTokenPtr m_secureDeleteToken;
    bool m_walkDone = false;
};
