#include "ListViewController.h"

#include "ZKFileServerAttributes.h"
#include "ZKDayChangedNotification.h"
#include "ZKDragDropUtils.h"
#include "QOTagsGroup.h"
#include "ZKNotificationCenter.h"
#include "ZKFileServer.h"
#include "ZKIconImager.h"
#include "ZKListIconBaseViewDataMgr.h"
#include "ListView.h"
#include "ZKListViewOptionsModel.h"
#include "ZKFileMetadata.h"

#include <QHeaderView>
#include <QScrollBar>

ListViewController::ListViewController(quint16 browserID, QObject *parent) : ZKBrowserViewController(browserID, parent)
{
    m_view = new ListView(this);
    // Owned by the controller: the tree reports to it until the controller goes, view or not.
    m_model = new ListOutlineModel(this);
    m_model->setColumnIdentifiers({QStringLiteral("name")});
    m_model->setNodeMgr(nodeMgr());
    m_view->setModel(m_model);
    m_view->setDelegate(this);
    // A click on the tags of a selected row edits them (other cells open no editor).
    m_view->setEditTriggers(QAbstractItemView::SelectedClicked);
    m_cells.tagsCell.setDelegate(this);
    m_view->header()->resizeSection(0, params()->columnSpec(0).width);

    QHeaderView *header = m_view->header();
    header->setSectionsMovable(true);
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    header->setStretchLastSection(false);
    header->setMinimumSectionSize(ListControllerParams::kMinColumnWidth);
    header->setMaximumSectionSize(ListControllerParams::kMaxColumnWidth);
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_view, &QTreeView::expanded, this, [this](const QModelIndex &i) { viewExpansionChanged(i, true); });
    connect(m_view, &QTreeView::collapsed, this, [this](const QModelIndex &i) { viewExpansionChanged(i, false); });
    connect(header, &QHeaderView::sectionClicked, this, &ListViewController::headerClicked);
    connect(header, &QHeaderView::sectionMoved, this, &ListViewController::columnsChanged);
    connect(header, &QHeaderView::sectionResized, this, &ListViewController::columnsChanged);
    connect(header, &QWidget::customContextMenuRequested, this, &ListViewController::headerMenuRequested);

    setDataMgr(ZKListIconBaseViewDataMgr::dataMgr(this));
    initWithPreferences();
    resetColumnsWithPrefs();
    observeAppearance();

    // The known tags follow the tag groups (read when first needed, again after each change;
    // read once, they would go stale).
    auto &center = ZKNotificationCenter::defaultCenter();
    center.addObserver(this, kQOTagGroupChangedNotification, nullptr, [this](const ZKNotification &) { m_allTagsValid = false; });
    ZKDayChangedNotification &day = ZKDayChangedNotification::sharedInstance();
    center.addObserver(this, ZKDayChangedNotificationName, &day,
                       [this](const ZKNotification &) { reloadOnDayChangeNotification(); });
}

ListViewController::~ListViewController()
{
    if (m_nodeMgr)
        m_nodeMgr->clearDelegate();
    if (m_view) {
        m_view->clearDelegate();
        delete m_view.data();
    }
}

QWidget *ListViewController::containingView() const { return m_view; }
QWidget *ListViewController::responderView() const { return m_view; }

ZKFileServerItemPtr ListViewController::itemAtRow(qint64 row) const
{
    return m_model->itemForIndex(m_view->indexAtRow(row));
}

ZKFileServerItemList ListViewController::visibleItems() const
{
    ZKFileServerItemList out;
    const qint64 n = m_view->numberOfRows();
    out.reserve(n);
    for (qint64 r = 0; r < n; ++r)
        out << itemAtRow(r);
    return out;
}

qsizetype ListViewController::numVisibleItemsIgnoringGroups(bool ignoreGroups) const
{
    const qint64 n = m_view->numberOfRows();
    if (!ignoreGroups)
        return n;
    qsizetype count = 0;
    for (qint64 r = 0; r < n; ++r)
        if (const auto item = itemAtRow(r); item && !item->isGroupHeader())
            ++count;
    return count;
}

