/*
 * Keeps a user-editable toolbar as a list of identifiers, from which the shown actions are rebuilt
 * after each change. Edits go through arrangementEdited(), which rebuilds this bar, saves, and
 * then rebuilds the other loaded bars of the same identifier without saving again. rebuild()
 * carries over the items whose identifiers stay and asks the delegate for the rest; place() turns
 * an entry into an action for the current display mode. While the palette is open, an event filter
 * on the bar's widgets replaces clicking with dragging, and drops come back as inserts or moves.
 * setDelegate() must run first, as it loads the stored or default arrangement.
 */
#include "ZKToolbar.h"

#include "ZKLocalizedString.h"
#include "ZKMenuItem.h"
#include "ZKResponder.h"
#include "ZKToolbarItem.h"
#include "ZKUserDefaults.h"

#include <QActionGroup>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDrag>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>
#include <memory>
#include <optional>

namespace {
const QString kIdentifiersKey = QStringLiteral("TB Item Identifiers");
const QString kDisplayModeKey = QStringLiteral("TB Display Mode");
// A drag from the palette's default-set row carries this instead of one identifier.
const QString kDefaultSetMarker = QStringLiteral("ZKToolbarDefaultSet");
// Set as a property on the mime data object and not as one of its formats, so it is absent from
// data that was not made by dragData().
constexpr const char *kFromIndexProperty = "ZKToolbarFromIndex";
constexpr int kSpaceWidth = 8;
constexpr int kDragDistance = 6;

// Each live toolbar of the process, entered by its constructor and taken out by its destructor; it
// is how bars with one identifier find each other.
QList<ZKToolbar *> &liveToolbars()
{
    static QList<ZKToolbar *> toolbars;
    return toolbars;
}

// What a drag carries: an identifier and, from the bar itself, the index it left.
QMimeData *dragData(const QString &identifier, int fromIndex)
{
    // The caller owns the result until it hands it to a drag. A fromIndex of -1 means that the
    // item does not come from a bar.
    auto *data = new QMimeData;
    data->setData(kZKToolbarItemMimeType, identifier.toUtf8());
    data->setProperty(kFromIndexProperty, fromIndex);
    return data;
}

QString standardLabel(const QString &identifier)
{
    if (identifier == ZKToolbarSeparatorItemIdentifier)
        return ZKLocalizedString(QStringLiteral("Separator"));
    if (identifier == ZKToolbarSpaceItemIdentifier)
        return ZKLocalizedString(QStringLiteral("Space"));
    if (identifier == ZKToolbarFlexibleSpaceItemIdentifier)
        return ZKLocalizedString(QStringLiteral("Flexible Space"));
    // Any other identifier stands for itself, so an entry without an item still has a label.
    return identifier;
}
} // namespace

// One place in the arrangement. It exists even when nothing can be shown for it, so indexes into
// the entries, the stored list and itemIdentifiers() always agree.
struct ZKToolbar::Entry {
    QString identifier;
    ZKToolbarItem *item = nullptr;     // owned; null for standard items and for nothing to show
    QPointer<QAction> placed;          // the bar's action for it; null when it shows nothing
    // The action that places the item's view, kept with the item: a view taken out of the bar is
    // hidden, and an action made anew for a hidden view would keep it hidden.
    QPointer<QWidgetAction> viewAction;
};

struct ZKToolbar::Private {
    QList<Entry> entries;
    QPointer<QDialog> palette;
    // True while the palette dialog exists; the event filter lets ordinary clicks through only
    // when this is false.
    bool customizing = false;
    // Set once an arrangement was read. Until then, edits made in bars of the same identifier do
    // not reach this one.
    bool loaded = false;
    QPoint pressPos;
    // The entry under the last left press while customizing, or -1 when no drag may start from it.
    int pressIndex = -1;
};

ZKToolbar::ZKToolbar(const QString &identifier, QWidget *parent) : QToolBar(parent), d(new Private), m_identifier(identifier)
{
    setObjectName(identifier);
    setMovable(false);
    setFloatable(false);
    setAcceptDrops(true);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    liveToolbars().append(this);
}

ZKToolbar::~ZKToolbar()
{
    // Leaves the list first, so that a lookup during the destruction no longer returns this bar.
    liveToolbars().removeAll(this);
    // The actions of the views go with the bar, after the items.
    for (Entry &e : d->entries)
        delete e.item;
    // Must come before d is deleted: the dialog's destroyed signal runs a handler that writes
    // d->customizing.
    if (d->palette)
        delete d->palette;
    delete d;
}

