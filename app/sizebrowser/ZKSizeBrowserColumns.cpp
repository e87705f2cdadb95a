/*
 * Draws the folder columns by hand and keeps them in step with a tree whose sizes change while it
 * is on screen. Each column caches its sorted children in m_rows and the values last taken for
 * them in m_shown, and a refresh compares the tree with that cache. A click or key first sets the
 * column's own selection and then emits a signal; the strip answers by closing the columns to the
 * right, opening one for a selected folder and announcing the selection. A direct call of a
 * column's selectNode emits nothing, so the strip can rebuild a path without side effects.
 */
#include "ZKSizeBrowserColumns.h"

#include "ZKSizeBrowserModel.h"
#include "ZKSizeNode.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

namespace {

// Packs three flags into one int so that refresh can compare them in one step: counted and partial
// gives 1 | 4 = 5.
int stateOf(const ZKSizeNode *n)
{
    return (n->isCounted() ? 1 : 0) | (n->isCalculating() ? 2 : 0) | (n->isPartial() ? 4 : 0);
}

const QIcon &iconFor(const ZKSizeNode *n)
{
    static const QIcon folder = QIcon::fromTheme(QStringLiteral("folder"));
    static const QIcon volume = QIcon::fromTheme(QStringLiteral("drive-harddisk"));
    static const QIcon file = QIcon::fromTheme(QStringLiteral("text-x-generic"));
    return n->kind() == ZKSizeNode::File ? file : n->kind() == ZKSizeNode::OtherVolume ? volume : folder;
}

} // namespace

ZKSizeBrowserColumn::ZKSizeBrowserColumn(ZKSizeNode *folder, QWidget *parent) : QAbstractScrollArea(parent), m_folder(folder)
{
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFixedWidth(ZKSizeBrowserColumns::kColumnWidth);
    // Row positions are computed from the scroll value, so a new value needs a repaint of the
    // viewport.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, viewport(), qOverload<>(&QWidget::update));
    refresh();
}

int ZKSizeBrowserColumn::rowHeight() const
{
    return qMax(14, fontMetrics().height() + 2);
}

// The scroll value is in pixels, so a row can start above the viewport: with 18 pixel rows and a
// value of 20, row 1 has y = -2 and row 3 has y = 34.
QRect ZKSizeBrowserColumn::rowRect(size_t row) const
{
    return QRect(0, int(row) * rowHeight() - verticalScrollBar()->value(), viewport()->width(), rowHeight());
}

bool ZKSizeBrowserColumn::refresh()
{
    // Cheap check first: the same children with the same values need neither sort nor paint.
    const auto children = m_folder->children();
    // The count includes removed children, so this catches newly listed ones; the checks below
    // catch removals and returns.
    bool changed = children.size() != m_childCount;
    if (!changed) {
        size_t i = 0;
        for (ZKSizeNode *row : m_rows) {
            if (row->isRemoved() || m_shown[i].first != row->bytes() || m_shown[i].second != stateOf(row)) {
                changed = true;
                break;
            }
            ++i;
        }
        // No row is gone at this point, so a different live count means that a removed child came
        // back: 4 rows against live = 5.
        if (!changed) {
            size_t live = 0;
            for (const ZKSizeNode &c : children)
                live += c.isRemoved() ? 0 : 1;
            changed = live != m_rows.size();
        }
    }
    if (!changed)
        return false;
    m_childCount = children.size();
    ZKSizeBrowserModel::sortedChildren(m_folder, m_rows);
    // m_shown keeps the size and order of m_rows, because the check above reads both with one
    // index.
    m_shown.resize(m_rows.size());
    for (size_t i = 0; i < m_rows.size(); ++i)
        m_shown[i] = {m_rows[i]->bytes(), stateOf(m_rows[i])};
    // The strip's refresh looks for this null to close the columns after this one.
    if (m_selected && m_selected->isRemoved())
        m_selected = nullptr;
    updateScrollBar();
    viewport()->update();
    return true;
}

// The range ends where the last row touches the bottom edge: 50 rows of 18 pixels in a 400 pixel
// viewport give 900 - 400 = 500. Rows that all fit give 0.
void ZKSizeBrowserColumn::updateScrollBar()
{
    const int h = rowHeight();
    verticalScrollBar()->setSingleStep(h);
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setRange(0, qMax(0, int(m_rows.size()) * h - viewport()->height()));
}

