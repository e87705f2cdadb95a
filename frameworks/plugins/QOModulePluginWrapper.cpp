/*
 * Joins a pane to the module shown in it. wrapper() makes the module from the pane's settings
 * record, then subscribes to changes of that record and of the module's own settings. Browser
 * events reach the module through browserEventOfType(), which drops those of a browser the pane
 * does not follow. updateSettingsMenu() caches the preset names and announces them with
 * settingsMenuChanged; the saving and editing methods refresh that cache before they open their
 * panel and again some time after the change.
 */
#include "QOModulePluginWrapper.h"

#include "QOModulePlugin.h"
#include "QOModulePluginHost.h"
#include "QOSettings.h"
#include "ZKListEditorController.h"
#include "ZKLocalizedString.h"
#include "ZKNotificationCenter.h"
#include "ZKPromptForStringPanelController.h"
#include "QOCoreDataManager.h"
#include "QOModuleSettingsViewController.h"

#include <algorithm>

#include <QPointer>
#include <QTimer>

namespace {
// Each entry of the list editor remembers the preset it stands for.
const QString kPresetKey = QStringLiteral("preset");
} // namespace

std::unique_ptr<QOModulePluginWrapper> QOModulePluginWrapper::wrapper(const QOPluginSettingsPtr &settings,
                                                                      QOModulePluginHost *host, bool copied)
{
    return wrapper(settings, host, copied, QOPluginLoader::sharedLoader());
}

std::unique_ptr<QOModulePluginWrapper> QOModulePluginWrapper::wrapper(const QOPluginSettingsPtr &settings,
                                                                      QOModulePluginHost *host, bool copied,
                                                                      const QOPluginLoader &loader)
{
    // Without a record, an installed bundle, a principal class or a module the answer is null.
    // This method changes nothing in the record until all four are there.
    if (!settings)
        return nullptr;
    const QOPluginSpecPtr spec = loader.pluginWithIdentifier(settings->bundleIdentifier());
    QOModulePluginClass *principal = spec ? spec->modulePluginClass() : nullptr;
    if (!principal)
        return nullptr;
    std::unique_ptr<QOModulePlugin> module;
    try {
        module = principal->pluginWithIdentifier(settings->identifier(), host, copied);
    } catch (...) {
        // A module's fault leaves the pane without a module, not the program ended.
        module.reset();
    }
    if (!module)
        return nullptr;
    std::unique_ptr<QOModulePluginWrapper> w(new QOModulePluginWrapper);
    w->m_host = host;
    w->m_displayName = spec->displayName();
    w->m_settings = settings;
    if (copied) {
        // The copied module already has a new identifier of its own, and the copied pane record
        // takes it over so that the two belong together. If no copy can be made, the wrapper stays
        // with the original record.
        if (QOPluginSettingsPtr copy = settings->copySettings()) {
            copy->setIdentifier(module->identifier());
            copy->setColumn(settings->isColumn());
            w->m_settings = copy;
        }
    }
    w->m_module = std::move(module);
    // The observers and the timer keep the plain pointer, because the unique_ptr moves to the
    // caller while the object stays where it is.
    QOModulePluginWrapper *raw = w.get();
    // Without a host the module counts as an ordinary one of a browser window.
    w->m_infoModule = host && (host->hostsInfoModules() || host->hostsInspectorModules());
    if (w->m_infoModule) {
        // An info or inspector pane is not tied to a numbered browser, so its record goes back to
        // 0 and needs no observer for changes of browser.
        w->m_settings->setBrowserID(0);
    } else {
        ZKNotificationCenter::defaultCenter().addObserver(raw, kQOSettingsChangedNotification, w->m_settings.get(),
                                                          [raw](const ZKNotification &) { raw->paneSettingsChanged(); });
    }
    // Read after the reset above, so the first change notification is compared with the value
    // really in use.
    w->m_browserID = w->m_settings->browserID();
    if (w->m_module->answers(QOModulePlugin::Settings)) {
        if (QOSettings *own = w->m_module->settings()) {
            ZKNotificationCenter::defaultCenter().addObserver(raw, kQOSettingsChangedNotification, own,
                                                              [raw](const ZKNotification &) { raw->updateSettingsMenu(); });
        }
        w->updateSettingsMenu();
    }
    if (w->answersBrowserEvents()) {
        // The first events wait for the event loop, so the caller already holds the wrapper when
        // the module hears them. If the wrapper is deleted before that, the call is dropped.
        QPointer<QOModulePluginWrapper> guard(raw);
        QTimer::singleShot(0, raw, [guard] {
            if (guard)
                guard->intializeSelection();
        });
    }
    return w;
}