QString ZKToolbar::configurationKey(const QString &identifier)
{
    return QStringLiteral("ZKToolbar Configuration ") + identifier;
}

bool ZKToolbar::isStandardIdentifier(const QString &identifier)
{
    return identifier == ZKToolbarSeparatorItemIdentifier || identifier == ZKToolbarSpaceItemIdentifier ||
           identifier == ZKToolbarFlexibleSpaceItemIdentifier;
}

bool ZKToolbar::isPathIdentifier(const QString &identifier)
{
    return identifier.startsWith(QLatin1Char('/'));
}

QList<ZKToolbar *> ZKToolbar::toolbarsWithIdentifier(const QString &identifier)
{
    // The result is a separate list, so callers can go on looping over it if a rebuild creates or
    // destroys a toolbar.
    QList<ZKToolbar *> out;
    for (ZKToolbar *t : liveToolbars())
        if (t->m_identifier == identifier)
            out << t;
    return out;
}

// ---------------------------------------------------------------------------------------------
// The arrangement

namespace {
// The stored identifiers: null when there is no usable arrangement (nothing stored, or not a list
// of strings).
std::optional<QStringList> storedIdentifiers(const QVariant &stored)
{
    const QVariant list = stored.toMap().value(kIdentifiersKey);
    // An empty list passes and is returned as such: a toolbar from which everything was removed
    // stays empty, while a missing or malformed value brings back the defaults.
    if (list.metaType().id() != QMetaType::QVariantList && list.metaType().id() != QMetaType::QStringList)
        return std::nullopt;
    QStringList out;
    for (const QVariant &v : list.toList()) {
        // One entry that is not a string rejects the whole list instead of leaving gaps in it.
        if (v.metaType().id() != QMetaType::QString)
            return std::nullopt;
        out << v.toString();
    }
    return out;
}
} // namespace

// With a delegate, loads the arrangement and display mode and builds the bar, writing nothing
// back. With null, it destroys the items but keeps the identifiers, so itemIdentifiers() still
// answers.
void ZKToolbar::setDelegate(ZKToolbarDelegate *delegate)
{
    m_delegate = delegate;
    if (!delegate) {
        clear();
        for (Entry &e : d->entries) {
            // The action holds the item's view as its default widget, so it goes before the item,
            // as in rebuild(). viewAction needs no reset because a QPointer clears itself.
            delete e.viewAction.data();
            delete e.item;
            e.item = nullptr;
            e.placed = nullptr;
        }
        return;
    }
    QStringList identifiers;
    const QVariant stored = m_autosaves ? ZKUserDefaults::standardUserDefaults().objectForKey(configurationKey(m_identifier)) : QVariant();
    if (const std::optional<QStringList> list = storedIdentifiers(stored)) {
        // Stored identifiers the delegate no longer knows are dropped silently; separators, spaces
        // and paths need no entry in its list. If nothing remains, the bar is empty, not reset to
        // the defaults.
        const QStringList allowed = delegate->toolbarKnownItemIdentifiers(this);
        for (const QString &id : *list)
            if (isStandardIdentifier(id) || isPathIdentifier(id) || allowed.contains(id))
                identifiers << id;
        const QVariant mode = stored.toMap().value(kDisplayModeKey);
        // Assigned directly, without displayModeChanged or a save; the rebuild below already uses
        // it. A stored number that is neither mode leaves the current one.
        if (mode.isValid() && (mode.toInt() == DisplayModeIconOnly || mode.toInt() == DisplayModeLabelOnly))
            m_displayMode = DisplayMode(mode.toInt());
    } else {
        identifiers = delegate->toolbarDefaultItemIdentifiers(this);
    }
    d->loaded = true;
    rebuild(identifiers);
}

QStringList ZKToolbar::itemIdentifiers() const
{
    QStringList out;
    for (const Entry &e : d->entries)
        out << e.identifier;
    return out;
}

QList<ZKToolbarItem *> ZKToolbar::items() const
{
    QList<ZKToolbarItem *> out;
    for (const Entry &e : d->entries)
        if (e.item)
            out << e.item;
    return out;
}

