#pragma once
// The icon grid of an icon browser: a scroll area that lays the controller's items out in rows of
// equal cells (the imager's item size plus 2 points of spacing on each side, as many columns as
// the width allows), each group of a grouped listing in a full-width band with its title and a
// disclosure button that folds it away. Only the cells on screen are painted and hit tests are
// grid arithmetic over the cells under the point or band, so a folder of 100,000 items costs what
// one screen costs.
//
// Mouse. A click is on an item only when it hits the drawn part of its icon (transparent parts
// miss) or its name; anything else starts a rubber band. Single click: an unselected item is
// selected (added with Shift or Ctrl); a selected one is deselected with Shift or Ctrl, else kept
// so that the whole selection can be dragged. A click on the name of the only selected item
// renames it after the double-click interval; Alt-click on a name renames at once; Ctrl or Meta
// never rename. A double click opens the selection. A band selects what it touches; with Shift or
// Ctrl it flips what it touches against the selection it began with. A click on empty space
// without dragging empties the selection.
//
// Source. The items, groups, double clicks, keys and the end of drags go through a
// ZKIconViewSource: the icon browser's controller, or the find window's icon results. Renaming in
// place, drops and spring-loaded folders need a browser's controller and do nothing without one.
//
// Keys. The source's key handler comes first (type-to-select, Space, Return…); then the
// arrows, Home, End and the page keys move the selection, and Shift adds to it.
//
// Drags carry the selected files (ZKDragDropUtils) and the positions of their icons; drops onto a
// folder icon go into it, elsewhere into the shown folder, and a drop is reported to its source
// only as what the drop handler really started. A drag resting on a folder springs it open.
// Main thread only.

#include "ZKFileServerItem.h"
#include "ZKIconPositionMap.h"
#include "ZKIconViewItemImager.h"
#include "ZKIconViewSource.h"
#include "ZKDragInfo.h"
#include "ZKDragDropIndicatorClient.h"
#include "ZKRenamer.h"
#include "ZKBrowserCommandResponder.h"
#include "ZKNotificationCenter.h"
#include "ZKPreviewViewMgr.h"

#include <QAbstractScrollArea>
#include <QBitArray>
#include <QPointer>
#include <QSet>
#include <functional>
#include <memory>

class BrowserActions;
class ZKClickState;
class ZKIconViewController;
class ZKIconViewOptionsModel;
class ZKRubberbandSelector;
class ZKSpringLoadedHelper;
class QDrag;
class QMenu;

// The MIME type of the icon positions of a drag: a binary property list
// {"startPoint": [x, y], "items": [{"path": raw path bytes, "origin": [x, y]}, …]}, global coordinates.
inline const QString kZKIconPositionsMimeType = QStringLiteral("application/x-ombrix-icon-positions");

