/*
 * Shows a folder tree as side-by-side columns, where selecting one folder row opens its children
 * as the next column to the right. User clicks, keys and program calls that change a selection end
 * in columnSelectionChanged, which closes or adds columns, and then in notifySelectionChanged,
 * which updates the preview, reports a changed last column at once and tells the delegate about
 * the selection on the next event loop turn. New listings come in through reloadColumn, which
 * swaps a column's rows and finds the old selection again by node identity. m_settingSelection
 * marks selection changes made by the view itself, so that the selection signal does not start a
 * second round. The lists pass mouse, key and drag events to the table_ methods with their column
 * number, and the delegate decides what drops, renames and previews do.
 */
#include "ZKNSBView.h"

#include "ZKFileOutlineView.h"
#include "ZKStringImager.h"

#include "ZKDragDropUtils.h"
#include "ZKFileDesc.h"
#include "ZKFileServerItemSearch.h"
#include "ZKNotificationCenter.h"
#include "ZKSpringLoadedHelper.h"

#include <QAction>
#include <QApplication>
#include <QDrag>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QStyledItemDelegate>
#include <QTimer>
#include <cmath>

// ---- ZKNSBColumnModel ----

void ZKNSBColumnModel::setRows(ZKNSBRowsPtr rows)
{
    // The reset invalidates the indexes and empties the list's selection, so a caller that wants
    // to keep the selection has to remember the nodes beforehand, as reloadColumn does.
    beginResetModel();
    // Null stands for no rows. m_rows is therefore not null after this call, and data() and
    // flags() can use it without a test.
    m_rows = rows ? std::move(rows) : ZKNSBRows::empty();
    endResetModel();
}

QVariant ZKNSBColumnModel::data(const QModelIndex &index, int role) const
{
    // Reads the item and not the node, so asking for a text creates no node object. A row out of
    // range gives a null item and so an empty value.
    const ZKFileServerItemPtr item = m_rows->itemAt(index.row());
    if (!item)
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        if (item->isGroupHeader())
            return item->valueForAttributeID(item->groupAttributeID());
        return item->desc() ? item->desc()->displayName() : QString();
    }
    return {};
}

Qt::ItemFlags ZKNSBColumnModel::flags(const QModelIndex &index) const
{
    // Also item based, for the same reason as data(). A row out of range has no flags at all and
    // cannot be selected.
    const ZKFileServerItemPtr item = m_rows->itemAt(index.row());
    if (!item)
        return Qt::NoItemFlags;
    // A group heading can never be selected or dragged.
    return item->isGroupHeader() ? Qt::ItemIsEnabled : (Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
}

// Announces changed contents of the same rows: the rows object, the selection and the scroll
// position stay as they are. Rows that no longer exist are skipped, since the numbers can come
// from a longer, earlier listing.
void ZKNSBColumnModel::rowsChanged(const QList<qsizetype> &rows)
{
    for (qsizetype row : rows)
        if (row >= 0 && row < m_rows->size())
            Q_EMIT dataChanged(index(int(row)), index(int(row)));
}

// ---- The cell delegate and the column frame ----

namespace {
// Draws a row in two layers: the style paints the panel with its selection, then the cell that the
// browser's delegate filled in paints icon and text over it. The column number is a copy that
// layoutColumns keeps up to date.
class ZKNSBCellDelegate : public QStyledItemDelegate {
public:
    ZKNSBCellDelegate(ZKNSBView *browser, int column, QObject *parent)
        : QStyledItemDelegate(parent), m_browser(browser), m_column(column)
    {
    }
    void setColumn(int column) { m_column = column; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        opt.text.clear();
        const QWidget *widget = option.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        // Draws the panel alone; the row's text comes from the cell below and not from the style.
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);
        // A fresh cell is prepared for each paint, so nothing painted here can be out of date with
        // the node. It also means that the delegate's nsbView_willDisplayCell runs once per
        // painted row and should stay cheap.
        const ZKNSBViewCell cell = m_browser->preparedCell(index.row(), m_column);
        const bool highlighted = option.state & QStyle::State_Selected;
        cell.drawInterior(painter, QRectF(option.rect), highlighted, option.palette);
        // The frame belongs to the one row that is the drop target. dropFlashOff() is the dark
        // half of the blinking that springStageFired drives just before a folder opens.
        if (m_browser->dropColumn() == m_column && m_browser->dropRow() == index.row() && !m_browser->dropFlashOff())
            drawDropHighlight(painter, option.rect, option.palette);
    }

    // The drop target: a row, or the whole column.
    static void drawDropHighlight(QPainter *painter, const QRect &rect, const QPalette &palette)
    {
        // The painter is shared with the rows drawn after this one, so pen and antialiasing have
        // to be put back.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->setPen(QPen(palette.color(QPalette::Highlight), 2));
        // A pen 2 wide reaches 1 to both sides of its line. Moving the line in by 1 keeps the
        // whole stroke inside the rectangle, where neighbouring rows do not paint over it.
        painter->drawRoundedRect(QRectF(rect).adjusted(1, 1, -1, -1), 3, 3);
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // Without a delegate a row is 20 high. A heading gets 1.7 times the row height, rounded:
        // 20 becomes 34.
        const int h = m_browser->delegate() ? m_browser->delegate()->nsbView_rowHeight() : 20;
        // Looks the row up through the browser by column number, so the column must already be in
        // m_columns when its list is laid out; addColumn keeps to that order.
        const ZKNSBNodePtr node = m_browser->nodeAtRow(index.row(), m_column);
        const bool group = node && node->isGroupRow();
        return QSize(option.rect.width(), group ? int(std::lround(h * 1.7)) : h);
    }

private:
    ZKNSBView *m_browser;
    int m_column;
};
} // namespace

// One column: the title band, the list and the resize grip at the right edge.
class ZKNSBColumnFrame : public QWidget {
public:
    ZKNSBColumnFrame(ZKNSBView *browser, QWidget *parent) : QWidget(parent), m_browser(browser)
    {
        // Moves then arrive without a pressed button, which mouseMoveEvent needs to show the
        // resize cursor before the grip is pressed.
        setMouseTracking(true);
    }
    // Position among the browser's columns, rewritten by layoutColumns.
    int column = 0;
    // The same list as in the Column struct. It is a child widget of this frame and is deleted
    // with it.
    ZKNSBColumnList *list = nullptr;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const int th = m_browser->titleHeight();
        // The grip strip stays visible because layoutColumns makes the list narrower than the
        // frame by kGripWidth.
        const QRect grip(width() - ZKNSBView::kGripWidth, 0, ZKNSBView::kGripWidth, height());
        p.fillRect(grip, palette().color(QPalette::Window));
        p.fillRect(QRect(width() - 1, 0, 1, height()), palette().color(QPalette::Mid));
        if (th <= 0)
            return;
        const QRect title(0, 0, width(), th);
        p.fillRect(title, palette().color(QPalette::Button));
        // With no active column the first one is marked, so that a title always carries the sort
        // arrow when columns are shown.
        int active = m_browser->activeColumn();
        if (active < 0)
            active = 0;
        QRect textRect = title.adjusted(6, 0, -6, 0);
        if (column == active) {
            // The sort indicator in the square at the right end.
            QStyleOptionHeader opt;
            opt.initFrom(this);
            // The arrow sits in a square as wide as the title is high, inset by 3. With a width of
            // 220 and a title height of 20 the square covers x 200 to 219 and the arrow 203 to
            // 216. titleClicked tests for the same square, so the two must change together.
            opt.rect = QRect(title.right() - th + 1, 0, th, th).adjusted(3, 3, -3, -3);
            const bool ascending = m_browser->delegate() && m_browser->delegate()->nsbView_sortAscending();
            opt.sortIndicator = ascending ? QStyleOptionHeader::SortUp : QStyleOptionHeader::SortDown;
            style()->drawPrimitive(QStyle::PE_IndicatorHeaderArrow, &opt, &p, this);
            // Gives up the arrow's square, so that a long title is shortened before it runs under
            // the arrow.
            textRect.setRight(textRect.right() - th);
        }
        const QString text = m_browser->delegate() ? m_browser->delegate()->nsbView_titleOfColumn(column) : QString();
        p.setPen(palette().color(QPalette::ButtonText));
        p.drawText(textRect, Qt::AlignCenter, p.fontMetrics().elidedText(text, Qt::ElideMiddle, textRect.width()));
        p.fillRect(QRect(width() - 1, 0, 1, th), palette().color(QPalette::Dark));
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        const QPoint pos = event->position().toPoint();
        // Tested before the title, so that the part of the grip beside the title resizes the
        // column too and does not count as a title click.
        if (event->button() == Qt::LeftButton && pos.x() >= width() - ZKNSBView::kGripWidth) {
            // Kept in screen coordinates: the frame can move under the pointer while the columns
            // are laid out again or scrolled, which would falsify a local position.
            m_dragStartX = event->globalPosition().toPoint().x();
            m_dragStartWidth = width();
            m_resizing = true;
            // Has to come before the first change of width, because it records whether the columns
            // fitted the view at the start.
            m_browser->columnResizeStarted();
            return;
        }
        if (pos.y() < m_browser->titleHeight()) {
            m_browser->titleClicked(column, pos, event->button(), event->globalPosition().toPoint());
            return;
        }
        QWidget::mousePressEvent(event);
    }

    void contextMenuEvent(QContextMenuEvent *event) override
    {
        // The titles and the grip have right clicks of their own; the rest is the browser's.
        const QPoint pos = event->pos();
        // Accepting without doing anything ends the event here. Ignoring it lets it travel up to
        // the browser's own contextMenuEvent.
        if (pos.y() < m_browser->titleHeight() || pos.x() >= width() - ZKNSBView::kGripWidth)
            event->accept();
        else
            event->ignore();
    }

    void mouseMoveEvent(QMouseEvent *event) override
    {
        const QPoint pos = event->position().toPoint();
        setCursor(m_resizing || pos.x() >= width() - ZKNSBView::kGripWidth ? Qt::SplitHCursor : Qt::ArrowCursor);
        if (m_resizing) {
            // Counted from the press and not from the last move, so a width held at the minimum
            // does not drift away from the pointer. Pressed at screen x 500 with a width of 220, a
            // pointer at 470 asks for 190, which is then raised to kMinColumnWidth if that is
            // larger.
            const int w = m_dragStartWidth + event->globalPosition().toPoint().x() - m_dragStartX;
            m_browser->columnResizingByUser(column, std::max(ZKNSBView::kMinColumnWidth, w));
        }
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (m_resizing) {
            m_resizing = false;
            // The moves have already applied the width; this call stores it for later columns at
            // this position and reports it to the delegate.
            m_browser->columnResizedByUser(column, width());
            return;
        }
        QWidget::mouseReleaseEvent(event);
    }

