#pragma once
// The menu crawler of the end-to-end suite: opens a menu with real input (a click on the menu
// bar's title, a right click in the view, a click on a toolbar item), reads what it shows through
// the program's test interface (org.ombrix.Ombrix.Test1, served when the program runs with
// OMBRIX_TEST_INTERFACE=1), walks its submenus, then chooses every enabled item once with a
// click, each from a freshly opened menu over the same sandbox and selection. After each item it
// dismisses what the item opened (Escape, then the test interface's CloseWindow for what is still
// up; extra browser windows are closed too) and checks that the process lives and the program
// answers on the bus within a deadline. A disabled item's command must be refused: its key
// equivalent, asked for through the test interface's Perform, must not act.
//
// What went wrong is collected as findings, one per item ("File/Open With/Other…: crashed …");
// the cases compare them with their lists of expected failures. An item after which nothing
// visible changed (windows, view, toolbar, the home folder's files) is a finding too, unless the
// case lists it as one whose effect the crawler cannot see.

#include "E2ESession.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QPoint>
#include <QRect>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>

namespace e2e {

class MenuCrawler {
public:
    // Opens the menu to crawl; false when it could not (the reason in *why).
    using Opener = std::function<bool(MenuCrawler &crawler, QString *why)>;
    // Brings the program back to the sandbox with its selection before each item.
    using Restorer = std::function<bool(MenuCrawler &crawler)>;

    MenuCrawler(E2ESession &session, QString name) : s(session), m_name(std::move(name)) {}

    E2ESession &session() { return s; }

    // The program's state (an empty object when it did not answer).
    QJsonObject state();
    // The key equivalent of an item through the test interface; answers whether it acted, and
    // through *answered whether the program answered at all.
    bool perform(const QString &action, qint64 tag, bool *answered = nullptr);

    // Waits for a menu to be open and taking input; the one that is.
    QJsonObject waitForActiveMenu(const QJsonObject &notThis = {});
    // Closes every open menu (with a click on the browser window's title bar, or with Escape);
    // false when they stay.
    bool closeMenus(bool withEscape = false);

    // Items whose effect the crawler cannot see (the clipboard, a state it is already in), by
    // title path; "Menu/*" stands for everything below Menu. Any other enabled item that changes
    // nothing visible is a finding.
    void setEffectNotVisible(const QMap<QString, QString> &items) { m_effectNotVisible = items; }
    // Items after which the program may end cleanly (exit status 0): closing its last window.
    void setMayEndTheRun(const QMap<QString, QString> &items) { m_mayEndTheRun = items; }
    // Whether `item` is in the list, itself or below a "Menu/*" entry.
    static bool listed(const QMap<QString, QString> &list, const QString &item);

    // Whether crawl() ends by comparing the top-level items of three openings (main menus).
    bool compareTopLevelOpenings = false;

    // Items by title path below the crawled menu ("Open With/Other…"). `skip`: items chosen
    // nowhere (each with its reason where the list is made); `expected`: items whose failure is
    // known (the defect in the comment where the list is made).
    void crawl(const Opener &open, const Restorer &restore, const QMap<QString, QString> &skip,
               const QMap<QString, QString> &expected);

    // Unexpected findings, expected failures seen, expected failures not seen, items chosen.
    const QStringList &findings() const { return m_findings; }
    const QStringList &expectedSeen() const { return m_expectedSeen; }
    QStringList expectedNotSeen(const QMap<QString, QString> &expected) const;
    const QStringList &chosen() const { return m_chosen; }
    const QStringList &refusedChecked() const { return m_refusedChecked; }

    // A click at a point of the screen (button 1 left, 3 right).
    bool click(QPoint at, int button = 1);

    // Screen points.
    static QRect rect(const QJsonValue &value);
    static QPoint centre(const QJsonValue &value) { return rect(value).center(); }

    // After an item was chosen by other means (a toolbar click): the same checks as for a menu's.
    // `before`: the snapshot() taken before it, to tell whether it changed anything visible.
    void afterChoosing(const QString &item, const QMap<QString, QString> &expected, const QString &before = {});
    // What the program shows (windows, view, toolbar) and the home folder's files.
    QString snapshot();
    // Items after which neither the program's windows, view and toolbar nor a file of the home
    // folder changed (a hint, not a fault: a setting may change nothing visible).
    const QStringList &noVisibleEffect() const { return m_noVisibleEffect; }

    // The browser window (its id in State) that dismissAll() keeps.
    void setMainWindow(const QString &id) { m_mainWindow = id; }

    // Dismisses what is up besides the first browser window: menus, dialogs, more windows.
    // False when something stays.
    bool dismissAll();

private:
    struct Item {
        QStringList path;   // titles from the crawled menu down
        QString action;
        qint64 tag = 0;
        bool enabled = false;
    };
    void readMenu(const QJsonObject &menu, const QStringList &prefix, int depth, QList<Item> *out, const QMap<QString, QString> &skip);
    // Opens the menu and its submenus down to the item; the item's entry, or an empty object.
    QJsonObject openTo(const Opener &open, const QStringList &path, QString *why);
    void compareOpenings(const Opener &open, const Restorer &restore, const QList<Item> &items, const QMap<QString, QString> &expected);
    void note(const QString &item, const QString &what, const QMap<QString, QString> &expected);
    bool checkAlive(const QString &item, const QMap<QString, QString> &expected);

    E2ESession &s;
    QString m_name;
    QStringList m_findings, m_expectedSeen, m_chosen, m_refusedChecked, m_noVisibleEffect;
    QSet<QString> m_failedItems;
    QMap<QString, QString> m_effectNotVisible;
    QMap<QString, QString> m_mayEndTheRun;
    QString m_mainWindow;
};

// An item of a menu by its title; an empty object when none.
QJsonObject menuItemTitled(const QJsonObject &menu, const QString &title);

} // namespace e2e
