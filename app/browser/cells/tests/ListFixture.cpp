/*
 * Builds real files on disk, wraps them as items for the list model, and supplies the delegate
 * that serves the view its cells. The sample items have fixed sizes, ages, tags and ratings, while
 * the numbered ones are made in bulk from their index alone. Both makers read the attributes of an
 * item as soon as it exists, so its file must be complete by then. The delegate leaves the choice
 * and preparation of cells to its cell set and notes the names written in a drag.
 */
#include "ListFixture.h"

#include "ZKDragDropUtils.h"
#include "ZKFileMetadata.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QMimeData>
#include <sys/stat.h>
#include <utime.h>

namespace listfixture {

namespace {
// A fixed moment, so that the files' dates do not depend on the day of the run.
const QDateTime kNow(QDate(2024, 5, 17), QTime(16, 40));

void setTime(const QString &path, const QDateTime &t)
{
    // Access and modification time are set alike, in whole seconds.
    struct utimbuf b;
    b.actime = b.modtime = time_t(t.toSecsSinceEpoch());
    ::utime(QFile::encodeName(path).constData(), &b);
}
} // namespace

QList<SampleEntry> sampleEntries()
{
    return {
        {QStringLiteral("Budget 2024.ods"), false, 48213, 2, {QStringLiteral("Green"), QStringLiteral("finance")}, 4},
        {QStringLiteral("Contracts"), true, 0, 30, {}, 0},
        {QStringLiteral("Design notes.md"), false, 7310, 0, {QStringLiteral("draft")}, 0},
        {QStringLiteral("Holiday photos"), true, 0, 120, {QStringLiteral("Blue")}, 0},
        {QStringLiteral("IMG_2041.jpg"), false, 3145728, 5, {}, 5},
        {QStringLiteral("IMG_2042.jpg"), false, 2981554, 5, {}, 3},
        {QStringLiteral("Invoice 0117.pdf"), false, 182044, 12, {QStringLiteral("Red")}, 0},
        {QStringLiteral("Meeting recording.ogg"), false, 15728640, 1, {}, 0},
        {QStringLiteral("Presentation final final v3 (really the last one).odp"), false, 6291456, 3,
         {QStringLiteral("Orange"), QStringLiteral("Purple"), QStringLiteral("Red")}, 2},
        {QStringLiteral("README"), false, 1200, 400, {}, 0},
        {QStringLiteral("archive-2023.tar.gz"), false, 734003200, 200, {QStringLiteral("Gray")}, 0},
        {QStringLiteral("build.sh"), false, 842, 9, {}, 0},
        {QStringLiteral("index.html"), false, 15322, 7, {QStringLiteral("web")}, 0},
        {QStringLiteral("main.cpp"), false, 20480, 0, {QStringLiteral("Yellow"), QStringLiteral("Green")}, 0},
        {QStringLiteral("notes.txt"), false, 96, 1, {}, 1},
        {QStringLiteral("Scans"), true, 0, 60, {}, 0},
        {QStringLiteral("song.mp3"), false, 5242880, 40, {QStringLiteral("music")}, 4},
        {QStringLiteral("Spreadsheet.xlsx"), false, 22016, 15, {}, 0},
        {QStringLiteral("styles.css"), false, 3050, 7, {}, 0},
        {QStringLiteral("video.mp4"), false, 104857600, 90, {QStringLiteral("Purple")}, 0},
    };
}

ZKFileServerItemList makeSampleItems(const QString &root, const QList<SampleEntry> &entries)
{
    ZKFileServerItemList items;
    QDir().mkpath(root);
    for (const SampleEntry &e : entries) {
        const QString path = root + QLatin1Char('/') + e.name;
        if (e.folder) {
            QDir().mkpath(path);
            // An empty hidden file, so that the folder is not empty. It has to exist before
            // setTime, since adding an entry changes the folder's own modification time.
            QFile(path + QStringLiteral("/.keep")).open(QIODevice::WriteOnly);
        } else {
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            f.resize(e.size);   // sparse: the size without the bytes
        }
        // The name's length shifts the time of day: "notes.txt" has 9 characters, so it lies 873
        // seconds before 16:40 a day earlier, at 16:25:27 on 16 May. Entries equal in age and name
        // length, such as the two IMG files, share one time.
        setTime(path, kNow.addDays(-e.daysAgo).addSecs(-e.name.size() * 97));
        ZKFileServerItemPtr item = ZKFileServerItem::item(ZKFileDesc::descNoResolve(path));
        ZKFileServerItem::Details d;
        d.tags = e.tags;
        // Details count in half stars here: 4 stars are stored as 8.
        d.rating = e.rating * 2;
        item->setDetails(d);
        item->desc()->size();   // reads the attributes now, not while drawing
        items.append(item);
    }
    return items;
}

ZKFileServerItemList makeManyItems(const QString &root, int count)
{
    static const char *const kinds[] = {".txt", ".pdf", ".jpg", ".cpp", ".odt", ".png", ".mp3", ".html"};
    ZKFileServerItemList items;
    items.reserve(count);
    QDir().mkpath(root);
    for (int i = 0; i < count; ++i) {
        // Six digits with leading zeros keep name order and number order the same up to 999999.
        // The kinds repeat every eight files, so index 9 gives "file 000009.pdf".
        const QString name = QStringLiteral("file %1%2").arg(i, 6, 10, QLatin1Char('0')).arg(QLatin1String(kinds[i % 8]));
        const QString path = root + QLatin1Char('/') + name;
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        // Every third file holds one byte and the others stay empty, so sizes differ at little
        // cost.
        if (i % 3 == 0)
            f.write("x", 1);
        // Closed before the item reads its attributes, so that the byte written is counted in the
        // size.
        f.close();
        ZKFileServerItemPtr item = ZKFileServerItem::item(ZKFileDesc::descNoResolve(path));
        ZKFileServerItem::Details d;
        if (i % 17 == 0)
            d.tags = {QStringLiteral("Red")};
        item->setDetails(d);
        item->desc()->size();
        items.append(item);
    }
    return items;
}

QStringList standardColumns()
{
    return {QStringLiteral("name"), QStringLiteral("date"), QStringLiteral("size"), QStringLiteral("kind"),
            QStringLiteral("rating"), QStringLiteral("tags")};
}

void sizeColumns(ZKFileOutlineView *view)
{
    const QHash<QString, int> widths{{QStringLiteral("name"), 300}, {QStringLiteral("date"), 150},
                                     {QStringLiteral("size"), 80},  {QStringLiteral("kind"), 150},
                                     {QStringLiteral("rating"), 90}, {QStringLiteral("tags"), 160}};
    // Widths are looked up by the model's column identifier, not by position, so the columns may
    // come in any order. An identifier without an entry gets 120.
    for (int c = 0; c < view->model()->columnCount(); ++c)
        view->header()->resizeSection(
            c, widths.value(view->model()->headerData(c, Qt::Horizontal, ZKOutlineColumnIdentifierRole).toString(), 120));
}

// The model is kept as a plain pointer and not owned, so it has to outlive the delegate's use.
ListDelegate::ListDelegate(ZKFileOutlineModel *model) : m_model(model) {}

ZKCell *ListDelegate::dataCellForColumn(ZKFileOutlineView *view, int column, const QModelIndex &)
{
    return m_cells.cellForColumn(view, column);
}

void ListDelegate::willDisplayCell(ZKFileOutlineView *view, ZKCell *cell, int column, const QModelIndex &index)
{
    const ZKAttributeID attr = ZKAttributes::forIdentifier(view->columnIdentifier(column));
    // The size column alone is aligned to the right. The icon size and button style are read at
    // each call, so a test may change them between two drawings.
    ZKListCellSet::prepare(view, cell, column, index, m_model->itemForIndex(index),
                           {iconSize, attr == ZKAttributeSize ? ZKTextAlignmentRight : ZKTextAlignmentLeft, actionButtonStyle});
}

bool ListDelegate::writeItems(ZKFileOutlineView *, const QModelIndexList &indexes, QMimeData *data)
{
    ZKFileDescList descs;
    // Cleared first, so the list tells of the last drag only. Indexes without an item are passed
    // over, and the names stay recorded even when writing the data fails.
    writtenNames.clear();
    for (const QModelIndex &i : indexes) {
        if (ZKFileServerItemPtr item = m_model->itemForIndex(i)) {
            descs.append(item->desc());
            writtenNames.append(item->desc()->name());
        }
    }
    return ZKDragDropUtils::writeDragDescs(descs, data);
}

} // namespace listfixture
