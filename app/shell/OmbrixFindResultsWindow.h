#pragma once
// A bare window with the find window's results for the test interface (ShowFindResults), until
// the find window itself shows them: a name search of one folder, its results in the results
// area (list or icons, the "as Icons" / "as List" control above them, the count below), opening
// the selection on a double click or Return as the find window does. Not reachable from a menu.
// Main thread only.

#include "ZKFindResultsContentView.h"
#include "ZKFindResultsView.h"
#include "ZKFindUIAccess.h"
#include "ZKFindViewButton.h"
#include "ZKFindWindowController.h"

#include <QLabel>
#include <QPointer>
#include <QWidget>

class OmbrixFindResultsWindow : public QWidget, public ZKFindUIAccessDelegate {
    Q_OBJECT
public:
    // Opens a window searching the folder for names that contain `name`.
    static OmbrixFindResultsWindow *showResults(const QString &folder, const QString &name);
    static QList<OmbrixFindResultsWindow *> openWindows();

    ~OmbrixFindResultsWindow() override;

    ZKFindResultsView *results() const { return m_results; }
    ZKFindViewButton *viewButton() const { return m_button; }
    ZKFindWindowController &controller() { return m_controller; }
    bool isSearching() const { return m_controller.isFindInProgress(); }

    // ---- ZKFindUIAccessDelegate ----
    ZKFileServer &findUIAccess_fileServer() override { return m_controller.fileServer(); }
    ZKFileServerItemList findUIAccess_findList() override { return m_controller.findList(); }
    void findUIAccess_removeItems(const ZKFileDescList &descs) override;
    ZKFileServerItemList findUIAccess_selectedItems() override { return m_results->selectedItems(); }
    void findUIAccess_doubleClick() override;
    void findUIAccess_actionButtonClick() override {}
    void findUIAccess_handleSelectionChanged() override { m_controller.updateStatusBar(); }
    void findUIAccess_copy(QObject *) override {}
    void findUIAccess_zoomEffectsForSelection() override {}

private:
    OmbrixFindResultsWindow();

    ZKFindWindowController m_controller;
    ZKFindUIAccessPtr m_access;
    ZKFindResultsView *m_results = nullptr;
    ZKFindViewButton *m_button = nullptr;
    QLabel *m_status = nullptr;
};
