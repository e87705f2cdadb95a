// The column work of the list view controller: the optional columns the options turn on, their
// order and widths from the layout string, and the layout string written back when the person
// moves or resizes a column.

#include "ListViewController.h"

#include "ZKFileOutlineModel.h"
#include "ListView.h"
#include "ZKItemDetails.h"
#include "ZKListViewOptionsModel.h"
#include "ZKLocalizedString.h"

#include <QFontMetricsF>
#include <QHeaderView>
#include <QMenu>
#include <QScrollBar>
#include <QMimeDatabase>
#include <cmath>

namespace {
// Room around a column's text: the cell's inset, the text's end caps and some air.
constexpr double kColumnTextPadding = 14;

// Texts a column typically shows, the widest of which its default width shows whole.
QStringList typicalTexts(const QString &identifier)
{
    QStringList out;
    if (identifier == QLatin1String("date") || identifier == QLatin1String("cdate") || identifier == QLatin1String("added")
        || identifier == QLatin1String("lastOpened")) {
        // Every month (their names differ in length), a two-digit day and an afternoon time.
        for (int month = 1; month <= 12; ++month)
            out << ZKItemDetails::dateText(QDateTime(QDate(2026, month, 28), QTime(20, 58, 58)), false);
        out << ZKItemDetails::dateText(QDateTime(QDate::currentDate().addDays(-1), QTime(20, 58, 58)), true);
    } else if (identifier == QLatin1String("size")) {
        for (qint64 bytes : {qint64(0), qint64(999), qint64(888'000), qint64(88'800'000), qint64(888'000'000'000)})
            out << ZKItemDetails::sizeText(bytes);
    } else if (identifier == QLatin1String("kind")) {
        static const char *const types[] = {
            "inode/directory", "inode/symlink", "text/plain", "application/pdf", "image/jpeg", "image/png",
            "application/zip", "application/x-compressed-tar", "application/vnd.oasis.opendocument.text",
            "audio/mpeg", "video/mp4", "application/x-shellscript",
        };
        const QMimeDatabase db;
        for (const char *type : types)
            if (const QMimeType t = db.mimeTypeForName(QLatin1String(type)); t.isValid())
                out << t.comment();
    } else if (identifier == QLatin1String("itemInfo")) {
        out << ZKStringWithFormat(ZKLocalizedString(QStringLiteral("%lld items")), qint64(9999));
    }
    return out;
}
} // namespace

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
    if (logical < 0)
        return -1;
    // The name column's own width, without the room it was lent (fitNameColumn).
    const int width = m_view->header()->sectionSize(logical);
    return identifier == QLatin1String("name") ? width - m_nameSpare : width;
}

int ListViewController::preferredWidth() const
{
    if (!m_view)
        return 0;
    const QHeaderView *header = m_view->header();
    int width = 0;
    for (const QString &identifier : shownColumns()) {
        const int logical = logicalColumnFor(identifier);
        if (logical >= 0 && !header->isSectionHidden(logical))
            width += std::max(0, columnWidth(identifier));
    }
    return width + m_view->verticalScrollBar()->sizeHint().width() + 2 * m_view->frameWidth();
}

int ListViewController::defaultColumnWidth(const ZKColumnSpec &spec) const
{
    const QStringList samples = typicalTexts(spec.identifier);
    if (samples.isEmpty())
        return spec.width;
    const auto options = viewOptionsModel();
    const QFontMetricsF metrics(options ? options->font() : m_view->font());
    qreal widest = 0;
    for (const QString &s : samples)
        widest = qMax(widest, metrics.horizontalAdvance(s));
    const int width = int(std::ceil(widest + kColumnTextPadding));
    return qBound(ListControllerParams::kMinColumnWidth, qMax(spec.width, width), ListControllerParams::kMaxColumnWidth);
}

int ListViewController::roomForColumn(int logical) const
{
    const QHeaderView *header = m_view->header();
    int others = 0;
    for (int i = 0; i < header->count(); ++i)
        if (i != logical && !header->isSectionHidden(i))
            others += header->sectionSize(i);
    return m_view->viewport()->width() - others;
}

void ListViewController::fitNameColumn()
{
    if (!m_view)
        return;
    const int name = logicalColumnFor(QStringLiteral("name"));
    if (name < 0)
        return;
    QHeaderView *header = m_view->header();
    const int own = header->sectionSize(name) - m_nameSpare;
    const int spare = qMax(0, roomForColumn(name) - own);
    if (spare == m_nameSpare && header->sectionSize(name) == own + spare)
        return;
    m_nameSpare = spare;
    const bool was = m_fittingName;
    m_fittingName = true;
    header->resizeSection(name, own + spare);
    m_fittingName = was;
}

void ListViewController::columnResized(int logical, int oldSize, int newSize)
{
    if (m_fittingName || logical != logicalColumnFor(QStringLiteral("name")))
        return;
    // A width from the options or the catalogue is the name's own.
    if (m_applyingColumns || !m_view) {
        m_nameSpare = 0;
        return;
    }
    // A person sets what they see: wider than the room there is, that is the name's own width;
    // within the room, the column keeps filling it and its own width never grows.
    const int fill = roomForColumn(logical);
    const int own = newSize >= fill ? newSize : qMin(oldSize - m_nameSpare, newSize);
    m_nameSpare = newSize - own;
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
    fitNameColumn();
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
        header->resizeSection(logical, defaultColumnWidth(*spec));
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
                m_view->header()->resizeSection(logicalColumnFor(id), defaultColumnWidth(*spec));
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
    if (m_fittingName)
        return;   // the name column's lent room is not the person's width
    if (!m_applyingColumns)
        updateColumnLayout();
    fitNameColumn();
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
