/*
 * Lends out five reusable cells and loads the chosen one with the state of a single listed item.
 * dataCell() picks the cell for a row and column; prepareRow() then fills it, through
 * prepareGroup() for the whole-row column and through prepare() for a real one. Because rows share
 * these cells, a fill must also overwrite what the previous item left behind. textAttributes() and
 * groupFont() settle the fonts on the way, and nameToolTip() works backwards: it has the view
 * prepare a name cell and asks it whether the text was cut.
 */
#include "ZKListCellSet.h"

#include "ZKFileMetadata.h"
#include "ZKFileOutlineHelper.h"
#include "ZKFileOutlineView.h"
#include "ZKFileServerAttributes.h"
#include "ZKIconImager.h"
#include "ZKOutlineView.h"
#include "QOFoundation.h"

ZKListCellSet::ZKListCellSet()
{
    ratingCell.setEditable(true);
    groupCell.setGroupCell(true);
}

QFont ZKListCellSet::groupFont(const QFont &font)
{
    QFont f = QOFont::boldFont(font);
    const QFont plain = QOFont::normalFont(font);
    // A Qt font answers -1 for the unit its size was not given in, so points are tried first and
    // pixels second. A 10 point list gives headings of 9 points, a 13 pixel one qRound(11.7) = 12
    // pixels. The qMax keeps a tiny font at 1, because setPixelSize() refuses zero.
    if (plain.pointSizeF() > 0)
        f.setPointSizeF(plain.pointSizeF() * kGroupFontScale);
    else if (plain.pixelSize() > 0)
        f.setPixelSize(qMax(1, qRound(plain.pixelSize() * kGroupFontScale)));
    return f;
}

void ZKListCellSet::prepareGroup(ZKFileOutlineView *view, ZKFileTableCell *c, qint64 row, const ZKFileServerItemPtr &item,
                                 const Look &look)
{
    if (!item || !c)
        return;
    c->setIconImager(nullptr);
    c->setDisableTextDrawing(false);
    c->setActionButtonStyle(ZKFileTableCell::NoActionButton);
    c->setLabels({});
    c->setGroupCell(true);
    c->setFirstGroupCell(row == 0);
    ZKTextAttributes attributes;
    attributes.color = look.groupTextColor.isValid() ? look.groupTextColor : view->palette().color(QPalette::WindowText);
    attributes.font = groupFont(look.font ? *look.font : view->font());
    attributes.useRelativeDates = look.useRelativeDates;
    // The attribute is the one the item names through groupAttributeID(), not a column's, since a
    // heading belongs to no column.
    c->setTextImage(item->textImageForAttributeID(item->groupAttributeID(), QColor(), {}, true, look.shadowed, true, 1,
                                                  ZKTextAlignmentLeft, true, attributes));
}

ZKTextAttributes ZKListCellSet::textAttributes(const ZKFileServerItem &item, ZKAttributeID attribute, const Look &look,
                                              const QFont &viewFont)
{
    ZKTextAttributes attributes = item.attributesForID(attribute, look.alignment, look.settings.get());
    // The list's font, with the styles the listing's settings give this item.
    QFont font = look.font ? *look.font : viewFont;
    // Of the item's own font only the bold and italic flags survive; family and size stay the
    // list's. The flags are only ever added, so a list font that is already bold stays bold for
    // plain items too.
    if (attributes.font.bold())
        font.setBold(true);
    if (attributes.font.italic())
        font.setItalic(true);
    attributes.font = font;
    attributes.useRelativeDates = look.useRelativeDates;
    return attributes;
}

// The pointer leads to a member of this set: the caller does not own it, and it is valid only as
// long as the set. The next row asking for the same column gets the same cell, so finish with one
// row before preparing another.
ZKCell *ZKListCellSet::dataCell(ZKFileOutlineView *view, int column, const ZKFileServerItemPtr &item)
{
    if (column < 0)
        return item && item->isGroupHeader() ? &groupCell : nullptr;
    return cellForColumn(view, column);
}

void ZKListCellSet::prepareRow(ZKFileOutlineView *view, ZKCell *cell, int column, const QModelIndex &index,
                               const ZKFileServerItemPtr &item, const Look &groupLook, const Look &columnLook)
{
    if (!item || !cell)
        return;
    // The cast is unchecked: for column -1 the cell must be the one dataCell() gave, which is
    // groupCell.
    if (column < 0)
        prepareGroup(view, static_cast<ZKFileTableCell *>(cell), view->rowForIndex(index), item, groupLook);
    else
        prepare(view, cell, column, index, item, columnLook);
}