QOModulePluginWrapper::~QOModulePluginWrapper()
{
    // The observers hold a plain pointer to this object and must be gone before it is.
    ZKNotificationCenter::defaultCenter().removeObservers(this);
    delete m_settingsPopover.data();
}

QOModuleSettingsViewController *QOModulePluginWrapper::settingsPopover()
{
    // The flag, not the pointer, tells that the question is settled: a null answer is kept as
    // well, and a popover deleted elsewhere is not made again.
    if (m_settingsPopoverMade)
        return m_settingsPopover;
    m_settingsPopoverMade = true;
    const bool column = m_settings && m_settings->isColumn();
    // In a column the popover depends on the module's own options; without them there is none.
    if (column && !settingsViewController())
        return nullptr;
    // A browser can be chosen only for a module that listens to browsers and does not sit in an
    // info or inspector pane.
    const bool assignable = !m_infoModule && answersBrowserEvents();
    m_settingsPopover = new QOModuleSettingsViewController(this, assignable, column);
    return m_settingsPopover;
}

bool QOModulePluginWrapper::answersBrowserEvents() const
{
    return m_module && m_module->answers(QOModulePlugin::BrowserEventOfType);
}

QWidget *QOModulePluginWrapper::mainViewController() const
{
    return m_module ? m_module->mainViewController() : nullptr;
}

QWidget *QOModulePluginWrapper::settingsViewController() const
{
    return m_module && m_module->answers(QOModulePlugin::SettingsViewController) ? m_module->settingsViewController()
                                                                                 : nullptr;
}

void QOModulePluginWrapper::browserEventOfType(unsigned type, quint16 browserID, bool isActive)
{
    if (!answersBrowserEvents() || !m_settings)
        return;
    const quint16 pane = m_settings->browserID();
    const bool swapped = m_host && m_host->isDualBrowserSwapped();
    const bool dual = m_host && m_host->isDualBrowserMode();
    // With two browsers in their normal places, pane 2 hears browser 2 only. When they are
    // swapped, pane 1 hears browser 2 and not browser 1. Pane 0 follows the active browser, and
    // with a single browser, or no host, every event passes.
    const bool hears = (isActive && pane == 0) || (!swapped && pane == browserID) || (swapped && pane != browserID) || !dual;
    if (hears)
        m_module->browserEventOfType(type, browserID);
}

void QOModulePluginWrapper::intializeSelection()
{
    // Goes to the module directly, past the test in browserEventOfType(), so a new module gets its
    // first contents whichever browser is active.
    if (answersBrowserEvents() && m_settings)
        m_module->browserEventOfType(kInitialSelectionEvents, m_settings->browserID());
}

void QOModulePluginWrapper::deleteSettings()
{
    if (m_settings)
        m_settings->deleteSettings();
}

