/*
 * Builds a settings form whose widgets write straight to a shared settings record and are refilled
 * from it. A click or a spin step calls a setter on the record; a change to an observed key comes
 * back through observeValueForKeyPath, which rebuilds the group check boxes or refreshes the other
 * controls. The font and the four colours are not among the observed keys, so changeFont and
 * chooseColor refresh the controls themselves after writing. The font panel, the colour dialogs
 * and the selection list open on demand and report back later, so their lifetimes matter as much
 * as the form's.
 */
#include "QOSidebarSettingsViewController.h"

#include "QOSidebarSelectionViewController.h"
#include "QOSidebarSettings.h"
#include "ZKFontPanelRouter.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {
// The constructor and the destructor both walk this list, which keeps the registrations and
// removals matched. A key added here refreshes through updateControls, unless
// observeValueForKeyPath singles it out as it does "groups".
const QStringList kObservedKeys = {QStringLiteral("groups"), QStringLiteral("translucentBackground"), QStringLiteral("alternateRowsShown"),
                                   QStringLiteral("gridShown"), QStringLiteral("iconSize"), QStringLiteral("colorIcons")};

void paintSwatch(QPushButton *button, const QColor &colour)
{
    QPixmap swatch(28, 14);
    swatch.fill(colour);
    button->setIcon(QIcon(swatch));
}
} // namespace