// Narrower than items(): leaves out what sits in the overflow menu, and yields nothing while the
// whole toolbar is hidden.
QList<ZKToolbarItem *> ZKToolbar::visibleItems() const
{
    QList<ZKToolbarItem *> out;
    for (const Entry &e : d->entries)
        if (e.item && isItemPlaced(e.item))
            out << e.item;
    return out;
}

bool ZKToolbar::isItemPlaced(const ZKToolbarItem *item) const
{
    for (const Entry &e : d->entries) {
        if (e.item != item || !e.placed)
            continue;
        // An item that does not fit goes to the overflow menu: its widget is hidden.
        QWidget *w = widgetForAction(e.placed);
        return isVisible() && w && w->isVisible();
    }
    return false;
}

// Finds the first match when an identifier occurs twice. A null result does not mean that it is
// absent: separators, spaces and paths with nothing to show have no item, yet *outIndex is their
// position. Only -1 there means not found.
ZKToolbarItem *ZKToolbar::itemWithIdentifier(const QString &identifier, int *outIndex) const
{
    for (int i = 0; i < d->entries.size(); ++i)
        if (d->entries.at(i).identifier == identifier) {
            if (outIndex)
                *outIndex = i;
            return d->entries.at(i).item;
        }
    if (outIndex)
        *outIndex = -1;
    return nullptr;
}

int ZKToolbar::indexOfItemWithView(const QWidget *view) const
{
    if (!view)
        return -1;
    for (int i = 0; i < d->entries.size(); ++i) {
        const Entry &e = d->entries.at(i);
        if (e.placed && widgetForAction(e.placed) == view)
            return i;
        // Catches a view that belongs to an item but is not on the bar now, as in the text-only
        // mode, where the menu form is shown instead.
        if (e.item && e.item->hasView() && e.item->view() == view)
            return i;
    }
    return -1;
}

QString ZKToolbar::labelOfItemAtIndex(int index) const
{
    if (index < 0 || index >= d->entries.size())
        return {};
    const Entry &e = d->entries.at(index);
    return e.item ? e.item->label() : standardLabel(e.identifier);
}

// Duplicates are allowed, and the index is clamped: with four entries, 99 appends and -5 inserts
// at the front.
void ZKToolbar::insertItemWithItemIdentifier(const QString &identifier, int index)
{
    QStringList ids = itemIdentifiers();
    ids.insert(qBound(0, index, int(ids.size())), identifier);
    arrangementEdited(ids);
}

void ZKToolbar::removeItemAtIndex(int index)
{
    QStringList ids = itemIdentifiers();
    if (index < 0 || index >= ids.size())
        return;
    ids.removeAt(index);
    arrangementEdited(ids);
}

// Here "to" counts positions after the item was taken out: moving 0 to 2 in A B C D gives B C A D.
// A caller holding a gap from dropIndexAt() must first subtract one when the gap lies behind the
// item.
void ZKToolbar::moveItem(int from, int to)
{
    QStringList ids = itemIdentifiers();
    if (from < 0 || from >= ids.size())
        return;
    const QString id = ids.takeAt(from);
    ids.insert(qBound(0, to, int(ids.size())), id);
    arrangementEdited(ids);
}

// An empty list asks for the default set, so this is no way to empty the bar; removing the last
// item with removeItemAtIndex() is.
void ZKToolbar::setItemIdentifiers(const QStringList &identifiers)
{
    arrangementEdited(identifiers.isEmpty() && m_delegate ? m_delegate->toolbarDefaultItemIdentifiers(this) : identifiers);
}

void ZKToolbar::setDisplayMode(DisplayMode mode)
{
    // Any value other than text-only is taken as icon-only, so no third mode can be stored.
    if (mode != DisplayModeLabelOnly)
        mode = DisplayModeIconOnly;
    if (mode == m_displayMode)
        return;
    m_displayMode = mode;
    // Before loading, only the field changes, and setDelegate() may still replace it with the
    // stored mode.
    if (d->loaded) {
        rebuild(itemIdentifiers());
        save();
        for (ZKToolbar *other : toolbarsWithIdentifier(m_identifier))
            if (other != this && other->d->loaded && other->m_displayMode != mode) {
                // The other bar's field is set directly, not through its setDisplayMode(), which
                // would save again and go round all the bars once more.
                other->m_displayMode = mode;
                other->rebuild(other->itemIdentifiers());
                Q_EMIT other->displayModeChanged(mode);
            }
    }
    Q_EMIT displayModeChanged(mode);
}

