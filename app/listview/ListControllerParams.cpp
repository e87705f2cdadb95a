/*
 * Builds the list's column catalogue and ties each optional column to a getter and setter of the
 * list options model through one table of member pointers. The flags are read from and written to
 * whatever options model the controller answers at that moment, so no flag is held here. The
 * header menu is made once and refilled each time it opens. A column chosen there passes through
 * columnMenuAction, while a sort item is sent up the responder chain. The two functions at the end
 * turn column widths into a string and back.
 */
#include "ListControllerParams.h"

#include "ZKLevelIndicatorCell.h"
#include "ZKListViewOptionsModel.h"
#include "ZKResponder.h"

#include <QAction>
#include <QMenu>
#include <algorithm>

namespace {
// Pairs an identifier with pointers to member functions, so that one loop or lookup serves all the
// optional columns instead of a branch for each.
struct Flag {
    const char *identifier;
    bool (ZKListViewOptionsModel::*get)() const;
    void (ZKListViewOptionsModel::*set)(bool);
};
// In the order columns() answers the shown identifiers.
const Flag kFlags[] = {
    {"date", &ZKListViewOptionsModel::dateModifiedColumn, &ZKListViewOptionsModel::setDateModifiedColumn},
    {"size", &ZKListViewOptionsModel::sizeColumn, &ZKListViewOptionsModel::setSizeColumn},
    {"cdate", &ZKListViewOptionsModel::dateCreatedColumn, &ZKListViewOptionsModel::setDateCreatedColumn},
    {"added", &ZKListViewOptionsModel::dateAddedColumn, &ZKListViewOptionsModel::setDateAddedColumn},
    {"lastOpened", &ZKListViewOptionsModel::dateLastOpenedColumn, &ZKListViewOptionsModel::setDateLastOpenedColumn},
    {"kind", &ZKListViewOptionsModel::kindColumn, &ZKListViewOptionsModel::setKindColumn},
    {"version", &ZKListViewOptionsModel::versionColumn, &ZKListViewOptionsModel::setVersionColumn},
    {"label", &ZKListViewOptionsModel::labelColumn, &ZKListViewOptionsModel::setLabelColumn},
    {"path", &ZKListViewOptionsModel::pathColumn, &ZKListViewOptionsModel::setPathColumn},
    {"comment", &ZKListViewOptionsModel::commentsColumn, &ZKListViewOptionsModel::setCommentsColumn},
    {"access", &ZKListViewOptionsModel::accessColumn, &ZKListViewOptionsModel::setAccessColumn},
    {"owner", &ZKListViewOptionsModel::ownerColumn, &ZKListViewOptionsModel::setOwnerColumn},
    {"group", &ZKListViewOptionsModel::groupColumn, &ZKListViewOptionsModel::setGroupColumn},
    {"extension", &ZKListViewOptionsModel::extensionColumn, &ZKListViewOptionsModel::setExtensionColumn},
    {"parent", &ZKListViewOptionsModel::parentColumn, &ZKListViewOptionsModel::setParentColumn},
    {"itemInfo", &ZKListViewOptionsModel::itemInfoColumn, &ZKListViewOptionsModel::setItemInfoColumn},
    {"application", &ZKListViewOptionsModel::applicationColumn, &ZKListViewOptionsModel::setApplicationColumn},
    {"tags", &ZKListViewOptionsModel::tagsColumn, &ZKListViewOptionsModel::setTagsColumn},
    {"rating", &ZKListViewOptionsModel::ratingColumn, &ZKListViewOptionsModel::setRatingColumn},
};
// Searches the table from the front. Null means that the column has no flag, which is so for
// "name" as well as for an unknown identifier; callers use this as the test for an optional
// column.
const Flag *flagFor(const QString &identifier)
{
    for (const Flag &f : kFlags)
        if (identifier == QLatin1String(f.identifier))
            return &f;
    return nullptr;
}
} // namespace

std::unique_ptr<ListControllerParams> ListControllerParams::paramsWithController(ListControllerParamsController *controller)
{
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<ListControllerParams>(new ListControllerParams(controller));
}

// The controller is not owned and must outlive this object; the methods that use it accept null.
// The specs are appended in catalogue order, which differs from the flag order: "size" is sixth
// here but second in kFlags.
ListControllerParams::ListControllerParams(ListControllerParamsController *controller) : m_controller(controller)
{
    // Takes the header's alignment before the cells', as specWithName does, although ZKColumnSpec
    // stores them the other way round.
    auto add = [this](const char *title, const char *id, int width, ZKTextAlignment header, ZKTextAlignment cells) {
        m_specs.append(ZKColumnSpec::specWithName(QString::fromUtf8(title), QString::fromUtf8(id), header, cells, width));
    };
    constexpr ZKTextAlignment L = ZKTextAlignmentLeft, R = ZKTextAlignmentRight;
    add("Name", "name", 250, L, L);
    add("Date Modified", "date", 155, L, L);
    add("Date Created", "cdate", 155, L, L);
    add("Date Added", "added", 155, L, L);
    add("Date Last Opened", "lastOpened", 155, L, L);
    add("Size", "size", 70, R, R);
    add("Kind", "kind", 200, L, L);
    add("Version", "version", 50, L, L);
    add("Label", "label", 100, L, L);
    add("Path", "path", 400, L, L);
    add("Comments", "comment", 100, L, L);
    add("Access", "access", 100, L, L);
    add("Owner", "owner", 100, L, L);
    add("Group", "group", 100, L, L);
    add("Extension", "extension", 50, L, L);
    add("Parent", "parent", 100, L, L);
    add("Info", "itemInfo", 50, L, L);
    add("Application", "application", 50, L, L);
    add("Tags", "tags", 100, L, L);
    // The one column whose header and cells are aligned differently.
    add("Rating", "rating", ZKLevelIndicatorCell::kFullWidth, L, R);   // all five stars
}