private:
    ZKNSBView *m_browser;
    bool m_resizing = false;
    int m_dragStartX = 0;
    int m_dragStartWidth = 0;
};

// One open column. The struct does not own its widgets: frame is a child of m_content, list of
// frame, and cellDelegate of list, so deleting the frame deletes all three. Dropping a Column
// without doing that leaves its widgets on the content.
struct ZKNSBView::Column {
    // The folder node whose children the column lists. reloadColumn replaces it with the new node
    // of the same folder when the column to the left gets new rows.
    ZKNSBNodePtr parent;
    ZKNSBColumnFrame *frame = nullptr;
    ZKNSBColumnList *list = nullptr;
    ZKNSBCellDelegate *cellDelegate = nullptr;
    // Full width with the grip; the list itself is narrower by kGripWidth.
    int width = kDefaultColumnWidth;
    // Set by the Right key when this column has no rows yet, and used up by the reload that brings
    // some.
    bool selectFirstRowOnLoad = false;
};

// ---- ZKNSBColumnList ----

ZKNSBColumnList::ZKNSBColumnList(ZKNSBView *browser, QWidget *parent)
    : QListView(parent), m_browser(browser), m_model(new ZKNSBColumnModel(this))
{
    setModel(m_model);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextElideMode(Qt::ElideMiddle);
    setFrameShape(QFrame::NoFrame);
    // Laid out in one pass: a key pressed as soon as the rows arrive finds them all placed.
    setLayoutMode(QListView::SinglePass);
    // Drags start from selected rows (startDrag); drops are answered by the browser.
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
}

void ZKNSBColumnList::mousePressEvent(QMouseEvent *event)
{
    // Stored before the browser sees the press: startDrag gets no event, and needs this point to
    // place the drag image under the pointer.
    m_pressPoint = event->position().toPoint();
    // True means the press is dealt with, and the list must not see it, or it would change the
    // selection.
    if (m_browser->table_handleMouseDown(event, this, m_browser->columnOfList(this)))
        return;
    QListView::mousePressEvent(event);
}

void ZKNSBColumnList::setRows(const ZKNSBRowsPtr &rows)
{
    // Rows of one height unless there are group headings: placing them then costs nothing per row.
    // A listing arranged in groups starts with a heading.
    const bool uniform = !rows || rows->isEmpty() || !rows->isGroupRow(0);
    // Set before the rows arrive, because their layout depends on it. With uniform sizes one
    // measured row stands for them all, and the taller headings would be squeezed to the common
    // height.
    if (uniformItemSizes() != uniform)
        setUniformItemSizes(uniform);
    m_model->setRows(rows);
}

void ZKNSBColumnList::startDrag(Qt::DropActions)
{
    // Replaces Qt's own drag completely. The actions Qt passes in are not used; performDrag offers
    // those of ZKDragDropUtils.
    m_browser->performDrag(this, m_browser->columnOfList(this), m_pressPoint);
}

void ZKNSBColumnList::dragEnterEvent(QDragEnterEvent *event)
{
    // Taken even where no drop is possible, so that the moves follow.
    m_browser->table_handleDraggingUpdated(event, this, m_browser->columnOfList(this));
    // Comes after the browser's answer on purpose, since that answer may have ignored the event.
    event->accept();
}

void ZKNSBColumnList::dragMoveEvent(QDragMoveEvent *event)
{
    // The base class is not called, so Qt's own drop indicator and scrolling during drags stay out
    // of it and the browser's answer stands.
    m_browser->table_handleDraggingUpdated(event, this, m_browser->columnOfList(this));
}

void ZKNSBColumnList::dragLeaveEvent(QDragLeaveEvent *)
{
    m_browser->table_handleDraggingExited(this, m_browser->columnOfList(this));
}

void ZKNSBColumnList::dropEvent(QDropEvent *event)
{
    m_browser->table_handleConcludeDragOperation(event, this, m_browser->columnOfList(this));
}

void ZKNSBColumnList::paintEvent(QPaintEvent *event)
{
    QListView::paintEvent(event);
    const int column = m_browser->columnOfList(this);
    // A target column with row -1 means a drop into the column's folder, so the frame goes round
    // the whole list. The test for column >= 0 matters: a list whose column was closed gets -1
    // from columnOfList, which would equal the -1 that dropColumn() has when there is no target.
    if (column >= 0 && m_browser->dropColumn() == column && m_browser->dropRow() < 0) {
        QPainter p(viewport());
        ZKNSBCellDelegate::drawDropHighlight(&p, viewport()->rect(), palette());
    }
}

void ZKNSBColumnList::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    // Row -1 for the space below the rows gives no node, so a double click there does nothing,
    // just as on a heading.
    const ZKNSBNodePtr node = m_model->nodeAt(index.isValid() ? index.row() : -1);
    if (!node || node->isGroupRow())
        return;
    if (m_browser->delegate())
        m_browser->delegate()->nsbView_browserDoubleClick();
}

void ZKNSBColumnList::keyPressEvent(QKeyEvent *event)
{
    // The browser and its delegate get the key first. What they leave, such as Shift with an arrow
    // key, goes on to Qt's list handling.
    if (m_browser->table_handleKeyDown(event, this, m_browser->columnOfList(this)))
        return;
    QListView::keyPressEvent(event);
}

void ZKNSBColumnList::contextMenuEvent(QContextMenuEvent *event)
{
    m_browser->showContextualMenu(event, this);
}

void ZKNSBColumnList::focusInEvent(QFocusEvent *event)
{
    // Runs while the mouse button is still down: Qt gives the focus before it delivers the press.
    // The browser can thus note that the coming press is the one that brought the focus.
    m_browser->table_handleBecomeFirstResponder(this, m_browser->columnOfList(this));
    QListView::focusInEvent(event);
    // Titles mark the active column; the focus can change it.
    m_browser->refreshTitleView();
}

// ---- ZKNSBView ----

ZKNSBView::ZKNSBView(ZKNSBViewDelegate *delegate, QWidget *parent)
    : QScrollArea(parent), m_delegate(delegate), m_renamer(ZKRenamer::renamer(this)),
      m_springLoaded(std::make_unique<ZKSpringLoadedHelper>()), m_dragInfoCache(ZKDragInfoCache::cache())
{
    // A drag resting on a folder row: the stages go on without pointer moves.
    connect(m_springLoaded.get(), &ZKSpringLoadedHelper::stageTimerFired, this, &ZKNSBView::springStageFired);
    m_content = new QWidget;
    m_content->setAutoFillBackground(true);
    setWidget(m_content);
    // layoutColumns sizes the content itself, from the sum of the column widths.
    setWidgetResizable(false);
    // The content is as high as the viewport; the rows scroll inside their own lists.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFrameShape(QFrame::NoFrame);
    // A click in the titles or the grips leaves the focus where it is: the title handling decides.
    setFocusPolicy(Qt::TabFocus);
    // Only the right clicks in this browser's own titles show its sort menu.
    ZKNotificationCenter::defaultCenter().addObserver(this, kRightClickOnBrowserTitleViewNotification, this,
                                                      [this](const ZKNotification &n) {
                                                          // titleClicked posts this notification with the view
                                                          // as its object and the screen position in
                                                          // globalPos. Registering with the same object keeps
                                                          // the titles of other browsers out.
                                                          if (m_delegate)
                                                              m_delegate->nsbView_titleContextualMenu(
                                                                  n.userInfo.value(QStringLiteral("globalPos")).toPoint());
                                                      });
}

ZKNSBView::~ZKNSBView()
{
    m_springLoaded->end();
    // The columns go first, while their selection signals can still be told apart from ours.
    m_delegate = nullptr;
    // From here on, ending a rename must not call back into a view that is being taken apart.
    m_renamer->clearDelegate();
    // Stays true to the end, so selection signals from the lists no longer reach
    // columnSelectionChanged.
    m_settingSelection = true;
    // The preview belongs to its maker: it leaves before the columns go.
    setPreviewWidget(nullptr);
    // Deletes the frames and lists through Qt's parent chain. It comes after setPreviewWidget,
    // whose layout still touches the frames, and before m_columns.clear(), which drops the structs
    // with their now stale pointers.
    delete takeWidget();
    m_columns.clear();
}

void ZKNSBView::contextMenuEvent(QContextMenuEvent *event)
{
    // No list is given, since the click landed beside the lists; the menu opens without a test for
    // a heading.
    showContextualMenu(event, nullptr);
}