// The record must not be null, as it is used while the form is built. Observing and filling come
// last because updateGroups and updateControls need the widgets to exist.
QOSidebarSettingsViewController::QOSidebarSettingsViewController(std::shared_ptr<QOSidebarSettings> settings, QWidget *parent)
    : QWidget(parent)
    , m_settings(std::move(settings))
{
    setObjectName(QStringLiteral("QOSidebarSettingsView"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *groups = new QGroupBox(tr("Show"), this);
    m_groups = new QVBoxLayout(groups);
    layout->addWidget(groups);

    auto *lists = new QHBoxLayout;
    auto *favorites = new QPushButton(tr("Favorites…"), this);
    // The number selects the kind of list in showSelection; the button goes along so that the list
    // can be placed beside it.
    connect(favorites, &QPushButton::clicked, this, [this, favorites] { showSelection(0, favorites); });
    lists->addWidget(favorites);
    auto *devices = new QPushButton(tr("Devices…"), this);
    auto *searches = new QPushButton(tr("Searches…"), this);
    connect(devices, &QPushButton::clicked, this, [this, devices] { showSelection(1, devices); });
    connect(searches, &QPushButton::clicked, this, [this, searches] { showSelection(2, searches); });
    lists->addWidget(devices);
    lists->addWidget(searches);
    layout->addLayout(lists);

    auto *look = new QFormLayout;
    m_font = m_settings->textFont();
    m_fontButton = new QPushButton(this);
    connect(m_fontButton, &QPushButton::clicked, this, &QOSidebarSettingsViewController::showFontPanel);
    look->addRow(tr("Font:"), m_fontButton);
    m_iconSize = new QSpinBox(this);
    // Set before the connection below: a new spin box holds 0, so this range moves it to 12, and
    // that jump must not reach the record.
    m_iconSize->setRange(12, 64);
    m_iconSize->setSingleStep(2);
    // valueChanged also fires when updateControls sets the value. The comparison stops that echo:
    // with 32 in the record and 32 arriving here, nothing is written.
    connect(m_iconSize, &QSpinBox::valueChanged, this, [this](int v) {
        if (v != int(m_settings->iconSize()))
            m_settings->setIconSize(v);
    });
    look->addRow(tr("Icon size:"), m_iconSize);
    m_colorIcons = new QCheckBox(tr("Colour icons"), this);
    m_alternateRows = new QCheckBox(tr("Alternate rows"), this);
    m_grid = new QCheckBox(tr("Grid"), this);
    m_translucent = new QCheckBox(tr("Window background"), this);
    // The check boxes use clicked, which setChecked does not emit, so a refresh from the record
    // writes nothing back.
    connect(m_colorIcons, &QCheckBox::clicked, this, [this](bool on) { m_settings->setColorIcons(on); });
    connect(m_alternateRows, &QCheckBox::clicked, this, [this](bool on) { m_settings->setAlternateRowsShown(on); });
    connect(m_grid, &QCheckBox::clicked, this, [this](bool on) { m_settings->setGridShown(on); });
    // Switching this off again does not bring the alternate rows back; they stay as the record has
    // them.
    connect(m_translucent, &QCheckBox::clicked, this, [this](bool on) {
        // The window's own background has no rows of another colour.
        if (on)
            m_settings->setAlternateRowsShown(false);
        m_settings->setTranslucentBackground(on);
    });
    for (QCheckBox *box : {m_colorIcons, m_alternateRows, m_grid, m_translucent})
        look->addRow(box);
    // The lambda keeps its own copy of the key, since the reference ends with this call while the
    // connection lasts as long as the button.
    const auto colourButton = [this](const QString &key) {
        auto *b = new QPushButton(this);
        connect(b, &QPushButton::clicked, this, [this, key] { chooseColor(key); });
        return b;
    };
    m_textColor = colourButton(QStringLiteral("textColor"));
    m_backgroundColor = colourButton(QStringLiteral("backgroundColor"));
    m_alternateColor = colourButton(QStringLiteral("alternateRowColor"));
    m_gridColor = colourButton(QStringLiteral("gridColor"));
    look->addRow(tr("Text:"), m_textColor);
    look->addRow(tr("Background:"), m_backgroundColor);
    look->addRow(tr("Alternate rows:"), m_alternateColor);
    look->addRow(tr("Grid:"), m_gridColor);
    layout->addLayout(look);

    for (const QString &key : kObservedKeys)
        m_settings->addObserver(this, key, QOKeyValueObservingNew);
    updateGroups();
    updateControls();
}

QOSidebarSettingsViewController::~QOSidebarSettingsViewController()
{
    // showFontPanel gave the shared router a callback that captures this pane, so the tie is cut
    // before the pane goes.
    ZKFontPanelRouter::sharedRouter().detach(this);
    // The record is shared and may outlive the pane, so it must not keep a pointer to it.
    // m_settings is still valid here, as members are destroyed after this body.
    for (const QString &key : kObservedKeys)
        m_settings->removeObserver(this, key);
}

bool QOSidebarSettingsViewController::enablesBackgroundColor() const
{
    return !QOSidebarSettings::usesSystemColors() && !m_settings->translucentBackground();
}

bool QOSidebarSettingsViewController::enablesAlternateRowsColor() const
{
    return !QOSidebarSettings::usesSystemColors() && m_settings->alternateRowsShown();
}

bool QOSidebarSettingsViewController::enablesGridColor() const
{
    return !QOSidebarSettings::usesSystemColors() && m_settings->gridShown();
}

// Walks the layout rather than the child widgets: boxes retired by updateGroups are still children
// until their deferred deletion, but have already left the layout.
QList<QCheckBox *> QOSidebarSettingsViewController::groupBoxes() const
{
    QList<QCheckBox *> out;
    for (int i = 0; i < m_groups->count(); ++i)
        if (auto *box = qobject_cast<QCheckBox *>(m_groups->itemAt(i)->widget()))
            out << box;
    return out;
}

void QOSidebarSettingsViewController::updateGroups()
{
    // The boxes go later: the one clicked may be the reason for this rebuild.
    while (QLayoutItem *item = m_groups->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // Deletion waits for the event loop, so without hiding, the old box could still be
            // drawn among the new ones.
            w->hide();
            w->deleteLater();
        }
        // takeAt hands over the layout item, and deleting it leaves its widget alone.
        delete item;
    }
    const QVariantList groups = m_settings->groups();
    for (int i = 0; i < groups.size(); ++i) {
        const QVariantMap g = groups.at(i).toMap();
        const int type = g.value(QOSidebarGroupTypeKey).toInt();
        auto *box = new QCheckBox(QOSidebarSettings::groupNameForGroupIdentifier(type), this);
        box->setChecked(g.value(QOSidebarGroupShownKey).toBool());
        // Captures the group's type, not its index, so the box still means the same group if the
        // record's order changes.
        connect(box, &QCheckBox::clicked, this, [this, type](bool on) {
            if (on)
                m_settings->addGroupWithIdentifier(type);
            else
                m_settings->removeGroupWithIdentifier(type);
        });
        m_groups->addWidget(box);
    }
}

void QOSidebarSettingsViewController::updateControls()
{
    m_fontButton->setText(QStringLiteral("%1 %2").arg(m_font.family()).arg(m_font.pointSizeF()));
    // Truncates just as the spin box's handler does: a size of 32.5 would show as 32, and the
    // handler, comparing 32 with 32, would leave the record alone.
    m_iconSize->setValue(int(m_settings->iconSize()));
    m_colorIcons->setChecked(m_settings->colorIcons());
    m_alternateRows->setChecked(m_settings->alternateRowsShown());
    m_grid->setChecked(m_settings->gridShown());
    m_translucent->setChecked(m_settings->translucentBackground());
    const bool system = QOSidebarSettings::usesSystemColors();
    m_textColor->setEnabled(!system);
    m_backgroundColor->setEnabled(enablesBackgroundColor());
    m_alternateColor->setEnabled(enablesAlternateRowsColor());
    m_gridColor->setEnabled(enablesGridColor());
    paintSwatch(m_textColor, m_settings->textColor());
    paintSwatch(m_backgroundColor, m_settings->backgroundColor());
    paintSwatch(m_alternateColor, m_settings->alternateRowColor());
    paintSwatch(m_gridColor, m_settings->gridColor());
}

void QOSidebarSettingsViewController::showFontPanel()
{
    ZKFontPanelRouter::sharedRouter().showFontPanel(this, m_font, [this](const QFont &f) { changeFont(f); }, window());
}

void QOSidebarSettingsViewController::changeFont(const QFont &font)
{
    QFont plain = font;
    plain.setBold(false);
    plain.setItalic(false);
    // A style name such as "Bold" takes precedence over weight and italic in font matching, so
    // clearing the two flags alone would not be enough.
    plain.setStyleName(QString());
    m_font = plain;
    m_settings->setTextFont(plain);
    updateControls();
}

// Returns at once; the colour arrives by signal, and only if the dialog is accepted, so cancelling
// leaves the record as it was. The connection holds the record weakly and so does not prolong its
// life.
void QOSidebarSettingsViewController::chooseColor(const QString &key)
{
    auto *dialog = new QColorDialog(m_settings->valueForKey(key).value<QColor>(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    std::weak_ptr<QOSidebarSettings> weak = m_settings;
    connect(dialog, &QColorDialog::colorSelected, this, [this, weak, key](const QColor &c) {
        if (const auto settings = weak.lock()) {
            settings->setValue(c, key);
            updateControls();
        }
    });
    dialog->open();
}

// While the list is visible, a click on any of the buttons is ignored, even one asking for another
// type. Once hidden, the same list is reused; if it was destroyed, the QPointer reads null and a
// new one is made.
void QOSidebarSettingsViewController::showSelection(int type, QWidget *button)
{
    // One list at a time.
    if (m_selection && m_selection->isVisible())
        return;
    if (!m_selection)
        m_selection = new QOSidebarSelectionViewController(m_settings, this);
    m_selection->setSelectionType(type);
    // Sized after the type is set, so that the size fits the new contents.
    m_selection->adjustSize();
    // The button's top right corner on the screen: a button 90 wide at (400, 300) puts the list at
    // (490, 300).
    m_selection->move(button->mapToGlobal(QPoint(button->width(), 0)));
    m_selection->show();
}

void QOSidebarSettingsViewController::observeValueForKeyPath(const QString &keyPath, QOManagedObject *, const QVariantMap &, void *)
{
    if (keyPath == QLatin1String("groups"))
        updateGroups();
    else
        updateControls();
}

// Null until showSelection has first made the list.
QOSidebarSelectionViewController *QOSidebarSettingsViewController::selectionViewController() const
{
    return m_selection;
}
