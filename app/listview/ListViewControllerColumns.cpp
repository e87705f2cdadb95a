// The column work of the list view controller: the optional columns the options turn on, their
// order and widths from the layout string, and the layout string written back when the person
// moves or resizes a column.

#include "ListViewController.h"

#include "ZKFileOutlineModel.h"
#include "ListView.h"
#include "ZKListViewOptionsModel.h"

#include <QHeaderView>
#include <QMenu>

ListControllerParams *ListViewController::params()
{
    if (!m_params)
        m_params = ListControllerParams::paramsWithController(this);
    return m_params.get();
}

std::shared_ptr<ZKListViewOptionsModel> ListViewController::listViewOptionsModel() const
{
    return std::dynamic_pointer_cast<ZKListViewOptionsModel>(viewOptionsModel());
}

int ListViewController::logicalColumnFor(const QString &identifier) const
{
    return m_model->columnForIdentifier(identifier);
}

QStringList ListViewController::shownColumns() const
{
    QStringList out;
    const QHeaderView *header = m_view->header();
    for (int v = 0; v < header->count(); ++v)
        out << m_model->columnIdentifiers().value(header->logicalIndex(v));
    return out;
}

int ListViewController::columnWidth(const QString &identifier) const
{
    const int logical = logicalColumnFor(identifier);
    return logical < 0 ? -1 : m_view->header()->sectionSize(logical);
}

void ListViewController::resetColumnsWithPrefs()
{
    const bool was = m_applyingColumns;
    m_applyingColumns = true;
    bool changed = false;
    for (const QString &id : ListControllerParams::resetOrder())
        changed |= resetColumn(id);
    rearrangeAndResizeColumns();
    if (changed)
        m_view->sizeLastColumnToFit();
    m_applyingColumns = was;
}

bool ListViewController::resetColumn(const QString &identifier)
{
    const bool shown = params()->columns().contains(identifier);
    const int present = logicalColumnFor(identifier);
    if (shown && present < 0) {
        const ZKColumnSpec *spec = columnSpecWithID(identifier);
        if (!spec)
            return false;
        const bool was = m_applyingColumns;
        m_applyingColumns = true;
        m_model->insertColumnIdentifier(m_model->columnCount(), identifier);
        const int logical = m_model->columnCount() - 1;
        QHeaderView *header = m_view->header();
        // A new section appears at the end of the visual order.
        header->resizeSection(logical, spec->width);
        m_applyingColumns = was;
        return true;
    }
    if (!shown && present >= 0 && identifier != QLatin1String("name")) {
        const bool was = m_applyingColumns;
        m_applyingColumns = true;
        m_model->removeColumnIdentifier(present);
        m_applyingColumns = was;
        return true;
    }
    return false;
}

void ListViewController::rearrangeAndResizeColumns()
{
    const auto options = listViewOptionsModel();
    if (!options)
        return;
    const QList<ZKColumnLayoutEntry> entries = parseColumnLayout(options->columnLayout());
    if (entries.isEmpty()) {
        // No stored layout: the catalogue's widths.
        for (const QString &id : m_model->columnIdentifiers())
            if (const ZKColumnSpec *spec = columnSpecWithID(id); spec && columnWidth(id) <= 0)
                m_view->header()->resizeSection(logicalColumnFor(id), spec->width);
        return;
    }
    const bool was = m_applyingColumns;
    m_applyingColumns = true;
    QHeaderView *header = m_view->header();
    // Positions count the columns that are shown only: a stored column that is turned off leaves
    // no gap, so the columns after it keep their order and their widths.
    int position = 0;
    for (const ZKColumnLayoutEntry &e : entries) {
        if (position >= header->count())
            break;
        const int logical = logicalColumnFor(e.identifier);
        if (logical < 0)
            continue;
        const int visual = header->visualIndex(logical);
        if (visual != position)
            header->moveSection(visual, position);
        if (e.width > 0) {
            const int width = qBound(ListControllerParams::kMinColumnWidth, e.width, ListControllerParams::kMaxColumnWidth);
            if (header->sectionSize(logical) != width)
                header->resizeSection(logical, width);
        }
        ++position;
    }
    m_applyingColumns = was;
}

QString ListViewController::columnLayoutString() const
{
    QList<ZKColumnLayoutEntry> columns;
    for (const QString &id : shownColumns())
        columns.append({id, columnWidth(id)});
    return ::columnLayoutString(columns);
}

void ListViewController::updateColumnLayout()
{
    if (const auto options = listViewOptionsModel()) {
        const QString layout = columnLayoutString();
        if (options->columnLayout() != layout)
            options->setColumnLayout(layout);
    }
}

void ListViewController::columnsChanged()
{
    if (!m_applyingColumns)
        updateColumnLayout();
}

void ListViewController::setColumnHeader(const QString &identifier, const QString &title)
{
    if (const int logical = logicalColumnFor(identifier); logical >= 0)
        m_model->setHeaderData(logical, Qt::Horizontal, title);
}

void ListViewController::headerMenuRequested(const QPoint &pos)
{
    QMenu *menu = params()->headerContextualMenu();
    menu->popup(m_view->header()->mapToGlobal(pos));
}