void ZKNSBView::showContextualMenu(QContextMenuEvent *event, ZKNSBColumnList *table)
{
    // Only for a right click, and never on a group row.
    if (!m_menu || event->reason() != QContextMenuEvent::Mouse) {
        event->ignore();
        return;
    }
    event->accept();
    if (table) {
        const QModelIndex index = table->indexAt(event->pos());
        const ZKNSBNodePtr node = table->columnModel()->nodeAt(index.isValid() ? index.row() : -1);
        // The event is already accepted, so a right click on a heading is swallowed without a
        // menu. Empty space below the rows has no node and does get the menu.
        if (node && node->isGroupRow())
            return;
    }
    m_menu->popup(event->globalPos());
}

void ZKNSBView::loadColumnZero()
{
    // -1 closes all columns. If the delegate has no root the browser stays empty, and the change
    // is still reported below.
    closeColumnsAfter(-1);
    const ZKNSBNodePtr root = m_delegate ? m_delegate->nsbView_rootItem() : nullptr;
    if (root)
        addColumn(root);
    notifySelectionChanged();
}

int ZKNSBView::columnOfList(const ZKNSBColumnList *list) const
{
    for (size_t i = 0; i < m_columns.size(); ++i)
        if (m_columns[i]->list == list)
            return int(i);
    // Also the answer for a list whose column is closed but whose widget lives on until its
    // deferred deletion. The callers must therefore expect -1.
    return -1;
}

void ZKNSBView::addColumn(const ZKNSBNodePtr &parent)
{
    const int index = int(m_columns.size());
    auto column = std::make_unique<Column>();
    column->parent = parent;
    column->frame = new ZKNSBColumnFrame(this, m_content);
    column->frame->column = index;
    column->list = new ZKNSBColumnList(this, column->frame);
    column->frame->list = column->list;
    column->cellDelegate = new ZKNSBCellDelegate(this, index, column->list);
    column->list->setItemDelegate(column->cellDelegate);
    if (m_background.isValid()) {
        QPalette pal = column->list->palette();
        pal.setColor(QPalette::Base, m_background);
        column->list->setPalette(pal);
    }
    // Widths belong to positions, not folders, and 0 stands for no stored width. If the user
    // resized just column 2 to 300, the list is {0, 0, 300}, and columns 0 and 1 open with the
    // default width.
    if (index < m_savedWidths.size() && m_savedWidths[index] > 0)
        column->width = m_savedWidths[index];
    // Taken out before the move, after which `column` is empty.
    ZKNSBColumnList *list = column->list;
    // The column has to be in m_columns before its rows are set, because laying them out makes the
    // cell delegate look up nodes by column number.
    m_columns.push_back(std::move(column));
    // The first request for a node's children goes to the node manager, which makes the folder
    // active; later ones return the rows already held.
    const ZKNSBRowsPtr &children = parent->childRows();
    list->setRows(children);
    // The column number is looked up when the signal arrives and not captured. A closed list then
    // yields -1, which columnSelectionChanged ignores.
    connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this, list] {
        if (!m_settingSelection)
            columnSelectionChanged(columnOfList(list));
    });
    if (m_delegate)
        m_delegate->nsbView_columnLoaded(index, children->size());
    layoutColumns();
    m_columns.back()->frame->show();
}

void ZKNSBView::closeColumnsAfter(int column)
{
    const int before = lastColumn();
    bool hadFocus = false;
    // The cached nodes may belong to a column that is about to go.
    m_cachedSelection.clearCache();
    // Removes from the right until columns 0 to `column` are left: with five columns open, 1
    // closes columns 4, 3 and 2.
    while (int(m_columns.size()) > column + 1) {
        Column *c = m_columns.back().get();
        // Read before the frame is hidden, because hiding a focused widget makes Qt move the focus
        // elsewhere.
        hadFocus = hadFocus || c->list->hasFocus();
        c->frame->hide();
        // The list a drag started from lives until the drag is over: it is the drag's source.
        if (m_dragging)
            m_framesAfterDrag << c->frame;
        else
            c->frame->deleteLater();
        // Frees the struct only. The widgets live a little longer, since this can run inside an
        // event or signal of one of those lists.
        m_columns.pop_back();
    }
    // Hands the focus to the last remaining column, so that the keyboard keeps working in the
    // browser.
    if (hadFocus && column >= 0)
        m_columns[column]->list->setFocus();
    if (before != lastColumn())
        layoutColumns();
}

void ZKNSBView::reloadColumn(int column)
{
    if (column < 0 || column >= numberOfColumns())
        return;
    // The columns are held by pointer, so this reference stays good when columns to the right are
    // closed or added further down.
    Column &c = *m_columns[column];
    // The nodes are collected before the rows change, because row numbers mean nothing in the new
    // listing and the reset clears the selection.
    const ZKNSBNodeList oldSelected = [&] {
        ZKNSBNodeList out;
        for (qsizetype row : selectedRowsInColumn(column))
            out << c.list->columnModel()->nodeAt(row);
        return out;
    }();
    // The current row is where the arrow keys continue from. It can differ from the selected rows
    // and is carried over separately.
    const QModelIndex current = c.list->currentIndex();
    const ZKNSBNodePtr oldCurrent = c.list->columnModel()->nodeAt(current.isValid() ? current.row() : -1);
    const int scroll = c.list->verticalScrollBar()->value();
    // A counted copy, which keeps this snapshot alive for `children` even if the delegate's calls
    // or the reload of the next column give the parent new rows.
    const ZKNSBRowsPtr rows = c.parent->childRows();
    const ZKNSBRows &children = *rows;

    // Restoring the selection would otherwise look like a user change, and columnSelectionChanged
    // would close the columns to the right.
    m_settingSelection = true;
    m_cachedSelection.clearCache();
    c.list->setRows(rows);
    // The same items by identity, found in one pass over the new rows.
    ZKNSBNodeList wanted = oldSelected;
    // Appended last, so one search serves both: found[i] belongs to oldSelected[i] and the last
    // entry to the current node. With A and B selected and B current, a result of {3, -1, -1}
    // means A is now in row 3 and B is gone, so only row 3 is selected again.
    wanted << oldCurrent;
    const QList<qsizetype> found = children.rowsOfNodes(wanted);
    const qsizetype currentRow = oldCurrent ? found.last() : -1;
    QItemSelection selection;
    QList<qsizetype> newRows;
    for (qsizetype i = 0; i < oldSelected.size(); ++i) {
        const qsizetype row = found[i];
        if (row >= 0) {
            newRows << row;
            const QModelIndex idx = c.list->columnModel()->index(int(row));
            selection.select(idx, idx);
        }
    }
    c.list->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    // NoUpdate moves the current row without touching the selection restored just above.
    if (currentRow >= 0)
        c.list->selectionModel()->setCurrentIndex(c.list->columnModel()->index(int(currentRow)), QItemSelectionModel::NoUpdate);
    // Restores the old offset; the scroll bar limits it to its range when the list has become
    // shorter.
    c.list->verticalScrollBar()->setValue(scroll);
    m_settingSelection = false;
    if (m_delegate)
        m_delegate->nsbView_columnLoaded(column, children.size());

    // The column to the right follows the selected folder under its new node, or closes.
    if (column + 1 < numberOfColumns()) {
        // Only one surviving selected row can be the folder shown to the right. None or several
        // close the columns after this one.
        const ZKNSBNodePtr selected = newRows.size() == 1 ? children[newRows.first()] : nullptr;
        if (selected && !selected->leaf() && selected->isEqual(*m_columns[column + 1]->parent)) {
            // The old parent node belongs to the replaced rows. The next column gets the new one,
            // so that columnSelectionChanged, which compares the pointers, still recognises it.
            // The reload then works its way to the right, column by column.
            m_columns[column + 1]->parent = selected;
            reloadColumn(column + 1);
        } else {
            closeColumnsAfter(column);
        }
    }
    // The wish stays set while the listing is still empty and is dropped once rows exist. A
    // selection that was restored above takes precedence over it.
    if (c.selectFirstRowOnLoad && !children.isEmpty() && newRows.isEmpty()) {
        c.selectFirstRowOnLoad = false;
        selectRow(0, column);
        c.list->setFocus();
    }
    // Fewer rows than before means that selected items have vanished. If all were found again, the
    // selection names the same items and nobody needs to hear of it.
    if (newRows.size() != oldSelected.size())
        notifySelectionChanged();
    m_columns[column]->frame->update();
}

void ZKNSBView::reloadRows(const QList<qsizetype> &rows, int column)
{
    // A repaint request for rows whose contents changed. Columns that are no longer open are
    // ignored, as the node manager's delegate protocol allows.
    if (column >= 0 && column < numberOfColumns())
        m_columns[column]->list->columnModel()->rowsChanged(rows);
}

void ZKNSBView::reloadAllColumns()
{
    // Repaints what is on screen. No listing is asked for, and rows and selections stay.
    for (int c = lastColumn(); c >= 0; --c)
        if (c < numberOfColumns())
            m_columns[c]->list->viewport()->update();
}

void ZKNSBView::setLastColumn(int column)
{
    closeColumnsAfter(column);
    notifySelectionChanged();
}