// Defined here because the header only declares QMenu, and deleting it through the unique_ptr
// needs the full type.
ListControllerParams::~ListControllerParams() = default;

// The answer points into m_specs, so do not keep it across addColumnSpec, which may move the
// entries. If an identifier was added twice, the first entry wins.
const ZKColumnSpec *ListControllerParams::columnSpecWithID(const QString &identifier) const
{
    for (const ZKColumnSpec &s : m_specs)
        if (s.identifier == identifier)
            return &s;
    return nullptr;
}

const QStringList &ListControllerParams::optionalColumnOrder()
{
    // Built from kFlags on the first call and kept, so a new row in the table shows up here
    // without further work.
    static const QStringList order = [] {
        QStringList out;
        for (const Flag &f : kFlags)
            out << QString::fromUtf8(f.identifier);
        return out;
    }();
    return order;
}

const QStringList &ListControllerParams::resetOrder()
{
    // Holds the same identifiers as kFlags, but with "size" after "label" instead of second. This
    // list is written by hand: a column added to kFlags has to be added here too.
    static const QStringList order{
        QStringLiteral("date"),    QStringLiteral("cdate"),  QStringLiteral("added"),    QStringLiteral("lastOpened"),
        QStringLiteral("kind"),    QStringLiteral("version"), QStringLiteral("label"),   QStringLiteral("size"),
        QStringLiteral("path"),    QStringLiteral("comment"), QStringLiteral("access"),  QStringLiteral("owner"),
        QStringLiteral("group"),   QStringLiteral("extension"), QStringLiteral("parent"), QStringLiteral("itemInfo"),
        QStringLiteral("application"), QStringLiteral("tags"), QStringLiteral("rating")};
    return order;
}

QStringList ListControllerParams::columns() const
{
    QStringList out;
    // The shared pointer keeps the options model alive while its flags are read. Without a
    // controller or options the answer is an empty list.
    const auto options = m_controller ? m_controller->listViewOptionsModel() : nullptr;
    if (!options)
        return out;
    // The call binds tighter than .*, so the member access needs its own parentheses.
    for (const Flag &f : kFlags)
        if (((*options).*f.get)())
            out << QString::fromUtf8(f.identifier);
    return out;
}

// Answers false for "name", for an unknown identifier and when there are no options, so false
// alone does not prove that a column was turned off.
bool ListControllerParams::flagForColumnID(const QString &identifier) const
{
    const Flag *f = flagFor(identifier);
    const auto options = m_controller ? m_controller->listViewOptionsModel() : nullptr;
    return f && options && ((*options).*f->get)();
}

// Does nothing when the identifier has no flag or there are no options.
void ListControllerParams::setFlag(bool flag, const QString &identifier)
{
    const Flag *f = flagFor(identifier);
    const auto options = m_controller ? m_controller->listViewOptionsModel() : nullptr;
    if (f && options)
        ((*options).*f->set)(flag);
}

void ListControllerParams::columnMenuAction(const QString &identifier)
{
    // Checked before the switch, so that an identifier without a flag does not give the folder
    // options of its own.
    if (!flagFor(identifier) || !m_controller)
        return;
    // Read before the switch, because the options in force may be another model afterwards.
    // setFlag asks the controller again and so writes to the new one. If "size" was on, the
    // folder's options get it turned off, whatever value they started with.
    const bool was = flagForColumnID(identifier);
    m_controller->switchToDirectoryViewOptions();
    setFlag(!was, identifier);
}

// The menu stays owned by this object, and later calls return the same one; callers must not
// delete it.
QMenu *ListControllerParams::headerContextualMenu()
{
    if (!m_menu) {
        m_menu = std::make_unique<QMenu>();
        QFont font = m_menu->font();
        font.setPointSizeF(12);
        m_menu->setFont(font);
        // The menu is both sender and context, so the connection ends with it, and the captured
        // this outlives the menu it owns.
        QObject::connect(m_menu.get(), &QMenu::aboutToShow, m_menu.get(), [this] { menuNeedsUpdate(m_menu.get()); });
    }
    return m_menu.get();
}

