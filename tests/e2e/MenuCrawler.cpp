/*
 * Drives a program's menus with xdotool input and compares what its D-Bus test interface reports
 * before and after. crawl() is the centre: it reads the whole menu tree into a flat list of items,
 * tries the commands of the disabled ones, then for each enabled item restores the program, opens
 * the menu down to that item, takes a snapshot, clicks and hands over to afterChoosing(). Nearly
 * every step polls state(), a fresh JSON reading, because clicks and keys take effect some time
 * after they are sent. Failures pass through note(), which sorts them into expected and
 * unexpected; an item's failure does not end the crawl.
 */
#include "MenuCrawler.h"

#include <QDBusMessage>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonDocument>
#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <cstdio>

namespace e2e {

namespace {
// How long an opened menu may take to fill itself (the self-filling menus finish on a worker).
constexpr Duration kMenuSettle = 2s;
// How long a dialog or window may take to go after Escape or a close.
constexpr Duration kDismiss = 3s;

// E2E_CRAWL_TRACE=1 prints each step with the time since the case began.
void trace(const QString &what)
{
    // Read once per process; setting the variable later has no effect.
    static const bool on = qEnvironmentVariableIntValue("E2E_CRAWL_TRACE") == 1;
    static QElapsedTimer clock;
    if (!on)
        return;
    // The clock starts at the first traced step, so that step prints about 0 ms and later ones
    // count from it.
    if (!clock.isValid())
        clock.start();
    fprintf(stderr, "[%6lld ms] %s\n", clock.elapsed(), qPrintable(what));
}

// The key form of the skip and expected lists: the titles "Open With" and "Other…" give "Open
// With/Other…".
QString joined(const QStringList &path)
{
    return path.join(QLatin1Char('/'));
}

// Menus are told apart by their place on the screen. Two missing values both become empty arrays
// and so compare equal.
bool sameRect(const QJsonValue &a, const QJsonValue &b)
{
    return a.toArray() == b.toArray();
}

// An empty object stands for both no active menu and a state that could not be read; callers test
// isEmpty().
QJsonObject activeMenuOf(const QJsonObject &state)
{
    for (const QJsonValue &m : state.value(QStringLiteral("menus")).toArray())
        if (m.toObject().value(QStringLiteral("active")).toBool())
            return m.toObject();
    return {};
}
} // namespace

// Takes the first exact match among the visible items. Disabled items are returned too, so a
// caller that means to click must look at "enabled" itself.
QJsonObject menuItemTitled(const QJsonObject &menu, const QString &title)
{
    for (const QJsonValue &i : menu.value(QStringLiteral("items")).toArray()) {
        const QJsonObject item = i.toObject();
        if (item.value(QStringLiteral("visible")).toBool() && !item.value(QStringLiteral("separator")).toBool()
            && item.value(QStringLiteral("title")).toString() == title)
            return item;
    }
    return {};
}

bool MenuCrawler::click(QPoint at, int button)
{
    // Without --sync: a pointer that is already there would keep xdotool waiting for a motion
    // that never comes. The server takes the motion before the click all the same.
    return s.xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
                      QString::number(button)});
}

QRect MenuCrawler::rect(const QJsonValue &value)
{
    const QJsonArray a = value.toArray();
    // The array is x, y, width, height; any other length gives an empty rectangle. [10, 20, 100,
    // 30] spans x 10 to 109 and y 20 to 49, so centre() answers (59, 34).
    return a.size() == 4 ? QRect(a.at(0).toInt(), a.at(1).toInt(), a.at(2).toInt(), a.at(3).toInt()) : QRect();
}

// The reply carries the state as JSON text in its first argument. A stopped program, a bus error
// and text that is no JSON object all end as the same empty object, which checkAlive() takes as no
// answer.
QJsonObject MenuCrawler::state()
{
    if (!s.running())
        return {};
    const QDBusMessage reply = s.call(kAppPath, kTestInterface, QStringLiteral("State"));
    if (reply.type() != QDBusMessage::ReplyMessage)
        return {};
    return QJsonDocument::fromJson(reply.arguments().value(0).toString().toUtf8()).object();
}