int ZKNSBView::activeColumn(ZKNSBNodePtr *parent) const
{
    // The last open column counts as active. If its folder turns out to be a leaf, the column
    // given by selectedColumn() takes over.
    int column = lastColumn();
    ZKNSBNodePtr node = column >= 0 ? m_columns[column]->parent : nullptr;
    if (node && node->leaf()) {
        column = selectedColumn();
        node = column >= 0 ? m_columns[column]->parent : nullptr;
    }
    // Without a usable column the root stands in, as column 0. That number can come back while no
    // column is open, so it still has to be checked against numberOfColumns() before it is used as
    // an index.
    if (!node && m_delegate) {
        if (ZKNSBNodePtr root = m_delegate->nsbView_rootItem()) {
            node = root;
            column = 0;
        }
    }
    if (parent)
        *parent = node;
    return column;
}

void ZKNSBView::activateColumn(int column)
{
    if (column < 0 || column >= numberOfColumns())
        return;
    // Held back so that the signal does not run columnSelectionChanged: closing and notifying are
    // done once, below.
    m_settingSelection = true;
    m_columns[column]->list->selectionModel()->clearSelection();
    m_settingSelection = false;
    closeColumnsAfter(column);
    notifySelectionChanged();
}

ZKNSBNodePtr ZKNSBView::parentForItemsInColumn(int column) const
{
    return column >= 0 && column < numberOfColumns() ? m_columns[column]->parent : nullptr;
}

ZKNSBNodePtr ZKNSBView::nodeAtRow(qsizetype row, int column) const
{
    if (column < 0 || column >= numberOfColumns())
        return nullptr;
    // Row -1 stands for the folder of the column itself, the same meaning that the drop methods
    // give it. Other rows out of range give null.
    if (row == -1)
        return m_columns[column]->parent;
    return m_columns[column]->list->columnModel()->nodeAt(row);
}

qsizetype ZKNSBView::numberOfRowsInColumn(int column) const
{
    return column >= 0 && column < numberOfColumns() ? m_columns[column]->list->columnModel()->rows().size() : 0;
}

ZKNSBColumnList *ZKNSBView::tableInColumn(int column) const
{
    return column >= 0 && column < numberOfColumns() ? m_columns[column]->list : nullptr;
}

ZKIndexPath ZKNSBView::indexPathForColumn(int column) const
{
    ZKIndexPath path;
    // Collects the selected row of each column to the left, which together lead to this column's
    // folder. With row 3 selected in column 0 and row 1 in column 1, column 2 has the path {3, 1};
    // column 0 has the empty path. The path ends early at a column that does not have exactly one
    // selected row.
    for (int c = 0; c < column && c < numberOfColumns(); ++c) {
        const QList<qsizetype> rows = selectedRowsInColumn(c);
        if (rows.size() != 1)
            break;
        path << rows.first();
    }
    return path;
}

QList<qsizetype> ZKNSBView::selectedRowsInColumn(int column) const
{
    QList<qsizetype> rows;
    if (column < 0 || column >= numberOfColumns())
        return rows;
    const QItemSelection selection = m_columns[column]->list->selectionModel()->selection();
    for (const QItemSelectionRange &range : selection)
        for (int r = range.top(); r <= range.bottom(); ++r)
            rows << r;
    // The ranges come in the order they were selected. Ranges 7 to 8 and 2 to 3 become 2, 3, 7, 8,
    // so the first and last entries are the top and bottom rows, which afterSelectionNode relies
    // on.
    std::sort(rows.begin(), rows.end());
    return rows;
}

int ZKNSBView::columnWithSelection() const
{
    // Searched from the right, because the folders that led to a column stay selected in the
    // columns before it. The deepest selection is the one that commands apply to.
    for (int c = lastColumn(); c >= 0; --c)
        if (m_columns[c]->list->selectionModel()->hasSelection())
            return c;
    return -1;
}

QList<ZKIndexPath> ZKNSBView::selectionIndexPaths() const
{
    QList<ZKIndexPath> paths;
    const int column = columnWithSelection();
    if (column < 0)
        return paths;
    // The rows share one parent path: rows 4 and 6 selected in column 1 under row 2 of column 0
    // give {2, 4} and {2, 6}.
    const ZKIndexPath parent = indexPathForColumn(column);
    for (qsizetype row : selectedRowsInColumn(column))
        paths << (ZKIndexPath(parent) << row);
    return paths;
}

ZKIndexPath ZKNSBView::selectionIndexPath() const
{
    const QList<ZKIndexPath> paths = selectionIndexPaths();
    return paths.isEmpty() ? ZKIndexPath() : paths.first();
}

ZKNSBNodeList ZKNSBView::selectedNodes() const
{
    // The paths are the key of the cache. They hold row numbers only and look the same after a new
    // listing, which is why reloadColumn and closeColumnsAfter clear the cache.
    const QList<ZKIndexPath> paths = selectionIndexPaths();
    if (std::optional<ZKNSBNodeList> cached = m_cachedSelection.selection(paths))
        return *cached;
    ZKNSBNodeList nodes;
    const int column = columnWithSelection();
    // Column -1, for no selection, yields no rows, and an empty list is cached.
    for (qsizetype row : selectedRowsInColumn(column))
        if (ZKNSBNodePtr node = nodeAtRow(row, column))
            nodes << node;
    m_cachedSelection.setSelection(nodes, paths);
    return nodes;
}

ZKFileServerItemList ZKNSBView::selectedRowRuns(ZKSelectionHandOver::Runs *runs) const
{
    // Emptied first, so that with no selection both the runs and the returned items are empty.
    runs->clear();
    const int column = columnWithSelection();
    if (column < 0)
        return {};
    const Column &c = *m_columns[column];
    // Takes first and last row, both included, straight from the selection ranges. A whole folder
    // of 100,000 selected rows is one pair and makes no nodes. The runs are in selection order,
    // not sorted, and are row numbers in the returned list, which holds all items of the column.
    for (const QItemSelectionRange &range : c.list->selectionModel()->selection())
        runs->emplace_back(range.top(), range.bottom());
    return c.list->columnModel()->rows().items();
}

ZKNSBNodePtr ZKNSBView::afterSelectionNode() const
{
    const int column = columnWithSelection();
    const QList<qsizetype> rows = selectedRowsInColumn(column);
    // The row below the lowest selected one: with rows 2 and 5 selected, row 6. Null after the
    // last row or without a selection.
    return rows.isEmpty() ? nullptr : nodeAtRow(rows.last() + 1, column);
}

void ZKNSBView::selectRowsInColumn(const QList<qsizetype> &rows, int column, bool extend)
{
    if (column < 0 || column >= numberOfColumns())
        return;
    Column &c = *m_columns[column];
    QItemSelection selection;
    const ZKNSBRows &columnRows = c.list->columnModel()->rows();
    for (qsizetype row : rows) {
        // Headings and rows out of range are left out. If nothing remains and `extend` is false,
        // the selection ends up empty.
        if (row < 0 || row >= columnRows.size() || columnRows.isGroupRow(row))
            continue;
        const QModelIndex idx = c.list->columnModel()->index(int(row));
        selection.select(idx, idx);
    }
    m_settingSelection = true;
    c.list->selectionModel()->select(selection, extend ? QItemSelectionModel::Select : QItemSelectionModel::ClearAndSelect);
    // Makes the last of the rows current, so that the arrow keys continue from there.
    if (!selection.isEmpty())
        c.list->selectionModel()->setCurrentIndex(selection.last().bottomRight(), QItemSelectionModel::NoUpdate);
    m_settingSelection = false;
    // Called directly in place of the muted signal, and even if the selection did not change, so
    // the next column is opened or closed once for the whole set of rows.
    columnSelectionChanged(column);
}

void ZKNSBView::columnSelectionChanged(int column)
{
    if (column < 0 || column >= numberOfColumns())
        return;
    const QList<qsizetype> rows = selectedRowsInColumn(column);
    const ZKNSBNodePtr single = rows.size() == 1 ? nodeAtRow(rows.first(), column) : nullptr;
    // Compares pointers. That works because a row's node is made once and kept with the rows, and
    // because reloadColumn renews the parent of the next column. A kept column keeps all columns
    // after it too.
    const bool keepNext = single && column + 1 < numberOfColumns() && m_columns[column + 1]->parent == single;
    // None or several selected rows, a leaf or a heading leave nothing to the right; a single
    // folder replaces what was there with its own column.
    if (!keepNext) {
        closeColumnsAfter(column);
        if (single && !single->leaf() && !single->isGroupRow()) {
            addColumn(single);
            // Needs the geometry that addColumn has just laid out.
            scrollColumnToVisible(column + 1);
        }
    }
    notifySelectionChanged();
}

void ZKNSBView::deselectAll()
{
    const int column = columnWithSelection();
    if (column < 0)
        return;
    // The signal is not held back here: columnSelectionChanged closes the columns to the right and
    // reports the change. Selections in the columns to the left stay.
    m_columns[column]->list->selectionModel()->clearSelection();
}

void ZKNSBView::deselectAllInRoot()
{
    if (numberOfColumns() > 0)
        m_columns[0]->list->selectionModel()->clearSelection();
}

void ZKNSBView::scrollRowToVisible(qsizetype row, int column)
{
    if (ZKNSBColumnList *list = tableInColumn(column))
        list->scrollTo(list->columnModel()->index(int(row)));
    scrollColumnToVisible(column);
}

void ZKNSBView::scrollColumnToVisible(int column)
{
    if (column >= 0 && column < numberOfColumns()) {
        const QRect r = m_columns[column]->frame->geometry();
        // Right edge first, left edge second: for a column wider than the view the second call
        // wins, and the start of the names is in sight.
        ensureVisible(r.right(), r.center().y(), 0, 0);
        ensureVisible(r.left(), r.center().y(), 0, 0);
    }
}

void ZKNSBView::focusColumn(int column)
{
    if (ZKNSBColumnList *list = tableInColumn(column)) {
        list->setFocus(Qt::OtherFocusReason);
        scrollColumnToVisible(column);
    }
}

