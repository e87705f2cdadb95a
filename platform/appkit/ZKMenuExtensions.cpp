/*
 * Gives plain QMenu trees validation before they show, a common performer for keystrokes, and
 * alternate items that replace a neighbour while a modifier is held. The state lives on the Qt
 * objects: a controller child of each installed menu holds the callbacks, and dynamic properties
 * on the actions hold flags and key equivalents. Opening a menu installs its submenus, validates
 * its items and applies the held modifiers; closing it hides the alternates again. Keystrokes of
 * hidden alternates are caught by an application-wide filter and go to performKeyEquivalent(),
 * which finds the controller by climbing from the item through its menus.
 */
#include "ZKMenuExtensions.h"

#include "ZKMenuItem.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHash>
#include <QKeyEvent>
#include <QMenu>
#include <QSet>
#include <QPointer>

namespace {

// The validator and performer of an installed menu; lives as the menu's child.
class MenuController : public QObject {
public:
    MenuController(QMenu *menu, ZKMenuExtensions::Validator validate, ZKMenuExtensions::Performer perform)
        : QObject(menu), validate(std::move(validate)), perform(std::move(perform))
    {
        // The class has no Q_OBJECT, so this name is what findChild() recognises it by; no other
        // direct child of the menu may bear it.
        setObjectName(QStringLiteral("ZKMenuController"));
    }
    ZKMenuExtensions::Validator validate;
    ZKMenuExtensions::Performer perform;
};

MenuController *controllerOf(const QMenu *menu)
{
    // Submenus can be children of the menu, and a recursive search could return a submenu's
    // controller for its parent.
    return menu ? menu->findChild<MenuController *>(QStringLiteral("ZKMenuController"), Qt::FindDirectChildrenOnly) : nullptr;
}

// The controller of the item's menu; a submenu not opened yet answers through the menus above it.
MenuController *controllerOf(const QAction *item, int depth = 0)
{
    for (QObject *o : item->associatedObjects()) {
        auto *menu = qobject_cast<QMenu *>(o);
        if (!menu)
            continue;
        if (MenuController *c = controllerOf(menu))
            return c;
        // The action that opens a submenu belongs to the menu above, so each call climbs one
        // level. The limit stops the climb after eight levels, even if menus were linked in a
        // circle.
        if (depth < 8 && menu->menuAction())
            if (MenuController *c = controllerOf(menu->menuAction(), depth + 1))
                return c;
    }
    return nullptr;
}

QKeySequence keyOf(const QKeyEvent *e)
{
    return QKeySequence(e->keyCombination());
}

// Alternates are hidden most of the time, and Qt ignores the shortcuts of hidden actions: their
// keystrokes are caught here, before they reach the focus widget, and sent to the item.
class AlternateKeys : public QObject {
public:
    static AlternateKeys &instance()
    {
        // Made and installed at the first use, which must come after the application object
        // exists.
        static AlternateKeys *keys = [] {
            auto *k = new AlternateKeys;
            qApp->installEventFilter(k);
            return k;
        }();
        return *keys;
    }
    // The raw pointer serves only as the lookup key; the QPointer tells whether the action still
    // lives. An action destroyed without remove() is dropped when a later keystroke walks the
    // table.
    void add(QAction *item) { m_items.insert(item, item); }
    void remove(QAction *item) { m_items.remove(item); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
            return false;
        if (!watched->isWidgetType() || qobject_cast<QMenu *>(watched))
            return false;
        auto *e = static_cast<QKeyEvent *>(event);
        const QKeySequence key = keyOf(e);
        for (auto it = m_items.begin(); it != m_items.end();) {
            QAction *item = it.value();
            if (!item) {
                it = m_items.erase(it);
                continue;
            }
            if (!item->isVisible() && !ZKMenuExtensions::keyEquivalent(item).isEmpty() && ZKMenuExtensions::keyEquivalent(item) == key) {
                if (event->type() == QEvent::ShortcutOverride) {
                    e->accept();   // the key press comes to us, not to a shortcut of the focus widget
                    return true;
                }
                ZKMenuExtensions::performKeyEquivalent(item);
                // Leaves the loop at once: the performer may add or remove alternates, which would
                // invalidate the iterator.
                return true;
            }
            ++it;
        }
        return false;
    }

private:
    QHash<QAction *, QPointer<QAction>> m_items;
};

// Watches the open menu for the modifiers that show alternates.
class ModifierWatcher : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
            auto *e = static_cast<QKeyEvent *>(event);
            if (e->key() == Qt::Key_Alt || e->key() == Qt::Key_Meta || e->key() == Qt::Key_Super_L || e->key() == Qt::Key_Super_R) {
                // The cast holds because install() puts this filter on menus only.
                ZKMenuExtensions::applyModifiers(static_cast<QMenu *>(watched), e->modifiers());
                return true;   // the menu would close for Alt; here it shows the alternates
            }
        }
        return false;
    }
};

} // namespace

