/*
 * Lists the menus as an outline of commands with their shortcuts, and turns a key press on the
 * selected row into that command's new shortcut. m_items ties each row to its menu action, and
 * recording, restoring and redrawing go through it. A key press passes intercept(), keyForEvent()
 * and the checks in keyFilter_handleKeyEvent(); then setKey() updates the menu item, store() hands
 * the change to ZKMenuKeyManager and reloadRow() redraws the row. Below the outline, the
 * constructor ties pop-ups and switches to the user defaults, the function key model and the
 * scheme handlers.
 */
#include "ZKKeyboardPrefsView.h"

#include "ZKKeyboardLayout.h"
#include "ZKMenuExtensions.h"
#include "ZKMenuKeyManager.h"
#include "ZKPrefsBinding.h"
#include "ZKSchemeHandlers.h"
#include "ZKSimpleAlert.h"
#include "ZKUserDefaults.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// Compared with the single UTF-16 unit of a key from keyForEvent(); a longer key counts as 0 there
// and matches none of these.
constexpr char16_t kBackspace = 0x0008;
constexpr char16_t kDelete = 0x007F;
constexpr char16_t kEscape = 0x001B;
constexpr char16_t kForwardDelete = 0xF728;

bool isNavigationKey(int key)
{
    switch (key) {
    case Qt::Key_Up: case Qt::Key_Down: case Qt::Key_Left: case Qt::Key_Right:
    case Qt::Key_Home: case Qt::Key_End: case Qt::Key_PageUp: case Qt::Key_PageDown:
        return true;
    default:
        return false;
    }
}

// Keys without a character of their own: the function keys, arrows, paging and forward delete.
bool isFunctionKey(int key)
{
    return (key >= Qt::Key_F1 && key <= Qt::Key_F35) || isNavigationKey(key) || key == Qt::Key_Delete || key == Qt::Key_Insert
           || key == Qt::Key_Help;
}

// F1 merely carries the modifiers through the conversion, which takes a whole key sequence; the
// key half of the answer is dropped.
quint64 modifierBits(Qt::KeyboardModifiers modifiers)
{
    return ZKMenuKeyEntry::keyAndModifiers(QKeySequence(QKeyCombination(modifiers, Qt::Key_F1))).second;
}

void beep()
{
    QApplication::beep();
}
} // namespace

