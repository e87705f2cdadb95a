/*
 * Holds a mode and a text and sends itself up the responder chain as the sender of "searchText:".
 * What the user does goes out through sendAction; what the browser shows comes in as a
 * notification and sets mode and text without calling sendAction, so the two directions do not
 * feed each other. The mode is mirrored in a widget property, which lets the document put its
 * filter into a plain QLineEdit in the same form.
 */
#include "ZKBrowserSearchField.h"

#include "ZKBarsWindowDocument.h"
#include "ZKBrowserEventHub.h"
#include "ZKBrowserToolbarItemCache.h"
#include "ZKLocalizedString.h"
#include "ZKMenuItem.h"
#include "ZKNotificationCenter.h"
#include "ZKResponder.h"
#include "ZKToolbarItemIdentifiers.h"
#include "ZKUserDefaults.h"

#include <QKeyEvent>
#include <QMenu>

namespace {
QString menuText(const char *english)
{
    return ZKLocalizedString(QString::fromLatin1(english), QStringLiteral("menuBar"));
}

// The number is what is stored, tagged on the menu item and compared; the English title is a key,
// translated when it is shown.
struct ModeItem {
    int mode;
    const char *title;
};
struct ModeGroup {
    const char *title;
    QList<ModeItem> items;
};
// The one table behind both the menu and the placeholders, in menu order. "Computer" and "Home"
// stand in two groups, so the number, not the title, tells the modes apart.
const QList<ModeGroup> &modeGroups()
{
    static const QList<ModeGroup> groups = {
        {"Filter", {{54, "by Name"}, {56, "by Extension"}, {55, "by Kind"}}},
        {"Spotlight", {{1, "Computer"}, {2, "Home"}, {3, "Selection"}, {4, "Servers"}}},
        {"Search", {{50, "Computer"}, {51, "Home"}, {52, "Selection"}, {53, "Servers"}}},
    };
    return groups;
}
} // namespace

ZKBrowserSearchField::ZKBrowserSearchField(QWidget *parent) : ZKSearchField(parent)
{
    setObjectName(QStringLiteral("browserSearchField"));
    setRecentsAutosaveName(kZKBrowserSearchFieldAutosaveName);
    setMenuBuilder([this](QMenu *menu) { buildModeMenu(menu); });
    // The members are set directly rather than through setMode, which would write the mode back to
    // the defaults for each new field.
    const int start = storedMode();
    m_mode = start;
    if (isFilterMode(start))
        m_lastFilterMode = start;
    setProperty(kZKSearchModeProperty, m_mode);
    setPlaceholderText(placeholderForMode(m_mode));

    // textEdited comes from the user's editing and not from setText, so texts set by this class do
    // not send anything by this way. In a search mode typing waits for Return.
    connect(this, &QLineEdit::textEdited, this, [this] {
        if (isFilterMode(m_mode))
            sendAction();
    });
    connect(this, &QLineEdit::returnPressed, this, [this] {
        addRecentSearch(text());
        sendAction();
    });
    connect(this, &ZKSearchField::recentChosen, this, [this] { sendAction(); });
    // Listens to senders of all windows; updateStateNotification picks out its own window's.
    ZKNotificationCenter::defaultCenter().addObserver(this, kZKBrowserSearchFieldNotification, nullptr,
                                                      [this](const ZKNotification &n) { updateStateNotification(n); });
    ZKBrowserEventHub::addObserver(this, [this](const ZKNotification &n) { CBMNotification(n); });
}

// Both registrations hold callbacks that capture this field, so they have to go with it.
ZKBrowserSearchField::~ZKBrowserSearchField()
{
    ZKNotificationCenter::defaultCenter().removeObservers(this);
    ZKBrowserEventHub::removeObserver(this);
}

// A stored 51 is returned as it is; 100, 7, a word or a missing value gives 54.
int ZKBrowserSearchField::storedMode()
{
    const QVariant stored = ZKUserDefaults::standardUserDefaults().objectForKey(kZKBrowserSearchFieldModeKey);
    bool ok = false;
    const int mode = stored.toInt(&ok);
    return ok && isModeAvailable(mode) ? mode : kDefaultMode;
}

bool ZKBrowserSearchField::isModeAvailable(int mode)
{
    // The system's search window (100) takes no text here: not offered.
    return isFilterMode(mode) || (mode >= 1 && mode <= 4) || (mode >= 50 && mode <= 53);
}

// Mode 56 gives "Filter by Extension", put together from two translated parts, and 51 gives just
// "Home". A number not in the table, other than 100, falls back to "Home".
QString ZKBrowserSearchField::placeholderForMode(int mode)
{
    for (const ModeGroup &group : modeGroups())
        for (const ModeItem &item : group.items)
            if (item.mode == mode)
                return isFilterMode(mode) ? ZKStringWithFormat(QStringLiteral("%@ %@"), menuText("Filter"), menuText(item.title))
                                          : menuText(item.title);
    if (mode == 100)
        return menuText("Spotlight Panel");
    return menuText("Home");
}

