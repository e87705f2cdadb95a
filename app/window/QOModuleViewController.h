#pragma once
// One module pane of a shelf: a header strip (QOModuleHeaderView) over the content, which holds
// the module's own view. The pane owns its module wrapper (QOModulePluginWrapper), which owns the
// module and the pane's settings record; whoever makes the pane registers the wrapper with the
// window's module host (addModulePlugin).
//
// Kinds of pane:
// - the empty pane (made plainly): no module, no header, an empty split view as its content; its
//   identifier is the all-zero UUID, it is never saved with a layout, and its affected edge stays
//   0 (a drop on it is a drop at its left edge). It fills a shelf or split with no module.
// - a module pane: made for a settings record and the window's host.
// - a pane whose module is not installed (no bundle of its identifier, or one that makes no module
//   or no view): it keeps its record and its place in the layout, shows its header and "Not
//   installed"; its title menu still switches it to another module.
//
// The header's height is the appearance manager's headerHeight (16 in info-module panes, the panes
// of hosts that take info or inspector modules); 0 while the record hides it. A hidden header
// shows while the pointer enters the strip at the top of the pane with Alt alone held, and hides
// again when it leaves. The header's background follows the module's view: an item view by its
// palette (a source list, property "selectionHighlightStyle" 1, by the window colour), the
// terminal view and the text preview by their palette, else a scroll area by its viewport's.
// A QTabWidget as the module's view is followed to its current page.
//
// Edges are numbered 0 left, 1 bottom, 2 right, 3 top, -1 none (QOModulesController::Edge).
// Insertion puts a new pane beside this one at its affected edge (a split of the other arrangement
// is nested; the new pane gets 30% of this one's extent, or 200 px at no edge); removal takes the
// pane out (a nested split left with one item dissolves into its parent; the last pane of a shelf
// closes the shelf and leaves the empty pane). Both save the window's layout and revalidate its
// toolbar. Main thread only.

#include "QOModuleHeaderView.h"
#include "QOModulesController.h"
#include "QOPluginHost.h"
#include "QOPluginSettings.h"

#include <QIcon>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QMimeData;
class QMenu;
class QOModulePluginWrapper;
class QOSplitViewController;
class QOSplitViewItem;
class QToolButton;
class QVariantAnimation;

// The area below the header that holds the module's view; with a border while a drop aims at it.
class QOModuleContentView : public QWidget {
    Q_OBJECT
public:
    explicit QOModuleContentView(QWidget *parent = nullptr);
    bool hasBorder() const { return m_hasBorder; }
    void setHasBorder(bool border);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_hasBorder = false;
};

class QOModuleViewController : public QObject, public QOModuleHeaderDelegate, public QOKeyValueObserver {
    Q_OBJECT
public:
    using Edge = QOModulesController::Edge;

    static constexpr int kInfoHeaderHeight = 16;
    static constexpr float kRestingPriority = 380;
    static constexpr float kCollapsedPriority = 390;
    static constexpr float kInsertingExistingPriority = 1;
    static constexpr float kInsertingNewPriority = 2;
    static constexpr double kInsertShare = 0.3;     // of the existing pane, for the new one
    static constexpr int kInsertWithoutEdge = 200;  // px from the pane's origin at no edge
    static constexpr double kPreviewSeconds = 0.15;
    static constexpr int kRadioImageSize = 13;
    static constexpr int kMenuFontPixelSize = 12;

    // The empty pane.
    QOModuleViewController();
    // The pane of a module record. `copied`: the pane works on a new copy of the record.
    QOModuleViewController(const QOPluginSettingsPtr &settings, QOPluginHost *host, bool copied);
    // The pane of a module for a window whose layout cannot be saved (the settings store did not
    // start): a record outside the store when one can be had, never saved.
    QOModuleViewController(const QString &bundleIdentifier, QOPluginHost *host);
    // The pane of a live module handed over from another pane of the same host (a moved pane).
    QOModuleViewController(std::unique_ptr<QOModulePluginWrapper> plugin, QOPluginHost *host);
    ~QOModuleViewController() override;

    // The empty pane's identifier: the all-zero UUID.
    static QString placeholderIdentifier();