int ZKNSBView::focusedColumn() const
{
    for (int c = 0; c < numberOfColumns(); ++c)
        if (m_columns[c]->list->hasFocus())
            return c;
    return -1;
}

QRect ZKNSBView::frameOfColumn(int column) const
{
    if (column < 0 || column >= numberOfColumns())
        return {};
    const QRect r = m_columns[column]->frame->geometry();
    // In the view's coordinates, so the scroll position is taken into account: a column at content
    // x 220 is at 120 when the view is scrolled by 100, and x is negative for a column scrolled
    // out to the left.
    return QRect(m_content->mapTo(this, r.topLeft()), r.size());
}

QRect ZKNSBView::titleFrameOfColumn(int column) const
{
    const QRect f = frameOfColumn(column);
    return f.isNull() ? f : QRect(f.x(), f.y(), f.width(), titleHeight());
}

bool ZKNSBView::getRowColumnForPoint(const QPoint &point, qsizetype *row, int *column) const
{
    *row = -1;
    *column = -1;
    for (int c = 0; c < numberOfColumns(); ++c) {
        if (!frameOfColumn(c).contains(point))
            continue;
        *column = c;
        ZKNSBColumnList *list = m_columns[c]->list;
        const QModelIndex index = list->indexAt(list->viewport()->mapFrom(this, point));
        *row = index.isValid() ? index.row() : -1;
        // The column is filled in even if the point hits no row; the return value speaks for the
        // row alone.
        return index.isValid();
    }
    return false;
}

QRect ZKNSBView::rectOfRow(qsizetype row, int column) const
{
    ZKNSBColumnList *list = tableInColumn(column);
    if (!list)
        return {};
    // A row out of range has an invalid index and gives a null rectangle, which rectsForRow tests
    // for.
    const QRect r = list->visualRect(list->columnModel()->index(int(row)));
    return QRect(list->viewport()->mapTo(this, r.topLeft()), r.size());
}

void ZKNSBView::rectsForRow(qsizetype row, int column, QRect *iconRect, QRect *textRect, bool minimal) const
{
    // Both results are optional and start out null, so a caller can tell a missing row or icon
    // from a real place.
    if (iconRect)
        *iconRect = QRect();
    if (textRect)
        *textRect = QRect();
    const QRect frame = rectOfRow(row, column);
    if (frame.isNull())
        return;
    const ZKNSBViewCell cell = preparedCell(row, column);
    if (iconRect && cell.iconImager)
        *iconRect = cell.imageRectForBounds(frame).toAlignedRect();
    if (textRect)
        *textRect = (minimal ? cell.minimumTitleRectForBounds(frame) : cell.titleRectForBounds(frame)).toAlignedRect();
}

int ZKNSBView::widthOfColumn(int column) const
{
    return column >= 0 && column < numberOfColumns() ? m_columns[column]->width : 0;
}

void ZKNSBView::setWidthOfColumn(int column, int width)
{
    if (column < 0 || column >= numberOfColumns())
        return;
    // Lays the column out without storing the width; columnResizedByUser is what keeps it for
    // later columns.
    m_columns[column]->width = std::max(kMinColumnWidth, width);
    layoutColumns();
}

int ZKNSBView::columnsWidth() const
{
    int width = 0;
    for (const auto &c : m_columns)
        width += c->width;
    return width;
}

bool ZKNSBView::shouldStretchWindowIfNecessaryForUserColumnResize() const
{
    // The pressed button ties the stretching to a drag in progress; a width set by the program
    // leaves the window alone.
    return (QApplication::mouseButtons() & Qt::LeftButton) && m_delegate
           && m_delegate->nsbView_shouldStretchWindowForUserColumnResize();
}

void ZKNSBView::columnResizeStarted()
{
    // Has to be known before the drag widens anything, since afterwards the dragged column itself
    // would make the columns too wide.
    m_columnsFitBeforeResize = columnsWidth() <= viewport()->width();
}

void ZKNSBView::columnResizingByUser(int column, int width)
{
    setWidthOfColumn(column, width);
    // Columns that fitted keep fitting: the window grows by what they now lack, as far as the
    // screen allows. Columns that were already scrolled stay so.
    const int lacking = columnsWidth() - viewport()->width();
    QWidget *win = window();
    // Example: 760 of columns in a view of 800 grow by 60 to 820, so 20 are lacking and the window
    // grows by 20. A view that is itself the window is not resized.
    if (lacking <= 0 || !m_columnsFitBeforeResize || !win || win == this
        || !shouldStretchWindowIfNecessaryForUserColumnResize())
        return;
    int grow = lacking;
    // Limited to the room up to the right edge of the screen; the horizontal scroll bar covers
    // what is still lacking.
    if (const QScreen *screen = win->screen())
        grow = std::min(grow, screen->availableGeometry().right() - win->frameGeometry().right());
    if (grow > 0)
        win->resize(win->width() + grow, win->height());
}

void ZKNSBView::columnResizedByUser(int column, int width)
{
    if (column < 0)
        return;
    // Fills the positions before this column with 0, which addColumn reads as no stored width.
    while (m_savedWidths.size() <= column)
        m_savedWidths << 0;
    m_savedWidths[column] = width;
    if (m_delegate)
        m_delegate->nsbView_columnWidthChangedByUser(column, width);
}

ZKNSBViewCell ZKNSBView::preparedCell(qsizetype row, int column) const
{
    ZKNSBViewCell cell;
    const ZKNSBNodePtr node = nodeAtRow(row, column);
    // Without a node or a delegate the caller gets an empty cell, which has no icon or text to
    // place.
    if (node && m_delegate)
        m_delegate->nsbView_willDisplayCell(cell, *node, row, column);
    return cell;
}

int ZKNSBView::calculateSizeToFitWidthOfColumn(int column) const
{
    if (column < 0 || column >= numberOfColumns() || !m_delegate)
        return 0;
    // Measured over every row, not only those drawn so far: each name's width from its text image,
    // whose layout is cached, after the part of the row before the name (the same for every row of
    // a kind, headings or not).
    double widest = 0;
    const int h = m_delegate->nsbView_rowHeight();
    // So wide that no name is shortened while it is measured.
    const QRectF bounds(0, 0, 100000, h);
    // The left edge of the name, measured once for ordinary rows (0) and once for headings (1); -1
    // means not measured yet.
    double titleLeft[2] = {-1, -1};
    const ZKNSBRows &nodes = m_columns[column]->list->columnModel()->rows();
    for (qsizetype row = 0; row < nodes.size(); ++row) {
        // Asks for the node of every row, so in a long folder this makes all nodes that do not
        // exist yet. It belongs to an explicit user request, not to painting or layout.
        const ZKNSBNode &node = *nodes[row];
        double &left = titleLeft[node.isGroupRow() ? 1 : 0];
        if (left < 0)
            left = preparedCell(row, column).titleRectForBounds(bounds).left();
        double w = left;
        if (const std::shared_ptr<ZKStringImager> text = m_delegate->nsbView_textImageForNode(node))
            w += text->textRectForRect(bounds).width() + 4;
        // With the name starting at 30 and a text 120 wide, the row needs 30 + 120 + 4 + 2 = 156.
        widest = std::max(widest, w + 2);
    }
    const int chrome = kGripWidth + m_columns[column]->list->verticalScrollBar()->sizeHint().width();
    // Adds two percent and then the grip and the scroll bar, whose room is kept even while the bar
    // is not shown: a widest row of 156 gives 159 plus both.
    return int(std::lround(widest * 1.02)) + chrome;
}

void ZKNSBView::sizeColumnToFit(int column)
{
    if (column < 0 || column >= numberOfColumns())
        return;
    // A result of 0, as without a delegate, is raised to the minimum width there.
    setWidthOfColumn(column, calculateSizeToFitWidthOfColumn(column));
    m_content->update();
}

void ZKNSBView::setTitled(bool titled)
{
    m_titled = titled;
    layoutColumns();
}

void ZKNSBView::setBackgroundColor(const QColor &color)
{
    // Rebuilt from red, green and blue, which drops any transparency. An invalid colour is stored
    // as such and shown as white; addColumn gives a valid one to columns opened later.
    m_background = color.isValid() ? QColor(color.red(), color.green(), color.blue()) : QColor();
    QPalette pal = m_content->palette();
    pal.setColor(QPalette::Window, m_background.isValid() ? m_background : QColor(Qt::white));
    m_content->setPalette(pal);
    for (const auto &c : m_columns) {
        QPalette lp = c->list->palette();
        lp.setColor(QPalette::Base, m_background.isValid() ? m_background : QColor(Qt::white));
        c->list->setPalette(lp);
    }
}

void ZKNSBView::setPreviewWidget(QWidget *widget)
{
    if (m_preview == widget)
        return;
    if (m_previewSlot && m_preview) {
        // Hidden before it leaves, so that it knows it is off screen; it belongs to its maker.
        m_preview->hide();
        // takeWidget gives up the ownership that setWidget took. Without it the scroll area would
        // delete the caller's widget when the next one is put in.
        m_previewSlot->takeWidget();
        m_preview->setParent(nullptr);
    }
    m_preview = widget;
    if (m_preview) {
        // The slot is made for the first preview and then kept, merely hidden while there is none.
        if (!m_previewSlot) {
            m_previewSlot = new QScrollArea(m_content);
            m_previewSlot->setFrameShape(QFrame::NoFrame);
            m_previewSlot->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            // The widget takes the column's width and keeps its own (fixed) height.
            m_previewSlot->setWidgetResizable(true);
        }
        m_previewSlot->setWidget(m_preview);
    }
    // Placed before it is shown, so that the preview does not appear at an old position. Without a
    // preview the content shrinks again.
    layoutColumns();
    if (m_preview)
        m_preview->show();
    else if (m_previewSlot)
        m_previewSlot->hide();
}