// Sets the mode and what shows it, but neither changes the text nor sends it. The last filter mode
// survives a search mode: after 56 and then 51 it is still 56.
void ZKBrowserSearchField::setMode(int mode)
{
    m_mode = mode;
    if (isFilterMode(mode))
        m_lastFilterMode = mode;
    setProperty(kZKSearchModeProperty, mode);
    setPlaceholderText(placeholderForMode(mode));
    ZKUserDefaults::standardUserDefaults().setInteger(kZKBrowserSearchFieldModeKey, mode);
}

void ZKBrowserSearchField::buildModeMenu(QMenu *menu)
{
    menu->addSeparator();
    for (const ModeGroup &group : modeGroups()) {
        QAction *header = menu->addAction(menuText(group.title));
        header->setEnabled(false);
        for (const ModeItem &item : group.items) {
            QAction *a = menu->addAction(QStringLiteral("   ") + menuText(item.title));
            ZKSetMenuItemTag(a, item.mode);
            a->setEnabled(isModeAvailable(item.mode));
            a->setCheckable(true);
            // The mark shows the mode at the time of building; a menu kept after a mode change
            // would show the old one.
            a->setChecked(item.mode == m_mode);
            const int mode = item.mode;
            connect(a, &QAction::triggered, this, [this, mode] { searchFieldMenuItemAction(mode); });
        }
    }
}

// Going from 54 to 51 with "abc" first sends an empty text in mode 54, which lifts the filter,
// then "abc" in mode 51. setMode has to stand between the two sends, because the receiver goes by
// the field's current mode.
void ZKBrowserSearchField::searchFieldMenuItemAction(int mode)
{
    if (mode == m_mode || !isModeAvailable(mode))
        return;
    const QString saved = text();
    // The old filter or search goes first, then the same text in the new mode.
    setText(QString());
    sendAction();
    setMode(mode);
    setText(saved);
    sendAction();
}

void ZKBrowserSearchField::sendAction()
{
    ZKResponderChain::tryToPerform(QStringLiteral("searchText:"), this, this);
}

void ZKBrowserSearchField::addSearchTextField()
{
    auto *item = new ZKToolbarItem(ZKSearchToolbarItemIdentifier);
    item->setAllLabels(menuText("Search"));
    item->setViewMaker([](ZKToolbarItem *) -> QWidget * { return ZKBrowserSearchField::searchField(); });
    ZKBrowserToolbarItemCache::sharedInstance().addToolbarItem(item, true);
}

// Mode 0, which no menu item has, stands for a browser without a filter.
void ZKBrowserSearchField::notifySearchFieldToSync(int mode, const QString &string, QWidget *window)
{
    ZKNotificationCenter::defaultCenter().post(kZKBrowserSearchFieldNotification, window,
                                               {{QStringLiteral("string"), string}, {QStringLiteral("mode"), mode}});
}

void ZKBrowserSearchField::updateStateNotification(const ZKNotification &n)
{
    // A field without a parent is its own window(), so a message for a browser window does not
    // match it.
    if (!window() || n.object != static_cast<const void *>(window()))
        return;
    const int mode = n.userInfo.value(QStringLiteral("mode")).toInt();
    const QString string = n.userInfo.value(QStringLiteral("string")).toString();
    if (mode != 0) {
        if (mode != m_mode)
            setMode(mode);
        // QLineEdit's setText moves the cursor to the end and clears the undo history, so an equal
        // text is left alone while the user is typing.
        if (text() != string)
            setText(string);
    } else if (isFilterMode(m_mode)) {
        // The browser has no filter: this field's own last filter mode, its text cleared.
        if (m_lastFilterMode != m_mode)
            setMode(m_lastFilterMode);
        if (!text().isEmpty())
            QLineEdit::setText(string);
    }
}

// The window's current browser changed or shows new content: show its filter.
void ZKBrowserSearchField::CBMNotification(const ZKNotification &n)
{
    QWidget *w = window();
    if (!w || n.userInfo.value(ZKCurrentBrowserWindowKey).value<QObject *>() != w)
        return;
    const int event = n.userInfo.value(ZKCurrentBrowserEventIDKey).toInt();
    if (event != ZKCurrentBrowserEventBrowserChanged && event != ZKCurrentBrowserEventContentChanged)
        return;
    ZKBarsWindowDocument *document = ZKBarsWindowDocument::forWindow(w);
    if (!document)
        return;
    // The document writes its filter into a temporary line edit, and the real field changes only
    // through the notification with its comparisons. Mode 54 with "abc" is passed on as it is; an
    // empty text is passed on as mode 0.
    QLineEdit probe;
    document->updateBrowserSearchField(&probe);
    const QVariant mode = probe.property(kZKSearchModeProperty);
    notifySearchFieldToSync(mode.isValid() && !probe.text().isEmpty() ? mode.toInt() : 0, probe.text(), w);
}

void ZKBrowserSearchField::keyPressEvent(QKeyEvent *e)
{
    // Shift+Tab may arrive as Key_Backtab or as Key_Tab with Shift held; both move the focus back.
    if (e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab) {
        focusNextPrevChild(e->key() == Qt::Key_Tab && !(e->modifiers() & Qt::ShiftModifier));
        e->accept();
        return;
    }
    ZKSearchField::keyPressEvent(e);
}

// Calls QWidget's version by name, so whatever the classes in between do with Tab is passed over.
bool ZKBrowserSearchField::focusNextPrevChild(bool next)
{
    return QWidget::focusNextPrevChild(next);
}
