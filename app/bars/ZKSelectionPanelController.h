#pragma once
// The select-items sheet: selects, among the items a browser view shows, those that meet one page
// of criteria (name, extension, labels, kind, date). It hangs on the browser's window as a
// window-modal sheet, or runs as an application-modal centred panel when no window is given (the
// desktop). Matches are added to the selection or replace it, and are scrolled into view.
//
// The kind test runs on a worker: it gets the items' descriptors and hands back the descriptors of
// the matches, which the main thread finds among the view's visible items as they are then. The
// sheet holds the view weakly: when the view is gone before the answer comes, it is dropped.
// Files carry no type or creator codes on this system: those two fields are shown disabled.

#include "ZKSelectionPanelModel.h"
#include "ZKFileServerItem.h"
#include "ZKVisibleItems.h"

#include <QDialog>
#include <QPointer>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QTabWidget;
class QToolButton;
class QOTagColorViewController;
class ZKBrowserViewController;

class ZKSelectionPanelController : public QDialog {
    Q_OBJECT
public:
    // Opens the sheet on `parentWindow`, or a modal panel without one; answers it (it deletes
    // itself when closed). With a modal panel the call returns when the panel closed.
    static ZKSelectionPanelController *selectionPanel(QWidget *parentWindow, ZKBrowserViewController *viewController);
    ZKSelectionPanelController(QWidget *parentWindow, ZKBrowserViewController *viewController);
    ~ZKSelectionPanelController() override;

    ZKSelectionPanelModel *selectionModel() const { return m_model; }
    bool runningAsSheet() const { return m_runningAsSheet; }
    QOTagColorViewController *labelViewController() const { return m_labels; }

    void selectAction();
    void selectAndCloseAction();
    void deselectAllAction();
    void closeAction();
    void updateNumberOfItemsSelected();
    // The kind test's answer, the descriptors of the matches, found among the view's visible
    // items as they are now and selected; nothing when the view is gone.
    static void applyKindResult(ZKBrowserViewController *view, const ZKFileDescList &matches);
    // Whether a kind test is running.
    bool kindTestRunning() const { return m_kindTests > 0; }

    // The extension pull-down's items: (extension, the type's description).
    static QList<QPair<QString, QString>> extensionMenuItems();
    // The positions of the items that pass a test, in order. A long list is shared among the
    // calling thread and helpers, which the caller waits for.
    static QList<qsizetype> positionsMatching(const ZKVisibleItems &items, const ZKSelectionPanelModel::Matcher &matches);
    static constexpr qsizetype kPartSize = 8192;
    static constexpr qsizetype kFetchAhead = 8;

Q_SIGNALS:
    void kindTestFinished();

private:
    void run();
    void doSelect();
    void modelToControls();
    void controlsToModel();
    void kindResultApplied();

    ZKSelectionPanelModel *m_model;
    QPointer<ZKBrowserViewController> m_viewController;
    QPointer<QWidget> m_parentWindow;
    bool m_runningAsSheet = false;
    int m_kindTests = 0;
    QOTagColorViewController *m_labels = nullptr;

    QTabWidget *m_tabs = nullptr;
    QCheckBox *m_extend = nullptr;
    QLineEdit *m_contains = nullptr, *m_startsWith = nullptr, *m_endsWith = nullptr;
    QCheckBox *m_nameIgnoreCase = nullptr;
    QLineEdit *m_extension = nullptr;
    QCheckBox *m_extensionIgnoreCase = nullptr;
    QToolButton *m_extensionPullDown = nullptr;
    QList<QPair<quint32, QCheckBox *>> m_kindBoxes;
    QCheckBox *m_modifiedOn = nullptr, *m_createdOn = nullptr;
    QComboBox *m_modifiedMenu = nullptr, *m_createdMenu = nullptr;
    QLabel *m_count = nullptr;
};
