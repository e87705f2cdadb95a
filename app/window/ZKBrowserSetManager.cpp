/*
 * Keeps an ordered list of named browser option sets and the name of the default one, and stores
 * both in the preferences. The list is loaded on construction and saved after each addition,
 * removal or change of default. New sets come from a name prompt and edits from a list editor;
 * both hand their results to callbacks that hold this manager, so it must outlive those panels.
 * The default is tied to its set by name alone, so renaming or removing sets has to take it into
 * account.
 */
#include "ZKBrowserSetManager.h"

#include "ZKFileBrowserDocument.h"
#include "ZKFileBrowsersManager.h"
#include "ZKListEditorController.h"
#include "ZKLocalizedString.h"
#include "ZKLog.h"
#include "ZKPresetArchive.h"
#include "ZKPromptForStringPanelController.h"

#include <QPointer>

namespace {
const QString kName = QStringLiteral("name");
const QString kOptions = QStringLiteral("options");
const QString kBrowserSetEntryKey = QStringLiteral("browserSet");
} // namespace

ZKBrowserSetPtr ZKBrowserSet::browserSetWithName(const QString &name, const ZKBrowserOptionsModelPtr &options)
{
    auto set = std::make_shared<ZKBrowserSet>();
    set->m_name = name;
    set->m_options = options;
    return set;
}

ZKBrowserSetPtr ZKBrowserSet::fromCoder(const ZKKeyedUnarchiver &coder)
{
    ZKBrowserOptionsModelPtr options;
    // A set archived without options comes back with null options, matching archive(), which
    // leaves the key out in that case.
    if (auto model = coder.decodeObject(kOptions, ZKBrowserOptionsModel::staticClassName()))
        options = ZKBrowserOptionsModel::fromCoder(*model);
    return browserSetWithName(coder.decodeString(kName), options);
}

ZKKeyedArchiver ZKBrowserSet::archive() const
{
    ZKKeyedArchiver coder(staticClassName());
    coder.encode(kName, m_name);
    if (m_options)
        coder.encode(kOptions, m_options->archive());
    return coder;
}

ZKBrowserSetManager::ZKBrowserSetManager()
{
    loadFromPreferences();
}

QStringList ZKBrowserSetManager::browserSetNames() const
{
    QStringList names;
    for (const ZKBrowserSetPtr &set : m_browserSets)
        names << set->name();
    return names;
}

ZKBrowserSetPtr ZKBrowserSetManager::browserSetWithName(const QString &name) const
{
    // Names are not forced to be unique, so the first match in list order wins.
    for (const ZKBrowserSetPtr &set : m_browserSets)
        if (set->name() == name)
            return set;
    return nullptr;
}

ZKBrowserSetPtr ZKBrowserSetManager::defaultBrowserSet()
{
    if (m_defaultName.isNull())
        return nullptr;
    const ZKBrowserSetPtr set = browserSetWithName(m_defaultName);
    // The named set is gone, so the stale name is cleared and the change saved. This is why asking
    // for the default is not a const call.
    if (!set)
        setDefaultName(QString());
    return set;
}

void ZKBrowserSetManager::setDefaultName(const QString &name)
{
    // QString treats null and empty as equal, but here null means "no default", so the null state
    // is compared as well.
    if (name == m_defaultName && name.isNull() == m_defaultName.isNull())
        return;
    m_defaultName = name;
    saveToPreferences();
}

void ZKBrowserSetManager::addBrowserSet(const ZKBrowserSetPtr &set)
{
    if (!set)
        return;
    m_browserSets.append(set);
    saveToPreferences();
}

void ZKBrowserSetManager::removeBrowserSet(const ZKBrowserSetPtr &set)
{
    if (!set)
        return;
    // Compares pointers, not names: another set of the same name stays. The default name is left
    // alone; defaultBrowserSet() clears it later if no set bears it.
    m_browserSets.removeAll(set);
    saveToPreferences();
}

void ZKBrowserSetManager::createBrowserSetWithWindow(QWidget *window, ZKFileBrowserDocument *document)
{
    ZKPromptForStringPanelController::Request request;
    request.title = ZKLocalizedString(QStringLiteral("Browser"));
    request.defaultText = request.title;
    request.parentWindow = window;
    request.existingNames = browserSetNames();
    // The document may be closed while the prompt is open; the QPointer then turns null and
    // createBrowserSet gives up.
    request.callback = [this, document = QPointer<ZKFileBrowserDocument>(document)](bool ok, const QString &name, const QVariant &) {
        createBrowserSet(ok, name, document);
    };
    ZKPromptForStringPanelController::panel(request);
}