void ZKToolbar::setAutosavesConfiguration(bool autosaves)
{
    m_autosaves = autosaves;
}

void ZKToolbar::setShowsBaselineSeparator(bool shows)
{
    m_showsBaselineSeparator = shows;
    setStyleSheet(shows ? QString() : QStringLiteral("QToolBar { border: none; }"));
}

void ZKToolbar::arrangementEdited(const QStringList &identifiers)
{
    rebuild(identifiers);
    save();
    // Every other toolbar of the same identifier shows the same arrangement at once.
    for (ZKToolbar *other : toolbarsWithIdentifier(m_identifier))
        if (other != this && other->d->loaded && other->itemIdentifiers() != identifiers)
            other->rebuild(identifiers);
}

void ZKToolbar::save()
{
    // Turning autosave off stops only the storing; open bars of the same identifier still follow
    // each other's edits.
    if (!m_autosaves)
        return;
    QVariantMap stored;
    stored.insert(kIdentifiersKey, itemIdentifiers());
    stored.insert(kDisplayModeKey, int(m_displayMode));
    ZKUserDefaults::standardUserDefaults().setObject(configurationKey(m_identifier), stored);
}

// Takes the bar apart and builds it again from the list. Items move from the old entries to the
// new ones; what is left in the old list at the end was not wanted again and is deleted.
void ZKToolbar::rebuild(const QStringList &identifiers)
{
    // Items of identifiers that stay are kept (their views keep their state); others go.
    QList<Entry> old = d->entries;
    d->entries.clear();
    QList<QAction *> ownButtons;
    // The plain buttons are made anew by place(), so their old actions are deleted here. View
    // actions and menu forms do not carry the mark and outlive clear(), because they belong to
    // items that may stay.
    for (const Entry &o : old)
        if (o.placed && o.placed->property("ZKToolbarOwnButton").toBool())
            ownButtons << o.placed;
    clear();
    qDeleteAll(ownButtons);
    for (const QString &id : identifiers) {
        Entry e;
        e.identifier = id;
        if (!isStandardIdentifier(id)) {
            for (Entry &o : old)
                if (o.identifier == id && o.item) {
                    e.item = o.item;
                    e.viewAction = o.viewAction;
                    // Taking the item out of the old entry keeps the last loop from deleting it.
                    // It also keeps duplicates apart: for the list X X with one old X, the first
                    // reuses it and the second asks the delegate for another item.
                    o.item = nullptr;
                    o.viewAction = nullptr;
                    break;
                }
            if (!e.item && m_delegate) {
                e.item = m_delegate->toolbarItemForItemIdentifier(this, id, true);
                if (e.item) {
                    // The bar deletes its items itself, so no parent may own them as well.
                    e.item->setParent(nullptr);
                    // Comes before place(), so whatever the delegate sets on the item here is
                    // already in the label, icon and tool tip read there. Kept items are not
                    // announced again.
                    m_delegate->toolbarWillAddItem(this, e.item);
                }
            }
        }
        // Must precede the append: place() may fill e.viewAction, and the list stores a copy of e.
        e.placed = place(e);
        d->entries.append(e);
    }
    for (Entry &o : old) {
        // The action goes with the view it holds, then the item.
        delete o.viewAction.data();
        delete o.item;
    }
    Q_EMIT arrangementChanged();
}

