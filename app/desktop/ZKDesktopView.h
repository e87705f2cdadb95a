#pragma once
// The icons of one screen's desktop: the items laid out on the grid (ZKBlockPaginator) over the
// screen's work area and drawn by the icon view's item imager over the wallpaper of the window.
//
// Mouse. A click on an icon (its drawn part, not its transparent corners) or its name selects it;
// Shift or Ctrl add it or take it away. A press on the empty desktop starts a rubber band that
// selects what it touches (with Shift or Ctrl: flips it against the selection it began with); a
// click there without moving empties the selection. A double click opens the selection. Dragging
// a selected icon drags the selection's files; files dropped on a folder's icon go into that
// folder, anywhere else into the Desktop folder, and the drag's source learns only what was
// really started.
//
// Keys. The arrows select the neighbouring icon on screen, Home and End the first and the last;
// with Shift the selection grows by the icons between it and the one reached, nothing more.
// Return opens, F2 renames the single selected icon in place (Return keeps the name, Escape
// drops it).
//
// Layout. With the option "keepIconsArranged" on, the icons stand on the grid in item order
// (ZKBlockPaginator). Off (the desktop's default), each icon stays where it was put
// (ZKFreeformPaginator): icons dragged on the desktop land where they are dropped (snapped to a
// free cell with "snapToGrid"), which moves no file, and every icon's place is remembered per
// screen across restarts; new icons take the first free cell from the top right.
//
// Items that appear later go where the person put them (ZKIconPositionMap): files dropped from a
// browser keep their icons' offsets, files from other programs land under the pointer, copies
// made by a Ctrl-drag at the drop, duplicates 20 right and down of their originals, a new folder
// where the menu was opened.
//
// Right-click menu. On icons: Open, Show in Enclosing Folder, Rename, Duplicate, Move to Trash
// (not for disks). On the empty desktop: New Folder and Open Desktop Folder (in the Desktop folder), Hide
// Ombrix Desktop.
//
// Main thread only.

#include "ZKBlockPaginator.h"
#include "ZKFileServerItem.h"
#include "ZKFreeformPaginator.h"
#include "ZKIconPositionMap.h"
#include "ZKIconViewItemImager.h"

#include <QHash>
#include <QLineEdit>
#include <QPointer>
#include <QSet>
#include <QWidget>

class QMenu;
class QMimeData;
class ZKDesktopOptionsModel;

class ZKDesktopView : public QWidget {
    Q_OBJECT
public:
    // Spacing around an item inside its cell, on each side.
    static constexpr int kCellMargin = 4;
    // How far the pointer moves with the button down before a band or a drag starts.
    static constexpr double kDragSlop = 5.0;

    explicit ZKDesktopView(QWidget *parent = nullptr);

    // The items shown, in order; the selection keeps the items that stay.
    void setItems(const ZKFileServerItemList &items);
    const ZKFileServerItemList &items() const { return m_items; }
    // The work area in the view's coordinates.
    void setVisibleArea(const QRect &area);
    // Icon size, names, font and colours from the desktop's options.
    void applyOptions(const ZKDesktopOptionsModel &options);
    // The icons of launchers, by path: a theme name or a picture's path.
    void setLauncherIcons(const QHash<QByteArray, QString> &icons);
    // The folder that takes drops on the empty desktop (none: drops are refused there).
    void setDropFolder(const ZKFileDescPtr &folder) { m_dropFolder = folder; }
    // The screen's frame in global coordinates: the key under which icon places are remembered.
    void setScreenFrame(const QRect &frame);
    // The layout: on the grid in item order, or each icon where it was put.
    void setKeepIconsArranged(bool arranged);
    bool keepIconsArranged() const { return !m_freeform; }
    void setSnapToGrid(bool snap) { m_snapToGrid = snap; }

    // ---- Selection ----
    const QSet<qsizetype> &selection() const { return m_selection; }
    void selectIndexes(const QList<qsizetype> &indexes, bool extend);
    void clearSelection();
    qsizetype firstSelectedIndex() const;
    qsizetype lastSelectedIndex() const;
    ZKFileDescList selectedDescs() const;

    // ---- Geometry (view coordinates) ----
    const ZKBlockPaginator &paginator() const { return m_grid; }
    // The cell an item is drawn in (its place grown by the cell margin); empty for none.
    QRectF rectForIndex(qsizetype index) const;
    // The items whose cells meet the rectangle, in index order.
    QList<qsizetype> indexesInRect(const QRectF &rect) const;
    QRectF iconRectForIndex(qsizetype index) const;
    QRectF titleRectForIndex(qsizetype index) const;
    // The item whose drawn icon or name is under the point; -1 when none is.
    qsizetype itemAtPoint(const QPointF &point) const;
    QRect bandRect() const { return m_band.normalized().toRect(); }
    bool isRenaming() const { return m_editor != nullptr; }
    QLineEdit *renameEditor() const { return m_editor; }

