// How the list looks from its options: grid lines, alternating rows, the colours of the rows, the
// grid and the texts, the row height from the font and the icon size, group headings, folder
// sizes and relative dates; and the user defaults and palette changes that make it look again.

#include "ListViewController.h"

#include "ListView.h"
#include "QOFoundation.h"
#include "QOUtilities.h"
#include "ZKFileOutlineModel.h"
#include "ZKListViewOptionsModel.h"
#include "ZKUserDefaults.h"
#include "ZKViewOptions.h"

#include <QEvent>
#include <cmath>

namespace {
// A row is this much taller than the larger of its text's line and its icon.
constexpr int kRowHeightPadding = 2;

// The person chose the system's colours for the lists (where the system has them).
bool usesSystemColors()
{
    return QOUtilities::runningOnMojave()
           && ZKUserDefaults::standardUserDefaults().boolForKey(ListViewController::kQOUseSystemColors);
}
} // namespace

const QStringList &ListViewController::observedDefaultsKeys()
{
    static const QStringList keys{kQOUseSystemColors, QStringLiteral("QOLabelsDisplayMode"), QStringLiteral("QOLabelColors")};
    return keys;
}

void ListViewController::observeAppearance()
{
    ZKUserDefaults &defaults = ZKUserDefaults::standardUserDefaults();
    for (const QString &key : observedDefaultsKeys()) {
        defaults.observeKey(this, key, [this, key](const QVariant &) {
            const ZKNotification n{key, this, {}};
            handleViewOptionsNotification(&n);
        });
    }
    // A new palette (a light or dark theme) is the application's new appearance.
    m_view->installEventFilter(this);
}

bool ListViewController::eventFilter(QObject *watched, QEvent *event)
{
    if (m_view && watched == m_view->viewport() && event->type() == QEvent::Resize)
        fitNameColumn();
    if (watched == m_view && event->type() == QEvent::ApplicationPaletteChange) {
        const ZKNotification n{kEffectiveAppearance, this, {}};
        handleViewOptionsNotification(&n);
        // The default colours of the texts follow the palette too.
        handleDefaultColorOptionsChanged();
    }
    return ZKBrowserViewController::eventFilter(watched, event);
}

void ListViewController::handleViewOptionsNotification(const ZKNotification *n)
{
    ZKBrowserViewController::handleViewOptionsNotification(n);
    const auto options = viewOptionsModel();
    if (!m_view || !options)
        return;
    int grid = ZKOutlineView::GridNone;
    if (options->showVerticalGrid())
        grid |= ZKOutlineView::GridVertical;
    if (options->showHorizontalGrid())
        grid |= ZKOutlineView::GridHorizontal;
    m_view->setGridStyleMask(grid);
    if (!m_applyingColumns) {
        const QStringList before = shownColumns();
        resetColumnsWithPrefs();
        // Columns turned on or off while the folder is shown (the header menu, the options): the
        // layout keeps them where they now stand, so that the order the person made them in
        // comes back, not the order in which the options list them.
        if (n && shownColumns() != before)
            updateColumnLayout();
    }
    resetTableLineHeight();
    m_view->setAlternatingRowColors(options->showRowSeparators());

    auto names = [n](const QString &key) { return !n || n->containsKey(key); };
    if (const auto list = listViewOptionsModel(); list && dataMgr()) {
        const ZKFileServerSettingsPtr settings = dataMgr()->serverSettings();
        if (names(QStringLiteral("calculateAllSizes")))
            settings->setCalculateFolderSizes(list->calculateAllSizes());
        if (names(QStringLiteral("useRelativeDates")))
            settings->setUseRelativeDates(list->useRelativeDates());
    }
    if (!n || n->object == this
        || n->containsAnyKey({QStringLiteral("gridColor"), QStringLiteral("alternatingRowColor"),
                              QStringLiteral("backgroundColor"), QStringLiteral("useDefaultColors")}))
        applyColors(n);
    applyArrangement();
    updateCellLook();
    m_view->viewport()->update();
}

void ListViewController::handleDefaultColorOptionsChanged()
{
    ZKBrowserViewController::handleDefaultColorOptionsChanged();
    const auto options = viewOptionsModel();
    if (!m_view || !options)
        return;
    if (options->useDefaultColors() && !usesSystemColors()) {
        const ZKViewColorSet set = ZKViewOptions::colorSetForController(this);
        setListColors(set.backgroundColor, set.alternatingRowColor, set.gridColor);
    }
    updateCellLook();
    m_view->viewport()->update();
}

void ListViewController::applyColors(const ZKNotification *n)
{
    const auto options = viewOptionsModel();
    if (usesSystemColors()) {
        // The system's colours: the palette's, whatever the options say. They are taken when the
        // user turns them on, and follow the palette from then on.
        if (n && n->name == kQOUseSystemColors)
            setListColors({}, {}, {});
        return;
    }
    if (options->useDefaultColors()) {
        const ZKViewColorSet set = ZKViewOptions::colorSetForController(this);
        setListColors(set.backgroundColor, set.alternatingRowColor, set.gridColor);
    } else {
        setListColors(options->backgroundColor(), options->alternatingRowColor(), options->gridColor());
    }
}

void ListViewController::setListColors(const QColor &background, const QColor &alternatingRow, const QColor &grid)
{
    // Invalid colours leave the roles to the palette the view inherits.
    QPalette palette;
    if (background.isValid())
        palette.setColor(QPalette::Base, background);
    if (alternatingRow.isValid())
        palette.setColor(QPalette::AlternateBase, alternatingRow);
    m_view->setPalette(palette);
    m_view->setGridColor(grid);
}

void ListViewController::resetTableLineHeight()
{
    const auto options = viewOptionsModel();
    if (!options || !m_view)
        return;
    const double line = QOFont::lineHeight(QOFont::boldFont(options->font()));
    const int height = kRowHeightPadding + int(std::ceil(qMax(line, double(options->iconSize()))));
    // Rows are laid out again only when the height changes.
    if (height != m_view->rowHeight())
        m_view->setRowHeight(height);
}

void ListViewController::applyArrangement()
{
    // Rows of a listing arranged into groups do not expand, and the groups' headings are taller.
    const bool arranged = isArrangedInGroups();
    m_model->setExpandable(!arranged);
    m_view->setUsesVariableRowHeights(arranged);
}

void ListViewController::updateCellLook()
{
    const auto options = viewOptionsModel();
    if (!options)
        return;
    ZKListCellSet::Look look;
    look.iconSize = int(options->iconSize());
    look.font = options->font();
    look.textColor = dataMgr() ? dataMgr()->serverSettings()->textColor() : options->textColor();
    look.groupTextColor = options->useDefaultColors() ? ZKViewOptions::colorSetForController(this).groupTextColor
                                                      : options->groupTextColor();
    look.showText = options->showText();
    look.shadowed = options->shadowed();
    look.actionButtonStyle = options->showOpenButton() ? ZKFileTableCell::HotspotButton : ZKFileTableCell::NoActionButton;
    if (const auto list = listViewOptionsModel())
        look.useRelativeDates = list->useRelativeDates();
    m_look = look;
    // The header, the rename editor and the tags editor write in the list's font too.
    if (m_view && m_view->font() != options->font())
        m_view->setFont(options->font());
}