bool MenuCrawler::perform(const QString &action, qint64 tag, bool *answered)
{
    // The tag crosses the bus as a 32-bit integer. A false result has two meanings, which
    // `answered` separates: true means the command was refused, false means no reply came.
    const QDBusMessage reply = s.call(kAppPath, kTestInterface, QStringLiteral("Perform"), {action, int(tag)});
    if (answered)
        *answered = reply.type() == QDBusMessage::ReplyMessage;
    return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toBool();
}

// Works in two stages: wait up to 5 s for an active menu, then up to kMenuSettle for its items to
// stop changing. `notThis` is the parent when a submenu is awaited, since the parent may still be
// the active menu just after the click.
QJsonObject MenuCrawler::waitForActiveMenu(const QJsonObject &notThis)
{
    QJsonObject found;
    waitFor([&] {
        found = activeMenuOf(state());
        return !found.isEmpty() && (notThis.isEmpty() || !sameRect(found.value(QStringLiteral("rect")), notThis.value(QStringLiteral("rect"))));
    }, 5s);
    // After a timeout `found` holds the last reading, which may be empty or still the parent, so
    // both conditions are tested again.
    if (found.isEmpty() || (!notThis.isEmpty() && sameRect(found.value(QStringLiteral("rect")), notThis.value(QStringLiteral("rect"))))) {
        trace(QStringLiteral("no menu opened"));
        return {};
    }
    trace(QStringLiteral("menu open: ") + found.value(QStringLiteral("title")).toString());
    // A menu that fills itself on a worker shows its items a moment later: read it until two
    // readings agree.
    QJsonObject again = found;
    waitFor([&] {
        // The pause spaces the readings; two taken back to back could agree while the menu is
        // still filling.
        QThread::msleep(60);
        const QJsonObject next = activeMenuOf(state());
        const bool same = next.value(QStringLiteral("items")) == again.value(QStringLiteral("items"));
        again = next;
        return same;
    }, kMenuSettle);
    trace(QStringLiteral("menu settled"));
    // If the menu was gone at the last reading, the first one is answered instead.
    return again.isEmpty() ? found : again;
}

bool MenuCrawler::closeMenus(bool withEscape)
{
    // Each round sends one click or key and waits up to 2 s for the count of open menus to fall.
    // Nested menus that Escape closes one level at a time therefore need a round each, six at
    // most.
    for (int i = 0; i < 6; ++i) {
        const QJsonObject st = state();
        const qsizetype open = st.value(QStringLiteral("menus")).toArray().size();
        // An unread state also counts as no open menu, so true here does not prove that the
        // program answers; checkAlive() tests that.
        if (open == 0)
            return true;
        // A click on the browser window's title bar closes them all and leaves the keyboard focus
        // where it was; Escape leaves it in the menu bar.
        QRect titleBar;
        for (const QJsonValue &w : st.value(QStringLiteral("windows")).toArray())
            if (w.toObject().value(QStringLiteral("browser")).toBool() && !w.toObject().value(QStringLiteral("minimized")).toBool()) {
                titleBar = rect(w.toObject().value(QStringLiteral("rect")));
                break;
            }
        // Escape also serves when no browser window is up or all are minimized, as there is then
        // no title bar to click.
        if (withEscape || titleBar.isEmpty())
            s.key(QStringLiteral("Escape"));
        else
            click(QPoint(titleBar.center().x(), titleBar.top() + 8));
        waitFor([&] { return state().value(QStringLiteral("menus")).toArray().size() < open; }, 2s);
    }
    return state().value(QStringLiteral("menus")).toArray().isEmpty();
}