ZKKeyboardPrefsView::ZKKeyboardPrefsView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("keyboardView"));
    auto *layout = new QVBoxLayout(this);
    m_outline = new QTreeWidget(this);
    m_outline->setObjectName(QStringLiteral("outlineView"));
    m_outline->setHeaderLabels({tr("Menu"), tr("Shortcut")});
    // The first column takes the spare width, so the shortcut column keeps its 150 pixels.
    m_outline->header()->setStretchLastSection(false);
    m_outline->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_outline->header()->resizeSection(1, 150);
    m_outline->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(m_outline, 1);
    m_restore = new QPushButton(this);
    m_restore->setObjectName(QStringLiteral("restoreDefaultButton"));
    auto *restoreRow = new QHBoxLayout;
    restoreRow->addStretch(1);
    restoreRow->addWidget(m_restore);
    layout->addLayout(restoreRow);
    connect(m_restore, &QPushButton::clicked, this,
            [this] { restoreDefault(QGuiApplication::keyboardModifiers().testFlag(Qt::AltModifier)); });
    connect(m_outline, &QTreeWidget::itemSelectionChanged, this, &ZKKeyboardPrefsView::updateRestoreTitle);

    // What Return and Enter do in a browser: index 1 renames.
    auto *form = new QFormLayout;
    // Ties one pop-up to a boolean default in both directions. Its handlers run after the
    // constructor has returned, so they capture key and box by value. Choices are stored on
    // activated, which Qt emits for the person's choice and not for setCurrentIndex(), so a value
    // that came from the defaults is not written back.
    auto popUp = [&](const QString &key, const QString &label) {
        auto *box = new QComboBox(this);
        box->setObjectName(key);
        box->addItems({tr("Opens the selection"), tr("Renames the selection")});
        box->setCurrentIndex(ZKUserDefaults::standardUserDefaults().boolForKey(key) ? 1 : 0);
        connect(box, &QComboBox::activated, this, [key](int index) { ZKUserDefaults::standardUserDefaults().setBool(key, index == 1); });
        ZKUserDefaults::standardUserDefaults().observeKey(box, key, [box](const QVariant &value) {
            const QSignalBlocker quiet(box);
            box->setCurrentIndex(value.toBool() ? 1 : 0);
        });
        form->addRow(label, box);
        return box;
    };
    m_returnKey = popUp(kZKReturnKeyStartsRename, tr("Return key:"));
    m_enterKey = popUp(kZKEnterKeyStartsRename, tr("Enter key:"));

    // The global keys: a pop-up of the choices beside the switch that turns the key on.
    using Setter = bool (ZKFKeyPrefModel::*)(const ZKFKeyPrefItem &);
    // Builds one row; the setter is a member pointer, so both global keys share the same handler.
    // A current key that is not in the list gives index -1, which leaves the pop-up without a
    // choice.
    auto globalKey = [&](const QString &key, const QString &label, const ZKFKeyPrefItem &current, Setter setter) {
        auto *row = new QHBoxLayout;
        const QString enabledKey = key + QStringLiteral("Enabled");
        // The switch follows its key when it is changed elsewhere.
        QCheckBox *enabled = ZKPrefsBinding::checkBox(this, enabledKey, tr("On"));
        auto *box = new QComboBox(this);
        box->setObjectName(key);
        const QList<ZKFKeyPrefItem> &items = m_fKeyModel->FKeyMenuContents();
        for (const ZKFKeyPrefItem &item : items)
            box->addItem(item.title);
        box->setCurrentIndex(int(items.indexOf(current)));
        connect(box, &QComboBox::activated, this, [this, box, setter, key](int index) {
            const QList<ZKFKeyPrefItem> &items = m_fKeyModel->FKeyMenuContents();
            // The range is tested before items.at(index) is reached. The setter runs inside the
            // condition, so an accepted choice is already applied when the test is over.
            if (index < 0 || index >= items.size() || !(m_fKeyModel.get()->*setter)(items.at(index))) {
                // Refused: the pop-up shows the key that stays.
                const ZKFKeyPrefItem &kept = key == kZKRevealFKey ? m_fKeyModel->revealFKey() : m_fKeyModel->applicationLauncherFKey();
                box->setCurrentIndex(int(items.indexOf(kept)));
            }
        });
        row->addWidget(enabled);
        row->addWidget(box, 1);
        form->addRow(label, row);
        return box;
    };
    m_revealKey = globalKey(kZKRevealFKey, tr("Reveal key:"), m_fKeyModel->revealFKey(), &ZKFKeyPrefModel::setRevealFKey);
    m_launcherKey = globalKey(kZKApplicationLauncherFKey, tr("Application Launcher key:"), m_fKeyModel->applicationLauncherFKey(),
                              &ZKFKeyPrefModel::setApplicationLauncherFKey);
    layout->addLayout(form);

    // Ombrix as the program of ftp and afp addresses and of folders, as the desktop answers.
    auto *handlers = new QHBoxLayout;
    handlers->addWidget(new QLabel(tr("Open with Ombrix:"), this));
    ZKSchemeHandlers &schemes = ZKSchemeHandlers::sharedInstance();
    for (const auto &[scheme, title] : {std::pair{QStringLiteral("ftp"), tr("ftp addresses")}, std::pair{QStringLiteral("afp"), tr("afp addresses")},
                                        std::pair{QStringLiteral("file"), tr("folders")}}) {
        auto *box = new QCheckBox(title, this);
        box->setObjectName(scheme + QStringLiteral("Handler"));
        // Disabled until show() brings an answer, so that a state not yet known cannot be clicked.
        box->setEnabled(false);
        m_schemeSwitches.insert(scheme, box);
        handlers->addWidget(box);
        // setChecked() does not emit clicked, so showing an answer does not ask for another
        // change.
        const auto show = [box](bool ombrix) {
            box->setChecked(ombrix);
            box->setEnabled(true);
        };
        // Folders: the setting the application's folder handler follows.
        if (scheme == QLatin1String("file"))
            show(ZKUserDefaults::standardUserDefaults().boolForKey(kZKOmbrixIsDefaultFileViewer));
        else
            schemes.query(scheme, box, show);
        // The click has already flipped the box. It is locked until finished arrives, which keeps
        // a second request from starting meanwhile.
        connect(box, &QCheckBox::clicked, this, [box, scheme](bool on) {
            box->setEnabled(false);
            ZKSchemeHandlers::sharedInstance().setOmbrixHandles(scheme, on);
        });
        // The boxes share this signal, so each ignores the other schemes. The state is asked for
        // again instead of being taken from the click, so a change that failed puts the box back.
        connect(&schemes, &ZKSchemeHandlers::finished, box, [box, scheme, show](const QString &done, bool, const QString &message) {
            if (done != scheme)
                return;
            if (!message.isEmpty()) {
                ZKSimpleAlert::Alert alert;
                alert.message = tr("Ombrix could not change the program that opens %1.").arg(box->text());
                alert.subMessage = message;
                ZKSimpleAlert::runAlert(alert);
            }
            // What the desktop answers now.
            if (scheme == QLatin1String("file"))
                show(ZKUserDefaults::standardUserDefaults().boolForKey(kZKOmbrixIsDefaultFileViewer));
            else
                ZKSchemeHandlers::sharedInstance().query(scheme, box, show);
        });
    }
    handlers->addStretch(1);
    layout->addLayout(handlers);

    reload();
    updateRestoreTitle();
    setFixedSize(560, 520);
}