void ZKNSBView::updatePreviewColumn()
{
    // Looks at the last column alone, since a selected leaf opens no column after its own. Several
    // rows, a folder, a heading or no open column remove the preview, as does a null answer from
    // the delegate.
    const int last = lastColumn();
    const QList<qsizetype> rows = selectedRowsInColumn(last);
    const ZKNSBNodePtr single = rows.size() == 1 ? nodeAtRow(rows.first(), last) : nullptr;
    QWidget *preview = nullptr;
    if (single && single->leaf() && !single->isGroupRow() && m_delegate)
        preview = m_delegate->nsbView_previewWidgetForLeaf(single, last);
    setPreviewWidget(preview);
}

QRect ZKNSBView::frameOfPreviewColumn() const
{
    if (!m_preview || !m_previewSlot)
        return {};
    const QRect r = m_previewSlot->geometry();
    return QRect(m_content->mapTo(this, r.topLeft()), r.size());
}

void ZKNSBView::refreshTitleView()
{
    for (const auto &c : m_columns)
        c->frame->update(QRect(0, 0, c->frame->width(), titleHeight()));
}

void ZKNSBView::drawEmptyColumnsInRect(QPainter *painter, const QRect &rect)
{
    painter->fillRect(rect, m_background.isValid() ? m_background : QColor(Qt::white));
}

void ZKNSBView::layoutColumns()
{
    // The one place that sets column geometry; whatever changes the widths, the title band, the
    // preview or the number of columns has to come through here.
    const int h = viewport()->height();
    int x = 0;
    for (size_t i = 0; i < m_columns.size(); ++i) {
        Column &c = *m_columns[i];
        c.frame->column = int(i);
        c.cellDelegate->setColumn(int(i));
        c.frame->setGeometry(x, 0, c.width, h);
        // Leaves the title band at the top and the grip at the right to the frame, which paints
        // them and takes their clicks.
        c.list->setGeometry(0, titleHeight(), c.width - kGripWidth, h - titleHeight());
        x += c.width;
    }
    if (m_preview && m_previewSlot) {
        // The preview follows the last column: after widths of 220 and 180 it starts at 400.
        m_previewSlot->setGeometry(x, titleHeight(), kPreviewColumnWidth, std::max(0, h - titleHeight()));
        m_previewSlot->show();
        x += kPreviewColumnWidth;
    }
    // At least as wide as the viewport, so that the background fills the space beside the columns.
    // A larger width brings up the horizontal scroll bar.
    m_content->resize(std::max(x, viewport()->width()), h);
}

void ZKNSBView::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    // The columns keep their widths and take the new height. A horizontal scroll bar that comes or
    // goes changes the viewport's height and leads here too.
    layoutColumns();
}

void ZKNSBView::notifySelectionChanged()
{
    updatePreviewColumn();
    // Another folder in the same column (folder1, then folder3) leaves the number of columns as it
    // was but replaces the last one: the folder of the active column tells that too.
    const int last = lastColumn();
    ZKNSBNodePtr activeParent;
    activeColumn(&activeParent);
    // The reported parent is held weakly and does not keep a closed folder's node alive. Once that
    // node is gone, lock() gives null and the comparison sees a change.
    if (last != m_reportedLastColumn || activeParent != m_reportedActiveParent.lock()) {
        // The new values are stored before anyone is told, so a listener that comes back in here
        // does not report the same change again. Old and new number are equal when just the folder
        // changed.
        const int old = m_reportedLastColumn;
        m_reportedLastColumn = last;
        m_reportedActiveParent = activeParent;
        Q_EMIT lastColumnChanged(old, last);
        if (m_delegate)
            m_delegate->nsbView_didChangeLastColumn(old, last);
    }
    refreshTitleView();
    // The controller hears of it on the next turn, once for a burst of changes.
    if (m_selectionNoticePending)
        return;
    m_selectionNoticePending = true;
    // With the view as its context the timer does not fire after the view is destroyed.
    QTimer::singleShot(0, this, [this] {
        // Cleared before the call, so that selection changes made by the delegate get a notice of
        // their own.
        m_selectionNoticePending = false;
        if (m_delegate)
            m_delegate->nsbView_browserSelectionChanged();
    });
}

void ZKNSBView::titleClicked(int column, const QPoint &pos, Qt::MouseButton button, const QPoint &globalPos)
{
    const int active = std::max(0, activeColumn());
    ZKNSBColumnList *list = tableInColumn(column);
    const int th = titleHeight();
    const int w = widthOfColumn(column);
    // The square that the frame's paintEvent uses for the arrow: x 200 to 219 for a width of 220
    // and a title height of 20.
    const bool inSquare = pos.x() >= w - th && pos.x() < w;
    if (button == Qt::RightButton) {
        ZKNotificationCenter::defaultCenter().post(kRightClickOnBrowserTitleViewNotification, this,
                                                   {{QStringLiteral("globalPos"), globalPos}});
    } else if (button == Qt::LeftButton && column == active && inSquare) {
        if (m_delegate)
            m_delegate->nsbView_titleContextualMenu(globalPos);
    } else if (button == Qt::LeftButton) {
        if (column == active) {
            // The sort order flips only if the column already had the focus; otherwise the click
            // just brings the focus here.
            if (list && list->hasFocus() && m_delegate)
                m_delegate->nsbView_flipSortDirection();
        } else {
            // Clears that column's selection and closes the columns after it, which makes it the
            // last and so the active one.
            activateColumn(column);
        }
    }
    // Comes last, because the test for the focus above needs the state before the click.
    focusColumn(column);
    refreshTitleView();
}

bool ZKNSBView::table_handleMouseDown(QMouseEvent *event, ZKNSBColumnList *table, int column)
{
    // Ends a running rename with true, so the typed name counts; commands and drags pass false,
    // which gives it up.
    m_renamer->endRename(true);
    const QModelIndex index = table->indexAt(event->position().toPoint());
    const ZKNSBNodePtr node = table->columnModel()->nodeAt(index.isValid() ? index.row() : -1);
    if (event->button() == Qt::MiddleButton) {
        // A folder opens in a new tab, when the window takes the command.
        const ZKFileDescPtr folder = node && !node->isGroupRow() ? node->resolvedDesc() : nullptr;
        if (folder && folder->isDirectory()) {
            // The command's sender exists only during this call and carries the folder in its
            // data.
            QAction sender;
            sender.setData(QVariant::fromValue(folder));
            ZKResponderChain::tryToPerform(QStringLiteral("createNewTab:"), &sender, this);
        }
        // A middle click is taken even where there is no folder, so it leaves the selection alone.
        return true;
    }
    if (!node) {
        // A click below the rows empties the deepest selection.
        if (table->selectionModel()->hasSelection())
            deselectAll();
        table->setFocus(Qt::MouseFocusReason);
        return event->button() == Qt::LeftButton;
    }
    if (node->isGroupRow())
        return true;
    // True for the press that gave the list its focus. By now the list already has the focus, so
    // hasFocus() alone would not tell; focusInEvent has left the mark.
    const bool activatingClick = m_focusedByClick == table || !table->hasFocus();
    // The mark holds for one press; the next click on the name may rename.
    m_focusedByClick = nullptr;
    if (event->button() != Qt::LeftButton || activatingClick)
        return false;
    // A click on the name of the row that is already the column's only selection renames it:
    // at once with Alt, never with Ctrl, else after the double-click time.
    const Qt::KeyboardModifiers mods = event->modifiers();
    if (mods & (Qt::ControlModifier | Qt::MetaModifier | Qt::ShiftModifier))
        return false;
    QRect text;
    // The minimal rectangle covers the name itself, so a click in the blank space after a short
    // name does not start a rename. It is in view coordinates, and the point below is mapped to
    // match.
    rectsForRow(index.row(), column, nullptr, &text, true);
    const QPoint point = table->viewport()->mapTo(this, event->position().toPoint());
    if (!text.contains(point))
        return false;
    if (mods & Qt::AltModifier) {
        renameNode(node, false);
        return true;
    }
    if (selectedRowsInColumn(column) == QList<qsizetype>{index.row()}) {
        // The list still takes the press: when it turns into a drag, the drag drops the pending rename.
        renameNode(node, true);
        return false;
    }
    return false;
}

void ZKNSBView::renameNode(const ZKNSBNodePtr &node, bool delay)
{
    // Nothing to rename for a heading, a root node (it has no item) or an item without a file
    // description.
    const ZKFileDescPtr desc = node && !node->isGroupRow() && node->item() ? node->item()->desc() : nullptr;
    if (!desc || desc->isReadOnly())
        return;
    const ZKTextAttributes attributes = node->item()->attributesForID(ZKAttributeName, ZKTextAlignmentLeft);
    // The node itself is handed over as the renamer's item; renamedNode casts it back when the
    // renamer calls in.
    m_renamer->rename(node, node->rowIndex(), desc->displayNameForRename(), !(desc->isFile() || desc->isPackage()),
                      window(), attributes, false, delay);
}