ZKFileServerItemList ListViewController::selectedItems() const
{
    ZKFileServerItemList out;
    for (qint64 r : m_view->selectedRowIndexes())
        if (auto item = itemAtRow(r); item && !item->isGroupHeader())
            out << item;
    return out;
}

ZKFileDescList ListViewController::selectedDescs(bool resolveAliases) const
{
    ZKFileDescList out;
    for (const auto &item : selectedItems())
        out << (resolveAliases && item->resolvedDesc() ? item->resolvedDesc() : item->desc());
    return out;
}

qsizetype ListViewController::numItemsSelected() const { return m_view->numberOfSelectedRows(); }

void ListViewController::deselectAll() { m_view->clearSelection(); }

void ListViewController::selectVisibleIndexes(const QList<qsizetype> &indexes, bool extendSelection)
{
    QList<qint64> rows;
    rows.reserve(indexes.size());
    for (qsizetype i : indexes)
        rows << qint64(i);
    m_view->selectRowIndexes(rows, extendSelection);
    // Moving the current row must leave the selection alone (setCurrentIndex would select that row only).
    if (!rows.isEmpty())
        m_view->selectionModel()->setCurrentIndex(m_view->indexAtRow(rows.last()), QItemSelectionModel::NoUpdate);
}

void ListViewController::scrollToSelection() { m_view->scrollToSelection(); }

void ListViewController::scrollTo(int target, bool select, bool extendSelection)
{
    // 0: the beginning, anything else: the end.
    if (target == 0)
        m_view->moveToBeginning(select, extendSelection);
    else
        m_view->moveToEnd(select, extendSelection);
}

void ListViewController::restoreViewVisibleRectWithRect(const QRect &rect)
{
    m_view->horizontalScrollBar()->setValue(rect.x());
    m_view->verticalScrollBar()->setValue(rect.y());
}

QVariant ListViewController::saveSelectionState() const
{
    QVariantList paths;
    for (const auto &d : selectedDescs(false))
        paths << d->path();
    return paths;
}

bool ListViewController::restoreSelectionState(const QVariant &state)
{
    const QStringList paths = state.toStringList();
    const QSet<QString> wanted(paths.begin(), paths.end());
    QList<qint64> rows;
    const qint64 n = m_view->numberOfRows();
    for (qint64 r = 0; r < n && rows.size() < wanted.size(); ++r)
        if (auto item = itemAtRow(r); item && item->desc() && wanted.contains(item->desc()->path()))
            rows << r;
    const QList<qint64> before = m_view->selectedRowIndexes();
    QSignalBlocker block(m_view->selectionModel());
    m_view->selectRowIndexes(rows, false);
    m_view->viewport()->update();
    return rows.size() == wanted.size() && rows.size() == before.size();
}

bool ListViewController::writeItems(ZKFileOutlineView *, const QModelIndexList &indexes, QMimeData *data)
{
    ZKFileDescList descs;
    for (const QModelIndex &i : indexes)
        if (ZKFileServerItemPtr item = m_model->itemForIndex(i); item && !item->isGroupHeader())
            descs.append(item->desc());
    return !descs.isEmpty() && ZKDragDropUtils::writeDragDescs(descs, data);
}

void ListViewController::tableHelper_sendSelectionChangedNotification()
{
    browserModel()->selectionChanged();
}

void ListViewController::tableHelper_performDraggedOperation(quint64 operation)
{
    browserModel()->draggedOperation(ZKDragOperation(operation));
}

// ---- Expanding and renaming through the view ----

bool ListViewController::expandSelection(bool withChildren)
{
    return m_view->expandSelection(withChildren);
}

bool ListViewController::contractSelection(bool withChildren)
{
    if (m_view->contractSelection(withChildren))
        return true;
    const QList<qint64> rows = m_view->selectedRowIndexes();
    if (!rows.isEmpty())
        if (const qint64 parent = m_view->parentRowForRow(rows.last()); parent >= 0) {
            m_view->selectRowIndexes({parent}, false);
            m_view->scrollRowToVisible(parent);
        }
    return true;
}

bool ListViewController::renameSelection()
{
    return m_view->renameSelection();
}