void ZKKeyboardPrefsView::reload()
{
    // The keys of m_items point to the rows that this deletes, so the map has to be emptied along
    // with the outline.
    m_outline->clear();
    m_items.clear();
    for (QMenu *menu : ZKMenuKeyManager::sharedInstance().menus()) {
        auto *top = new QTreeWidgetItem(m_outline, {ZKMenuKeyEntry::plainTitle(menu->title())});
        // Null marks a menu's own row, which has no command: a key press recorded there beeps.
        m_items.insert(top, nullptr);
        addRows(top, menu->actions());
    }
}

// Goes down into submenus, so their commands land below the submenu's row. A row must be in
// m_items before reloadRow(), which looks its action up there.
void ZKKeyboardPrefsView::addRows(QTreeWidgetItem *parent, const QList<QAction *> &items)
{
    for (QAction *item : items) {
        if (item->isSeparator() || item->text().isEmpty())
            continue;
        auto *row = new QTreeWidgetItem(parent, {ZKMenuKeyEntry::plainTitle(item->text())});
        m_items.insert(row, item);
        if (item->menu())
            addRows(row, item->menu()->actions());
        reloadRow(row);
    }
}

// A row without an entry gets an empty shortcut column. A submenu's row is not greyed, even when
// it has no entry.
void ZKKeyboardPrefsView::reloadRow(QTreeWidgetItem *row)
{
    QAction *item = m_items.value(row);
    const auto entry = ZKMenuKeyEntry::entryWithMenuItem(item);
    row->setText(1, entry ? menuKeysString(*entry) : QString());
    // Commands whose shortcut cannot change show greyed.
    const bool editable = (entry && !entry->isReserved()) || (item && item->menu());
    const QPalette::ColorGroup group = editable ? QPalette::Active : QPalette::Disabled;
    for (int column : {0, 1})
        row->setForeground(column, palette().brush(group, QPalette::Text));
}

// Searches by value, one row after another. The item should not be null, since the rows of the
// menus themselves hold null and would match.
QTreeWidgetItem *ZKKeyboardPrefsView::rowOfMenuItem(const QAction *item) const
{
    for (auto it = m_items.cbegin(); it != m_items.cend(); ++it)
        if (it.value() == item)
            return it.key();
    return nullptr;
}

// Null means either that nothing is selected or that a menu's own row is.
QAction *ZKKeyboardPrefsView::selectedMenuItem() const
{
    const QList<QTreeWidgetItem *> selected = m_outline->selectedItems();
    return selected.isEmpty() ? nullptr : m_items.value(selected.first());
}

void ZKKeyboardPrefsView::updateRestoreTitle()
{
    m_restore->setText(m_outline->selectedItems().isEmpty() ? tr("Restore All Defaults") : tr("Restore Default"));
}

