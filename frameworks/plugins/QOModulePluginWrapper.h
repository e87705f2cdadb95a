#pragma once
// One pane's module: it ties the pane's settings record (QOPluginSettings) to a module made by the
// principal class of the module bundle the record names, and stands between the module and the
// host of its window or inspector. The module finds its own settings under the record's
// identifier. A copied pane gets a new record holding the given one's stored values under the
// module's new identifier.
//
// A wrapper made for an info or inspector host is an info module: its pane follows no browser
// (its record's browser is set to 0 and later changes of it are not followed). Any other wrapper
// follows its record's browser: when that changes, the module hears event bits 7 with the browser
// it now follows.
//
// The host hands every browser event to every wrapper (browserEventOfType with whether the event's
// browser is the window's active one); the module hears it, with the event's own browser, when
// the first of these holds: the event is the active browser's and the pane follows the active
// browser (0); the browsers are not swapped and the pane follows the event's browser; they are
// swapped and the pane follows the other one; the window shows one browser. A module that does not
// answer browser events hears nothing, not even the first selection, which others hear (bits 7)
// once the current turn is over.
//
// A module with settings has its presets read again whenever its settings record changes
// (identifiers(), settingsMenuChanged()). Main thread only.

#include "QOPluginLoader.h"
#include "QOPluginSettings.h"

#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <memory>

class QOModulePlugin;
class QOModulePluginHost;
class QOModuleSettingsViewController;
class QWidget;

class QOModulePluginWrapper : public QObject {
    Q_OBJECT
public:
    // Event bits: the selection, the folder and the displayed items changed.
    static constexpr unsigned kInitialSelectionEvents = 7;

    // Null when the record is null, or no module bundle of its bundle identifier is loaded, or the
    // bundle has no usable principal class, or the class makes no module.
    static std::unique_ptr<QOModulePluginWrapper> wrapper(const QOPluginSettingsPtr &settings, QOModulePluginHost *host,
                                                          bool copied);
    static std::unique_ptr<QOModulePluginWrapper> wrapper(const QOPluginSettingsPtr &settings, QOModulePluginHost *host,
                                                          bool copied, const QOPluginLoader &loader);
    ~QOModulePluginWrapper() override;

    const QOPluginSettingsPtr &settings() const { return m_settings; }
    QOModulePlugin *pluginInstance() const { return m_module.get(); }
    QOModulePluginHost *host() const { return m_host; }
    const QString &displayName() const { return m_displayName; }
    bool isInfoModule() const { return m_infoModule; }
    QWidget *mainViewController() const;
    // The module's own options view; null when it has none.
    QWidget *settingsViewController() const;

    // A browser event of the host's window, filtered as above.
    void browserEventOfType(unsigned type, quint16 browserID, bool isActive);
    // Sends the module event bits 7 with its pane's browser.
    void intializeSelection();
    // The pane is removed for good: its record and the module's own settings go.
    void deleteSettings();

    // The module's preset names as last read (empty without presets).
    const QStringList &identifiers() const { return m_identifiers; }
    // Reads the presets again; settingsMenuChanged() follows.
    void updateSettingsMenu();

    // The presets as the settings popover lists them: the names sorted regardless of case, without
    // the mark of the one equal to the current settings; the index of that one among them (the
    // last marked in that order), else -1; and, without one, whether the settings differ from
    // the defaults (asked as an info host's or a shelf's, as the pane sits).
    const QStringList &presetNames() const { return m_presetNames; }
    int selectedPreset() const { return m_selectedPreset; }
    bool settingsModified() const { return m_settingsModified; }
    // The pane's settings popover, made on the first call (null for a column pane whose module has
    // no options view).
    QOModuleSettingsViewController *settingsPopover();
    // Applies the preset (a null name: the defaults).
    void restoreSettings(const QString &name);
    // Asks for a name over the window and saves the current settings under it.
    void saveSettings(QWidget *window);
    // Opens the list editor over the window: entries removed there are deleted, renamed ones
    // renamed (a name taken, empty or in the form of a record identifier is refused and the preset
    // keeps its name).
    void editSettings(QWidget *window);
    // What the edited list does to the presets, as editSettings applies it.
    void applyEditedPresets(const QList<QVariantMap> &edited);
    static constexpr int kPresetsRereadMsec = 1000;

Q_SIGNALS:
    void settingsMenuChanged();

private:
    QOModulePluginWrapper() = default;
    void paneSettingsChanged();
    void updateSettingsMenuLater();
    bool answersBrowserEvents() const;

    QOModulePluginHost *m_host = nullptr;
    QOPluginSettingsPtr m_settings;
    std::unique_ptr<QOModulePlugin> m_module;
    QString m_displayName;
    QStringList m_identifiers;
    QStringList m_presetNames;
    int m_selectedPreset = -1;
    bool m_settingsModified = false;
    QPointer<QOModuleSettingsViewController> m_settingsPopover;
    bool m_settingsPopoverMade = false;
    quint16 m_browserID = 0;
    bool m_infoModule = false;
};
