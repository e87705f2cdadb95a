/*
 * Shows the desktop's options as check boxes driven by one table of names, getters and setters. A
 * click calls the option's setter on the shared options model; the model's notification leads to
 * showOptions, which reads all the switches again. The two controls below them are bound to keys
 * through ZKPrefsBinding and take no part in that round trip. The pane observes the model from
 * construction to destruction, and without a model the switches are disabled.
 */
#include "ZKDesktopPrefsView.h"

#include "ZKDesktopOptionsModel.h"
#include "ZKPrefsBinding.h"
#include "ZKViewOptionsMgr.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QVBoxLayout>

namespace {
// The desktop's options the pane switches: the option's name, its getter and setter.
struct DesktopSwitch {
    // Serves as the check box's object name and as the name optionSwitch looks for.
    const char *option;
    bool (ZKDesktopOptionsModel::*get)() const;
    void (ZKDesktopOptionsModel::*set)(bool);
};
// The order counts: the constructor pairs these entries with its titles by position, and
// showOptions pairs them with m_switches the same way. A new entry needs its title at the same
// place; one past the end of the titles would get an empty label.
const DesktopSwitch kSwitches[] = {
    {"showDesktop", &ZKDesktopOptionsModel::showDesktop, &ZKDesktopOptionsModel::setShowDesktop},
    {"includeFilesAndFolders", &ZKDesktopOptionsModel::includeFilesAndFolders, &ZKDesktopOptionsModel::setIncludeFilesAndFolders},
    {"includeHardDisks", &ZKDesktopOptionsModel::includeHardDisks, &ZKDesktopOptionsModel::setIncludeHardDisks},
    {"includeRemovableMedia", &ZKDesktopOptionsModel::includeRemovableMedia, &ZKDesktopOptionsModel::setIncludeRemovableMedia},
    {"includeNetworkServers", &ZKDesktopOptionsModel::includeNetworkServers, &ZKDesktopOptionsModel::setIncludeNetworkServers},
};
} // namespace

ZKDesktopPrefsView::ZKDesktopPrefsView(QWidget *parent)
    : QWidget(parent), m_desktopOptions(ZKViewOptionsMgr::sharedInstance().desktopOptions())
{
    setObjectName(QStringLiteral("desktopView"));
    auto *layout = new QVBoxLayout(this);
    const QStringList titles = {tr("Ombrix draws the desktop"), tr("Show files and folders"), tr("Show hard disks"),
                                tr("Show removable media"), tr("Show network servers")};
    int i = 0;
    for (const DesktopSwitch &option : kSwitches) {
        auto *box = new QCheckBox(titles.value(i++), this);
        box->setObjectName(QString::fromLatin1(option.option));
        // The clicked signal is sent for the user's clicks and not for setChecked, so refreshing a
        // box never calls its setter. The setter is captured by value, as a member pointer that is
        // applied to the model at the click.
        connect(box, &QCheckBox::clicked, this, [this, set = option.set](bool on) {
            if (m_desktopOptions)
                (m_desktopOptions.get()->*set)(on);
        });
        layout->addWidget(box);
        m_switches << std::pair{QString::fromLatin1(option.option), box};
    }
    auto *form = new QFormLayout;
    form->addRow(tr("Space between desktop icons:"),
                 ZKPrefsBinding::doubleField(this, QStringLiteral("desktopGridFraction"), 0.0, 1.0, 0.01));
    form->addRow(tr("A folder opened on the desktop opens:"),
                 ZKPrefsBinding::popUp(this, QStringLiteral("kDesktopOpenFolderBehavior"),
                                       {{tr("In a browser window"), qint64(0)}, {tr("In a new tab"), qint64(1)}}));
    layout->addLayout(form);
    layout->addStretch(1);
    if (m_desktopOptions)
        m_desktopOptions->addObserver(this, [this](const ZKNotification &) { showOptions(); });
    // The first reading comes after the loop has filled m_switches, since showOptions takes its
    // boxes from there.
    showOptions();
    setFixedSize(sizeHint().expandedTo(QSize(440, 0)));
}

ZKDesktopPrefsView::~ZKDesktopPrefsView()
{
    // The observer captures this pane, and the model can outlive it; a notification after
    // destruction would otherwise call into a dead object.
    if (m_desktopOptions)
        m_desktopOptions->removeObserver(this);
}

// Names are compared exactly, and an unknown one gives null.
QCheckBox *ZKDesktopPrefsView::optionSwitch(const QString &option) const
{
    for (const auto &[name, box] : m_switches)
        if (name == option)
            return box;
    return nullptr;
}

// Takes no hint of what changed and reads all the options, so one call serves both the first
// display and later notifications.
void ZKDesktopPrefsView::showOptions()
{
    int i = 0;
    for (const DesktopSwitch &option : kSwitches) {
        QCheckBox *box = m_switches.value(i++).second;
        const QSignalBlocker quiet(box);
        // The null test comes first and short-circuits, so the getter isn't called without a
        // model; the box then shows unchecked and the next line disables it.
        box->setChecked(m_desktopOptions && (m_desktopOptions.get()->*option.get)());
        box->setEnabled(m_desktopOptions != nullptr);
    }
}
