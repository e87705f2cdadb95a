#pragma once

#include "ZKListCellSet.h"
// A file list as the list view shows one, for the tests and the benchmark: a sample folder of
// documents and folders, the item model over it, and a delegate that supplies and prepares the
// cells (name cell with icon and label plate, text cells for dates, sizes and kinds, stars,
// tag tokens) and records what the view's helper tells it.

#include "ZKFileOutlineModel.h"
#include "ZKOutlineView.h"
#include "ZKFileTableCell.h"
#include "ZKLevelIndicatorCell.h"
#include "ZKTokenFieldCell.h"

#include <QStringList>

namespace listfixture {

struct SampleEntry {
    QString name = {};
    bool folder = false;
    qint64 size = 0;
    int daysAgo = 0;
    QStringList tags = {};   // label names mark labels
    int rating = 0;     // 0–5
};
// Twenty entries a person might keep in a project folder.
QList<SampleEntry> sampleEntries();
// Makes the entries under `root` (sizes and modification times as given) and answers their items,
// details (tags, rating) set, attributes read.
ZKFileServerItemList makeSampleItems(const QString &root, const QList<SampleEntry> &entries);
// Items for `count` plain files named "file 00001.txt"… made under `root` in a few kinds.
ZKFileServerItemList makeManyItems(const QString &root, int count);

class ListDelegate : public ZKFileOutlineViewDelegate {
public:
    explicit ListDelegate(ZKFileOutlineModel *model);

    ZKCell *dataCellForColumn(ZKFileOutlineView *view, int column, const QModelIndex &index) override;
    void willDisplayCell(ZKFileOutlineView *view, ZKCell *cell, int column, const QModelIndex &index) override;
    bool writeItems(ZKFileOutlineView *view, const QModelIndexList &indexes, QMimeData *data) override;

    void tableHelper_sendSelectionChangedNotification() override { ++selectionNotices; }
    void tableHelper_performActionButtonClick() override { events << QStringLiteral("action"); }
    void tableHelper_performIconButtonClick() override { events << QStringLiteral("icon"); }
    void tableHelper_dragStarted() override { events << QStringLiteral("dragStarted"); }
    void tableHelper_dragEnded() override { events << QStringLiteral("dragEnded"); }
    void tableHelper_performDraggedOperation(quint64 op) override { events << QStringLiteral("operation %1").arg(op); }
    bool tableHelper_shouldTrackActionButton() override { return trackActionButton; }
    bool tableHelper_shouldTrackIconButton() override { return trackIconButton; }

    int iconSize = 16;
    int actionButtonStyle = ZKFileTableCell::NoActionButton;
    bool trackActionButton = false;
    bool trackIconButton = false;
    int selectionNotices = 0;
    QStringList events;
    QStringList writtenNames;   // the items of the last drag

private:
    ZKFileOutlineModel *m_model;
    ZKListCellSet m_cells;
};

// The standard columns of the sample list.
QStringList standardColumns();
// Sets widths that fit the columns.
void sizeColumns(ZKFileOutlineView *view);

} // namespace listfixture