// Makes or reuses the action for one entry, adds it at the end of the bar and returns it, or null
// when there is nothing to show. As it only appends, entries must be placed in order.
QAction *ZKToolbar::place(Entry &e)
{
    QAction *placed = nullptr;
    if (e.identifier == ZKToolbarSeparatorItemIdentifier) {
        placed = addSeparator();
    } else if (e.identifier == ZKToolbarSpaceItemIdentifier || e.identifier == ZKToolbarFlexibleSpaceItemIdentifier) {
        auto *space = new QWidget;
        if (e.identifier == ZKToolbarSpaceItemIdentifier)
            space->setFixedWidth(kSpaceWidth);
        else
            space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        placed = addWidget(space);
    } else if (!e.item) {
        return nullptr;   // nothing to show (a path that is gone): the place is kept
    } else if (m_displayMode == DisplayModeLabelOnly) {
        // The menu form, carrying the identifier.
        QAction *form = e.item->menuFormRepresentation();
        // An item without a menu form of its own gets the standard one. If there is still none,
        // the entry stays in the list with nothing placed.
        if (!form) {
            e.item->setStandardMenuForm();
            form = e.item->menuFormRepresentation();
        }
        if (form) {
            form->setData(e.identifier);
            form->setText(e.item->label());
            form->setIcon({});
            addAction(form);
            // The bar is icon-only as a whole and the form has just lost its icon, so its button
            // is switched to text individually.
            if (auto *button = qobject_cast<QToolButton *>(widgetForAction(form)))
                button->setToolButtonStyle(Qt::ToolButtonTextOnly);
            placed = form;
        }
    } else if (e.item->hasView() && e.item->view()) {
        // Created once per item and reused by later rebuilds, including after a spell in text-only
        // mode, when the view is off the bar.
        if (!e.viewAction) {
            e.viewAction = new QWidgetAction(this);
            e.viewAction->setDefaultWidget(e.item->view());
        }
        addAction(e.viewAction);
        placed = e.viewAction;
    } else {
        ZKToolbarItem *item = e.item;
        auto *button = new QAction(item->image(), item->label(), this);
        button->setProperty("ZKToolbarOwnButton", true);
        button->setToolTip(item->toolTip().isEmpty() ? item->label() : item->toolTip());
        button->setEnabled(item->isEnabled());
        // The item is the context here and the button in the next connection, so the link ends
        // with whichever side is deleted first and neither lambda meets a dead pointer.
        connect(button, &QAction::triggered, item, [item, button] { item->sendAction(button); });
        connect(item, &ZKToolbarItem::changed, button, [item, button] {
            button->setEnabled(item->isEnabled());
            button->setText(item->label());
            button->setIcon(item->image());
        });
        addAction(button);
        placed = button;
    }
    if (placed) {
        placed->setProperty(kZKToolbarItemIdentifierProperty, e.identifier);
        // The identifier goes on the widget as well as on the action. The filter is what lets the
        // palette mode catch presses on buttons and embedded views before they act on them.
        if (QWidget *w = widgetForAction(placed)) {
            w->setProperty(kZKToolbarItemIdentifierProperty, e.identifier);
            w->installEventFilter(this);
        }
    }
    if (e.item)
        e.item->setChainStart(window());
    return placed;
}

// ---------------------------------------------------------------------------------------------
// The context menu and the palette

QMenu *ZKToolbar::makeContextMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    auto *modes = new QActionGroup(menu);
    const std::pair<const char *, DisplayMode> choices[] = {{"Icon Only", DisplayModeIconOnly}, {"Text Only", DisplayModeLabelOnly}};
    for (const auto &[title, mode] : choices) {
        QAction *a = menu->addAction(ZKLocalizedString(QString::fromLatin1(title)));
        a->setCheckable(true);
        a->setChecked(m_displayMode == mode);
        a->setActionGroup(modes);
        // The mode is copied into a capture of its own because a structured binding cannot be
        // captured directly before C++20.
        connect(a, &QAction::triggered, this, [this, mode = mode] { setDisplayMode(mode); });
    }
    menu->addSeparator();
    QAction *customize = menu->addAction(ZKLocalizedString(QStringLiteral("Customize Toolbar…")));
    customize->setEnabled(m_allowsUserCustomization && m_delegate);
    connect(customize, &QAction::triggered, this, &ZKToolbar::runCustomizationPalette);
    if (m_delegate && m_delegate->appendAcceptsDroppedItemsItem(this)) {
        QAction *add = menu->addAction(ZKLocalizedString(QStringLiteral("Add Custom Items…")));
        ZKSetMenuItemAction(add, QStringLiteral("addCustomToolbarItems:"));
        // Checked once, as the menu is built, against the same chain that will perform the action:
        // it starts at the window, with the menu item as sender.
        add->setEnabled(ZKResponderChain::validate(QStringLiteral("addCustomToolbarItems:"), add, window()));
        connect(add, &QAction::triggered, this, [this, add] { ZKResponderChain::tryToPerform(QStringLiteral("addCustomToolbarItems:"), add, window()); });
    }
    menu->addSeparator();
    QAction *hide = menu->addAction(ZKLocalizedString(QStringLiteral("Hide Toolbar")));
    // Through the toolbar's own toggle, so that the window hears that the person hid it.
    connect(hide, &QAction::triggered, this, [this] {
        if (toggleViewAction()->isChecked())
            toggleViewAction()->trigger();
        else
            setVisible(false);
    });
    return menu;
}

