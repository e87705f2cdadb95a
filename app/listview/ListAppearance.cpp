#include "ListAppearance.h"

#include "ListView.h"
#include "ListViewController.h"
#include "QOFoundation.h"
#include "QOUtilities.h"
#include "ZKFileOutlineModel.h"
#include "ZKListViewOptionsModel.h"
#include "ZKUserDefaults.h"
#include "ZKViewOptions.h"

#include <cmath>

namespace {
// A row is this much taller than the larger of its text's line and its icon.
constexpr int kRowHeightPadding = 2;
} // namespace

ListAppearance::ListAppearance(ListViewController &controller) : m_controller(controller) {}

bool ListAppearance::usesSystemColors()
{
    return QOUtilities::runningOnMojave() && ZKUserDefaults::standardUserDefaults().boolForKey(kQOUseSystemColors);
}

const QStringList &ListAppearance::observedDefaultsKeys()
{
    static const QStringList keys{kQOUseSystemColors, QStringLiteral("QOLabelsDisplayMode"), QStringLiteral("QOLabelColors")};
    return keys;
}

void ListAppearance::observeDefaults()
{
    ZKUserDefaults &defaults = ZKUserDefaults::standardUserDefaults();
    ListViewController *controller = &m_controller;
    for (const QString &key : observedDefaultsKeys()) {
        defaults.observeKey(controller, key, [controller, key](const QVariant &) {
            const ZKNotification n{key, controller, {}};
            controller->handleViewOptionsNotification(&n);
        });
    }
}

void ListAppearance::applyGrid()
{
    const auto options = m_controller.viewOptionsModel();
    ListView *view = m_controller.listView();
    if (!view || !options)
        return;
    int grid = ZKOutlineView::GridNone;
    if (options->showVerticalGrid())
        grid |= ZKOutlineView::GridVertical;
    if (options->showHorizontalGrid())
        grid |= ZKOutlineView::GridHorizontal;
    view->setGridStyleMask(grid);
}

void ListAppearance::applyColors(const ZKNotification *n)
{
    const auto options = m_controller.viewOptionsModel();
    if (usesSystemColors()) {
        // The system's colours: the palette's, whatever the options say. They are taken when the
        // user turns them on, and follow the palette from then on.
        if (n && n->name == kQOUseSystemColors)
            setListColors({}, {}, {});
        return;
    }
    if (options->useDefaultColors()) {
        const ZKViewColorSet set = ZKViewOptions::colorSetForController(&m_controller);
        setListColors(set.backgroundColor, set.alternatingRowColor, set.gridColor);
    } else {
        setListColors(options->backgroundColor(), options->alternatingRowColor(), options->gridColor());
    }
}

void ListAppearance::applyDefaultColors()
{
    const auto options = m_controller.viewOptionsModel();
    if (options && options->useDefaultColors() && !usesSystemColors()) {
        const ZKViewColorSet set = ZKViewOptions::colorSetForController(&m_controller);
        setListColors(set.backgroundColor, set.alternatingRowColor, set.gridColor);
    }
}

void ListAppearance::setListColors(const QColor &background, const QColor &alternatingRow, const QColor &grid)
{
    ListView *view = m_controller.listView();
    // Invalid colours leave the roles to the palette the view inherits.
    QPalette palette;
    if (background.isValid())
        palette.setColor(QPalette::Base, background);
    if (alternatingRow.isValid())
        palette.setColor(QPalette::AlternateBase, alternatingRow);
    view->setPalette(palette);
    view->setGridColor(grid);
}

int ListAppearance::rowHeightForOptions(const ZKCommonViewOptionsModel &options)
{
    const double line = QOFont::lineHeight(QOFont::boldFont(options.font()));
    return kRowHeightPadding + int(std::ceil(qMax(line, double(options.iconSize()))));
}

void ListAppearance::resetTableLineHeight()
{
    const auto options = m_controller.viewOptionsModel();
    ListView *view = m_controller.listView();
    if (!options || !view)
        return;
    const int height = rowHeightForOptions(*options);
    // Rows are laid out again only when the height changes.
    if (height != view->rowHeight())
        view->setRowHeight(height);
}

bool ListAppearance::isArrangedInGroups() const
{
    const auto options = m_controller.viewOptionsModel();
    return options && options->arrangeOrder() != 0;
}

void ListAppearance::applyArrangement()
{
    // Rows of a listing arranged into groups do not expand, and the groups' headings are taller.
    const bool arranged = isArrangedInGroups();
    m_controller.outlineModel()->setExpandable(!arranged);
    m_controller.listView()->setUsesVariableRowHeights(arranged);
}

void ListAppearance::updateCellLook()
{
    const auto options = m_controller.viewOptionsModel();
    if (!options)
        return;
    ZKBaseViewDataMgr *dataMgr = m_controller.dataMgr();
    ZKListCellSet::Look look;
    look.iconSize = int(options->iconSize());
    look.font = options->font();
    look.textColor = dataMgr ? dataMgr->serverSettings()->textColor() : options->textColor();
    look.groupTextColor = options->useDefaultColors() ? ZKViewOptions::colorSetForController(&m_controller).groupTextColor
                                                      : options->groupTextColor();
    look.showText = options->showText();
    look.shadowed = options->shadowed();
    look.actionButtonStyle = options->showOpenButton() ? ZKFileTableCell::HotspotButton : ZKFileTableCell::NoActionButton;
    if (const auto list = m_controller.listViewOptionsModel())
        look.useRelativeDates = list->useRelativeDates();
    m_look = look;
    // The header, the rename editor and the tags editor write in the list's font too.
    ListView *view = m_controller.listView();
    if (view && view->font() != options->font())
        view->setFont(options->font());
}

ZKListCellSet::Look ListAppearance::displayLook() const
{
    ZKListCellSet::Look look = m_look;
    // The settings the rows were listed with (a new folder's come before its options are shown).
    if (ZKBaseViewDataMgr *dataMgr = m_controller.dataMgr())
        look.settings = dataMgr->serverSettings();
    return look;
}

ZKTextAttributes ListAppearance::nameTextAttributes(const ZKFileServerItem &item) const
{
    ListView *view = m_controller.listView();
    return ZKListCellSet::textAttributes(item, ZKAttributeName, displayLook(), view ? view->font() : QFont());
}