    QString identifier() const { return m_identifier; }
    bool isPlaceholder() const { return m_identifier == placeholderIdentifier(); }
    QOPluginSettingsPtr settings() const { return m_settings; }
    QOModulePluginWrapper *plugin() const { return m_plugin.get(); }
    // Whether the pane shows its module (false for the empty pane and "Not installed").
    bool showsModule() const;
    // The title in the header: the module's name.
    QString caption() const { return m_caption; }
    QWidget *view() const { return m_view; }
    QOModuleHeaderView *headerView() const { return m_header; }
    QOModuleContentView *contentView() const { return m_content; }
    QToolButton *titleButton() const;
    // The header's present height (0 while hidden).
    int headerHeight() const { return m_headerHeight; }
    bool isInfoModule() const { return m_infoModule; }

    // The controller of the pane's window, else of its host's window.
    QOModulesController *modulesController() const;
    bool acceptsOnlyInfoModules() const;
    // The split view controller holding the pane, and the one holding that, and so on.
    QOSplitViewController *parentSplitViewController() const;
    QList<QOSplitViewController *> enclosingSplitViewControllers() const;
    // The window edge of the shelf holding the pane (-1 in the inspector or outside any shelf).
    Edge enclosingShelfEdge();
    QOSplitViewController *enclosingShelfController();

    // The edge of this pane at which a dropped module would go, shown by shrinking the content
    // away from it; the empty pane keeps 0.
    Edge affectedEdge() const { return m_affectedEdge; }
    void setAffectedEdge(Edge edge);
    // The content's edge constants (left, right, top, bottom; -1 at rest).
    QList<int> contentConstants() const { return {m_contentLeft, m_contentRight, m_contentTop, m_contentBottom}; }
    // Where the dragged image lands: the slice along the affected edge, in window coordinates.
    QRect draggingEndFrame() const;

    void setHeaderShown(bool shown, bool animate);
    qint64 selectedTabIndex() const { return m_selectedTabIndex; }
    void setSelectedTabIndex(qint64 index);

    // Inserts a pane for the record beside this one (in its place for the empty pane). Answers the
    // new pane, or nullptr when this pane is in no split.
    QOModuleViewController *addModuleWithSettings(const QOPluginSettingsPtr &settings, bool copied);
    // Inserts an existing pane beside this one as addModuleWithSettings does (the pane is taken).
    QOModuleViewController *addModulePane(QOModuleViewController *pane);
    // The pane shows another module with the same record.
    void changePlugin(const QString &bundleIdentifier);
    // The title button's menu: the installed modules (only info modules where only those are taken),
    // the pane's own with the filled radio image.
    QMenu *titleMenu() const { return m_titleMenu; }
    void menuNeedsUpdate();
    static QIcon menuItemImage(bool selected);
    static QImage menuItemImageRep(bool selected, unsigned multiplier);

    // Takes the pane away for good: its module and records go.
    void removeModule() override;
    // Takes the pane's view out of its split and mends the split tree; the handler gets the
    // modules controller the pane had.
    void removeModuleViewWithCompletionHandler(std::function<void(QOModulesController *)> handler);

    // Dragging the pane by its header. A plain drag moves the pane: it leaves its place while the
    // drag runs, comes back where it was when the drag is cancelled (Escape), goes where it is
    // dropped, and is removed for good (its record deleted) when it is released where nothing
    // takes it. A drag with Alt held at the press copies it: the pane stays, the drop makes a
    // second pane of a copy of its record. The drag's image is a snapshot of the pane at 65%
    // opacity, its larger side at most 256 px.
    static constexpr int kDragImageSide = 256;
    static constexpr double kDragImageOpacity = 0.65;
    static constexpr int kDragStartedDelayMsec = 50;
    static constexpr int kMoveFallbackMsec = 1000;
    // How long the image of a pane dropped nowhere takes to fade.
    static constexpr int kPoofMsec = 250;
    static QImage dragImage(const QImage &snapshot);
    // The drag begins: its data (the record's pane form, and for a copy the module's plug-in
    // form as well); "QOModuleDragStarted" follows 50 ms later.
    std::unique_ptr<QMimeData> draggingSessionWillBegin(bool copy);
    // The drag ended with that action (IgnoreAction: nobody took it), or was cancelled.
    void draggingSessionEnded(Qt::DropAction action, bool cancelled);
    bool isCopyDrag() const { return m_copyDrag; }
    bool isMoving() const { return m_moving; }
    QImage draggingImage() const { return m_draggingImage; }
    // A dropped pane's record arrives at its target: the pane that is being moved hands over its
    // live module when target and source share a host, else a new module is made of the record.
    static QOModuleViewController *insertDraggedPane(QOModuleViewController *target, const QOPluginSettingsPtr &stored, bool copied);
    // The dragged record is gone before its drop was carried out: the pane it moved goes too.
    static void abandonMove(const QString &identifier);
    // The pane being moved by a drag, if any.
    static QOModuleViewController *movedPane();

