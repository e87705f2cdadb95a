#pragma once
// The shelves of a browser window, made and owned by its document, which hands them the shelf
// command ("toggleShelf:") and the window's module asks.
//
// It builds the window's split tree, an outer split with the left and right shelves around an
// inner split that holds the top shelf, the browser area and the bottom shelf:
//
//   outer (side by side): left shelf 395 | inner split 300, at least 180 | right shelf 394
//   inner (stacked):      top shelf 392  / browser area 300, at least 100 / bottom shelf 393
//
// (the numbers are holding priorities: when the window is resized the browser area changes first
// and the shelves keep their size). Each shelf is a collapsible QOSplitViewController whose panes
// are module panes. The shelves open and close with an animation (toggleShelf: from the toolbar's
// shelves control and the View menu), can be dragged wider or shut, open for a module dragged
// over their edge, and keep their layout in the window's QOWindowSettings record (made for a new
// window, turned from a whole-window layout of earlier versions, deleted with a closed window
// while others remain). Their panes are module panes (QOModuleViewController): a module whose
// bundle is not installed keeps its pane, which says so.
// Main thread only.

#include "QOModuleDragViewController.h"
#include "QOModuleViewController.h"
#include "QOModulesController.h"
#include "QOShelfsToggleButton.h"
#include "QOSplitViewController.h"
#include "QOWindowSettings.h"
#include "ZKResponder.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <memory>

class QOBrowserWindow;
class ZKFileBrowserDocument;
class ZKToolbar;

class ZKShelvesController : public QObject, public ZKResponder, public QOModulesController {
    Q_OBJECT
public:
    using Shelf = QOWindowSettings::Shelf;

    static constexpr int kSaveDelayMsec = 350;   // the shelves are saved this long after the last change
    static constexpr float kShelfPriorityBase = 395;
    static constexpr float kCentrePriority = 300;
    static constexpr int kOuterCentreMinimum = 180;
    static constexpr int kInnerCentreMinimum = 100;
    static constexpr double kNewWindowLeftShelfWidth = 200;
    static constexpr double kNewWindowDropStackHeight = 38;
    static inline const QString kHoldshelfBundle = QStringLiteral("com.velnor.Ombrix.Holdshelf");
    static inline const QString kNavrailBundle = QStringLiteral("com.velnor.Ombrix.Navrail");
    static inline const QStringList kSkippedModuleBundles{QStringLiteral("com.velnor.Ombrix.Flipshelf"),
                                                          QStringLiteral("com.velnor.Ombrix.Syslogview")};

    // Registers the shelf command; the document outlives it. The split tree is made by build.
    explicit ZKShelvesController(ZKFileBrowserDocument *document);
    ~ZKShelvesController() override;

    // Makes the split tree around the browser area and makes it the window's content.
    void build(QWidget *centre);
    // Reads the window's record: the one stored under its identifier (converted once), else a new
    // one. placeDividers then places the dividers as the record says.
    void loadWindowSettings();
    void placeDividers();
    // After the window was widened: a record made for this window places its closed shelves by
    // the content's new size, and the dividers are placed again.
    void contentResized();
    // The window's first update: the shelves' module panes are made from the record.
    void restoreModules();
    // The window closes; with deleting its record goes (other windows remain), else a pending
    // save is written now.
    void windowWillClose(bool deleting);
    // Stops saving and observing; the drag overlay goes.
    void teardown();

    // Fields.
    bool isUpdated() const { return m_updated; }
    bool isTogglingShelf() const { return m_togglingShelf; }
    bool isSaveScheduled() const { return m_timer.isActive(); }
    QOWindowSettingsPtr windowSettings() const { return m_windowSettings; }
    QOSplitViewController *outerSplitViewController() const { return m_outer; }
    QOSplitView *outerSplitView() const;
    QOSplitView *innerSplitView() const;
    QOSplitViewItem *splitViewItem(Shelf shelf) const { return m_items[shelf]; }
    QOSplitViewController *shelfController(Shelf shelf) const;
    QOModuleDragViewController *moduleDragViewController() const { return m_moduleDragViewController.get(); }
    QWidget *moduleDropView() const { return m_dropView.data(); }
    QOShelfsToggleButton *shelvesControl() const { return m_shelvesControl; }
    // The module panes of a shelf, nested ones included, in order along the split tree.
    QList<QOModuleViewController *> modulePanes(Shelf shelf) const;
    static QList<QOModuleViewController *> modulePanesOf(QOSplitViewController *controller);
    QList<QOModuleViewController *> allModulePanes() const override;
    // Whether the shelf has module panes (or a record saying so).
    bool shelfHasModules(Shelf shelf) const;
    // The toolbar's shelves control, looked up again after the toolbar was arranged.
    void findShelvesControl(ZKToolbar *toolbar);

