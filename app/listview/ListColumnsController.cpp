/*
 * Keeps the options' layout string, the model's column list and the header's sections in step.
 * Applying options runs one way: columns are added or removed, then ordered and sized, and last
 * the name column is stretched over leftover room. A person's drag runs the other way, from the
 * header's signals into the layout string. Two flags tell these apart, since resizing a section
 * from code raises the same signals as a drag. The stretch is tracked separately in m_nameSpare,
 * so stored widths do not depend on the window's size.
 */
#include "ListColumnsController.h"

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
        // Type descriptions are translated, so they are measured as the database words them for
        // the user; a type it does not know is skipped.
        const QMimeDatabase db;
        for (const char *type : types)
            if (const QMimeType t = db.mimeTypeForName(QLatin1String(type)); t.isValid())
                out << t.comment();
    } else if (identifier == QLatin1String("itemInfo")) {
        out << ZKStringWithFormat(ZKLocalizedString(QStringLiteral("%lld items")), qint64(9999));
    }
    // Any other identifier gives an empty list, which makes defaultColumnWidth fall back to the
    // catalogue's width.
    return out;
}
} // namespace

ListColumnsController::ListColumnsController(ListViewController &controller) : m_controller(controller) {}

ListColumnsController::~ListColumnsController() = default;

ListView *ListColumnsController::view() const
{
    return m_controller.listView();
}

ListOutlineModel *ListColumnsController::model() const
{
    return m_controller.outlineModel();
}

ListControllerParams *ListColumnsController::params()
{
    if (!m_params)
        m_params = ListControllerParams::paramsWithController(&m_controller);
    return m_params.get();
}

int ListColumnsController::logicalColumnFor(const QString &identifier) const
{
    return model()->columnForIdentifier(identifier);
}

QStringList ListColumnsController::shownColumns() const
{
    QStringList out;
    // Walks visual positions and maps each to its logical index, because the model's identifiers
    // are in logical order and a moved section changes only the visual one.
    const QHeaderView *header = view()->header();
    for (int v = 0; v < header->count(); ++v)
        out << model()->columnIdentifiers().value(header->logicalIndex(v));
    return out;
}

int ListColumnsController::columnWidth(const QString &identifier) const
{
    const int logical = logicalColumnFor(identifier);
    if (logical < 0)
        return -1;
    // The name column's own width, without the room it was lent (fitNameColumn).
    const int width = view()->header()->sectionSize(logical);
    // With a section of 300 of which 80 is lent, the name column reports 220.
    return identifier == QLatin1String("name") ? width - m_nameSpare : width;
}

int ListColumnsController::preferredWidth() const
{
    if (!view())
        return 0;
    const QHeaderView *header = view()->header();
    int width = 0;
    for (const QString &identifier : shownColumns()) {
        const int logical = logicalColumnFor(identifier);
        if (logical >= 0 && !header->isSectionHidden(logical))
            width += std::max(0, columnWidth(identifier));
    }
    // The scroll bar's size hint is counted whether or not the bar is showing, and the frame once
    // for each side.
    return width + view()->verticalScrollBar()->sizeHint().width() + 2 * view()->frameWidth();
}

int ListColumnsController::defaultColumnWidth(const ZKColumnSpec &spec) const
{
    const QStringList samples = typicalTexts(spec.identifier);
    if (samples.isEmpty())
        return spec.width;
    const auto options = m_controller.viewOptionsModel();
    const QFontMetricsF metrics(options ? options->font() : view()->font());
    qreal widest = 0;
    for (const QString &s : samples)
        widest = qMax(widest, metrics.horizontalAdvance(s));
    // Rounded up so the widest sample is not cut: a text of 131.2 needs 145.2 with padding, so
    // 146. A wider catalogue width wins over that, and the bounds apply last.
    const int width = int(std::ceil(widest + kColumnTextPadding));
    return qBound(ListControllerParams::kMinColumnWidth, qMax(spec.width, width), ListControllerParams::kMaxColumnWidth);
}

int ListColumnsController::roomForColumn(int logical) const
{
    const QHeaderView *header = view()->header();
    int others = 0;
    for (int i = 0; i < header->count(); ++i)
        if (i != logical && !header->isSectionHidden(i))
            others += header->sectionSize(i);
    // Negative when the other columns alone are wider than the viewport; fitNameColumn turns that
    // into no spare room.
    return view()->viewport()->width() - others;
}

void ListColumnsController::fitNameColumn()
{
    if (!view())
        return;
    const int name = logicalColumnFor(QStringLiteral("name"));
    if (name < 0)
        return;
    QHeaderView *header = view()->header();
    // The old loan is taken off before the new one is worked out, or the column could never shrink
    // back. With a viewport of 800, other columns at 500 and a name section of 250 holding 50
    // spare, its own width is 200, the room 300 and the new spare 100.
    const int own = header->sectionSize(name) - m_nameSpare;
    const int spare = qMax(0, roomForColumn(name) - own);
    if (spare == m_nameSpare && header->sectionSize(name) == own + spare)
        return;
    m_nameSpare = spare;
    // The header signals during the resize itself; the flag makes columnResized and columnsChanged
    // ignore it, so the loan is neither taken for a drag nor stored.
    const bool was = m_fittingName;
    m_fittingName = true;
    header->resizeSection(name, own + spare);
    m_fittingName = was;
}

