#pragma once
// Tab sets: named lists of tabs that the person saves from the active pane and opens later in
// place of its tabs.
//
// ZKTabSet archives as {"$class": "ZKTabSet", "name", "tabModels" (the tab models' archives),
// "selectedTab"}. ZKTabSetManager keeps the list, in the person's order, under
// "kZKTabSetManagerPreferenceKey" (see ZKPresetArchive; absent while there are no sets). Every
// change schedules one write 1.0 s after the first change of a burst. It answers
// "kZKTabBarNamesNotificationName" by appending its names to the array under
// "kZKTabBarNamesMutableArrayKey" (a QStringList pointer). Made on first use; the application
// makes it at launch.
// Main thread only.

#include "ZKBrowserTabModel.h"
#include "ZKNotificationCenter.h"
#include "ZKPerform.h"
#include "ZKSingleton.h"
#include "ZKTabBarContainer.h"

#include <QList>
#include <QMetaType>
#include <QVariantMap>

class QOBrowserContainerViewController;
class QWidget;

inline const QString kZKTabSetManagerPreferenceKey = QStringLiteral("kZKTabSetManagerPreferenceKey");

class ZKTabSet;
using ZKTabSetPtr = std::shared_ptr<ZKTabSet>;

class ZKTabSet {
public:
    static QString staticClassName() { return QStringLiteral("ZKTabSet"); }
    static ZKTabSetPtr tabSet(const QString &name, const QList<ZKBrowserTabModelPtr> &tabModels, qint64 selectedTab);
    static ZKTabSetPtr fromCoder(const ZKKeyedUnarchiver &coder);
    ZKKeyedArchiver archive() const;

    QString name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }
    const QList<ZKBrowserTabModelPtr> &tabModels() const { return m_tabModels; }
    qint64 selectedTab() const { return m_selectedTab; }

private:
    QString m_name;
    QList<ZKBrowserTabModelPtr> m_tabModels;
    qint64 m_selectedTab = 0;
};
Q_DECLARE_METATYPE(ZKTabSetPtr)

class ZKTabSetManager : public ZKSingleton<ZKTabSetManager> {
public:
    static ZKTabSetManager &sharedManager() { return sharedInstance(); }
    static constexpr double kSaveDelay = 1.0;

    QList<ZKTabSetPtr> tabSets() const { return m_tabSets; }
    ZKTabSetPtr tabSetAtIndex(qsizetype index) const;
    ZKTabSetPtr tabSetWithName(const QString &name) const;
    QStringList tabSetNames() const;
    void addTabSet(const ZKTabSetPtr &set);
    void deleteTabSet(const ZKTabSetPtr &set);

    // Asks for a name, then saves the container's active pane's tabs under it.
    void newTabSet(QWidget *window, QOBrowserContainerViewController *container);
    // The name prompt's answer: a set of that name is replaced (the new one comes last).
    void newTabSetMessage(bool ok, const QString &name, QOBrowserContainerViewController *container);
    // Opens the list editor on the sets ({"name", "tabSet"} entries).
    void editTabSets(QWidget *window);
    // The editor's list: the sets in its order, with its names.
    void editorResults(const QList<QVariantMap> &list);

    // Schedules the write (one per burst); writeNow() writes a pending one at once.
    void saveToPreferences() { m_save.schedule(); }
    bool isSavePending() const { return m_save.isPending(); }
    void writeNow() { m_save.flush(); }
    // Replaces the list with what the defaults hold (the list stays as it is when they hold none).
    void loadFromPrefs();

private:
    friend ZKSingleton;
    ZKTabSetManager();
    void write();

    QList<ZKTabSetPtr> m_tabSets;
    ZKObservation m_namesObservation;
    ZKCoalescedPerform m_save{kSaveDelay, [this] { write(); }};
};