QString ZKKeyboardPrefsView::menuKeysString(const ZKMenuKeyEntry &entry)
{
    return entry.keySequence().toString(QKeySequence::PortableText);
}

// Decides whether a key press is recorded as a shortcut. Bare arrows and paging keys stay with the
// outline, so the selection can still be moved by keyboard; with a modifier they can be recorded.
bool ZKKeyboardPrefsView::intercept(QKeyEvent *event) const
{
    // Other flags, such as the keypad's, are dropped, so an arrow on the keypad counts as
    // unmodified too.
    const Qt::KeyboardModifiers modifiers =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (modifiers == Qt::NoModifier && isNavigationKey(event->key()))
        return false;
    if (!isActiveWindow() || m_outline->selectedItems().isEmpty())
        return false;
    // The exceptions below hold for Control alone: Ctrl+Q is left to the application, while
    // Ctrl+Shift+Q is recorded.
    if (modifiers != Qt::ControlModifier)
        return true;
    // Minimise, Quit and Close stay the application's.
    return event->key() != Qt::Key_M && event->key() != Qt::Key_Q && event->key() != Qt::Key_W;
}

// Answers the key as text and, if asked, its modifiers. The layout is asked with Shift as the one
// possible modifier, so Ctrl+A yields a letter and not a control character. An empty answer means
// that the key could not be translated.
QString ZKKeyboardPrefsView::keyForEvent(QKeyEvent *event, quint64 *modifiers) const
{
    quint64 bits = modifierBits(event->modifiers());
    QString key;
    // The keys with a code of their own (function keys, Return, Backspace, Escape…).
    const QString special = ZKMenuKeyEntry::keyAndModifiers(QKeySequence(event->key())).first;
    // These codes bypass the layout. Escape, 0x1B, lies below 0x20 and is kept as it is, while a
    // letter such as "a", 0x61, goes on to be translated.
    const bool ownCode = special.size() == 1 && (special.at(0).unicode() < 0x20 || special.at(0).unicode() == kDelete
                                                 || special.at(0).unicode() >= 0xF700);
    const ZKKeyboardLayout &layout = m_layout ? *m_layout : ZKKeyboardLayout::current();
    // An event without a scan code, such as one made by a program, leaves this empty and takes the
    // last branch below.
    const QString plain = ownCode || !event->nativeScanCode() ? QString() : layout.stringForKeyCode(event->nativeScanCode(), false);
    if (ownCode) {
        key = special;
    } else if (!plain.isEmpty()) {
        key = plain;
        if (bits & ZKMenuKeyEntry::kShift) {
            const QString shifted = layout.stringForKeyCode(event->nativeScanCode(), true);
            // Shift is dropped once the character itself expresses it. On a US layout Shift+1
            // becomes "!" without Shift; Shift+Space types the same space either way, so there
            // Shift stays.
            if (!shifted.isEmpty() && shifted != plain) {
                key = shifted;
                bits &= ~ZKMenuKeyEntry::kShift;
            }
        }
    } else {
        // No layout: what Qt says the key is.
        std::tie(key, bits) = ZKMenuKeyEntry::keyAndModifiers(QKeySequence(QKeyCombination(event->modifiers(), Qt::Key(event->key()))));
    }
    if (modifiers)
        *modifiers = bits & ZKMenuKeyEntry::kModifierMask;
    return key;
}