void ZKSizeBrowserColumn::resizeEvent(QResizeEvent *e)
{
    QAbstractScrollArea::resizeEvent(e);
    updateScrollBar();
}

// Scrolls just far enough to show the whole row: y = 540 with height 18 in a 400 pixel viewport at
// value 0 moves the bar to 558 - 400 = 158. Null clears the selection, and a node without a row
// here is stored without scrolling.
void ZKSizeBrowserColumn::selectNode(ZKSizeNode *node)
{
    m_selected = node;
    const auto it = std::find(m_rows.begin(), m_rows.end(), node);
    if (it != m_rows.end()) {
        const int y = int(it - m_rows.begin()) * rowHeight();
        QScrollBar *bar = verticalScrollBar();
        if (y < bar->value())
            bar->setValue(y);
        else if (y + rowHeight() > bar->value() + viewport()->height())
            bar->setValue(y + rowHeight() - viewport()->height());
    }
    viewport()->update();
}

void ZKSizeBrowserColumn::paintEvent(QPaintEvent *)
{
    QPainter p(viewport());
    const int h = rowHeight();
    const int w = viewport()->width();
    // Integer division starts at the row cut by the top edge; the loop stops at the first row
    // below the viewport, so long folders cost no extra painting.
    const size_t first = size_t(verticalScrollBar()->value() / h);
    const QPalette &pal = palette();
    for (size_t i = first; i < m_rows.size(); ++i) {
        const QRect back = rowRect(i);
        const int y = back.y();
        if (y > viewport()->height())
            break;
        const ZKSizeNode *n = m_rows[i];
        const bool selected = n == m_selected;
        if (selected)
            p.fillRect(back, pal.color(hasFocus() ? QPalette::Active : QPalette::Inactive, QPalette::Highlight));
        else
            p.fillRect(QRect(0, y, kSizeBoxWidth, h), QColor(128, 128, 128, 102));
        iconFor(n).paint(&p, QRect(kSizeBoxWidth + 2, y + 1, kIconWidth, h - 2));
        QColor text = selected ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Text);
        if (n->isHidden() && !selected)
            text.setAlphaF(0.5);
        p.setPen(n->isCalculating() && !selected ? QColor(Qt::red) : text);
        p.drawText(QRect(4, y, 58, h), Qt::AlignRight | Qt::AlignVCenter, ZKSizeBrowserModel::sizeText(n));
        p.setPen(text);
        const QRect nameRect(kSizeBoxWidth + kIconWidth + 3, y, w - (kSizeBoxWidth + kIconWidth + 3), h);
        p.drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter, fontMetrics().elidedText(n->name(), Qt::ElideRight, nameRect.width()));
        if (n->kind() == ZKSizeNode::Folder) {
            const int cx = w - 8, cy = y + h / 2;
            p.drawLine(cx - 3, cy - 3, cx, cy);
            p.drawLine(cx - 3, cy + 3, cx, cy);
        }
    }
}

// A press below the last row gives an index past m_rows and leaves the selection as it is.
void ZKSizeBrowserColumn::mousePressEvent(QMouseEvent *e)
{
    const size_t row = size_t((e->position().y() + verticalScrollBar()->value()) / rowHeight());
    if (row < m_rows.size()) {
        selectNode(m_rows[row]);
        Q_EMIT nodeSelected(m_rows[row]);
    }
}

void ZKSizeBrowserColumn::keyPressEvent(QKeyEvent *e)
{
    const auto it = std::find(m_rows.begin(), m_rows.end(), m_selected);
    // With no selected row, -1 makes both Down and Up land on row 0.
    const qsizetype at = it == m_rows.end() ? -1 : it - m_rows.begin();
    qsizetype next = at;
    switch (e->key()) {
    case Qt::Key_Down: next = qMin<qsizetype>(at + 1, qsizetype(m_rows.size()) - 1); break;
    case Qt::Key_Up: next = qMax<qsizetype>(at - 1, 0); break;
    case Qt::Key_Left: Q_EMIT moveLeft(); return;
    case Qt::Key_Right: Q_EMIT moveRight(); return;
    default: QAbstractScrollArea::keyPressEvent(e); return;
    }
    // Stops an empty column, where Down gives -1 and Up gives 0, and a step past either end, where
    // next equals at. Signalling the same node again would close and reopen the column to its
    // right.
    if (next >= 0 && next < qsizetype(m_rows.size()) && next != at) {
        selectNode(m_rows[size_t(next)]);
        Q_EMIT nodeSelected(m_rows[size_t(next)]);
    }
}