void ZKToolbar::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = makeContextMenu(this);
    // popup() returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
    event->accept();
}

QWidget *ZKToolbar::customizationPalette() const
{
    return d->palette;
}

namespace {
// The palette's list: its rows drag their identifier (the default-set row the whole set).
class PaletteList : public QListWidget {
public:
    using QListWidget::QListWidget;

protected:
    QMimeData *mimeData(const QList<QListWidgetItem *> &items) const override
    {
        if (items.isEmpty())
            return nullptr;
        // Only the first selected row is dragged. The -1 marks it as coming from outside the bar,
        // so dropping it inserts and does not move.
        return dragData(items.first()->data(Qt::UserRole).toString(), -1);
    }
    QStringList mimeTypes() const override { return {kZKToolbarItemMimeType}; }
};
} // namespace

// Opens the palette, or brings the open one forward; a bar has at most one. Closing the dialog
// deletes it, and that ends the customizing state.
void ZKToolbar::runCustomizationPalette()
{
    if (!m_delegate || !m_allowsUserCustomization)
        return;
    if (d->palette) {
        d->palette->raise();
        d->palette->activateWindow();
        return;
    }
    auto *dialog = new QDialog(window());
    dialog->setObjectName(QStringLiteral("toolbarPalette"));
    dialog->setWindowTitle(ZKLocalizedString(QStringLiteral("Customize Toolbar")));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(dialog);
    layout->addWidget(new QLabel(ZKLocalizedString(QStringLiteral("Drag your favorite items into the toolbar…")), dialog));
    auto *list = new PaletteList(dialog);
    list->setObjectName(QStringLiteral("paletteItems"));
    list->setViewMode(QListView::IconMode);
    list->setResizeMode(QListView::Adjust);
    list->setMovement(QListView::Static);
    list->setDragEnabled(true);
    list->setDragDropMode(QAbstractItemView::DragOnly);
    list->setGridSize(QSize(110, 64));
    for (const QString &id : m_delegate->toolbarAllowedItemIdentifiers(this)) {
        // Items for single paths are left out of the palette, though they may stand in the bar.
        if (isPathIdentifier(id))
            continue;
        QString label = standardLabel(id);
        QIcon icon;
        if (!isStandardIdentifier(id))
            if (std::unique_ptr<ZKToolbarItem> sample{m_delegate->toolbarItemForItemIdentifier(this, id, false)}) {
                label = sample->paletteLabel().isEmpty() ? sample->label() : sample->paletteLabel();
                icon = sample->image();
            }
        auto *row = new QListWidgetItem(icon, label, list);
        row->setData(Qt::UserRole, id);
    }
    layout->addWidget(list, 1);
    layout->addWidget(new QLabel(ZKLocalizedString(QStringLiteral("…or drag the default set into the toolbar.")), dialog));
    auto *defaults = new PaletteList(dialog);
    defaults->setObjectName(QStringLiteral("paletteDefaultSet"));
    defaults->setDragEnabled(true);
    defaults->setDragDropMode(QAbstractItemView::DragOnly);
    defaults->setMaximumHeight(40);
    auto *set = new QListWidgetItem(ZKLocalizedString(QStringLiteral("Default Set")), defaults);
    // Dropped on the bar, the marker replaces the whole arrangement instead of adding one item.
    set->setData(Qt::UserRole, kDefaultSetMarker);
    layout->addWidget(defaults);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::close);
    layout->addWidget(buttons);
    // Tied to destruction and not to a button, so it holds however the dialog goes away.
    connect(dialog, &QObject::destroyed, this, [this] { d->customizing = false; });
    d->palette = dialog;
    d->customizing = true;
    dialog->resize(560, 420);
    dialog->show();
}

// ---------------------------------------------------------------------------------------------
// Dragging items in, within and out

int ZKToolbar::dropIndexAt(const QPoint &pos) const
{
    // Before the first entry whose widget's middle lies right of the point.
    for (int i = 0; i < d->entries.size(); ++i) {
        const Entry &e = d->entries.at(i);
        QWidget *w = e.placed ? widgetForAction(e.placed) : nullptr;
        if (w && w->isVisible() && pos.x() < w->geometry().center().x())
            return i;
    }
    return int(d->entries.size());
}