void ListControllerParams::menuNeedsUpdate(QMenu *menu)
{
    // Also deletes the actions of the previous opening, since the menu is their parent; pointers
    // to them must not be kept.
    menu->clear();
    QAction *heading = menu->addAction(QStringLiteral("Columns"));
    heading->setEnabled(false);
    QList<QAction *> items;
    for (const ZKColumnSpec &spec : m_specs) {
        auto *a = new QAction(QStringLiteral("    ") + spec.name, menu);
        a->setData(spec.identifier);
        a->setCheckable(true);
        if (spec.identifier == QLatin1String("name")) {
            // Always shown; it cannot be chosen.
            a->setChecked(true);
            a->setEnabled(false);
        } else {
            // setChecked does not emit triggered, so filling the menu toggles no column.
            a->setChecked(flagForColumnID(spec.identifier));
            const QString id = spec.identifier;
            QObject::connect(a, &QAction::triggered, menu, [this, id] { columnMenuAction(id); });
        }
        items << a;
    }
    // Sorted before they are added, since a menu shows its actions in the order of insertion. The
    // indent is the same for all and does not affect the order; "Name" is sorted in among the
    // others.
    std::sort(items.begin(), items.end(),
              [](QAction *a, QAction *b) { return a->text().localeAwareCompare(b->text()) < 0; });
    menu->addActions(items);
    menu->addSeparator();
    appendSortItems(menu, m_controller ? m_controller->responderView() : nullptr);
}

void ListControllerParams::appendSortItems(QMenu *menu, QWidget *target)
{
    const QString indent = QStringLiteral("    ");
    // Becomes null if the widget is destroyed while the menu still exists. The click handler holds
    // its own copy and then does nothing.
    QPointer<QWidget> start(target);
    const auto addItem = [&](const QString &title, const QString &command, const QVariant &data) {
        // The data is set and the action made checkable before validate sees it, so that the
        // responder can tell the items of one command apart and check the right one.
        auto *a = new QAction(indent + title, menu);
        a->setData(data);
        a->setCheckable(true);
        // The responder that takes the command says whether it is enabled and checks it.
        a->setEnabled(start && ZKResponderChain::validate(command, a, start));
        QObject::connect(a, &QAction::triggered, menu, [a, command, start] {
            if (start)
                ZKResponderChain::tryToPerform(command, a, start);
        });
        return a;
    };
    menu->addAction(QStringLiteral("Sort Direction"))->setEnabled(false);
    // Both directions send the same command; only the data, true or false, tells them apart.
    const QString direction = QStringLiteral("sortAscendingAction:");
    menu->addAction(addItem(QStringLiteral("Sort Ascending"), direction, true));
    menu->addAction(addItem(QStringLiteral("Sort Descending"), direction, false));
    menu->addAction(QStringLiteral("Sort by"))->setEnabled(false);
    // The numbers are what the command's receiver gets, so they must stay with their titles. They
    // follow neither the catalogue order nor the order in the menu, and 16 is not used.
    static const QList<std::pair<const char *, int>> kSortBy{
        {"Name", 1},     {"Date Modified", 2}, {"Date Created", 3}, {"Size", 4},         {"Kind", 5},
        {"Version", 6},  {"Label", 7},         {"Path", 8},         {"Access", 9},       {"Owner", 10},
        {"Group", 11},   {"Extension", 12},    {"Parent", 13},      {"Info", 14},        {"Application", 15},
        {"Comments", 17}, {"Tags", 18},        {"Rating", 19},      {"Date Added", 20},  {"Date Last Opened", 21}};
    QList<std::pair<QString, int>> byTitle;
    for (const auto &[title, order] : kSortBy)
        byTitle.append({QString::fromUtf8(title), order});
    // Each number moves along with its title, so sorting by the displayed text does not change
    // what an item sends.
    std::sort(byTitle.begin(), byTitle.end(),
              [](const auto &a, const auto &b) { return a.first.localeAwareCompare(b.first) < 0; });
    for (const auto &[title, order] : byTitle)
        menu->addAction(addItem(title, QStringLiteral("sortByAction:"), order));
}

// For "date:155/size:x/bad" the result is date with 155 and size with -1; "bad" has no colon and
// is skipped. Order and duplicates are kept.
QList<ZKColumnLayoutEntry> parseColumnLayout(const QString &layout)
{
    QList<ZKColumnLayoutEntry> out;
    if (layout.isEmpty())
        return out;
    for (const QString &entry : layout.split(QLatin1Char('/'))) {
        const QStringList parts = entry.split(QLatin1Char(':'));
        if (parts.size() != 2 || parts[0].isEmpty())
            continue;
        bool ok = false;
        // toInt answers 0 on failure, so ok is needed to tell a written 0 from text that is no
        // number, which becomes -1. The range of the width is not checked here.
        const int width = parts[1].toInt(&ok);
        out.append({parts[0], ok ? width : -1});
    }
    return out;
}

// Writes the form that parseColumnLayout reads, such as "name:250/date:155". Identifiers are not
// escaped and so must contain neither ":" nor "/". An empty list gives an empty string.
QString columnLayoutString(const QList<ZKColumnLayoutEntry> &columns)
{
    QStringList parts;
    for (const auto &c : columns)
        parts << QStringLiteral("%1:%2").arg(c.identifier).arg(c.width);
    return parts.join(QLatin1Char('/'));
}