ZKSizeBrowserColumns::ZKSizeBrowserColumns(ZKSizeNode *root, QWidget *parent) : QScrollArea(parent), m_strip(new QWidget)
{
    auto *layout = new QHBoxLayout(m_strip);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    // The stretch stays the last layout item and pushes the columns left; addColumn relies on it
    // when it inserts at count() - 1.
    layout->addStretch(1);
    setWidget(m_strip);
    setWidgetResizable(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    addColumn(root);
}

void ZKSizeBrowserColumns::addColumn(ZKSizeNode *folder)
{
    auto *column = new ZKSizeBrowserColumn(folder, m_strip);
    auto *layout = static_cast<QHBoxLayout *>(m_strip->layout());
    layout->insertWidget(layout->count() - 1, column);
    m_columns << column;
    connect(column, &ZKSizeBrowserColumn::nodeSelected, this, [this, column](ZKSizeNode *n) { columnSelected(column, n); });
    connect(column, &ZKSizeBrowserColumn::moveLeft, this, [this, column] {
        const int i = int(m_columns.indexOf(column));
        if (i > 0) {
            m_columns[i - 1]->setFocus();
            columnSelected(m_columns[i - 1], m_columns[i - 1]->selectedNode());
        }
    });
    connect(column, &ZKSizeBrowserColumn::moveRight, this, [this, column] {
        const int i = int(m_columns.indexOf(column));
        // The column of an empty folder has no row to select, so the focus stays where it is.
        if (i + 1 < m_columns.size() && !m_columns[i + 1]->rows().empty()) {
            ZKSizeBrowserColumn *next = m_columns[i + 1];
            next->setFocus();
            next->selectNode(next->rows().front());
            columnSelected(next, next->rows().front());
        }
    });
}

// Keeps columns 0 to index: of 4 columns, index 1 deletes the last two. Each one leaves the list
// before it is deleted, so m_columns holds no dead pointer.
void ZKSizeBrowserColumns::truncateAfter(int index)
{
    while (m_columns.size() > index + 1)
        delete m_columns.takeLast();
}

// The old columns go before the new one is appended, because m_columns is in path order. A file,
// another volume or null opens no column.
void ZKSizeBrowserColumns::columnSelected(ZKSizeBrowserColumn *column, ZKSizeNode *node)
{
    truncateAfter(int(m_columns.indexOf(column)));
    if (node && node->kind() == ZKSizeNode::Folder) {
        addColumn(node);
        ensureWidgetVisible(m_columns.last());
    }
    Q_EMIT selectionChanged(node);
}

ZKSizeNode *ZKSizeBrowserColumns::selectedNode() const
{
    // Columns further left hold the folders on the way, so the first hit from the right is the
    // deepest selection.
    for (qsizetype i = m_columns.size() - 1; i >= 0; --i)
        if (ZKSizeNode *n = m_columns[i]->selectedNode())
            return n;
    return nullptr;
}

void ZKSizeBrowserColumns::selectNode(ZKSizeNode *node)
{
    if (!node || node->isRemoved())
        return;
    std::vector<ZKSizeNode *> chain;
    // The root has no parent and is left out, as no column lists it. For file b in folder a the
    // chain is b, a, and it is walked in reverse.
    for (ZKSizeNode *n = node; n->parent(); n = n->parent())
        chain.push_back(n);
    truncateAfter(0);
    m_columns[0]->selectNode(nullptr);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        ZKSizeBrowserColumn *column = m_columns.last();
        // The node must be in m_rows before selectNode can scroll to it, and an already open
        // column may lag behind the walk.
        column->refresh();
        column->selectNode(*it);
        // The last node is left to columnSelected after the loop, so selectionChanged is emitted
        // once for the whole path.
        if ((*it)->kind() == ZKSizeNode::Folder && it + 1 != chain.rend())
            addColumn(*it);
    }
    columnSelected(m_columns.last(), node);
}

void ZKSizeBrowserColumns::refresh()
{
    for (ZKSizeBrowserColumn *c : m_columns)
        c->refresh();
    // A selected folder that went away closes the columns after it.
    for (int i = 0; i < m_columns.size(); ++i)
        if (!m_columns[i]->selectedNode()) {
            if (i + 1 < m_columns.size()) {
                truncateAfter(i);
                Q_EMIT selectionChanged(selectedNode());
            }
            break;
        }
}