QString ZKListCellSet::nameToolTip(ZKFileOutlineView *view, const QModelIndex &index, const ZKFileServerItemPtr &item)
{
    // Whatever the column: the name when the name column shows it shortened.
    if (!item || !item->desc() || item->isGroupHeader())
        return {};
    const int nameColumn = view->helper()->nameColumnIndex();
    const qint64 row = view->rowForIndex(index);
    // The name cell holds whichever row was prepared last, so the view must prepare it for this
    // row before it can tell about truncation. Without a name column, or with a cell of another
    // type, `name` is null and the item counts as not shortened.
    auto *name = nameColumn < 0 ? nullptr : dynamic_cast<ZKFileTableCell *>(view->preparedCellAtColumn(nameColumn, row));
    item->setNameBeingDisplayedWithAnEllipsis(name && name->isTextTruncatedInFrame(view->frameOfCellAtColumn(nameColumn, row)));
    return item->nameBeingDisplayedWithAnEllipsis() ? item->desc()->displayName() : QString();
}

ZKCell *ZKListCellSet::cellForColumn(ZKFileOutlineView *view, int column)
{
    if (column < 0)
        return nullptr;
    const QString id = view->columnIdentifier(column);
    if (id == QLatin1String("name"))
        return &nameCell;
    if (id == QLatin1String("rating"))
        return &ratingCell;
    if (id == QLatin1String("tags"))
        return &tagsCell;
    // Any other identifier shares the plain text cell, so a new column needs a branch above only
    // if it draws with a cell of its own.
    return &textCell;
}

void ZKListCellSet::prepare(ZKFileOutlineView *view, ZKCell *cell, int column, const QModelIndex &index,
                            const ZKFileServerItemPtr &item, const Look &look)
{
    if (!item)
        return;
    const ZKAttributeID attr = ZKAttributes::forIdentifier(view->columnIdentifier(column));
    // Both flags are set on every fill, as textCell serves several columns. In a list with one
    // column that column is first and last at once.
    cell->setFirstColumn(column == 0);
    cell->setLastColumn(column == view->numberOfColumns() - 1);
    // Labels come from the item's tags, already read off the main thread, never from the file.
    const QStringList tags = item->valueForAttributeID(ZKAttributeTags).toStringList();
    // Set before the branches below, because the rating and tag cells return early and need their
    // labels as well.
    cell->setLabels(QOTags::labelsInTags(tags));
    // The type of the cell, not the attribute, selects the branch. The unchecked cast further down
    // relies on this: whatever gets past both tests must be a ZKFileTableCell.
    if (auto *rating = dynamic_cast<ZKLevelIndicatorCell *>(cell)) {
        rating->setIntValue(item->valueForAttributeID(ZKAttributeRating).toInt());
        return;
    }
    if (auto *tokens = dynamic_cast<ZKTokenFieldCell *>(cell)) {
        tokens->setTextColor(look.textColor);
        tokens->setFont(QOFont::normalFont(look.font ? *look.font : view->font()));
        tokens->setTokens(tags);
        return;
    }
    auto *c = static_cast<ZKFileTableCell *>(cell);
    c->setGroupCell(item->isGroupHeader());
    c->setActionButtonStyle(ZKFileTableCell::NoActionButton);
    c->setDrawBackgroundHighlightColor(false);
    c->setDrawIconSelected(false);
    c->setDrawForDragImage(view->helper()->drawCellsForDragImage());
    // The icon and drop state go back to neutral here, as only the name column sets them again
    // below.
    c->setIconImager(nullptr);
    c->setDropTargetDrawState(ZKFileTableCell::NotDropTarget);
    bool shadow = false;
    if (attr == ZKAttributeName) {
        c->setIconSize(unsigned(look.iconSize));
        auto *outline = qobject_cast<ZKOutlineView *>(view);
        // The test for a real row matters because -1 means no target: an index mapping to row -1
        // would otherwise match it. A view that is not a ZKOutlineView shows no drop target.
        if (outline && outline->dragTargetIndex() >= 0 && outline->dragTargetIndex() == view->rowForIndex(index))
            c->setDropTargetDrawState(outline->drawDragTargetIndexSelected() ? ZKFileTableCell::DropTargetFlashing
                                                                             : ZKFileTableCell::DropTarget);
        c->setIconImager(ZKIconImager::iconImager(item, look.iconSize));
        if (!c->drawForDragImage())
            c->setActionButtonStyle(look.actionButtonStyle);
        c->setDrawBackgroundHighlightColor(!c->drawForDragImage());
        shadow = look.shadowed;
    }
    if (attr == ZKAttributeName && !look.showText) {
        // Icons only: the name column draws no text, the other columns still do.
        c->setTextImage(nullptr);
    } else {
        ZKTextAttributes attributes = textAttributes(*item, attr, look, view->font());
        // The look's colour wins in every column. Without one, the name keeps the colour the item
        // gave it, while other columns take the palette's dimmer placeholder colour in place of
        // the item's.
        if (look.textColor.isValid())
            attributes.color = look.textColor;
        else if (attr != ZKAttributeName)
            attributes.color = view->palette().color(QPalette::PlaceholderText);
        c->setTextImage(item->textImageForAttributeID(attr, QColor(), {}, attr == ZKAttributeName, shadow, true, 1,
                                                      look.alignment, true, attributes));
    }
    c->setDisableTextDrawing(false);
}