class ZKIconView : public QAbstractScrollArea, public ZKBrowserCommandResponder, public ZKRenamerDelegate, public ZKRenamerView,
                   public ZKPreviewViewMgrDelegate, public ZKDragDropIndicatorClientDelegate {
    Q_OBJECT
public:
    static constexpr qsizetype kNotFound = std::numeric_limits<qsizetype>::max();
    // Points between neighbouring cells' items, on each side of a cell.
    static constexpr int kIntercellSpacing = 2;
    // The height of a group's band.
    static constexpr int kGroupBandHeight = 28;
    // A repaint of more separate rectangles than this draws the one rectangle around them (a
    // screenful of pictures arriving stays under it).
    static constexpr int kMaxPaintRects = 64;
    // Width of the disclosure button at the start of a group's band.
    static constexpr int kDisclosureWidth = 22;
    // How far the pointer must move with the button down before a drag or a band starts.
    static constexpr double kDragSlop = 5.0;

    // A browser's grid: the controller is its source.
    explicit ZKIconView(ZKIconViewController *controller, QWidget *parent = nullptr);
    // A grid of another source (not owned; cleared with clearViewController() before it goes).
    explicit ZKIconView(ZKIconViewSource *source, QWidget *parent = nullptr);
    ~ZKIconView() override;

    ZKIconViewController *viewController() const;
    ZKIconViewSource *source() const;
    void clearViewController();
    ZKIconViewItemImager &imager() { return m_imager; }
    const ZKIconViewItemImager &imager() const { return m_imager; }

    // ---- Data ----
    // Reads the items and groups again (selection dropped: the caller restores it).
    void reloadData();
    qsizetype numberOfItems() const { return m_items.size(); }
    ZKFileServerItemPtr itemAtIndex(qsizetype index) const;
    // Repaints the item's cell (its attributes changed).
    void updateItemAtIndex(qsizetype index);
    // Repaints the part of the item's cell its picture is drawn in (a thumbnail arrived): the
    // name and item info under or beside it are not drawn again.
    void updateIconAtIndex(qsizetype index);
    // The cell size follows the imager again (after its fields changed).
    void updateLayout();
    // The imager takes the options' sizes, texts and fonts (the item info in kItemInfoFontScale
    // of the font, in the colour given), then the layout follows.
    void updateItemSizeWithOptions(const ZKIconViewOptionsModel &options, const QColor &itemInfoColor);
    static constexpr double kItemInfoFontScale = 0.8;
    // The colour behind the items (an invalid colour changes nothing).
    void setBackgroundColor(const QColor &color);

    // ---- Geometry (content coordinates: y grows downward from the top of the contents) ----
    QRectF itemFrameAtIndex(qsizetype index) const;
    bool getRectsForItemAtIndex(qsizetype index, QRectF *iconRect, QRectF *textRect, QRectF *infoRect) const;
    // The item's frame on the screen and, through the pointers given, its icon's and text's (an
    // empty part as an empty rectangle); an empty frame, the pointers untouched, for no such item.
    QRect screenRectOfItem(qsizetype index, QRect *iconRect, QRect *textRect) const;
    // The item whose frame contains the point; kNotFound for none.
    qsizetype indexOfItemAtPoint(const QPointF &point) const;
    // As above, and whether the drawn icon or the name was hit.
    qsizetype indexOfItemAtPoint(const QPointF &point, bool *intersectsIcon, bool *intersectsText) const;
    // The items whose drawn icon or name the rectangle touches, ascending.
    QList<qsizetype> indexesIntersectingRect(const QRectF &rect) const;
    // The group whose band's disclosure button is at the point; -1 for none.
    int groupDisclosureAtPoint(const QPointF &point) const;
    int numberOfColumns() const { return m_columns; }
    QSizeF cellSize() const { return m_cellSize; }
    double contentHeight() const { return m_contentHeight; }
    // The visible part of the contents.
    QRectF visibleContentRect() const;
    QPointF contentPointForViewportPoint(const QPointF &p) const;
    QPointF viewportPointForContentPoint(const QPointF &p) const;
    void scrollRectToVisible(const QRectF &contentRect);
    void scrollIndexToVisible(qsizetype index);
    // The items with a cell at least partly on screen, ascending.
    QList<qsizetype> visibleItemIndexes() const;

    // ---- Groups ----
    int numberOfGroups() const { return int(m_groups.size()); }
    bool isGroupCollapsed(int group) const;
    void setGroupCollapsed(int group, bool collapsed);

    // ---- Selection ----
    QList<qsizetype> selectionIndexes() const;
    // The items and one bit per item for the selection, as they stand (shared, copied on write).
    const ZKFileServerItemList &items() const { return m_items; }
    const QBitArray &selectionBits() const { return m_selected; }
    QSet<qint64> selectionSet() const;
    qsizetype numberOfSelectedItems() const { return m_selectedCount; }
    bool isSelected(qsizetype index) const { return index >= 0 && index < m_selected.size() && m_selected.testBit(index); }
    void setSelectionIndexes(const QList<qsizetype> &indexes, bool extend);
    void setSelectionSet(const QSet<qint64> &indexes);
    void deselectItemAtIndex(qsizetype index);
    void toggleSelections(const QList<qsizetype> &indexes);
    void selectAll();
    void clearSelection() { setSelectionIndexes({}, false); }

    // ---- Renaming ----
    bool renameSelection();
    void renameAtIndex(qsizetype index, bool delay);
    bool isRenaming() const { return m_renamer->isRenaming(); }
    ZKFileServerItemPtr itemInRename() const;
    ZKRenamer *renamer() const override { return m_renamer.get(); }

    // ---- Drag and drop ----
    // The positions of the selected items' icons (global coordinates), starting at `startPoint`.
    ZKIconPositionMapPtr iconPositionMapForSelection(const QPoint &globalStartPoint) const;
    // The data a drag of the selection carries.
    QMimeData *mimeDataForSelection(const QPoint &globalStartPoint) const;
    // The drag image of the selection at a device pixel ratio, and where its top left corner
    // stands in content coordinates.
    QPixmap imageForSelection(qreal devicePixelRatio, QPointF *topLeft) const;
    // The item a drag over the view would drop into; -1 for none.
    qsizetype dragSelection() const { return m_dragSelection; }
    ZKSpringLoadedHelper *springLoadedHelper() const { return m_springLoaded.get(); }
    // The frame around the whole view while a drag would drop into the folder shown: on from the
    // first move over the view where such a drop is valid until the drag leaves or drops.
    ZKDragDropIndicatorClient *dragDropIndicatorClient() const { return m_indicator.get(); }
    // ---- ZKDragDropIndicatorClientDelegate ----
    QRect dragDropIndicatorRect() const override;   // the visible contents, global coordinates
    QWidget *window() const override { return QWidget::window(); }
    // Encodes and decodes the icon-position MIME data.
    static QByteArray encodeIconPositions(const ZKIconPositionMap &map);
    static ZKIconPositionMapPtr decodeIconPositions(const QByteArray &data);
    // Runs a drag (the default shows it with QDrag::exec); tests replace it. Answers the action
    // the drag ended with.
    using DragRunner = std::function<Qt::DropAction(QDrag *drag, Qt::DropActions actions)>;
    void setDragRunner(DragRunner runner) { m_dragRunner = std::move(runner); }

    // The right-click menu of the items and of the empty space (not owned).
    QMenu *menu() const { return m_menu; }
    void setMenu(QMenu *menu) { m_menu = menu; }

    // ---- Commands (ZKBrowserCommandResponder) ----
    BrowserActions *commandTarget() const override { return browserActions(); }
    ZKRenamer *commandRenamer() const override { return m_renamer.get(); }

    // ---- ZKRenamerDelegate ----
    QRect renamerDelegate_screenRectForText() override;
    QRect renamerDelegate_screenRectForEditor() override;
    void renamerDelegate_renameDidEnd() override;
    void renamerDelegate_renameItem(const ZKRenamerItem &item, const ZKRenamerContext &context,
                                    const QString &newName) override;
    std::optional<ZKFileRep> renamerDelegate_prepareToRenameNext(bool backwards, const ZKRenamerItem &item,
                                                                 const ZKRenamerContext &context) override;
    void renamerDelegate_renameNext(const ZKFileRep &next, const ZKRenamerItem &item,
                                    const ZKRenamerContext &context) override;

    // ---- Inline previews ----
    ZKPreviewViewMgr *previewMgr() const { return m_previewMgr.get(); }
    // The previews follow the cells on screen (all go when the options turn them off).
    void updateInlinePreviews();
    QWidget *previewMgrView(ZKPreviewViewMgr *mgr) override;
    QRectF previewMgr_rectForPosition(ZKPreviewViewMgr *mgr, qsizetype index, QRectF *iconRect) override;
    ZKFileServerItemList previewMgrItems(ZKPreviewViewMgr *mgr) override;
    quint64 previewMgrItemsGeneration(ZKPreviewViewMgr *) override { return m_itemsGeneration; }
    const ZKIconViewItemImager *previewMgrImager(ZKPreviewViewMgr *mgr) override;

    // Paints the cells, bands and the rubber band of a rectangle of the contents (the paint
    // event's work; benchmarks call it on an image).
    void paintContents(QPainter *painter, const QRectF &contentRect);

Q_SIGNALS:
    void selectionDidChange();
    // The visible cells changed (scrolling, resizing, a new listing).
    void visibleItemsChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    // The right-click selection rule: the item alone unless selected already; none beside every item.
    void selectForContextualClick(qsizetype index);
    void previewAskedForMenu(const ZKNotification &n);

private:
    struct Section {
        qsizetype first = 0;
        qsizetype count = 0;
        int group = -1;        // -1: the items before the first group
        double top = 0;        // the band's top (or the items' top without a band)
        double itemsTop = 0;
        double bottom = 0;
        int rows = 0;
        bool collapsed = false;
    };
    void relayout();
    const Section *sectionOfIndex(qsizetype index) const;
    const Section *sectionAtY(double y) const;
    void updateScrollBars();
    void selectionChanged();
    qsizetype indexInDirection(qsizetype from, int key) const;
    void moveSelectionWithKey(int key, bool extend);
    BrowserActions *browserActions() const;

    // Mouse steps.
    void mouseDownOnItem(qsizetype index, bool onIcon, bool onText);
    void performMouseUp(QMouseEvent *event);
    void releasedWithoutDrag();
    void performDrag();
    void updateRubberband(const QPointF &viewportPoint);
    void autoscrollBand();
    void endRubberband();

    // Drops.
    qsizetype dropIndexAtPoint(const QPointF &contentPoint) const;
    ZKDragInfoPtr dragInfoForEvent(const QDropEvent *event) const;
    void updateDrag(const QPointF &viewportPoint, const ZKDragInfoPtr &info, QDragMoveEvent *event);
    void setDragSelection(qsizetype index);
    void springStageFired();

    QPointer<ZKIconViewController> m_controller;
    // Another source than a controller (a controller is its own source, through m_controller).
    ZKIconViewSource *m_source = nullptr;
    QPointer<QMenu> m_menu;
    ZKObservation m_previewMenuObservation;
    ZKIconViewItemImager m_imager;
    std::unique_ptr<ZKRenamer> m_renamer;
    std::unique_ptr<ZKSpringLoadedHelper> m_springLoaded;

    ZKFileServerItemList m_items;
    quint64 m_itemsGeneration = 0;   // counts the lists m_items has taken
    QList<std::pair<QString, std::pair<qsizetype, qsizetype>>> m_groups;   // title, (location, length)
    QSet<QString> m_collapsedGroups;
    std::vector<Section> m_sections;
    QSizeF m_itemSize, m_cellSize;
    double m_columnWidth = 0;
    int m_columns = 1;
    double m_contentHeight = 0;

    QBitArray m_selected;
    qsizetype m_selectedCount = 0;
    qsizetype m_anchor = -1;    // where keyboard extension goes from

    // The mouse-down in progress.
    std::shared_ptr<ZKClickState> m_clickState;
    QPointF m_pressViewportPoint;
    qsizetype m_pressIndex = kNotFound;
    bool m_pressOnIcon = false;
    bool m_pressOnText = false;
    bool m_tracking = false;
    std::unique_ptr<ZKRubberbandSelector> m_band;
    QPointF m_lastBandViewportPoint;

    // Drags over the view.
    qsizetype m_dragSelection = -1;
    bool m_drawDragSelectionInverted = false;
    ZKDragInfoPtr m_lastDragInfo;
    QPointF m_lastDragPoint;
    DragRunner m_dragRunner;
    std::unique_ptr<ZKDragDropIndicatorClient> m_indicator;

    std::unique_ptr<ZKPreviewViewMgr> m_previewMgr;
    bool m_previewUpdatePosted = false;
};
