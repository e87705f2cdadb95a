#pragma once
// The columns of a list: the optional columns its options turn on, their order and widths from the
// layout string, the layout string written back when the person moves or resizes a column, and the
// room the name column is lent while the columns leave part of the view empty.
//
// Owned by its ListViewController and working on the controller's view and model; the controller
// hands it the header's signals. Main thread only.

#include "ListControllerParams.h"

#include <QString>
#include <QStringList>
#include <memory>

class ListOutlineModel;
class ListView;
class ListViewController;
class QPoint;

class ListColumnsController {
public:
    explicit ListColumnsController(ListViewController &controller);
    ~ListColumnsController();
    ListColumnsController(const ListColumnsController &) = delete;
    ListColumnsController &operator=(const ListColumnsController &) = delete;

    // The catalogue of columns and the header's menu, made on first use.
    ListControllerParams *params();
    const ZKColumnSpec *columnSpecWithID(const QString &identifier) { return params()->columnSpecWithID(identifier); }
    // Shows the columns the options turn on and hides the others, then orders and sizes them.
    void resetColumnsWithPrefs();
    // Adds or removes one column as the options say; answers whether it changed.
    bool resetColumn(const QString &identifier);
    // Orders and sizes the shown columns as the options' layout string says.
    void rearrangeAndResizeColumns();
    QString columnLayoutString() const;
    // Writes the layout string into the options when it changed.
    void updateColumnLayout();
    // Gives a shown column another header title; nothing for a column that is not shown.
    void setColumnHeader(const QString &identifier, const QString &title);
    // The identifiers of the columns in their visual order.
    QStringList shownColumns() const;
    // A column's width as stored in the layout (the name column's without the room it is lent).
    int columnWidth(const QString &identifier) const;
    // The width the list needs to show its shown columns whole (the name column without the room
    // it was lent), with its frame and vertical scroll bar.
    int preferredWidth() const;
    // The width a column is added with: the catalogue's, or more where typical values of the
    // column (dates, sizes, kinds) need more in the list's font.
    int defaultColumnWidth(const ZKColumnSpec &spec) const;
    // When the columns leave part of the view empty, the name column takes that room (and gives
    // it back when the view shrinks or another column grows); the layout keeps its own width.
    void fitNameColumn();
    // Whether the columns are being set from the options or the catalogue rather than by the person.
    bool isApplyingColumns() const { return m_applyingColumns; }

    // ---- The header's signals ----
    void columnsChanged();
    void columnResized(int logical, int oldSize, int newSize);
    void headerMenuRequested(const QPoint &pos);

private:
    ListView *view() const;
    ListOutlineModel *model() const;
    int logicalColumnFor(const QString &identifier) const;
    // The view's width less that of every other shown column.
    int roomForColumn(int logical) const;

    ListViewController &m_controller;
    std::unique_ptr<ListControllerParams> m_params;
    bool m_applyingColumns = false;
    int m_nameSpare = 0;        // room lent to the name column beyond its own width
    bool m_fittingName = false;
};
