/*
 * Lays out controls bound to appearance preferences and switches part of them off while the
 * system's colours are in use. The colour wells come from the colour set manager's list, one per
 * entry, and ask that list again for the colour to show when none is chosen. The check box for
 * system colours and the enabled state of the wells and buttons are joined through the stored key:
 * the observer calls systemColorsChanged, which reads the key afresh.
 */
#include "ZKAppearancePrefsView.h"

#include "ZKColorWell.h"
#include "ZKGradientEditor.h"
#include "ZKPrefsBinding.h"
#include "ZKUserDefaults.h"
#include "ZKViewColorSetMgr.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// The check box, the observer and usesSystemColors share this key; they would fall out of step if
// one used another.
const QString kUseSystemColors = QStringLiteral("QOUseSystemColors");
}

ZKAppearancePrefsView::ZKAppearancePrefsView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("appearanceView"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(ZKPrefsBinding::checkBox(this, kUseSystemColors, tr("Use the system's colours")));

    auto *set = new QGroupBox(tr("Your colours"), this);
    m_wells = set;
    auto *grid = new QGridLayout(set);
    // Titles are matched to the manager's entries by position, so both must keep the same order.
    // An entry beyond the last title gets an empty label.
    const QStringList titles = {tr("Text"), tr("Group text"), tr("Info text"), tr("Background"), tr("Alternate rows"), tr("Grid")};
    const QList<std::pair<QString, QColor>> model = ZKViewColorSetMgr::sharedInstance().modelForPreferences();
    for (int i = 0; i < model.size(); ++i) {
        const int member = i;
        // A colour not chosen shows the one the views draw with now.
        ZKColorWell *well = ZKColorWell::bindToKey(set, model.at(i).first, [member] {
            return ZKViewColorSetMgr::sharedInstance().modelForPreferences().at(member).second;
        });
        // Three wells to a line, each line taking two grid rows: entry 4 has its well in row 2,
        // column 1, and its title in row 3 below.
        grid->addWidget(well, (i / 3) * 2, i % 3);
        grid->addWidget(new QLabel(titles.value(i), set), (i / 3) * 2 + 1, i % 3, Qt::AlignHCenter);
    }
    layout->addWidget(set);

    auto *buttons = new QHBoxLayout;
    m_gradient = new QPushButton(tr("Gradient Editor…"), this);
    m_gradient->setObjectName(QStringLiteral("gradientEditorButton"));
    connect(m_gradient, &QPushButton::clicked, this, &ZKAppearancePrefsView::gradientEditorAction);
    m_restore = new QPushButton(tr("Restore Default"), this);
    m_restore->setObjectName(QStringLiteral("restoreDefaultButton"));
    connect(m_restore, &QPushButton::clicked, this, &ZKAppearancePrefsView::restoreDefaultAction);
    buttons->addWidget(m_gradient);
    buttons->addStretch(1);
    buttons->addWidget(m_restore);
    layout->addLayout(buttons);

    auto *form = new QFormLayout;
    form->addRow(tr("Space between icons:"), ZKPrefsBinding::doubleField(this, QStringLiteral("iconGridFraction"), 0.0, 1.0, 0.01));
    form->addRow(tr("Icon size in vertical grids:"),
                 ZKPrefsBinding::integerField(this, QStringLiteral("ZKGridVerticalLayoutIconSize"), 8, 128));
    layout->addLayout(form);
    layout->addWidget(ZKPrefsBinding::checkBox(this, QStringLiteral("useCustomWindowGradient"),
                                               tr("Window headers in the gradient of the Gradient Editor")));
    layout->addWidget(ZKPrefsBinding::checkBox(this, QStringLiteral("DrawBlueBackgroundOnShelf"), tr("Tinted shelf background")));
    layout->addWidget(ZKPrefsBinding::checkBox(this, QStringLiteral("ZKUseSmallFontForContextualMenuPrefKey"),
                                               tr("Small font in contextual menus")));
    layout->addStretch(1);

    ZKUserDefaults::standardUserDefaults().observeKey(this, kUseSystemColors, [this](const QVariant &) { systemColorsChanged(); });
    // Sets the initial state, as the observer is there for later changes. It needs the group box
    // and both buttons, so it comes after they are made.
    systemColorsChanged();
    setFixedSize(sizeHint().expandedTo(QSize(460, 0)));
}

bool ZKAppearancePrefsView::usesSystemColors() const
{
    return ZKUserDefaults::standardUserDefaults().boolForKey(kUseSystemColors);
}

void ZKAppearancePrefsView::systemColorsChanged()
{
    const bool system = usesSystemColors();
    // Disabling the group box disables the wells and titles inside it too.
    m_wells->setEnabled(!system);
    m_restore->setEnabled(!system);
    m_gradient->setEnabled(!system);
}

void ZKAppearancePrefsView::gradientEditorAction()
{
    ZKGradientEditor::show();
}

void ZKAppearancePrefsView::restoreDefaultAction()
{
    // Only the colour set is handed over for resetting; the icon, shelf, menu and header settings
    // of this pane are not touched here.
    ZKViewColorSetMgr::sharedInstance().restoreDefault();
}
