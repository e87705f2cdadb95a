/*
 * Keeps the list of named tab sets in memory and stores the whole list again after a change.
 * Saving a set goes through a name prompt and editing through a list editor; both answer later by
 * callback, and both put sets into the list through addTabSet, which also schedules the write. The
 * sets are shared pointers, so the editor's entries refer to the same objects as the list. Loading
 * assigns the list directly and therefore schedules no write.
 */
#include "ZKTabSetManager.h"

#include "QOBrowserContainerViewController.h"
#include "ZKListEditorController.h"
#include "ZKLocalizedString.h"
#include "ZKLog.h"
#include "ZKNotificationCenter.h"
#include "ZKPresetArchive.h"
#include "ZKPromptForStringPanelController.h"

#include <QPointer>

namespace {
// These three are the keys of the stored form, used by both archive() and fromCoder(). Changing
// one would leave that value unread in sets already saved.
const QString kName = QStringLiteral("name");
const QString kTabModels = QStringLiteral("tabModels");
const QString kSelectedTab = QStringLiteral("selectedTab");
// Not part of the stored set: it carries the set itself through the list editor and back to
// editorResults.
const QString kTabSetEntryKey = QStringLiteral("tabSet");
} // namespace

ZKTabSetPtr ZKTabSet::tabSet(const QString &name, const QList<ZKBrowserTabModelPtr> &tabModels, qint64 selectedTab)
{
    auto set = std::make_shared<ZKTabSet>();
    set->m_name = name;
    set->m_tabModels = tabModels;
    set->m_selectedTab = selectedTab;
    return set;
}

ZKTabSetPtr ZKTabSet::fromCoder(const ZKKeyedUnarchiver &coder)
{
    return tabSet(coder.decodeString(kName),
                  ZKBrowserTabModel::unarchiveTabs(coder.decodeArray(kTabModels), QStringLiteral("a tab set")),
                  coder.decodeInteger(kSelectedTab));
}

ZKKeyedArchiver ZKTabSet::archive() const
{
    ZKKeyedArchiver coder(staticClassName());
    coder.encode(kName, m_name);
    coder.encode(kTabModels, ZKBrowserTabModel::archiveTabs(m_tabModels));
    coder.encode(kSelectedTab, m_selectedTab);
    return coder;
}

ZKTabSetManager::ZKTabSetManager()
{
    // The stored sets are loaded before the observer is added, so a request for names is answered
    // from the full list.
    loadFromPrefs();
    m_namesObservation = ZKNotificationCenter::defaultCenter().addObserver(kZKTabBarNamesNotificationName, nullptr, [this](const ZKNotification &n) {
        // The poster hands a list to fill (a pointer to a QStringList); anything else is left alone.
        if (auto *names = n.userInfo.value(kZKTabBarNamesMutableArrayKey).value<QStringList *>())
            *names << tabSetNames();
    });
}

ZKTabSetPtr ZKTabSetManager::tabSetAtIndex(qsizetype index) const
{
    // An index outside the list gives null instead of failing in at(): with three sets, both -1
    // and 3 do. ZKTabCommands takes null to mean that the item's set is not there.
    return index >= 0 && index < m_tabSets.size() ? m_tabSets.at(index) : nullptr;
}

ZKTabSetPtr ZKTabSetManager::tabSetWithName(const QString &name) const
{
    // The comparison is exact, including case. Names can repeat after an edit, and then the first
    // set in the list is the one found.
    for (const ZKTabSetPtr &set : m_tabSets)
        if (set->name() == name)
            return set;
    return nullptr;
}

QStringList ZKTabSetManager::tabSetNames() const
{
    QStringList names;
    for (const ZKTabSetPtr &set : m_tabSets)
        names << set->name();
    return names;
}

void ZKTabSetManager::addTabSet(const ZKTabSetPtr &set)
{
    if (!set)
        return;
    m_tabSets.append(set);
    saveToPreferences();
}

void ZKTabSetManager::deleteTabSet(const ZKTabSetPtr &set)
{
    if (!set)
        return;
    // Compares pointers, not names, so another set with the same name stays.
    m_tabSets.removeAll(set);
    saveToPreferences();
}

