#pragma once
// The cells a file list draws with (name, plain text, rating stars, tag tokens, and the heading
// of a group drawn across its row) and how a row's cell is prepared from its listed item. Every
// list of files (the list view, the find results) prepares its cells this way; only the look
// below differs between them.

#include "ZKFileServerItem.h"
#include "ZKFileServerSettings.h"
#include "ZKFileTableCell.h"
#include "ZKLevelIndicatorCell.h"
#include "ZKTokenFieldCell.h"

#include <QModelIndex>
#include <optional>

class ZKFileOutlineView;

class ZKListCellSet {
public:
    // A group heading's font is the list's bold font at this part of the plain font's size.
    static constexpr double kGroupFontScale = 0.9;

    struct Look {
        int iconSize = 16;
        ZKTextAlignment alignment = ZKTextAlignmentLeft;   // of the column's text
        int actionButtonStyle = ZKFileTableCell::NoActionButton;
        std::optional<QFont> font = {};   // the list's font; none: the view's
        QColor textColor = {};            // of the texts and tags; invalid: the items' own
        QColor groupTextColor = {};       // of group headings; invalid: the palette's window text
        bool showText = true;             // off: the name column shows only icons
        bool shadowed = false;            // names drawn with a shadow
        bool useRelativeDates = true;     // "Today", "Yesterday" in date columns
        // The listing's settings: bold folders, italic links, dimmed invisible items (see
        // ZKFileServerItem::attributesForID); none: every text plain.
        ZKFileServerSettingsPtr settings = {};
    };

    ZKListCellSet();

    // The cell for a column by its identifier; null for the whole-row column (-1).
    ZKCell *cellForColumn(ZKFileOutlineView *view, int column);
    // The cell of a row's column, where the whole-row column (-1) is the heading of a group row
    // (null for any other row).
    ZKCell *dataCell(ZKFileOutlineView *view, int column, const ZKFileServerItemPtr &item);
    // Fills the cell dataCell() gave: a group's heading with `groupLook`, a column's cell with
    // `columnLook`.
    static void prepareRow(ZKFileOutlineView *view, ZKCell *cell, int column, const QModelIndex &index,
                           const ZKFileServerItemPtr &item, const Look &groupLook, const Look &columnLook);
    // The tool tip of a row: the full name when the name column shows it shortened, else none.
    static QString nameToolTip(ZKFileOutlineView *view, const QModelIndex &index, const ZKFileServerItemPtr &item);
    // Fills `cell` for the item shown at `index` in `column`.
    static void prepare(ZKFileOutlineView *view, ZKCell *cell, int column, const QModelIndex &index,
                        const ZKFileServerItemPtr &item, const Look &look);
    // Fills the heading cell of a group drawn across row `row`.
    static void prepareGroup(ZKFileOutlineView *view, ZKFileTableCell *cell, qint64 row, const ZKFileServerItemPtr &item,
                             const Look &look);
    // The font, colour and styles of an item's text in a column: the look's font (else the
    // view's) with the styles the look's settings give the item.
    static ZKTextAttributes textAttributes(const ZKFileServerItem &item, ZKAttributeID attribute, const Look &look,
                                           const QFont &viewFont);
    // The font of group headings for the list's font.
    static QFont groupFont(const QFont &font);

    ZKFileTableCell nameCell;
    ZKFileTableCell textCell;
    ZKLevelIndicatorCell ratingCell;
    ZKTokenFieldCell tagsCell;
    ZKFileTableCell groupCell;
};