// Works in rounds, each from a fresh state, because closing one window can bring up or uncover
// another. A round that finds nothing beyond the kept browser window ends it with success.
bool MenuCrawler::dismissAll()
{
    for (int round = 0; round < 4; ++round) {
        if (!s.running())
            return false;
        if (!closeMenus())
            continue;
        const QJsonArray windows = state().value(QStringLiteral("windows")).toArray();
        QString firstBrowser;
        QStringList extra;
        QString activeExtra;
        // The window the case works in stays, else the first browser window.
        for (const QJsonValue &v : windows)
            if (v.toObject().value(QStringLiteral("id")).toString() == m_mainWindow)
                firstBrowser = m_mainWindow;
        for (const QJsonValue &v : windows) {
            const QJsonObject w = v.toObject();
            const QString id = w.value(QStringLiteral("id")).toString();
            // With windows 5 and 7 (browsers) and 9 (a dialog), and 7 as the main window, 5 and 9
            // are marked for closing. If 7 is gone, firstBrowser is still empty here and 5 is kept
            // in its place.
            if (w.value(QStringLiteral("browser")).toBool() && (firstBrowser.isEmpty() || firstBrowser == id)) {
                firstBrowser = id;
                continue;
            }
            extra << id;
            if (w.value(QStringLiteral("active")).toBool())
                activeExtra = id;
        }
        // A popover closes as a person's click elsewhere closes it.
        for (const QJsonValue &v : state().value(QStringLiteral("popups")).toArray())
            extra << v.toObject().value(QStringLiteral("id")).toString();
        if (extra.isEmpty())
            return true;
        trace(QStringLiteral("dismiss %1 windows").arg(extra.size()));
        // A dialog in front goes as a person sends it away: Escape.
        if (!activeExtra.isEmpty()) {
            s.key(QStringLiteral("Escape"));
            // When Escape worked, the round starts over, since the list in `extra` was read before
            // and may no longer hold.
            if (waitFor([&] {
                    for (const QJsonValue &v : state().value(QStringLiteral("windows")).toArray())
                        if (v.toObject().value(QStringLiteral("id")).toString() == activeExtra)
                            return false;
                    return true;
                }, kDismiss))
                continue;
        }
        // Window ids are decimal text in the state but go over the bus as unsigned 64-bit numbers.
        for (const QString &id : extra)
            s.call(kAppPath, kTestInterface, QStringLiteral("CloseWindow"), {QVariant::fromValue(id.toULongLong())});
        // This wait counts windows and not popups; a popup still open is found again by the next
        // round.
        waitFor([&] { return state().value(QStringLiteral("windows")).toArray().size() <= 1; }, kDismiss);
    }
    const QJsonArray left = state().value(QStringLiteral("windows")).toArray();
    return s.running() && left.size() <= 1;
}

bool MenuCrawler::listed(const QMap<QString, QString> &list, const QString &item)
{
    if (list.contains(item))
        return true;
    for (auto it = list.cbegin(); it != list.cend(); ++it)
        if (it.key().endsWith(QLatin1String("/*")) && item.startsWith(it.key().chopped(1)))
            return true;
    return false;
}

void MenuCrawler::note(const QString &item, const QString &what, const QMap<QString, QString> &expected)
{
    // Kept for expected and unexpected failures alike, without the menu's name, so that
    // expectedNotSeen() can compare it with the list's keys.
    m_failedItems.insert(item);
    if (listed(expected, item))
        m_expectedSeen << m_name + QLatin1Char('/') + item + QStringLiteral(": ") + what;
    else
        m_findings << m_name + QLatin1Char('/') + item + QStringLiteral(": ") + what;
}

// False means that there is no running, answering program to go on with, even after a permitted
// clean end that leaves no finding. Callers then give up on the item, and the next restore has to
// launch again.
bool MenuCrawler::checkAlive(const QString &item, const QMap<QString, QString> &expected)
{
    if (!s.running()) {
        // Closing the last window may end the program; a clean end there is no fault.
        if (!(s.exitStatus() == 0 && listed(m_mayEndTheRun, item)))
            note(item, QStringLiteral("the program ended (%1)").arg(s.exitDescription()), expected);
        return false;
    }
    if (state().isEmpty()) {
        note(item, QStringLiteral("the program did not answer on the bus within the deadline"), expected);
        s.stop();   // the next item starts a fresh run
        return false;
    }
    return true;
}

