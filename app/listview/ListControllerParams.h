#pragma once
// The column catalogue of the file lists: the fixed name column and nineteen optional columns,
// each shown when its flag in the list options is on, and the header menu that turns them on and
// off. Any owner of a file list that adopts ListControllerParamsController can use it (the list
// view controller, the find window's results).

#include "ZKTextAlignment.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <memory>

class QMenu;
class QWidget;
class ZKListViewOptionsModel;

// One column of the catalogue.
struct ZKColumnSpec {
    QString name;          // header title
    QString identifier;    // the listing attribute shown
    ZKTextAlignment alignment = ZKTextAlignmentLeft;   // of the column's cells
    ZKTextAlignment headerAlignment = ZKTextAlignmentLeft;
    int width = 0;

    static ZKColumnSpec specWithName(const QString &name, const QString &identifier, ZKTextAlignment headerAlignment,
                                     ZKTextAlignment alignment, int width)
    {
        return ZKColumnSpec{name, identifier, alignment, headerAlignment, width};
    }
};

class ListControllerParamsController {
public:
    virtual ~ListControllerParamsController() = default;
    // The list options in force (null when the owner shows no list options).
    virtual std::shared_ptr<ZKListViewOptionsModel> listViewOptionsModel() const = 0;
    // Gives the shown folder options of its own before a change.
    virtual void switchToDirectoryViewOptions() = 0;
    // The view that receives the sort commands of the header menu.
    virtual QWidget *responderView() const = 0;
};

class ListControllerParams {
public:
    // Column widths a person can give.
    static constexpr int kMinColumnWidth = 50;
    static constexpr int kMaxColumnWidth = 50000;

    static std::unique_ptr<ListControllerParams> paramsWithController(ListControllerParamsController *controller);
    ~ListControllerParams();

    const QList<ZKColumnSpec> &columnSpecs() const { return m_specs; }
    int numColumnSpecs() const { return int(m_specs.size()); }
    const ZKColumnSpec &columnSpec(int index) const { return m_specs.at(index); }
    void addColumnSpec(const ZKColumnSpec &spec) { m_specs.append(spec); }
    // The catalogue entry with the identifier, or null.
    const ZKColumnSpec *columnSpecWithID(const QString &identifier) const;

    // The optional columns whose flag is on, in the catalogue's flag order; never "name".
    QStringList columns() const;
    bool flagForColumnID(const QString &identifier) const;
    void setFlag(bool flag, const QString &identifier);
    // Toggles the column: the shown folder first gets options of its own.
    void columnMenuAction(const QString &identifier);

    // The header's menu, rebuilt each time it opens (menuNeedsUpdate): the columns, a separator,
    // then the sort items.
    QMenu *headerContextualMenu();
    void menuNeedsUpdate(QMenu *menu);
    // Appends the sort items: the direction ("Sort Ascending", "Sort Descending", which send
    // "sortAscendingAction:" with true or false as data), then the attributes to sort by (which
    // send "sortByAction:" with the sort number as data), each under a disabled heading. Their
    // commands start at `target` and travel up its responder chain, which also checks the items
    // that stand for the listing's sort.
    static void appendSortItems(QMenu *menu, QWidget *target);

    // Every optional identifier in the order columns() answers them.
    static const QStringList &optionalColumnOrder();
    // The order in which the list adds columns turned on together.
    static const QStringList &resetOrder();

private:
    explicit ListControllerParams(ListControllerParamsController *controller);
    ListControllerParamsController *m_controller;
    QList<ZKColumnSpec> m_specs;
    std::unique_ptr<QMenu> m_menu;
};

// ---- The layout string: "id:width/id:width/…" ----
struct ZKColumnLayoutEntry {
    QString identifier;
    int width = 0;
};
// The usable entries of a layout string, in order; entries without exactly one ":", with an empty
// identifier or a width that is not a number are left out.
QList<ZKColumnLayoutEntry> parseColumnLayout(const QString &layout);
QString columnLayoutString(const QList<ZKColumnLayoutEntry> &columns);
