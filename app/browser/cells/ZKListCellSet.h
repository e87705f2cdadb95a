#pragma once
// The four cells a file list draws with (name, plain text, rating stars, tag tokens) and how a
// row's cell is prepared from its listed item. Every list of files (the list view, the find
// results) prepares its cells this way; only the look below differs between them.

#include "ZKFileServerItem.h"
#include "ZKFileTableCell.h"
#include "ZKLevelIndicatorCell.h"
#include "ZKTokenFieldCell.h"

#include <QModelIndex>

class ZKFileOutlineView;

class ZKListCellSet {
public:
    struct Look {
        int iconSize = 16;
        int alignment = 0;   // of the column's text: 0 left, 1 right, 2 centre
        int actionButtonStyle = ZKFileTableCell::NoActionButton;
    };

    ZKListCellSet();

    // The cell for a column by its identifier; null for the whole-row column (-1).
    ZKCell *cellForColumn(ZKFileOutlineView *view, int column);
    // Fills `cell` for the item shown at `index` in `column`.
    static void prepare(ZKFileOutlineView *view, ZKCell *cell, int column, const QModelIndex &index,
                        const ZKFileServerItemPtr &item, const Look &look);

    ZKFileTableCell nameCell;
    ZKFileTableCell textCell;
    ZKLevelIndicatorCell ratingCell;
    ZKTokenFieldCell tagsCell;
};