ZKNSBNodePtr ZKNSBView::renamedNode(qsizetype *row, int *column, const void *item) const
{
    // The item is an untyped pointer and must be a ZKNSBNode, as handed over by renameNode. Null
    // means the renamer's present item.
    const auto *wanted = static_cast<const ZKNSBNode *>(item ? item : m_renamer->item().get());
    if (!wanted)
        return nullptr;
    // Searches the shown rows by identity, since a listing may have moved the item or replaced its
    // node during the rename. The result is the node now shown, which can be another object than
    // the one passed in. Row and column stay untouched if nothing is found.
    for (int c = 0; c < numberOfColumns(); ++c) {
        const ZKNSBRows &nodes = m_columns[c]->list->columnModel()->rows();
        if (const qsizetype r = nodes.rowOfNode(*wanted); r >= 0) {
            *row = r;
            *column = c;
            return nodes[r];
        }
    }
    return nullptr;
}

QRect ZKNSBView::screenRectForRenamedText(bool minimal) const
{
    qsizetype row = -1;
    int column = -1;
    if (!renamedNode(&row, &column))
        return {};
    QRect text;
    rectsForRow(row, column, nullptr, &text, minimal);
    return text.isNull() ? QRect() : QRect(mapToGlobal(text.topLeft()), text.size());
}

void ZKNSBView::renamerDelegate_renameDidStart()
{
    qsizetype row = -1;
    int column = -1;
    if (const ZKNSBNodePtr node = renamedNode(&row, &column)) {
        node->setBeingRenamed(true);
        // Remembered here because the renamer no longer has the item when the end is reported.
        m_nodeBeingRenamed = node;
        reloadRows({row}, column);
    }
}

void ZKNSBView::renamerDelegate_renameDidEnd()
{
    // The renamer has let go of its item by now: the node marked at the start is unmarked.
    qsizetype row = -1;
    int column = -1;
    const ZKNSBNodePtr marked = std::exchange(m_nodeBeingRenamed, {}).lock();
    if (marked)
        marked->setBeingRenamed(false);
    // A new listing during the rename can have made another node for the same item; the shown one
    // is unmarked as well and its row is drawn again.
    if (const ZKNSBNodePtr node = marked ? renamedNode(&row, &column, marked.get()) : nullptr) {
        node->setBeingRenamed(false);
        reloadRows({row}, column);
    }
    if (m_delegate)
        m_delegate->nsbView_renameDidEnd();
}

void ZKNSBView::renamerDelegate_renameItem(const ZKRenamerItem &item, const ZKRenamerContext &, const QString &newName)
{
    qsizetype row = -1;
    int column = -1;
    const ZKNSBNodePtr node = renamedNode(&row, &column, item.get());
    if (node && node->item() && m_delegate)
        m_delegate->nsbView_renameItem(node->item(), newName);
    // The row found before the delegate was called. reloadRows skips it if the column has become
    // shorter since.
    if (node)
        reloadRows({row}, column);
}

std::optional<ZKFileRep> ZKNSBView::renamerDelegate_prepareToRenameNext(bool backwards, const ZKRenamerItem &item,
                                                                        const ZKRenamerContext &)
{
    qsizetype row = -1;
    int column = -1;
    if (!renamedNode(&row, &column, item.get()))
        return std::nullopt;
    // Counted over the renamed item's own column, which need not be the active one.
    const ZKNSBRows &nodes = m_columns[column]->list->columnModel()->rows();
    const qsizetype n = nodes.size();
    // Goes round the column and stops before it gets back to the start. With 5 rows, forwards from
    // row 4 leads to (4 + 1) % 5 = 0 and backwards from row 0 to (0 - 1 + 5) % 5 = 4. A single row
    // has no next one.
    for (qsizetype step = 1; step < n; ++step) {
        const qsizetype next = backwards ? (row - step + n) % n : (row + step) % n;
        // Returns the file and not its row, because the rename about to happen can change the
        // order; renamerDelegate_renameNext looks the row up again.
        if (const ZKFileServerItemPtr item = nodes.itemAt(next); item && !item->isGroupHeader() && item->desc())
            return ZKFileRep::rep(item->desc());
    }
    return std::nullopt;
}

void ZKNSBView::renamerDelegate_renameNext(const ZKFileRep &next, const ZKRenamerItem &item, const ZKRenamerContext &)
{
    qsizetype row = -1;
    int column = -1;
    // If the renamed item is no longer shown, the next one is looked for in the active column.
    if (!renamedNode(&row, &column, item.get()))
        column = activeColumn();
    if (column < 0 || column >= numberOfColumns())
        return;
    const ZKNSBRows &nodes = m_columns[column]->list->columnModel()->rows();
    bool byName = false;
    const qsizetype index = ZKFileServerItemSearch::search(nodes.items())->indexWithFileRep(next, &byName);
    if (index == ZKFileServerItemSearch::kNotFound || nodes.isGroupRow(index))
        return;
    // Scrolled first, so that the rename starts on a row in its final place on screen.
    scrollRowToVisible(index, column);
    renameNode(nodes[index], false);
}

bool ZKNSBView::table_handleKeyDown(QKeyEvent *event, ZKNSBColumnList *table, int column)
{
    if (m_delegate && m_delegate->nsbView_keyDown(event))
        return true;
    if (column < 0)
        return false;
    // Arrow keys can carry the keypad flag, which must not count as a modifier. With a real
    // modifier the list handles the key itself.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (mods != Qt::NoModifier)
        return false;
    switch (event->key()) {
    case Qt::Key_Right: {
        const QList<qsizetype> rows = selectedRowsInColumn(column);
        // Taken without effect: with no single selection or no column to the right there is
        // nowhere to go, and the list should not scroll instead.
        if (rows.size() != 1 || column + 1 >= numberOfColumns())
            return true;
        Column &next = *m_columns[column + 1];
        focusColumn(column + 1);
        if (numberOfRowsInColumn(column + 1) > 0) {
            // A selection already there is kept; otherwise the first row that is not a heading is
            // selected.
            if (!next.list->selectionModel()->hasSelection()) {
                const ZKNSBRows &nodes = next.list->columnModel()->rows();
                for (qsizetype r = 0; r < nodes.size(); ++r)
                    if (!nodes.isGroupRow(r)) {
                        selectRow(r, column + 1);
                        scrollRowToVisible(r, column + 1);
                        break;
                    }
            }
        } else {
            // Still listing: its first row is selected when it arrives.
            next.selectFirstRowOnLoad = true;
        }
        return true;
    }
    case Qt::Key_Left: {
        if (column == 0)
            return true;
        // Held back so that clearing, closing and moving the focus are reported once, at the end.
        // This column stays open, and the folder it shows remains selected in the column to the
        // left.
        m_settingSelection = true;
        table->selectionModel()->clearSelection();
        m_settingSelection = false;
        closeColumnsAfter(column);
        focusColumn(column - 1);
        notifySelectionChanged();
        return true;
    }
    case Qt::Key_Up:
    case Qt::Key_Down: {
        qint64 target = -1;
        // True only when the key wraps round from one end of the list to the other; plain steps
        // are left to the list.
        if (ZKFileOutlineView::handledLoopAroundKeyDown(event, table, &target)) {
            selectRow(target, column);
            scrollRowToVisible(target, column);
            return true;
        }
        return false;
    }
    default:
        return false;
    }
}

bool ZKNSBView::table_handleBecomeFirstResponder(ZKNSBColumnList *table, int)
{
    // The click that gives a column the focus never starts a rename.
    if (QApplication::mouseButtons() != Qt::NoButton)
        m_focusedByClick = table;
    return false;
}

void ZKNSBView::keyPressEvent(QKeyEvent *event)
{
    // The view itself has the focus only before a column has taken it: the column with the
    // selection takes the key. Keys a column left unhandled come up here too, and stop here.
    if (!hasFocus()) {
        event->ignore();
        return;
    }
    if (ZKNSBColumnList *list = tableInColumn(std::max(0, columnWithSelection()))) {
        // The focus moves before the key is sent. A key the list ignores travels back up to this
        // method, and with the focus gone from the view it is ignored there, not sent down again.
        list->setFocus();
        QApplication::sendEvent(list, event);
        return;
    }
    QScrollArea::keyPressEvent(event);
}

bool ZKNSBView::respondsToAction(const QString &action) const
{
    if (ZKResponder::respondsToAction(action))
        return true;
    // The view is asked first and the delegate's handler second. performAction and validateAction
    // keep the same order, so an action is checked by the one that would perform it.
    ZKResponder *handler = m_delegate ? m_delegate->nsbView_commandHandler() : nullptr;
    return handler && handler->respondsToAction(action);
}

bool ZKNSBView::performAction(const QString &action, QObject *sender)
{
    if (ZKResponder::respondsToAction(action))
        return ZKResponder::performAction(action, sender);
    ZKResponder *handler = m_delegate ? m_delegate->nsbView_commandHandler() : nullptr;
    if (!handler || !handler->respondsToAction(action))
        return false;
    // A command ends a rename in progress without renaming.
    m_renamer->endRename(false);
    return handler->performAction(action, sender);
}

bool ZKNSBView::validateAction(const QString &action, QObject *item) const
{
    if (ZKResponder::respondsToAction(action))
        return ZKResponder::validateAction(action, item);
    ZKResponder *handler = m_delegate ? m_delegate->nsbView_commandHandler() : nullptr;
    return handler && handler->respondsToAction(action) && handler->validateAction(action, item);
}

// ---- Drags from the columns ----