    // The indexes a Shift move adds to a selection running from `first` to `last` when the move
    // reaches `target`: those between the selection and the target, whichever side it lies on.
    static QList<qsizetype> indexesToExtend(qsizetype first, qsizetype last, qsizetype target);
    // Keyboard navigation: Up, Down, Left, Right, Home, End as Qt keys.
    bool moveSelection(int key, bool extend);

    // What a drag of the selection carries: its files and the places of their icons (the corner
    // under each cell, in global coordinates) with the press point; null when nothing is selected.
    QMimeData *mimeDataForSelection(const QPoint &globalStartPoint) const;

    void beginRename();
    void endRename(bool accept);
    // Duplicates the selected files in their folder; the copies appear beside their originals.
    void duplicateSelection();
    // Makes a new folder in the Desktop folder, its icon centred on the global point.
    void newFolderAt(const QPoint &globalPoint);
    // Moves icons by a distance (a drag of them within the desktop): they land there, snapped to a
    // free cell with "snapToGrid", and are remembered; no file moves. Freeform layout only.
    void moveIconsBy(const QList<qsizetype> &indexes, const QPointF &delta);
    // Puts the Desktop folder's icons where another file manager kept them (top-left corners in
    // the view's coordinates, by name), where free.
    void placeImportedIcons(const QHash<QString, QPoint> &topLeftByName);
    // Where items that are on their way are placed.
    ZKIconPositionMapStore &mapStore() { return *m_mapStore; }
    void openSelection();
    // The right-click menu: for the selection when `onItem`, else for the desktop itself.
    QMenu *contextMenu(bool onItem);

Q_SIGNALS:
    void selectionDidChange();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class Press { None, Item, Band };
    void relayout();
    // Hands the imported places of the icons listed now to the next layout pass.
    bool applyImportedIcons();
    // Whether a drop is of this view's own icons on the desktop itself (or on themselves); a plain
    // one moves them (freeform layout), one with Ctrl copies them in their folder.
    bool isDropOfOwnIcons(QDropEvent *event) const;
    bool isMoveOfOwnIcons(QDropEvent *event) const;
    bool isCopyOfOwnIcons(QDropEvent *event) const;
    // Copies the items in their own folders, placed by the map.
    void duplicate(const QList<qsizetype> &indexes, const ZKIconPositionMapPtr &map);
    qsizetype freeformNeighbour(qsizetype index, ZKBlockPaginator::Direction direction) const;
    qsizetype neighbour(qsizetype index, ZKBlockPaginator::Direction direction) const;
    void updateBand(const QPointF &to);
    void startDrag();
    // The folder a drop at the point goes into (a folder icon's, else the drop folder); its
    // index in `*index` (-1: the desktop's own folder).
    ZKFileDescPtr dropTargetAt(const QPointF &point, qsizetype *index) const;
    void setDropHighlight(qsizetype index);

    ZKFileServerItemList m_items;
    QSet<qsizetype> m_selection;
    ZKBlockPaginator m_grid;
    ZKFreeformPaginator m_freeformLayout;
    bool m_freeform = false;
    bool m_snapToGrid = false;
    QRect m_screenFrame;
    std::unique_ptr<ZKIconPositionMapStore> m_mapStore = ZKIconPositionMapStore::mapStore();
    QPoint m_menuPoint;                        // where the last right-click menu opened (global)
    QHash<QString, QPoint> m_pendingImports;   // another file manager's places, by name
    QList<qsizetype> m_dragged;   // the icons of a drag this view started, while it runs
    ZKIconViewItemImager m_imager;
    QRect m_area;
    QColor m_textColor = Qt::white;
    ZKFileDescPtr m_dropFolder;
    QHash<QByteArray, QString> m_launcherIcons;

    Press m_press = Press::None;
    QPointF m_pressPoint;
    QRectF m_band;
    QSet<qsizetype> m_bandStart;
    bool m_bandFlips = false;
    qsizetype m_dropHighlight = -1;
    qsizetype m_toggleOnRelease = -1;   // a selected icon pressed with Shift or Ctrl
    QPointer<QLineEdit> m_editor;
    qsizetype m_renaming = -1;
};
