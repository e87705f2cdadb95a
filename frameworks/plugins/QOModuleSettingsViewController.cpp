/*
 * Builds and runs a pane's settings popover, and the small pop-up that asks before a header is
 * hidden. The pane controls are only a view of the wrapper's settings record: showRelativeTo
 * copies the record into them before each showing, and a click writes to the record at once, with
 * no separate apply step. The presets menu is instead filled from the wrapper's last-read lists,
 * once in the constructor and again on each settingsMenuChanged, and its entries call back into
 * the wrapper. Which controls exist depends on the form and on the module having an options view,
 * so the other methods test for null.
 */
#include "QOModuleSettingsViewController.h"

#include "QOModulePlugin.h"
#include "QOModulePluginHost.h"
#include "QOModulePluginWrapper.h"
#include "ZKLocalizedString.h"
#include "ZKUserDefaults.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Decodes as UTF-8 because titles such as "Save…" hold a character outside ASCII.
QString ui(const char *english)
{
    return ZKLocalizedString(QString::fromUtf8(english), QStringLiteral("preferencesUI"));
}
} // namespace

// The presenter is the parent, so it owns this pop-up and deletes it with itself. Only OK emits
// confirmed(); Cancel and a click outside just close, so a listener never has to handle a refusal.
QOHeaderInfoViewController::QOHeaderInfoViewController(QWidget *presenter) : QWidget(presenter, Qt::Popup)
{
    setObjectName(QStringLiteral("headerInfo"));
    auto *layout = new QVBoxLayout(this);
    auto *text = new QLabel(ui("The header is hidden. Hold Alt while the pointer enters the top edge of the pane to show it again."));
    text->setWordWrap(true);
    text->setMaximumWidth(260);
    layout->addWidget(text);
    m_dismiss = new QCheckBox(ui("Don't show again"));
    layout->addWidget(m_dismiss);
    auto *buttons = new QHBoxLayout;
    m_cancel = new QPushButton(ui("Cancel"));
    m_ok = new QPushButton(ui("Hide Header"));
    m_ok->setDefault(true);
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_ok);
    layout->addLayout(buttons);
    // "Don't show again" is remembered whichever way the question is answered.
    connect(m_dismiss, &QCheckBox::toggled, this, [](bool on) {
        if (on)
            ZKUserDefaults::standardUserDefaults().setBool(kQOHideModuleHeaderConfirmed, true);
    });
    connect(m_ok, &QPushButton::clicked, this, [this] {
        Q_EMIT confirmed();
        close();
    });
    connect(m_cancel, &QPushButton::clicked, this, &QWidget::close);
}

// ---------------------------------------------------------------------------------------------