    // QOModuleHeaderDelegate
    void showModulePreferences(QWidget *sender) override;
    void startDraggingSessionWithEvent(const QMouseEvent &event) override;
    bool locksModule() const override;
    void headerExited() override;

    // The drop stack's collapse: its module's view posts "QODropStackCollapseAction" with
    // "QODropStackCollapsed" (the state it is now in) and "QODropStackActionCollapsed": YES when
    // its state only follows a size the user gave it (the pane's holding priority follows: 390
    // collapsed), NO for its own command (the dividers of its stacked split move: a collapsed drop
    // stack is 22 px high, 38 with its header; expanding gives back its saved height, 40 more
    // when that is no more than the collapsed height). The divider above a pane that is neither
    // first nor last stays where it is. Nothing happens side by side, or for the state it is in.
    static constexpr int kDropStackBody = 22;
    static constexpr int kDropStackHeader = 16;
    static constexpr double kDropStackDefaultHeight = 200;
    static constexpr int kDropStackGrowth = 40;
    static constexpr float kDropStackAnimatingPriority = 300;
    // The record's "collapsed" (info-module panes, whose header has a collapse button): the pane
    // shrinks to its 16 px header and the window by as much, its top edge kept; the other panes of
    // its split keep their heights. Expanding gives the pane its saved height back and the window
    // grows by as much.
    void collapsedChanged();
    QToolButton *collapseButton() const { return m_collapseButton; }
    void toggleDropboxCollapse(const QVariantMap &userInfo);

    // The pointer entered the pane at a point with these modifiers (the hidden header's strip).
    void mouseEntered(const QPoint &point, Qt::KeyboardModifiers modifiers);

    void observeValueForKeyPath(const QString &keyPath, QOManagedObject *object, const QVariantMap &change,
                                void *context) override;

Q_SIGNALS:
    // A drag of the pane was asked for (the header moved beyond its slop).
    void dragRequested();

private:
    class View;
    friend class View;
    void makeView();
    void makeHeader();
    void setPlugin(std::unique_ptr<QOModulePluginWrapper> plugin);
    void showModuleView();
    void bindHeaderWithPluginView(QWidget *view);
    void unbindHeader();
    QString moduleTitle(const QString &fallback) const;
    void updateHeaderWithTitle(const QString &title);
    void layOut();
    void frameChanged();
    void resetContentConstants();
    void observeDropStack();
    std::unique_ptr<QOModulePluginWrapper> takePlugin();
    void finishMove(bool deleteRecord);
    int fullHeaderHeight() const;
    void observeSettings();
    void stopObservingSettings();
    QOPluginHost *host() const;
    QOSplitViewItem *splitViewItem() const;

    QString m_identifier;
    QString m_caption;
    QOPluginSettingsPtr m_settings;
    QPointer<QOPluginHost> m_host;
    std::unique_ptr<QOModulePluginWrapper> m_plugin;
    bool m_infoModule = false;
    bool m_observing = false;
    QPointer<QWidget> m_view;
    QOModuleHeaderView *m_header = nullptr;
    QOModuleContentView *m_content = nullptr;
    QPointer<QWidget> m_moduleView;     // the module's view, in the content
    QPointer<QWidget> m_notInstalled;   // the label in its place
    QPointer<QWidget> m_boundView;      // the view the header takes its look from
    QPointer<QWidget> m_tabWidget;
    QMenu *m_titleMenu = nullptr;
    int m_headerHeight = 0;
    int m_contentLeft = -1, m_contentRight = -1, m_contentTop = -1, m_contentBottom = -1;
    Edge m_affectedEdge = Edge::EdgeNone;
    Edge m_enclosingShelfEdge = Edge::EdgeNone;
    QPointer<QOSplitViewController> m_enclosingShelfController;
    qint64 m_selectedTabIndex = 0;
    bool m_ignoresViewFrameChange = false;
    QPointer<QVariantAnimation> m_preview;   // the running drop preview
    QImage m_draggingImage;
    QPointer<QWidget> m_draggingSourceWindow;
    bool m_copyDrag = false;
    bool m_moving = false;
    QPointer<QWidget> m_dropStackSender;
    QToolButton *m_collapseButton = nullptr;   // the module view whose collapse notices the pane hears
    int m_previewGeneration = 0;
    class BindingWatcher;
    QPointer<QObject> m_bindingWatcher;
};