    // QOModulesController
    void saveModulesConfiguration() override;
    QRectF targetFrame() const override;
    QOPluginHost *pluginHost() const override;
    QWidget *window() const override;
    QImage draggingImage() const override { return m_draggingImage; }
    void setDraggingImage(const QImage &image) override { m_draggingImage = image; }
    Edge affectedEdge() const override { return m_affectedEdge; }
    void setAffectedEdge(Edge edge) override;
    Edge uncollapsedEdge() const override { return m_uncollapsedEdge; }
    void setUncollapsedEdge(Edge edge) override { m_uncollapsedEdge = edge; }

    // A module drag starts or ends: the drop overlay over the window's content.
    void addModuleDragView();
    void removeModuleDragView();

    // The sender is the shelves control (its segments say what the person wants) or an item
    // tagged 0 left, 1 right, 2 bottom, 3 top.
    void toggleShelf(QObject *sender);
    // Brings the toolbar's shelves control in step: segment n selected exactly while shelf n is open.
    void validateVisibleItems() override;

    // Layouts (see QOWindowSettings).
    static void getSettingsOfContoller(QOSplitViewController *controller, QVariantMap &identifiers);
    bool restoreViewController(QOSplitViewController *controller, const QVariant &identifiers);
    // Turns a whole-window layout of earlier versions into the four shelves, once.
    void convertWindowSettings(QOWindowSettings &settings);
    // The shelf-layout save (the timer's handler).
    void saveShelves();

    // Geometry set on a hidden widget reaches it only when it is shown; the split views need
    // theirs at once to place their dividers.
    static void layOutNow(QWidget *widget);
    // Both split views.
    void layOutSplitsNow();

private:
    void createNewWindowSettings();
    bool makeUnsavedNewWindowShelf(QOSplitViewController *controller);
    // The closed shelves' positions of a new window's record, from the content's size.
    void placeNewWindowShelves(QOWindowSettings &record) const;
    void shelfCollapsedChanged(Shelf shelf);
    bool shelfCollapsed(Shelf shelf) const;
    double shelfPosition(Shelf shelf) const;
    void setShelfPosition(Shelf shelf, double position);
    QOSplitView *splitViewOf(Shelf shelf) const;
    static int dividerOf(Shelf shelf);
    double closedPosition(Shelf shelf) const;
    QSizeF contentSize() const;
    QOBrowserWindow *browserWindow() const;

    ZKFileBrowserDocument *m_document;   // not owned; owns this
    // The record made for this window when it had none.
    QOWindowSettingsPtr m_newWindowSettings;
    bool m_updated = false;
    bool m_togglingShelf = false;
    bool m_tornDown = false;
    QImage m_draggingImage;
    Edge m_affectedEdge = EdgeNone;
    Edge m_uncollapsedEdge = EdgeNone;
    std::unique_ptr<QOModuleDragViewController> m_moduleDragViewController;
    QPointer<QOModuleDropView> m_dropView;
    QOWindowSettingsPtr m_windowSettings;
    QTimer m_timer;
    QPointer<QOSplitViewController> m_outer;
    QPointer<QOSplitViewController> m_inner;
    QPointer<QOSplitViewItem> m_items[QOWindowSettings::kShelfCount];
    // The shelves' state when there is no record (the store did not start).
    bool m_fallbackCollapsed[QOWindowSettings::kShelfCount] = {false, true, true, true};
    double m_fallbackPosition[QOWindowSettings::kShelfCount] = {0, 0, 0, 0};
    QPointer<QOShelfsToggleButton> m_shelvesControl;
};