// Walks depth first and appends the leaf items in menu order, disabled ones included, as crawl()
// needs those for its refusal check. A submenu's own title is not appended; it appears as part of
// its items' paths.
void MenuCrawler::readMenu(const QJsonObject &menu, const QStringList &prefix, int depth, QList<Item> *out,
                           const QMap<QString, QString> &skip)
{
    for (const QJsonValue &v : menu.value(QStringLiteral("items")).toArray()) {
        const QJsonObject item = v.toObject();
        const QString title = item.value(QStringLiteral("title")).toString();
        if (item.value(QStringLiteral("separator")).toBool() || !item.value(QStringLiteral("visible")).toBool() || title.isEmpty())
            continue;
        const QStringList path = prefix + QStringList{title};
        const bool enabled = item.value(QStringLiteral("enabled")).toBool();
        if (!item.value(QStringLiteral("submenu")).toBool()) {
            out->append({path, item.value(QStringLiteral("action")).toString(), item.value(QStringLiteral("tag")).toInteger(), enabled});
            continue;
        }
        if (!enabled || depth >= 3 || listed(skip, joined(path)))
            continue;
        // Into the submenu and back.
        click(centre(item.value(QStringLiteral("rect"))));
        // Passing the parent keeps it from being taken for the submenu.
        const QJsonObject sub = waitForActiveMenu(menu);
        if (sub.isEmpty())
            continue;
        readMenu(sub, path, depth + 1, out, skip);
        s.key(QStringLiteral("Escape"));
        // The next item's rectangle comes from the earlier reading of this menu, so the menu must
        // be active again in the same place before the next click.
        waitFor([&] { return sameRect(activeMenuOf(state()).value(QStringLiteral("rect")), menu.value(QStringLiteral("rect"))); }, 2s);
    }
}

// Clicks its way through the submenus but not on the last title: that entry is returned for the
// caller to judge and click. For "Open With/Other…" it clicks "Open With", waits for the submenu
// and returns "Other…". The menus stay open, also on failure, so callers close them.
QJsonObject MenuCrawler::openTo(const Opener &open, const QStringList &path, QString *why)
{
    if (!open(*this, why))
        return {};
    QJsonObject menu = waitForActiveMenu();
    if (menu.isEmpty()) {
        *why = QStringLiteral("the menu did not open");
        return {};
    }
    for (qsizetype i = 0; i < path.size(); ++i) {
        const QJsonObject item = menuItemTitled(menu, path.at(i));
        if (item.isEmpty()) {
            *why = QStringLiteral("\"%1\" is gone from its menu").arg(path.at(i));
            return {};
        }
        if (i == path.size() - 1)
            return item;
        click(centre(item.value(QStringLiteral("rect"))));
        menu = waitForActiveMenu(menu);
        if (menu.isEmpty()) {
            *why = QStringLiteral("the submenu \"%1\" did not open").arg(path.at(i));
            return {};
        }
    }
    // Reached only with an empty path.
    return {};
}