namespace ZKMenuExtensions {

void install(QMenu *menu, Validator validate, Performer perform)
{
    // A menu that already has a controller is left alone, so each opening can call install() on
    // the same submenus without stacking filters and connections.
    if (!menu || controllerOf(menu))
        return;
    auto *controller = new MenuController(menu, validate, perform);
    // The watcher belongs to the controller and the controller to the menu, so all of it goes away
    // with the menu.
    menu->installEventFilter(new ModifierWatcher(controller));
    QObject::connect(menu, &QMenu::aboutToShow, controller, [menu, validate, perform] {
        // Looked for at each opening, so a submenu added since the last time is installed before
        // it can open itself.
        for (QAction *a : menu->actions())
            if (a->menu())
                install(a->menu(), validate, perform);
        updateMenu(menu);
        // A modifier held since before the opening sends no new key press to the watcher, so the
        // keyboard is asked.
        applyModifiers(menu, QGuiApplication::queryKeyboardModifiers());
    });
    QObject::connect(menu, &QMenu::aboutToHide, controller, [menu] {
        // AlternateKeys answers for hidden alternates only, and Qt ignores the shortcut of a
        // hidden partner, so both would miss their keystrokes if the swap outlived the menu.
        applyModifiers(menu, Qt::NoModifier);
        // Closed, every item takes its keystroke and is validated then.
        for (QAction *a : menu->actions())
            if (!ZKMenuItemAction(a).isEmpty())
                a->setEnabled(true);
    });
}

void updateMenu(QMenu *menu)
{
    MenuController *controller = controllerOf(menu);
    if (!controller || !controller->validate)
        return;
    for (QAction *a : menu->actions())
        if (!ZKMenuItemAction(a).isEmpty())
            a->setEnabled(controller->validate(a));
        else if (isPlaceholder(a))
            a->setEnabled(a->menu() != nullptr);
}

void updateAll(const QList<QMenu *> &menus)
{
    for (QMenu *menu : menus) {
        // Does nothing for a menu without a controller, but its submenus are still visited below.
        updateMenu(menu);
        QList<QMenu *> submenus;
        for (QAction *a : menu->actions())
            if (a->menu())
                submenus.append(a->menu());
        updateAll(submenus);
    }
}

void setAlternate(QAction *item, bool alternate, Qt::KeyboardModifier modifier)
{
    // Must be set before the setKeyEquivalent() call at the end, which reads it to choose between
    // a shortcut and text in the label.
    item->setProperty("ZKAlternate", alternate);
    item->setProperty("ZKAlternateModifier", int(modifier));
    if (alternate) {
        AlternateKeys::instance().add(item);
        item->setVisible(false);
    } else {
        AlternateKeys::instance().remove(item);
        item->setVisible(true);
    }
    // The action's own shortcut would fight the caught keystroke: the key equivalent is kept aside.
    setKeyEquivalent(item, keyEquivalent(item));
}

bool isAlternate(const QAction *item)
{
    return item && item->property("ZKAlternate").toBool();
}

Qt::KeyboardModifier alternateModifier(const QAction *item)
{
    const QVariant v = item->property("ZKAlternateModifier");
    return v.isValid() ? Qt::KeyboardModifier(v.toInt()) : Qt::AltModifier;
}

QAction *partnerOf(QAction *alternate)
{
    for (QObject *o : alternate->associatedObjects()) {
        auto *menu = qobject_cast<QMenu *>(o);
        if (!menu)
            continue;
        const QList<QAction *> items = menu->actions();
        // Walks back past other alternates, so several in a row share one partner: in [A,
        // alternate B, alternate C], C at index 2 skips B and gets A. A separator met first means
        // there is no partner.
        for (qsizetype i = items.indexOf(alternate) - 1; i >= 0; --i)
            if (!isAlternate(items[i]))
                return items[i]->isSeparator() ? nullptr : items[i];
    }
    return nullptr;
}

void applyModifiers(QMenu *menu, Qt::KeyboardModifiers modifiers)
{
    for (QAction *a : menu->actions()) {
        if (!isAlternate(a))
            continue;
        // Tests a single flag, so holding Alt and Shift also shows an alternate that asks for Alt.
        const bool held = modifiers.testFlag(alternateModifier(a));
        QAction *partner = partnerOf(a);
        if (partner && held && partner->isVisible())
            partner->setVisible(false);
        a->setVisible(held);
        if (partner && !held)
            partner->setVisible(true);
    }
}

void setKeyEquivalent(QAction *item, const QKeySequence &key)
{
    // For an alternate this property is the only place that keeps the key as a sequence, since its
    // shortcut is cleared below.
    item->setProperty("ZKKeyEquivalent", key);
    if (isAlternate(item)) {
        // Shown in the menu as text after a tab, so that Qt registers no shortcut for it.
        item->setShortcut({});
        // Drops the key text of an earlier call: "Open\tAlt+O" goes back to "Open" before the new
        // key is added.
        QString title = item->text().section(QLatin1Char('\t'), 0, 0);
        if (!key.isEmpty())
            title += QLatin1Char('\t') + key.toString(QKeySequence::NativeText);
        item->setText(title);
    } else {
        item->setText(item->text().section(QLatin1Char('\t'), 0, 0));
        item->setShortcut(key);
        // Lets the shortcut work from any window of the application, not just the one that holds
        // the menu.
        if (!key.isEmpty())
            item->setShortcutContext(Qt::ApplicationShortcut);
    }
}

QKeySequence keyEquivalent(const QAction *item)
{
    const QVariant v = item->property("ZKKeyEquivalent");
    // Items that never went through setKeyEquivalent() answer with their plain shortcut.
    return v.isValid() ? v.value<QKeySequence>() : item->shortcut();
}

bool performKeyEquivalent(QAction *item)
{
    MenuController *controller = item ? controllerOf(item) : nullptr;
    if (!controller) {
        // Outside an installed menu an item validates through being enabled. An item whose
        // trigger comes back here has nobody else to act for it.
        static QSet<QAction *> triggering;
        // If the triggered handler calls back here for the same item, the set already contains it,
        // so the nested call beeps and returns false instead of recursing without end.
        if (item && item->isEnabled() && !triggering.contains(item)) {
            triggering.insert(item);
            item->trigger();
            triggering.remove(item);
            return true;
        }
        QApplication::beep();
        return false;
    }
    // A missing validator counts as a yes, a missing performer as a refusal; the performer runs
    // only after validation.
    const bool acted = (!controller->validate || controller->validate(item)) && controller->perform && controller->perform(item);
    if (!acted)
        QApplication::beep();
    return acted;
}

bool isPlaceholder(const QAction *item)
{
    return item->property("ZKPlaceholder").toBool();
}

void setPlaceholder(QAction *item)
{
    item->setProperty("ZKPlaceholder", true);
    // Stays disabled until updateMenu() finds a submenu on it.
    item->setEnabled(false);
}

void cleanSeparators(QMenu *menu)
{
    const QList<QAction *> items = menu->actions();
    QAction *pending = nullptr;   // a separator that waits for a visible item after it
    bool seenItem = false;
    // [separator, A, separator, separator, B, separator] loses the first (no item seen yet), the
    // fourth (one is already pending) and the last (still pending at the end), which leaves [A,
    // separator, B].
    for (QAction *a : items) {
        if (a->isSeparator()) {
            if (!seenItem || pending) {
                menu->removeAction(a);
                // Deleted only when the menu owns it; a separator owned elsewhere is just taken
                // out.
                if (a->parent() == menu)
                    delete a;
            } else {
                pending = a;
            }
            continue;
        }
        // A hidden plain item does not justify a separator; a hidden alternate does, as it may
        // appear while the menu is open.
        if (!a->isVisible() && !isAlternate(a))
            continue;
        seenItem = true;
        pending = nullptr;
    }
    if (pending) {
        menu->removeAction(pending);
        if (pending->parent() == menu)
            delete pending;
    }
}

void removeAllItemsAfterIndex(QMenu *menu, int index)
{
    const QList<QAction *> items = menu->actions();
    // The item at `index` stays. An index of -1 empties the menu, and one at or past the last item
    // removes nothing.
    for (qsizetype i = items.size() - 1; i > index; --i) {
        QAction *a = items[i];
        menu->removeAction(a);
        if (a->parent() == menu)
            delete a;
    }
}

void copyMenuItems(const QMenu *from, QMenu *to)
{
    for (QAction *a : from->actions()) {
        if (a->isSeparator()) {
            to->addSeparator();
            continue;
        }
        QAction *copy = nullptr;
        if (a->menu()) {
            QMenu *sub = to->addMenu(a->icon(), a->text());
            copyMenuItems(a->menu(), sub);
            copy = sub->menuAction();
        } else {
            // Signal connections are not copied: a handler connected to the original does not hear
            // this action.
            copy = new QAction(a->icon(), a->text(), to);
            to->addAction(copy);
        }
        copy->setData(a->data());
        copy->setEnabled(a->isEnabled());
        copy->setCheckable(a->isCheckable());
        copy->setChecked(a->isChecked());
        // The alternate flags are left out of this list because setAlternate() below must also
        // register the copy and hide it.
        for (const char *name : {"ZKTag", "ZKAction", "ZKState", "ZKKeyEquivalent"})
            if (a->property(name).isValid())
                copy->setProperty(name, a->property(name));
        // Taken from the original, so a plain shortcut without the property is carried over too.
        // It comes before setAlternate(), which turns the shortcut into label text.
        if (!a->menu())
            setKeyEquivalent(copy, keyEquivalent(a));
        if (isAlternate(a))
            setAlternate(copy, true, alternateModifier(a));
    }
}

} // namespace ZKMenuExtensions