QOModuleSettingsViewController::QOModuleSettingsViewController(QOModulePluginWrapper *plugin, bool assignable, bool column)
    : QWidget(nullptr, Qt::Popup), m_plugin(plugin), m_assignable(assignable && !column), m_column(column)
{
    setObjectName(QStringLiteral("moduleSettings"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, kOptionsTop, 12, 12);
    // The column form skips this block, leaving m_hideHeader and m_lock null and m_browserButtons
    // empty. The initializer also forces m_assignable to false for a column, whatever the caller
    // passed.
    if (!column) {
        if (m_assignable) {
            m_assignmentText = new QLabel(ui("Follow browser:"));
            layout->addWidget(m_assignmentText);
            auto *row = new QHBoxLayout;
            auto *group = new QButtonGroup(this);
            const char *titles[] = {"Both", "Left", "Right"};
            // The tag is at once the browser number stored in the record (0 follows the active
            // browser) and the button's index in m_browserButtons. readRecord and browserIDButton
            // rely on the two being equal, so the order of titles matters.
            for (int tag = 0; tag < 3; ++tag) {
                auto *button = new QRadioButton(ui(titles[tag]));
                button->setProperty("tag", tag);
                group->addButton(button, tag);
                row->addWidget(button);
                m_browserButtons << button;
                // clicked, unlike toggled, is not emitted by setChecked, so readRecord can fill
                // the controls without writing back to the record. The two check boxes below
                // depend on this too.
                connect(button, &QRadioButton::clicked, this, [this, tag] { assignBrowserID(tag); });
            }
            layout->addLayout(row);
        }
        m_hideHeader = new QCheckBox(ui("Hide header"));
        m_hideHeader->setObjectName(QStringLiteral("hideHeader"));
        connect(m_hideHeader, &QCheckBox::clicked, this, [this] { toggleHideModule(false); });
        layout->addWidget(m_hideHeader);
        m_lock = new QCheckBox(ui("Lock module"));
        connect(m_lock, &QCheckBox::clicked, this, [this](bool on) {
            if (m_plugin && m_plugin->settings())
                m_plugin->settings()->setLocksModule(on);
        });
        layout->addWidget(m_lock);
    }
    QWidget *options = plugin ? plugin->settingsViewController() : nullptr;
    if (options) {
        if (!column) {
            auto *separator = new QFrame;
            separator->setFrameShape(QFrame::HLine);
            separator->setFrameShadow(QFrame::Sunken);
            layout->addWidget(separator);
        }
        m_moduleView = options;
        layout->addWidget(options);
        // The destructor hides the view explicitly, and such a widget stays hidden when a layout
        // takes it in. Without this call a view used by an earlier popover would not appear.
        options->show();
        m_presetsMenu = new QMenu(this);
        m_presets = new QToolButton;
        m_presets->setObjectName(QStringLiteral("modulePresets"));
        m_presets->setPopupMode(QToolButton::InstantPopup);
        m_presets->setToolButtonStyle(Qt::ToolButtonTextOnly);
        m_presets->setMenu(m_presetsMenu);
        QFont small = m_presets->font();
        // One point smaller but at least 7: 9 becomes 8 and 7.5 becomes 7. A font sized in pixels
        // reports -1 and also ends at 7.
        small.setPointSizeF(qMax(7.0, small.pointSizeF() - 1));
        m_presets->setFont(small);
        layout->addWidget(m_presets, 0, Qt::AlignHCenter);
        connect(plugin, &QOModulePluginWrapper::settingsMenuChanged, this, &QOModuleSettingsViewController::updateSettingsMenu);
        // The signal only reports later changes, so the first filling is done here.
        updateSettingsMenu();
    }
}

// QWidget's destructor deletes the children that are left, so the options view has to be detached
// here. m_moduleView reads null if the view was destroyed earlier.
QOModuleSettingsViewController::~QOModuleSettingsViewController()
{
    // The module's options view goes back to the module.
    if (m_moduleView) {
        m_moduleView->hide();
        m_moduleView->setParent(nullptr);
    }
}

// Null for a tag outside 0 to 2, and for every tag when the popover has no browser buttons.
QAbstractButton *QOModuleSettingsViewController::browserIDButton(int tag) const
{
    return tag >= 0 && tag < m_browserButtons.size() ? m_browserButtons.at(tag) : nullptr;
}

void QOModuleSettingsViewController::readRecord()
{
    if (!m_plugin || !m_plugin->settings())
        return;
    const QOPluginSettingsPtr record = m_plugin->settings();
    if (m_assignable) {
        const int browser = record->browserID();
        // An exclusive group ignores unchecking its checked button. Going from 0 to 2, the call on
        // button 0 does nothing, and checking button 2 then clears it.
        for (int tag = 0; tag < m_browserButtons.size(); ++tag)
            m_browserButtons.at(tag)->setChecked(tag == browser);
        // Read at each showing, since the window may have been switched between stacked and side
        // by side. m_assignable guarantees that buttons 1 and 2 exist.
        const bool vertical = m_plugin->host() && m_plugin->host()->isDualBrowserVertical();
        m_browserButtons.value(1)->setText(vertical ? ui("Top") : ui("Left"));
        m_browserButtons.value(2)->setText(vertical ? ui("Bottom") : ui("Right"));
    }
    if (m_hideHeader)
        m_hideHeader->setChecked(record->hidesHeader());
    if (m_lock) {
        m_lock->setChecked(record->locksModule());
        m_lock->setEnabled(!record->disablesLocking());
    }
}

void QOModuleSettingsViewController::showRelativeTo(QWidget *anchor)
{
    if (isVisible()) {
        close();
        return;
    }
    // Comes before adjustSize because the titles may change the width, and the clamping below
    // needs the final size.
    readRecord();
    adjustSize();
    if (anchor) {
        QPoint at = anchor->mapToGlobal(QPoint(0, anchor->height()));
        if (QScreen *screen = anchor->screen()) {
            const QRect area = screen->availableGeometry();
            // With a screen from 0 to 1919 and a popover 300 wide, an anchor at 1800 is moved to
            // 1619. The qMax keeps the upper bound from falling below the lower one, so a popover
            // larger than the screen starts at its left or top edge.
            at.setX(qBound(area.left(), at.x(), qMax(area.left(), area.right() - width())));
            at.setY(qBound(area.top(), at.y(), qMax(area.top(), area.bottom() - height())));
        }
        move(at);
    }
    show();
}

// Any tag other than 1 or 2, such as -1 or 3, is stored as 0.
void QOModuleSettingsViewController::assignBrowserID(int tag)
{
    if (!m_plugin || !m_plugin->settings())
        return;
    m_plugin->settings()->setBrowserID(tag == 1 || tag == 2 ? quint16(tag) : 0);
}

// Reached twice when confirmation is needed: first from the click, when the box has already
// flipped, then from the pop-up's OK.
void QOModuleSettingsViewController::toggleHideModule(bool fromConfirmation)
{
    if (!m_plugin || !m_plugin->settings() || !m_hideHeader)
        return;
    const QOPluginSettingsPtr record = m_plugin->settings();
    // The box was unticked again while the question was open, so its state says nothing here;
    // record and box are both set.
    if (fromConfirmation) {
        record->setHidesHeader(true);
        m_hideHeader->setChecked(true);
        return;
    }
    // Asks only on the way from shown to hidden. Unticking the box, or ticking it once the default
    // is set, goes straight to the last line.
    if (m_hideHeader->isChecked() && !record->hidesHeader()
        && !ZKUserDefaults::standardUserDefaults().boolForKey(kQOHideModuleHeaderConfirmed)) {
        // Unticked until OK arrives, so that Cancel or a click elsewhere leaves nothing to undo.
        m_hideHeader->setChecked(false);
        if (m_headerInfo && m_headerInfo->isVisible())
            return;
        // Made and connected once, then reused, so that one OK calls toggleHideModule once.
        if (!m_headerInfo) {
            m_headerInfo = new QOHeaderInfoViewController(this);
            connect(m_headerInfo, &QOHeaderInfoViewController::confirmed, this, [this] { toggleHideModule(true); });
        }
        m_headerInfo->adjustSize();
        m_headerInfo->move(m_hideHeader->mapToGlobal(QPoint(m_hideHeader->width(), 0)));
        m_headerInfo->show();
        return;
    }
    record->setHidesHeader(m_hideHeader->isChecked());
}

void QOModuleSettingsViewController::updateSettingsMenu()
{
    if (!m_presetsMenu || !m_plugin)
        return;
    m_presetsMenu->clear();
    // Held weakly by the handlers, so an entry chosen after the wrapper is gone does nothing.
    QPointer<QOModulePluginWrapper> plugin = m_plugin;
    QAction *selected = nullptr;
    if (m_plugin->selectedPreset() < 0 && m_plugin->settingsModified()) {
        // The title of modified settings: nothing to choose.
        selected = m_presetsMenu->addAction(ui("Settings"));
        selected->setEnabled(false);
        selected->setData(-1);
    }
    QAction *defaults = m_presetsMenu->addAction(ZKLocalizedString(QStringLiteral("Default"), QStringLiteral("menuBar")));
    connect(defaults, &QAction::triggered, this, [plugin] {
        if (plugin)
            plugin->restoreSettings(QString());
    });
    // Provisional: the loop below replaces it when a preset equals the current settings.
    if (!selected)
        selected = defaults;
    m_presetsMenu->addSeparator();
    const QStringList names = m_plugin->presetNames();
    for (int i = 0; i < names.size(); ++i) {
        const QString name = names.at(i);
        QAction *item = m_presetsMenu->addAction(name);
        item->setData(name);
        connect(item, &QAction::triggered, this, [plugin, name] {
            if (plugin)
                plugin->restoreSettings(name);
        });
        if (i == m_plugin->selectedPreset())
            selected = item;
    }
    if (!names.isEmpty())
        m_presetsMenu->addSeparator();
    QPointer<QOModuleSettingsViewController> self(this);
    connect(m_presetsMenu->addAction(ui("Save…")), &QAction::triggered, this, [self, plugin] {
        if (self && plugin)
            plugin->saveSettings(self);
    });
    connect(m_presetsMenu->addAction(ui("Edit…")), &QAction::triggered, this, [self, plugin] {
        if (self && plugin)
            plugin->editSettings(self);
    });
    // Has to run last, because the selected entry is known only after the presets loop. With
    // presets A and B and selectedPreset() 1, only B is checkable and checked, and the button
    // reads "B".
    for (QAction *a : m_presetsMenu->actions()) {
        a->setCheckable(!a->isSeparator() && a == selected);
        a->setChecked(a == selected);
    }
    m_presets->setText(selected->text());
}