void ListColumnsController::columnResized(int logical, int oldSize, int newSize)
{
    if (m_fittingName || logical != logicalColumnFor(QStringLiteral("name")))
        return;
    // A width from the options or the catalogue is the name's own.
    if (m_applyingColumns || !view()) {
        // The whole new size counts as own width, so an earlier loan must not be subtracted from
        // it again.
        m_nameSpare = 0;
        return;
    }
    // A person sets what they see: wider than the room there is, that is the name's own width;
    // within the room, the column keeps filling it and its own width never grows.
    const int fill = roomForColumn(logical);
    // Take an own width of 200 shown as 300 because the room is 300. Dragged to 350, own becomes
    // 350 with no spare; to 260, own stays 200 with 60 spare; to 150, own drops to 150. This has
    // to run before columnsChanged, which stores the width using m_nameSpare.
    const int own = newSize >= fill ? newSize : qMin(oldSize - m_nameSpare, newSize);
    m_nameSpare = newSize - own;
}

void ListColumnsController::resetColumnsWithPrefs()
{
    // The previous value is restored rather than false, so the nested calls below do not clear the
    // flag while this one is still applying.
    const bool was = m_applyingColumns;
    m_applyingColumns = true;
    bool changed = false;
    // The compound assignment calls resetColumn for every identifier; a short-circuiting test
    // would stop at the first change.
    for (const QString &id : ListControllerParams::resetOrder())
        changed |= resetColumn(id);
    rearrangeAndResizeColumns();
    if (changed)
        view()->sizeLastColumnToFit();
    m_applyingColumns = was;
    // Runs last because the spare room depends on the final widths of all the other columns.
    fitNameColumn();
}

bool ListColumnsController::resetColumn(const QString &identifier)
{
    const bool shown = params()->columns().contains(identifier);
    const int present = logicalColumnFor(identifier);
    if (shown && present < 0) {
        // An identifier without a catalogue entry is not added and counts as unchanged.
        const ZKColumnSpec *spec = columnSpecWithID(identifier);
        if (!spec)
            return false;
        // Inserting and sizing happen under the flag so that a half-built set of columns does not
        // overwrite the stored layout.
        const bool was = m_applyingColumns;
        m_applyingColumns = true;
        model()->insertColumnIdentifier(model()->columnCount(), identifier);
        const int logical = model()->columnCount() - 1;
        QHeaderView *header = view()->header();
        // A new section appears at the end of the visual order.
        header->resizeSection(logical, defaultColumnWidth(*spec));
        m_applyingColumns = was;
        return true;
    }
    // The name column stays even when the options leave it out.
    if (!shown && present >= 0 && identifier != QLatin1String("name")) {
        const bool was = m_applyingColumns;
        m_applyingColumns = true;
        model()->removeColumnIdentifier(present);
        m_applyingColumns = was;
        return true;
    }
    return false;
}

void ListColumnsController::rearrangeAndResizeColumns()
{
    const auto options = m_controller.listViewOptionsModel();
    if (!options)
        return;
    const QList<ZKColumnLayoutEntry> entries = parseColumnLayout(options->columnLayout());
    // Only columns without a positive width are sized here; the others keep the width they have.
    if (entries.isEmpty()) {
        // No stored layout: the catalogue's widths.
        for (const QString &id : model()->columnIdentifiers())
            if (const ZKColumnSpec *spec = columnSpecWithID(id); spec && columnWidth(id) <= 0)
                view()->header()->resizeSection(logicalColumnFor(id), defaultColumnWidth(*spec));
        return;
    }
    const bool was = m_applyingColumns;
    m_applyingColumns = true;
    QHeaderView *header = view()->header();
    // Positions count the columns that are shown only: a stored column that is turned off leaves
    // no gap, so the columns after it keep their order and their widths.
    int position = 0;
    // With name, size, date and kind stored and size turned off, name goes to 0, date to 1 and
    // kind to 2. Shown columns that the layout does not mention end up after these.
    for (const ZKColumnLayoutEntry &e : entries) {
        if (position >= header->count())
            break;
        const int logical = logicalColumnFor(e.identifier);
        if (logical < 0)
            continue;
        const int visual = header->visualIndex(logical);
        if (visual != position)
            header->moveSection(visual, position);
        // A stored width of zero or less moves the column but leaves its size alone.
        if (e.width > 0) {
            const int width = qBound(ListControllerParams::kMinColumnWidth, e.width, ListControllerParams::kMaxColumnWidth);
            if (header->sectionSize(logical) != width)
                header->resizeSection(logical, width);
        }
        ++position;
    }
    m_applyingColumns = was;
}

QString ListColumnsController::columnLayoutString() const
{
    QList<ZKColumnLayoutEntry> columns;
    for (const QString &id : shownColumns())
        columns.append({id, columnWidth(id)});
    // The global qualifier is needed: inside the class the plain name finds this member, which
    // takes no arguments.
    return ::columnLayoutString(columns);
}

void ListColumnsController::updateColumnLayout()
{
    if (const auto options = m_controller.listViewOptionsModel()) {
        const QString layout = columnLayoutString();
        if (options->columnLayout() != layout)
            options->setColumnLayout(layout);
    }
}

void ListColumnsController::columnsChanged()
{
    if (m_fittingName)
        return;   // the name column's lent room is not the person's width
    // While options are being applied the header is only partly arranged, and writing it back
    // would replace the layout being read.
    if (!m_applyingColumns)
        updateColumnLayout();
    fitNameColumn();
}

void ListColumnsController::setColumnHeader(const QString &identifier, const QString &title)
{
    if (const int logical = logicalColumnFor(identifier); logical >= 0)
        model()->setHeaderData(logical, Qt::Horizontal, title);
}

void ListColumnsController::headerMenuRequested(const QPoint &pos)
{
    QMenu *menu = params()->headerContextualMenu();
    // The position arrives in header coordinates, while popup expects screen ones and returns
    // without waiting for a choice.
    menu->popup(view()->header()->mapToGlobal(pos));
}