QPixmap ZKNSBView::dragImageForRows(const QList<qsizetype> &rows, int column, QPoint *topLeft) const
{
    ZKNSBColumnList *list = tableInColumn(column);
    if (topLeft)
        *topLeft = QPoint();
    if (!list)
        return {};
    // The rows in sight, as they are drawn for a drag: no selection, no label plates.
    QRect bounds;
    QList<std::pair<qsizetype, QRect>> drawn;
    const QRect visible = list->viewport()->rect();
    for (qsizetype row : rows) {
        const QRect r = list->visualRect(list->columnModel()->index(int(row)));
        // Only rows in sight go into the picture, so a large selection makes no huge image.
        if (!r.intersects(visible))
            continue;
        drawn.append({row, r});
        bounds = bounds.united(r);
    }
    if (bounds.isEmpty())
        return {};
    const qreal dpr = devicePixelRatioF();
    // Sized in device pixels: rows of 200 by 40 on a screen with a ratio of 2 need 400 by 80. The
    // ratio set next lets the painting below stay in logical units.
    QPixmap image((QSizeF(bounds.size()) * dpr).toSize());
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setOpacity(0.7);
    for (const auto &[row, r] : drawn) {
        ZKNSBViewCell cell = preparedCell(row, column);
        cell.drawForDragAndDrop = true;
        // Shifts the rows so that the corner of their common rectangle is the origin of the image.
        cell.drawInterior(&p, QRectF(r.translated(-bounds.topLeft())), false, list->palette());
    }
    p.end();
    if (topLeft)
        *topLeft = list->viewport()->mapTo(this, bounds.topLeft());
    return image;
}

void ZKNSBView::performDrag(ZKNSBColumnList *table, int column, const QPoint &pressPoint)
{
    // Also drops a delayed rename that the press on the selected name has started.
    m_renamer->endRename(false);
    if (!m_delegate || column < 0)
        return;
    const QList<qsizetype> rows = selectedRowsInColumn(column);
    ZKFileDescList descs;
    for (qsizetype row : rows) {
        const ZKNSBNodePtr node = nodeAtRow(row, column);
        if (node && !node->isGroupRow() && node->desc())
            descs << node->desc();
    }
    auto data = std::make_unique<QMimeData>();
    // Without a file to drag, or if the data cannot be written, no drag starts and the delegate
    // hears nothing of it.
    if (descs.isEmpty() || !ZKDragDropUtils::writeDragDescs(descs, data.get()))
        return;
    QPoint topLeft;
    const QPixmap image = dragImageForRows(rows, column, &topLeft);
    auto *drag = new QDrag(this);
    drag->setMimeData(data.release());
    if (!image.isNull()) {
        drag->setPixmap(image);
        // The pointer's place within the image, from two points in view coordinates: pressed at
        // (130, 75) with the image at (100, 60) gives (30, 15).
        drag->setHotSpot(table->viewport()->mapTo(this, pressPoint) - topLeft);
    }
    m_delegate->nsbView_dragStarted();
    // The drag runs an event loop of its own, in which this view can be destroyed. After it no
    // member may be touched until this pointer has been checked.
    QPointer<ZKNSBView> self(this);
    // Tells closeColumnsAfter to keep the frames it closes; they are released below.
    m_dragging = true;
    const Qt::DropAction action = m_dragRunner ? m_dragRunner(drag, ZKDragDropUtils::sourceDropActions())
                                               : drag->exec(ZKDragDropUtils::sourceDropActions());
    if (!self)
        return;
    m_dragging = false;
    // Columns closed during the drag (a folder sprang open) go once the list's own handling of
    // the move that started the drag is over.
    for (const QPointer<QWidget> &frame : std::exchange(m_framesAfterDrag, {}))
        if (frame)
            frame->deleteLater();
    drag->deleteLater();
    if (m_delegate)
        m_delegate->nsbView_dragEnded(action);
}

// ---- Drops onto the columns ----

qsizetype ZKNSBView::dropRowAtPoint(ZKNSBColumnList *table, const QPoint &point) const
{
    const QModelIndex index = table->indexAt(point);
    const ZKNSBNodePtr node = table->columnModel()->nodeAt(index.isValid() ? index.row() : -1);
    if (!node || node->isGroupRow())
        return -1;
    // Near the line between two rows the drop is between them: into the column's folder.
    const QRect r = table->visualRect(index);
    // The edge strips of a row do not count as the row. With a margin of 3, a row from 100 to 119
    // would take the points 103 to 116.
    if (point.y() < r.top() + kDropGapMargin || point.y() > r.bottom() - kDropGapMargin)
        return -1;
    return index.row();
}

void ZKNSBView::setDropTarget(int column, qsizetype row)
{
    // An unchanged target must leave the spring loading alone; otherwise each small pointer move
    // would start its time again.
    if (column == m_dropColumn && row == m_dropRow)
        return;
    if (ZKNSBColumnList *old = tableInColumn(m_dropColumn))
        old->viewport()->update();
    // Another target ends the stages that ran for the old one.
    m_springLoaded->end();
    m_dropColumn = column;
    m_dropRow = column >= 0 ? row : -1;
    m_dropFlash = false;
    if (ZKNSBColumnList *now = tableInColumn(m_dropColumn))
        now->viewport()->update();
}

bool ZKNSBView::table_handleDraggingUpdated(QDragMoveEvent *event, ZKNSBColumnList *table, int column)
{
    const ZKDragInfoPtr info = m_dragInfoCache->update(event);
    const QPoint point = event->position().toPoint();
    // Kept for springStageFired, which the timer calls without an event.
    m_lastDragGlobalPoint = table->viewport()->mapToGlobal(point);
    if (!info || !m_delegate || column < 0) {
        setDropTarget(-1, -1);
        event->ignore();
        return true;
    }
    qsizetype row = dropRowAtPoint(table, point);
    ZKDragOperation op = row >= 0 ? m_delegate->nsbView_validateDrop(info, row, column) : ZKDragOperationNone;
    // Just after a folder sprang open the pointer still rests on it: it still takes the drop, but
    // springs again only once the pointer has moved on.
    const bool springs = row >= 0 && m_springLoaded->isSpringLoadedMousePositionValid(m_lastDragGlobalPoint)
                         && m_delegate->nsbView_validateSpringLoad(info, row, column);
    // A row that neither takes the drop nor springs open gives way to the column's folder. A
    // folder that only springs open stays the target: it is framed and its stages run, though a
    // drop there is refused.
    if (row >= 0 && op == ZKDragOperationNone && !springs)
        row = -1;
    if (row < 0)
        op = m_delegate->nsbView_validateDrop(info, -1, column);
    // Worked out before setDropTarget overwrites the old target.
    const bool sameRow = row >= 0 && column == m_dropColumn && row == m_dropRow;
    setDropTarget(column, row);
    if (springs) {
        // After a change of target the stages have been ended and start anew. On the same row a
        // pointer move pushes them on, just as the timer does.
        if (!m_springLoaded->isStarted())
            m_springLoaded->start();
        else if (sameRow)
            springStageFired();
    }
    const ZKDragOperation decided = ZKDragDropUtils::decodeDragFlags(op);
    if (decided == ZKDragOperationNone) {
        event->ignore();
        return true;
    }
    event->setDropAction(ZKDragDropUtils::dropActionForEvent(event, decided));
    event->accept();
    return true;
}

void ZKNSBView::springStageFired()
{
    ZKNSBColumnList *table = tableInColumn(m_dropColumn);
    // The timer can fire when the target has gone or its column is closed.
    if (!table || m_dropRow < 0 || !m_springLoaded->isStarted())
        return;
    const int stage = m_springLoaded->performSpringLoadedStageForTime();
    if (stage == 3) {
        // Switches at every call in this stage, which makes the row's frame blink.
        m_dropFlash = !m_dropFlash;
        table->viewport()->update();
    } else if (stage == 4) {
        // The folder opens as the next column; the drag goes on there.
        const int column = m_dropColumn;
        const qsizetype row = m_dropRow;
        // Remembers where the pointer rested, so that the drag does not spring the same row again
        // until it has moved away.
        m_springLoaded->recordSpringLoadedMousePosition(m_lastDragGlobalPoint);
        m_springLoaded->end();
        const ZKNSBNodePtr node = nodeAtRow(row, column);
        if (node && !node->leaf() && !node->isGroupRow()) {
            // Selecting the row is what opens the folder, through columnSelectionChanged. Since a
            // drag is running, the frames closed on the way are kept until it ends.
            selectRow(row, column);
            focusColumn(column);
        }
    }
}

bool ZKNSBView::table_handleDraggingExited(ZKNSBColumnList *, int)
{
    // The drag itself goes on, so the remembered spring position is kept here, unlike after a
    // drop.
    setDropTarget(-1, -1);
    return true;
}

bool ZKNSBView::table_handleConcludeDragOperation(QDropEvent *event, ZKNSBColumnList *table, int column)
{
    // Fetched before the cache is cleared below; the shared pointer keeps the information for the
    // rest of the method.
    const ZKDragInfoPtr info = m_dragInfoCache->update(event);
    setDropTarget(-1, -1);
    m_springLoaded->forgetSpringLoadedMousePosition();
    m_dragInfoCache->clear();
    if (!info || !m_delegate || column < 0) {
        ZKDragDropUtils::concludeDrop(event, ZKDragOperationNone);
        return true;
    }
    // Worked out again from the drop's own position, as the stored target has just been reset.
    qsizetype row = dropRowAtPoint(table, event->position().toPoint());
    // A refused row falls back to the column's folder, as during the moves, so the drop goes where
    // the frame showed it.
    if (row >= 0 && m_delegate->nsbView_validateDrop(info, row, column) == ZKDragOperationNone)
        row = -1;
    // The source learns what really started: a drop that did nothing is not reported as done.
    const ZKDropResult result = m_delegate->nsbView_acceptDrop(info, row, column);
    ZKDragDropUtils::concludeDrop(event, result.operation);
    return true;
}
