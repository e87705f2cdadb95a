#pragma once
// The settings popover of a module pane (a pop-up window that closes when the person clicks
// elsewhere): which browser of a two-pane window the pane follows (Both, Left and Right, or Top
// and Bottom in a stacked window; shown only where the pane follows browsers: not in info or
// inspector hosts, nor for a module that hears no browser events), hide header, lock module; below
// them the module's own options view and the presets button, whose menu reads:
//   "Settings" (only while the settings differ from the defaults and from every preset),
//   "Default", a separator, the presets (sorted regardless of case, the one equal to the current
//   settings selected), a separator when there are any, "Save…", "Edit…".
// A column pane (QOPluginSettings::isColumn) gets the column form: no pane controls, only the
// module's options and the presets, and no popover at all for a module without options.
//
// Hiding the header asks once for confirmation (QOHeaderInfoViewController, "Hide Header"): OK
// hides it, Cancel leaves it, and "Don't show again" sets the user default
// "QOHideModuleHeaderConfirmed" so that the box acts at once from then on. The header comes back
// while the pointer enters the pane's top edge with Alt held. Main thread only.

#include <QPointer>
#include <QWidget>

class QAbstractButton;
class QCheckBox;
class QLabel;
class QMenu;
class QOModulePluginWrapper;
class QPushButton;
class QToolButton;

inline const QString kQOHideModuleHeaderConfirmed = QStringLiteral("QOHideModuleHeaderConfirmed");

// The one-time confirmation before a header is hidden.
class QOHeaderInfoViewController : public QWidget {
    Q_OBJECT
public:
    explicit QOHeaderInfoViewController(QWidget *presenter);
    QPushButton *okButton() const { return m_ok; }
    QPushButton *cancelButton() const { return m_cancel; }
    QCheckBox *dismissBox() const { return m_dismiss; }

Q_SIGNALS:
    void confirmed();

private:
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
    QCheckBox *m_dismiss = nullptr;
};

class QOModuleSettingsViewController : public QWidget {
    Q_OBJECT
public:
    static constexpr int kOptionsTop = 12;

    // Plain: for the wrapper's pane; column: the column form.
    QOModuleSettingsViewController(QOModulePluginWrapper *plugin, bool assignable, bool column);
    ~QOModuleSettingsViewController() override;

    bool isAssignable() const { return m_assignable; }
    // Shows the popover under the widget (its record's values read again), or closes it.
    void showRelativeTo(QWidget *anchor);

    QAbstractButton *browserIDButton(int tag) const;
    QLabel *assignmentTextField() const { return m_assignmentText; }
    QCheckBox *hideHeaderButton() const { return m_hideHeader; }
    QCheckBox *lockButton() const { return m_lock; }
    QToolButton *settingsButton() const { return m_presets; }
    QMenu *presetsMenu() const { return m_presetsMenu; }
    QOHeaderInfoViewController *headerInfoViewController() const { return m_headerInfo; }

    // The assignment buttons: tag 1 first browser, 2 second, else both.
    void assignBrowserID(int tag);
    // The hide-header box was clicked (fromConfirmation: the confirmation's OK).
    void toggleHideModule(bool fromConfirmation);
    // Fills the presets menu from the wrapper and selects the current entry.
    void updateSettingsMenu();

private:
    void readRecord();

    QPointer<QOModulePluginWrapper> m_plugin;
    bool m_assignable = false;
    bool m_column = false;
    QLabel *m_assignmentText = nullptr;
    QList<QAbstractButton *> m_browserButtons;
    QCheckBox *m_hideHeader = nullptr;
    QCheckBox *m_lock = nullptr;
    QToolButton *m_presets = nullptr;
    QMenu *m_presetsMenu = nullptr;
    QPointer<QWidget> m_moduleView;
    QPointer<QOHeaderInfoViewController> m_headerInfo;
};