void ZKBrowserSetManager::createBrowserSet(bool ok, const QString &name, ZKFileBrowserDocument *document)
{
    if (!ok || name.trimmed().isEmpty() || !document)
        return;
    // A new set replaces those of the same name. The loop removes every one of them, as a set left
    // earlier in the list would be found before the new one.
    while (const ZKBrowserSetPtr same = browserSetWithName(name))
        removeBrowserSet(same);
    const ZKDocumentOptionsEntry entry = ZKFileBrowsersManager::sharedInstance().optionsForDocument(document);
    if (!entry.browserOptions)
        return;
    // The set keeps its own copy: later changes in the window do not reach it.
    const ZKBrowserOptionsModelPtr options = entry.browserOptions->copy();
    options->syncWithDefaultOptionModel(false);
    addBrowserSet(ZKBrowserSet::browserSetWithName(name, options));
    // Comes after the set is added: defaultBrowserSet() drops a default name that matches no set
    // in the list.
    setDefaultName(name);
}

void ZKBrowserSetManager::editBrowserSetWithWindow(QWidget *window)
{
    QList<QVariantMap> list;
    // Each entry carries the set itself beside its name, so that editorResults can tell which set
    // an entry stands for after it was renamed.
    for (const ZKBrowserSetPtr &set : std::as_const(m_browserSets))
        list << QVariantMap{{kZKListEditorNameKey, set->name()}, {kBrowserSetEntryKey, QVariant::fromValue(set)}};
    ZKListEditorController::listEditor(window, ZKLocalizedString(QStringLiteral("Browser")), list,
                                       [this](const QList<QVariantMap> &results) { editorResults(results); });
}

// Rebuilds the list from the editor's entries, in their order; sets missing from the results are
// thereby removed. Surviving sets are renamed in place, so other holders of the same set see the
// new name too.
void ZKBrowserSetManager::editorResults(const QList<QVariantMap> &list)
{
    QString defaultName = m_defaultName;
    bool defaultKept = false;
    m_browserSets.clear();
    saveToPreferences();
    for (const QVariantMap &entry : list) {
        const ZKBrowserSetPtr set = entry.value(kBrowserSetEntryKey).value<ZKBrowserSetPtr>();
        if (!set)
            continue;
        // Must be read before setName below, while the set still has its old name. If the default
        // is "A" and the user renames it "B", this is true, defaultName becomes "B" and the
        // default follows the set.
        const bool wasDefault = !m_defaultName.isNull() && set->name() == m_defaultName;
        const QString name = entry.value(kZKListEditorNameKey).toString().trimmed();
        // A blank name is ignored and the set keeps the one it had.
        if (!name.isEmpty())
            set->setName(name);
        // When several sets had the default's name, the first in the list passes its new name on.
        if (wasDefault && !defaultKept) {
            defaultName = set->name();
            defaultKept = true;
        }
        addBrowserSet(set);
    }
    // If no default set survived the edit, the null name leaves the manager without a default.
    setDefaultName(defaultKept ? defaultName : QString());
}

void ZKBrowserSetManager::loadFromPreferences()
{
    const std::optional<ZKPresetArchive::Stored> stored = ZKPresetArchive::read(kZKBrowserSetManagerPreferenceKey);
    if (!stored)
        return;
    QList<ZKBrowserSetPtr> sets;
    for (const QVariant &archive : stored->sets) {
        QString why;
        // One unreadable archive is logged and skipped, so the other sets still load.
        if (auto coder = ZKKeyedUnarchiver::open(archive, ZKBrowserSet::staticClassName(), &why))
            sets << ZKBrowserSet::fromCoder(*coder);
        else
            ZKLog("ZKBrowserSetManager", "loadFromPreferences", QStringLiteral("skipped a browser set: %1").arg(why));
    }
    // With no usable set the stored default name is not taken over either, as it could match
    // nothing.
    if (sets.isEmpty())
        return;
    m_browserSets = sets;
    const QVariant name = stored->outer.value(kZKDefaultBrowserSetNameKey);
    if (name.metaType().id() == QMetaType::QString)
        m_defaultName = name.toString();
}

void ZKBrowserSetManager::write()
{
    QVariantList archives;
    for (const ZKBrowserSetPtr &set : std::as_const(m_browserSets))
        archives << set->archive().archive();
    QVariantMap extra;
    // A null name is left out, so that an absent key stands for "no default" on loading.
    if (!m_defaultName.isNull())
        extra.insert(kZKDefaultBrowserSetNameKey, m_defaultName);
    ZKPresetArchive::write(kZKBrowserSetManagerPreferenceKey, archives, extra);
}