void ZKTabSetManager::newTabSet(QWidget *window, QOBrowserContainerViewController *container)
{
    ZKPromptForStringPanelController::Request request;
    request.title = ZKLocalizedString(QStringLiteral("Tab Set"));
    request.defaultText = request.title;
    request.parentWindow = window;
    request.existingNames = tabSetNames();
    // The prompt answers later, when the pane's container may be gone. The QPointer is null by
    // then, and newTabSetMessage drops the answer.
    request.callback = [this, container = QPointer<QOBrowserContainerViewController>(container)](bool ok, const QString &name, const QVariant &) {
        newTabSetMessage(ok, name, container);
    };
    ZKPromptForStringPanelController::panel(request);
}

void ZKTabSetManager::newTabSetMessage(bool ok, const QString &name, QOBrowserContainerViewController *container)
{
    if (!ok || name.trimmed().isEmpty() || !container)
        return;
    // Taken before any set of that name is deleted, so when the container yields no set the old
    // one is kept.
    const ZKTabSetPtr set = container->tabSet(name);
    if (!set)
        return;
    // A loop, because the list can hold several sets of one name. Each pass removes the one it
    // found, so it ends. Saving A over A, B, A leaves B, A.
    while (const ZKTabSetPtr same = tabSetWithName(name))
        deleteTabSet(same);
    addTabSet(set);
}

void ZKTabSetManager::editTabSets(QWidget *window)
{
    QList<QVariantMap> list;
    // The entry holds the set as well as its name, so a set renamed in the editor is still
    // recognised on return.
    for (const ZKTabSetPtr &set : std::as_const(m_tabSets))
        list << QVariantMap{{kZKListEditorNameKey, set->name()}, {kTabSetEntryKey, QVariant::fromValue(set)}};
    ZKListEditorController::listEditor(window, ZKLocalizedString(QStringLiteral("Tab Sets")), list,
                                       [this](const QList<QVariantMap> &results) { editorResults(results); });
}

void ZKTabSetManager::editorResults(const QList<QVariantMap> &list)
{
    // The list is rebuilt from the entries, so a set the editor left out is gone. The write is
    // scheduled before the loop because an empty result never reaches addTabSet, and the removal
    // of the last set would otherwise not be stored.
    m_tabSets.clear();
    saveToPreferences();
    for (const QVariantMap &entry : list) {
        const ZKTabSetPtr set = entry.value(kTabSetEntryKey).value<ZKTabSetPtr>();
        if (!set)
            continue;
        // A blank name does not erase the old one: the set comes back under the name it had.
        const QString name = entry.value(kZKListEditorNameKey).toString().trimmed();
        if (!name.isEmpty())
            set->setName(name);
        addTabSet(set);
    }
}

void ZKTabSetManager::loadFromPrefs()
{
    const std::optional<ZKPresetArchive::Stored> stored = ZKPresetArchive::read(kZKTabSetManagerPreferenceKey);
    if (!stored)
        return;
    QList<ZKTabSetPtr> sets;
    for (const QVariant &archive : stored->sets) {
        QString why;
        // An entry that cannot be opened is logged and skipped, so one bad set does not cost the
        // others.
        if (auto coder = ZKKeyedUnarchiver::open(archive, ZKTabSet::staticClassName(), &why))
            sets << ZKTabSet::fromCoder(*coder);
        else
            ZKLog("ZKTabSetManager", "loadFromPrefs", QStringLiteral("skipped a tab set: %1").arg(why));
    }
    // Also leaves the list alone when something was stored but no entry could be read.
    if (!sets.isEmpty())
        m_tabSets = sets;
}

// Runs as the action of m_save, not directly after a change. An empty list is passed on too, so
// deleting the last set reaches the store.
void ZKTabSetManager::write()
{
    QVariantList archives;
    for (const ZKTabSetPtr &set : std::as_const(m_tabSets))
        archives << set->archive().archive();
    ZKPresetArchive::write(kZKTabSetManagerPreferenceKey, archives);
}