void QOModulePluginWrapper::updateSettingsMenu()
{
    // m_identifiers keeps the names as the module gives them, with the mark of the selected one;
    // m_presetNames below holds them sorted and without it. The module must implement all four
    // preset members to have any.
    m_identifiers = m_module && m_module->answers(QOModulePlugin::Presets) ? m_module->savedSettingsIdentifiers() : QStringList();
    QStringList sorted = m_identifiers;
    std::sort(sorted.begin(), sorted.end(), [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    m_presetNames.clear();
    m_selectedPreset = -1;
    for (QString name : std::as_const(sorted)) {
        if (name.endsWith(kQOSelectedSettingsSuffix)) {
            name.chop(kQOSelectedSettingsSuffix.size());
            // The index is taken before the name is appended, so it is the name's own place. With
            // "b" and "A_QOSelectedSettings" the names become "A", "b" and the selected index is
            // 0.
            m_selectedPreset = int(m_presetNames.size());
        }
        m_presetNames << name;
    }
    m_settingsModified = false;
    // The values count as modified only when they match no preset and are not the defaults either;
    // with a preset selected the flag stays false.
    if (m_selectedPreset < 0 && m_module && m_module->answers(QOModulePlugin::Settings))
        if (QOSettings *own = m_module->settings())
            m_settingsModified = !own->isDefault(m_infoModule);
    Q_EMIT settingsMenuChanged();
}

void QOModulePluginWrapper::updateSettingsMenuLater()
{
    QPointer<QOModulePluginWrapper> self(this);
    // An earlier timer is not cancelled, so two changes in quick succession cause two rereads.
    QTimer::singleShot(kPresetsRereadMsec, this, [self] {
        if (self)
            self->updateSettingsMenu();
    });
}

void QOModulePluginWrapper::restoreSettings(const QString &name)
{
    // The menu is not refreshed here; that follows from the change notification of the module's
    // own settings, which wrapper() observes.
    if (m_module && m_module->answers(QOModulePlugin::Presets))
        m_module->restoreSettingsWithIdentifier(name);
}

void QOModulePluginWrapper::saveSettings(QWidget *window)
{
    if (!m_module || !m_module->answers(QOModulePlugin::Presets))
        return;
    // The prompt gets the existing names from this cache, so it must be current before the panel
    // opens.
    updateSettingsMenu();
    ZKPromptForStringPanelController::Request request;
    request.title = ZKLocalizedString(QStringLiteral("Save Module Settings"), QStringLiteral("preferencesUI"));
    request.existingNames = m_presetNames;
    request.parentWindow = window ? window->window() : nullptr;
    QPointer<QOModulePluginWrapper> self(this);
    request.callback = [self](bool ok, const QString &result, const QVariant &) {
        // The panel can outlive the wrapper, so the guarded pointer is checked before anything
        // else.
        if (!self || !ok || !self->m_module)
            return;
        self->m_module->saveSettingsWithIdentifier(result);
        self->updateSettingsMenuLater();
    };
    ZKPromptForStringPanelController::panel(request);
}

void QOModulePluginWrapper::editSettings(QWidget *window)
{
    if (!m_module || !m_module->answers(QOModulePlugin::Presets))
        return;
    updateSettingsMenu();
    QList<QVariantMap> list;
    // The name is stored twice: the user edits the first, while the second still tells which
    // preset the entry came from.
    for (const QString &name : std::as_const(m_presetNames))
        list << QVariantMap{{kZKListEditorNameKey, name}, {kPresetKey, name}};
    QPointer<QOModulePluginWrapper> self(this);
    ZKListEditorController::listEditor(window ? window->window() : nullptr,
                                       ZKLocalizedString(QStringLiteral("Edit Module Settings"), QStringLiteral("preferencesUI")), list,
                                       [self](const QList<QVariantMap> &edited) {
                                           if (self)
                                               self->applyEditedPresets(edited);
                                       });
}

// Works out deletions and renames from the edited list. With presets A, B and C, and a list that
// returns A unchanged and B as D, C is deleted and B renamed to D.
void QOModulePluginWrapper::applyEditedPresets(const QList<QVariantMap> &edited)
{
    if (!m_module || !m_module->answers(QOModulePlugin::Presets))
        return;
    QStringList kept, removed;
    QList<std::pair<QString, QString>> renamed;
    for (const QVariantMap &entry : edited) {
        const QString preset = entry.value(kPresetKey).toString();
        const QString name = entry.value(kZKListEditorNameKey).toString().trimmed();
        // The original name is kept even for a renamed entry, or the preset would be taken for a
        // removed one below. A name left blank changes nothing.
        kept << preset;
        if (!name.isEmpty() && name != preset)
            renamed.append({preset, name});
    }
    for (const QString &name : std::as_const(m_presetNames))
        if (!kept.contains(name))
            removed << name;
    // Deleting comes before renaming, so a preset can take the name of one removed in the same
    // edit; in the other order the renamed preset would be deleted.
    if (!removed.isEmpty())
        m_module->deleteSettingsWithIdentifiers(removed);
    // A renamed preset keeps its values under the new name; one whose new name is refused keeps
    // the old one.
    QOSettings *own = m_module->answers(QOModulePlugin::Settings) ? m_module->settings() : nullptr;
    if (own)
        for (const auto &[from, to] : std::as_const(renamed))
            own->renameWithIdentifier(from, to);
    updateSettingsMenuLater();
}

void QOModulePluginWrapper::paneSettingsChanged()
{
    if (!m_settings || m_settings->isDeleted())
        return;
    const quint16 pane = m_settings->browserID();
    // The notification comes for any change of the record, and only a different browser concerns
    // the module.
    if (pane == m_browserID)
        return;
    // Remembered even when the module does not listen, so the same change is not handled twice.
    m_browserID = pane;
    if (!answersBrowserEvents())
        return;
    // The browser the pane now follows, in the window's order of places.
    const bool swapped = m_host && m_host->isDualBrowserSwapped();
    // Swapped, pane 1 stands for browser 2 and pane 2 for browser 1; unswapped, the number stays.
    // 0 means the current browser and is passed on as it is.
    const quint16 browser = pane == 0 || !swapped ? pane : (pane == 1 ? 2 : 1);
    m_module->browserEventOfType(kInitialSelectionEvents, browser);
}