void MenuCrawler::crawl(const Opener &open, const Restorer &restore, const QMap<QString, QString> &skip,
                        const QMap<QString, QString> &expected)
{
    // What the menu shows, with the sandbox and its selection.
    QList<Item> items;
    {
        // This opening settles the list of items and their enabled states; the later openings are
        // compared against it.
        QString why;
        if (!restore(*this) || !open(*this, &why)) {
            m_findings << m_name + QStringLiteral(": could not open the menu: ") + why;
            return;
        }
        const QJsonObject menu = waitForActiveMenu();
        if (menu.isEmpty()) {
            m_findings << m_name + QStringLiteral(": the menu did not open");
            return;
        }
        trace(QStringLiteral("read ") + m_name);
        readMenu(menu, {}, 0, &items, skip);
        trace(QStringLiteral("read %1 items").arg(items.size()));
        closeMenus();
    }
    if (items.isEmpty())
        m_findings << m_name + QStringLiteral(": the menu has no items");

    // A disabled item's key equivalent is refused, in the state the menu was validated in.
    for (const Item &item : std::as_const(items)) {
        // Without an action name there is nothing to ask Perform for.
        if (item.enabled || item.action.isEmpty())
            continue;
        const QString name = joined(item.path);
        bool answered = false;
        const bool acted = perform(item.action, item.tag, &answered);
        m_refusedChecked << name;
        if (!answered)
            note(name, QStringLiteral("Perform of a disabled item's command got no answer"), expected);
        else if (acted)
            note(name, QStringLiteral("disabled, but its command (%1) acted").arg(item.action), expected);
        // Put right here, as the next disabled item is asked for without a restore of its own.
        if (!checkAlive(name, expected) || !dismissAll())
            restore(*this);
    }

    // The same state opened again, before any item changed it.
    if (compareTopLevelOpenings)
        compareOpenings(open, restore, items, expected);

    // Every enabled item once, from a menu opened anew.
    for (const Item &item : std::as_const(items)) {
        const QString name = joined(item.path);
        if (!item.enabled || listed(skip, name))
            continue;
        trace(QStringLiteral("restore for ") + name);
        if (!restore(*this)) {
            note(name, QStringLiteral("could not restore the sandbox before it"), expected);
            continue;
        }
        QString why;
        trace(QStringLiteral("open to ") + name);
        QJsonObject entry = openTo(open, item.path, &why);
        // The second restore also dismisses windows that came up late; the second try is skipped
        // when it fails.
        if (entry.isEmpty() && restore(*this)) {
            // What the item before opened may come a moment later (a password prompt) and stand
            // in the way: once more after dismissing it.
            trace(QStringLiteral("again: ") + why);
            closeMenus();
            why.clear();
            entry = openTo(open, item.path, &why);
        }
        if (entry.isEmpty() || !entry.value(QStringLiteral("enabled")).toBool()) {
            // The menu changed between two openings over the same state.
            const QJsonObject focus = state().value(QStringLiteral("focus")).toObject();
            note(name,
                 (why.isEmpty() ? QStringLiteral("disabled at its second opening") : why)
                     + QStringLiteral(" (keyboard focus: %1)").arg(focus.value(QStringLiteral("widget")).toString()),
                 expected);
            closeMenus();
            continue;
        }
        trace(QStringLiteral("choose ") + name);
        // Taken with the menu still open. That does no harm, because snapshot() leaves menus and
        // focus out.
        const QString before = snapshot();
        click(centre(entry.value(QStringLiteral("rect"))));
        afterChoosing(name, expected, before);
        trace(QStringLiteral("done ") + name);
    }}

// The first opening is the one crawl() read into `items`; this adds two more and compares the
// enabled states by title.
void MenuCrawler::compareOpenings(const Opener &open, const Restorer &restore, const QList<Item> &items,
                                  const QMap<QString, QString> &expected)
{
    // The menu shows the same top-level items enabled at every opening over the same state: the
    // first against the second, and the second against one after leaving the menu with Escape.
    const auto reading = [&](bool escapeBefore) {
        QString why;
        // Opens the menu once just to leave it with Escape, so that the reading below starts from
        // the focus that Escape leaves behind.
        if (escapeBefore) {
            open(*this, &why);
            waitForActiveMenu();
            closeMenus(true);
        }
        QJsonObject menu;
        if (open(*this, &why))
            menu = waitForActiveMenu();
        closeMenus(escapeBefore);
        return menu;
    };
    if (!restore(*this))
        return;
    const QJsonObject second = reading(false);
    // Must come after the plain reading: Escape moves the keyboard focus, and that would colour a
    // plain opening made later.
    const QJsonObject afterEscape = reading(true);
    for (const Item &item : items) {
        // Submenus have no entry of their own in the list, so this compares plain top-level items.
        if (item.path.size() != 1)
            continue;
        const QString title = item.path.first();
        const QJsonObject again = menuItemTitled(second, title);
        // An item missing from the second opening is not reported here. The suffix added to the
        // title is part of the name, so an expected entry has to read "Paste (second opening)".
        if (!again.isEmpty() && again.value(QStringLiteral("enabled")).toBool() != item.enabled)
            note(title + QStringLiteral(" (second opening)"),
                 QStringLiteral("%1 at the first opening, %2 at the second").arg(item.enabled ? QStringLiteral("enabled") : QStringLiteral("disabled"),
                                                                               item.enabled ? QStringLiteral("disabled") : QStringLiteral("enabled")),
                 expected);
        // Compared with the second opening and not the first, so that a difference already
        // reported above is not blamed on Escape.
        const QJsonObject escaped = menuItemTitled(afterEscape, title);
        if (!again.isEmpty() && !escaped.isEmpty()
            && escaped.value(QStringLiteral("enabled")).toBool() != again.value(QStringLiteral("enabled")).toBool())
            note(title + QStringLiteral(" (after Escape)"),
                 escaped.value(QStringLiteral("enabled")).toBool() ? QStringLiteral("enabled only when the menu is opened again after Escape")
                                                                  : QStringLiteral("disabled when the menu is opened again after Escape"),
                 expected);
    }
    // Escape left the keyboard in the menu bar: back in the view for whatever comes next.
    restore(*this);
}

