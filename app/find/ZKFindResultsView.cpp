/*
 * Hosts one results form at a time and passes requests on to it. switchToViewType is the one place
 * that creates and destroys forms, and setupWithController makes the first through it. Which form
 * is shown is read back from the live object, not from a stored number, so it can't drift from the
 * screen. The access object has to be kept before the first switch, since each new form is set up
 * with it.
 */
#include "ZKFindResultsView.h"

#include "ZKBrowserStyles.h"
#include "ZKIconFindResultsView.h"
#include "ZKNotificationCenter.h"
#include "ZKOutlineFindResultsView.h"
#include "ZKUserDefaults.h"

#include <QVBoxLayout>

ZKFindResultsView::ZKFindResultsView(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

ZKFindResultsView::~ZKFindResultsView() = default;

void ZKFindResultsView::setupWithController(const ZKFindUIAccessPtr &access)
{
    m_access = access;
    // No form exists yet at the first call, so currentViewType() is 0, matches neither type and a
    // form gets built. Call this once: with the same form still shown, the switch returns early
    // and that form keeps its earlier access object.
    switchToViewType(int(ZKUserDefaults::standardUserDefaults().integerForKey(kViewTypeKey)), false);
}

int ZKFindResultsView::currentViewType() const
{
    if (iconResults())
        return kIconViewType;
    return outlineResults() ? kListViewType : 0;
}

int ZKFindResultsView::browserStyle() const { return m_view ? m_view->viewOptionsStyle() : 0; }

ZKIconFindResultsView *ZKFindResultsView::iconResults() const { return qobject_cast<ZKIconFindResultsView *>(m_view); }

ZKOutlineFindResultsView *ZKFindResultsView::outlineResults() const
{
    return qobject_cast<ZKOutlineFindResultsView *>(m_view);
}

void ZKFindResultsView::switchToViewType(int type, bool save)
{
    // Any type but 1 becomes the list, so 0 and 7 both compare as 2. If that form is already up,
    // the return below also skips the save and the notification.
    const int shown = type == kIconViewType ? kIconViewType : kListViewType;
    if (shown == currentViewType())
        return;
    // The new form starts with nothing selected.
    const bool hadSelection = m_view && m_view->numberOfSelectedItems() > 0;
    // The selection is asked for above because it goes with the old form. Deleting at once clears
    // the QPointer, so two forms never coexist in the layout.
    if (m_view) {
        layout()->removeWidget(m_view);
        delete m_view.data();
    }
    ZKFindResultView *view = nullptr;
    if (shown == kIconViewType)
        view = new ZKIconFindResultsView(this);
    else
        view = new ZKOutlineFindResultsView(this);
    // Set before the setup, so that a query reaching this container during it already finds the
    // new form.
    m_view = view;
    view->setupWithController(m_access);
    layout()->addWidget(view);
    // The new form shows the results there are, without waiting for the next delivery.
    if (m_access)
        view->reloadData();
    // The controller hears of the lost selection only after the reload, when the new form can
    // answer its questions.
    if (m_access && hadSelection)
        m_access->handleSelectionChanged();
    // Stores the type as asked for, not as shown: 7 stays 7 and reads as the list next time.
    if (save)
        ZKUserDefaults::standardUserDefaults().setInteger(kViewTypeKey, type);
    ZKNotificationCenter::defaultCenter().post(ZKBrowserStyleChangedNotificationName, window());
}

qsizetype ZKFindResultsView::numberOfItemsIgnoringGroups(bool ignoreGroups) const
{
    return m_view ? m_view->numberOfItemsIgnoringGroups(ignoreGroups) : 0;
}

qsizetype ZKFindResultsView::indexOfResult(const ZKFileDescPtr &desc) const
{
    return m_view ? m_view->indexOfResult(desc) : -1;
}

QList<qsizetype> ZKFindResultsView::selectedIndexes() const
{
    return m_view ? m_view->selectedIndexes() : QList<qsizetype>();
}

QRect ZKFindResultsView::screenRectForIndex(qsizetype index, QRect *iconRect, QRect *textRect) const
{
    return m_view ? m_view->screenRectForIndex(index, iconRect, textRect) : QRect();
}

std::shared_ptr<ZKCommonViewOptionsModel> ZKFindResultsView::viewOptionsModel() const
{
    return m_view ? m_view->viewOptionsModel() : nullptr;
}

void ZKFindResultsView::setViewOptionsModel(const std::shared_ptr<ZKCommonViewOptionsModel> &model)
{
    if (!m_view)
        return;
    m_view->setViewOptionsModel(model);
    // Setting the model doesn't replace this call: nullptr makes the form apply every option of
    // the new model.
    m_view->viewOptionsChanged(nullptr);
}

void ZKFindResultsView::switchToDirectoryViewOptions()
{
    if (m_view)
        m_view->switchToDirectoryViewOptions();
}

void ZKFindResultsView::updateToSortDescriptors(const ZKSortDescriptors &descriptors, bool syncUI)
{
    if (m_view)
        m_view->updateToSortDescriptors(descriptors, syncUI);
}

ZKSortDescriptors ZKFindResultsView::sortDescriptorsForArrangeOrder(int arrangeOrder, bool arrangeAscending,
                                                                    int sortOrder, bool sortAscending) const
{
    // The helper is static and needs no form; the check keeps the rule that nothing is answered
    // without one.
    return m_view ? ZKFindResultView::sortDescriptorsForArrangeOrder(arrangeOrder, arrangeAscending, sortOrder,
                                                                     sortAscending)
                  : ZKSortDescriptors();
}

void ZKFindResultsView::reloadData()
{
    if (m_view)
        m_view->reloadData();
}

qsizetype ZKFindResultsView::numberOfSelectedItems() const { return m_view ? m_view->numberOfSelectedItems() : 0; }

ZKFileServerItemList ZKFindResultsView::selectedItems() const
{
    return m_view ? m_view->selectedItems() : ZKFileServerItemList();
}

void ZKFindResultsView::deselectAll()
{
    if (m_view)
        m_view->deselectAll();
}

void ZKFindResultsView::itemsNeedRefresh(const ZKFileServerItemList &items)
{
    if (m_view)
        m_view->itemsNeedRefresh(items);
}