void ZKToolbar::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasFormat(kZKToolbarItemMimeType))
        event->acceptProposedAction();
    else
        QToolBar::dragEnterEvent(event);
}

void ZKToolbar::dragMoveEvent(QDragMoveEvent *event)
{
    if (event->mimeData()->hasFormat(kZKToolbarItemMimeType))
        event->acceptProposedAction();
    else
        QToolBar::dragMoveEvent(event);
}

void ZKToolbar::dropEvent(QDropEvent *event)
{
    const QMimeData *data = event->mimeData();
    if (!data->hasFormat(kZKToolbarItemMimeType)) {
        QToolBar::dropEvent(event);
        return;
    }
    const QString identifier = QString::fromUtf8(data->data(kZKToolbarItemMimeType));
    const QVariant from = data->property(kFromIndexProperty);
    const int index = dropIndexAt(event->position().toPoint());
    event->acceptProposedAction();
    if (identifier == kDefaultSetMarker) {
        setItemIdentifiers({});
        return;
    }
    // Only a drag that began in this very bar is a move. One from another toolbar goes on to the
    // insert below, and since it was accepted, the other bar keeps its own item.
    if (from.isValid() && from.toInt() >= 0 && data->property("ZKToolbarSource").value<QObject *>() == this) {
        const int f = from.toInt();
        // The gap was counted with the item still in place, whereas moveItem() counts without it.
        // Dropping B of A B C D at the far end has f 1 and gap 4, so moveItem(1, 3) gives A C D B.
        // A gap at or before the item needs no change.
        moveItem(f, index > f ? index - 1 : index);
        // The drag's source removes nothing after a move within the bar.
        const_cast<QMimeData *>(data)->setProperty("ZKToolbarMoved", true);
        return;
    }
    insertItemWithItemIdentifier(identifier, index);
}

// Acts only while the palette is open. It then swallows left presses, mouse moves, releases and
// double clicks on the bar's widgets, so no button fires and no view reacts.
bool ZKToolbar::eventFilter(QObject *watched, QEvent *event)
{
    // While the palette is open, items are dragged: within the bar they move, out of it they go.
    auto *w = qobject_cast<QWidget *>(watched);
    if (!d->customizing || !w)
        return QToolBar::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *me = static_cast<QMouseEvent *>(event);
        if (me->button() != Qt::LeftButton)
            break;
        // Global coordinates, as the later moves are compared in the same system.
        d->pressPos = me->globalPosition().toPoint();
        d->pressIndex = -1;
        for (int i = 0; i < d->entries.size(); ++i)
            if (d->entries.at(i).placed && widgetForAction(d->entries.at(i).placed) == w)
                d->pressIndex = i;
        return true;   // no clicks while customising
    }
    case QEvent::MouseMove: {
        auto *me = static_cast<QMouseEvent *>(event);
        // The distance is the sum of both axes: 3 across and 2 down make 5 and are still ignored,
        // 3 and 3 make 6 and start the drag.
        if (d->pressIndex < 0 || (me->globalPosition().toPoint() - d->pressPos).manhattanLength() < kDragDistance)
            return true;
        const int from = d->pressIndex;
        // Cleared before the drag loop, so that moves arriving during or after it do not start a
        // second drag.
        d->pressIndex = -1;
        QMimeData *data = dragData(d->entries.at(from).identifier, from);
        data->setProperty("ZKToolbarSource", QVariant::fromValue(static_cast<QObject *>(this)));
        QPointer<QMimeData> guard = data;
        auto *drag = new QDrag(w);
        drag->setMimeData(data);
        drag->setPixmap(w->grab());
        // Blocks until the drop. A drop on this bar rebuilds it meanwhile, so the widget may be
        // gone when this returns; only the index and the result may be used afterwards. Any
        // accepted drop, here or on another bar, leaves the entry alone.
        const Qt::DropAction result = drag->exec(Qt::MoveAction);
        if (result == Qt::IgnoreAction)
            removeItemAtIndex(from);   // dragged out of the bar
        return true;
    }
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        d->pressIndex = -1;
        return true;
    default:
        break;
    }
    return QToolBar::eventFilter(watched, event);
}

void ZKToolbar::resizeEvent(QResizeEvent *event)
{
    QToolBar::resizeEvent(event);
}