// Builds one text from the state and the file list, so that a plain string comparison tells
// whether anything changed.
QString MenuCrawler::snapshot()
{
    QJsonObject st = state();
    // Choosing any item closes the menu and may move the focus; left in, these would make every
    // choice look like a visible effect.
    st.remove(QStringLiteral("menus"));
    st.remove(QStringLiteral("focus"));
    QStringList files;
    QDirIterator it(s.home(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Writes inside a .cache folder do not count. The folder's own entry has no trailing slash
        // and stays in, with its modification time.
        if (path.contains(QLatin1String("/.cache/")))
            continue;
        const QFileInfo info = it.fileInfo();
        // Path, size and modification time are all that is compared; a new owner or extended
        // attribute alone does not show, which is why the cases list such items.
        files << QStringLiteral("%1 %2 %3").arg(path).arg(info.size()).arg(info.lastModified().toMSecsSinceEpoch());
    }
    // The iterator promises no order; unsorted, the same files could give two different texts.
    files.sort();
    return QString::fromUtf8(QJsonDocument(st).toJson(QJsonDocument::Compact)) + QLatin1Char('\n') + files.join(QLatin1Char('\n'));
}

void MenuCrawler::afterChoosing(const QString &item, const QMap<QString, QString> &expected, const QString &before)
{
    m_chosen << item;
    trace(QStringLiteral("check ") + item);
    // Comes first, since a program that ended would also give a different snapshot and pass for a
    // visible effect.
    if (!checkAlive(item, expected))
        return;
    // Half a second for an effect that comes on the next turns of the event loop.
    if (!before.isEmpty() && !waitFor([&] { return snapshot() != before; }, 500ms)) {
        // Recorded for listed items as well; the list merely keeps them from becoming findings. An
        // empty `before` skips the whole test.
        m_noVisibleEffect << item;
        if (!listed(m_effectNotVisible, item))
            note(item, QStringLiteral("enabled, but choosing it changed nothing visible (no window, view, toolbar or file)"), expected);
    }
    if (!dismissAll()) {
        // If the program ended or fell silent meanwhile, checkAlive() has noted that, and a second
        // finding about dismissing would hide the cause.
        if (checkAlive(item, expected))
            note(item, QStringLiteral("what it opened could not be dismissed"), expected);
        s.stop();   // the next item starts a fresh run
        return;
    }
    // Dismissing can itself end or hang the program, so it is checked once more.
    checkAlive(item, expected);
}

QStringList MenuCrawler::expectedNotSeen(const QMap<QString, QString> &expected) const
{
    QStringList out;
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        const bool seen = it.key().endsWith(QLatin1String("/*"))
            ? std::any_of(m_failedItems.cbegin(), m_failedItems.cend(), [&](const QString &f) { return f.startsWith(it.key().chopped(1)); })
            : m_failedItems.contains(it.key());
        if (!seen)
            out << m_name + QLatin1Char('/') + it.key();
    }
    return out;
}

} // namespace e2e