// True means that the key press was dealt with here, even if it was refused or had no effect;
// false leaves it to its usual receiver. Refusals beep and change nothing.
bool ZKKeyboardPrefsView::keyFilter_handleKeyEvent(QKeyEvent *event)
{
    if (!intercept(event))
        return false;
    const QList<QTreeWidgetItem *> selected = m_outline->selectedItems();
    QAction *item = selected.isEmpty() ? nullptr : m_items.value(selected.first());
    if (!item) {
        beep();
        return true;
    }
    quint64 modifiers = 0;
    const QString key = keyForEvent(event, &modifiers);
    if (key.isEmpty())
        return true;
    const auto entry = ZKMenuKeyEntry::entryWithMenuItem(item);
    const char16_t c = key.size() == 1 ? key.at(0).unicode() : 0;
    const bool deleting = modifiers == 0 && (c == kBackspace || c == kDelete);
    // A shortcut needs Control or Command, unless the key is a function key or an unmodified
    // Backspace or Delete. Shift+A, for example, enters this branch and is swallowed without
    // effect.
    if (!deleting && c != kForwardDelete && !(modifiers & (ZKMenuKeyEntry::kControl | ZKMenuKeyEntry::kCommand))
        && !isFunctionKey(event->key())) {
        // Escape without modifiers takes the shortcut away: an empty key with no modifiers is set
        // and stored like any other.
        if (c != kEscape || modifiers != 0 || !entry)
            return true;
        if (entry->isReserved()) {
            beep();
            return true;
        }
        setKey({}, 0, *entry);
        store(*entry);
        reloadRow(selected.first());
        return true;
    }
    // Tested before anything is written, so a clash leaves both the menu item and the stored keys
    // as they were.
    if (ZKMenuKeyManager::sharedInstance().isMenuKeyTaken(key, modifiers, item)) {
        beep();
        return true;
    }
    if (!entry)
        return true;
    if (entry->isReserved()) {
        beep();
        return true;
    }
    setKey(key, modifiers, *entry);
    store(*entry);
    reloadRow(selected.first());
    return true;
}

// Both fields are set before the sync, which carries them to the menu item together.
void ZKKeyboardPrefsView::setKey(const QString &key, quint64 modifiers, ZKMenuKeyEntry &entry)
{
    entry.key = key;
    entry.modifiers = modifiers;
    entry.syncWithMenuItem();
}

// Hands the manager the changed entry along with entries for the commands beside it. An action may
// also sit in widgets that are not menus, such as a toolbar, so its associated objects are
// filtered; items that open a submenu are left out. Called after setKey(), so the entry already
// carries its new key.
void ZKKeyboardPrefsView::store(ZKMenuKeyEntry &entry)
{
    QList<QAction *> siblings;
    if (entry.menuItem)
        for (QObject *o : entry.menuItem->associatedObjects())
            if (auto *menu = qobject_cast<QMenu *>(o))
                for (QAction *a : menu->actions())
                    if (!a->menu())
                        siblings << a;
    ZKMenuKeyManager::sharedInstance().addEntry(entry, ZKMenuKeyEntry::entriesWithMenuItems(siblings));
}

// Restores the selected row, or everything when nothing is selected or withAll is set. A selected
// row without an entry ends the call and does not fall through to restoring everything.
void ZKKeyboardPrefsView::restoreDefault(bool withAll)
{
    ZKMenuKeyManager &manager = ZKMenuKeyManager::sharedInstance();
    const QList<QTreeWidgetItem *> selected = m_outline->selectedItems();
    if (!selected.isEmpty() && !withAll) {
        const auto entry = ZKMenuKeyEntry::entryWithMenuItem(m_items.value(selected.first()));
        if (!entry)
            return;
        // A path that is not among the defaults gives a default-constructed entry, whose key is
        // empty.
        const ZKMenuKeyEntry factory = manager.defaultMenuEntries().value(entry->path);
        // The factory shortcut may since have been given to another command; then this one keeps
        // its present shortcut. An empty factory shortcut cannot clash, so it skips the test.
        if ((!factory.key.isEmpty() || factory.modifiers) && manager.isMenuKeyTaken(factory.key, factory.modifiers, entry->menuItem)) {
            beep();
            return;
        }
        if (entry->isReserved()) {
            beep();
            return;
        }
        setKey(factory.key, factory.modifiers, *entry);
        store(*entry);
        reloadRow(selected.first());
        return;
    }
    // The manager is reset first, then the factory keys are put on the menu items. store() is not
    // called in this loop, so it adds no entries to the manager again, and no clash is tested for.
    manager.restoreDefaults();
    for (QAction *item : ZKMenuKeyManager::allItems(manager.menus())) {
        const auto entry = ZKMenuKeyEntry::entryWithMenuItem(item);
        if (!entry || entry->isReserved())
            continue;
        const ZKMenuKeyEntry factory = manager.defaultMenuEntries().value(entry->path);
        setKey(factory.key, factory.modifiers, *entry);
    }
    // Rows are redrawn after all items have their keys, reserved ones included.
    for (auto it = m_items.cbegin(); it != m_items.cend(); ++it)
        reloadRow(it.key());
}
