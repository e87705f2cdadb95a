/*
 * Shows find results as an icon grid and reloads it only when its contents have changed.
 * reloadData() leads through a short delay to update(), which groups the list, has a pool thread
 * compare it with m_shown, and returns to the main thread in applyPass(). The grid pulls its items
 * and groups from m_shown through the iconSource_ methods, so m_shown, m_indexByKey and the grid
 * must change together. Options and colours take a separate path through viewOptionsChanged() and
 * do not start a rebuild by themselves. The grid exists only after setupViews(), hence the tests
 * of m_iconView.
 */
#include "ZKIconFindResultsView.h"

#include "ZKIconView.h"
#include "ZKIconViewController.h"
#include "ZKIconViewOptionsModel.h"
#include "ZKListingPool.h"
#include "ZKLog.h"
#include "ZKPerform.h"
#include "ZKUserDefaults.h"

#include <QEvent>
#include <QVBoxLayout>

ZKIconFindResultsView::ZKIconFindResultsView(QWidget *parent) : ZKFindResultView(parent) {}

ZKIconFindResultsView::~ZKIconFindResultsView()
{
    // The grid is a child widget, deleted only by the QWidget base after this class's part has
    // gone, so it is detached from its source first.
    if (m_iconView)
        m_iconView->clearViewController();
}

QString ZKIconFindResultsView::imageUID(const ZKFileServerItemPtr &item)
{
    return item && item->desc() ? item->desc()->dictionaryKey() : QString();
}

// ---- Grouping ----

ZKIconFindResultsView::Grouping ZKIconFindResultsView::groupResults(const ZKFileServerItemList &list)
{
    // For the list H1, a, b, H2, H3, c the items become a, b, H3, c and the groups are H1 at 0
    // with length 2 and H2 at 2 with length 2; groupEntries is 1. Members before the first header
    // become icons but belong to no group.
    Grouping out;
    out.items.reserve(list.size());
    qsizetype start = 0, members = 0;
    QString title;
    bool open = false, previousWasGroup = false;
    const auto close = [&] {
        if (open)
            out.groups.append({title, start, members});
    };
    for (const ZKFileServerItemPtr &entry : list) {
        if (!entry)
            continue;
        const bool header = entry->isGroupHeader();
        if (!header || previousWasGroup) {
            // Only members need a file; a header taken as a member shows as one.
            if (!header && !entry->desc())
                continue;
            // Clearing the flag lets a third header in a row open a group again. A member skipped
            // above leaves it set, so a header after it still counts as following a header.
            previousWasGroup = false;
            ++members;
            out.items.append(entry);
            out.groupEntries += header;
            continue;
        }
        close();
        title = entry->valueForAttributeID(entry->groupAttributeID()).toString();
        // Keeps start + members equal to out.items.size(), which makes the ranges index the items
        // directly.
        start += members;
        members = 0;
        open = previousWasGroup = true;
    }
    // The last group has no header after it to close it.
    close();
    return out;
}

bool ZKIconFindResultsView::sameIcons(const Grouping &a, const Grouping &b)
{
    // Equal sizes are also what allows the loop below to index both lists with i.
    if (a.items.size() != b.items.size() || a.groups != b.groups)
        return false;
    for (qsizetype i = 0; i < a.items.size(); ++i) {
        const ZKFileServerItemPtr &x = a.items.at(i), &y = b.items.at(i);
        // The listing hands the same item objects for unchanged entries.
        if (x == y)
            continue;
        const ZKFileDescPtr &dx = x->desc(), &dy = y->desc();
        // Entries without a file, such as headers taken as members, match only each other; one
        // with a file against one without is a change.
        if (!dx || !dy) {
            if (dx != dy)
                return false;
            continue;
        }
        if (dx->dictionaryKey() != dy->dictionaryKey() || dx->nativePath() != dy->nativePath()
            || dx->displayName() != dy->displayName())
            return false;
    }
    return true;
}

QList<qsizetype> ZKIconFindResultsView::newSelection(const QList<qsizetype> &selected, const ZKFileServerItemList &items,
                                                     const ZKFileServerItemList &shown)
{
    // Indexes are carried over by file key. With a, b, c shown, 2 and 0 selected and c, d, a as
    // the new items, the result is 0, 2. If two items share a key, the later one wins.
    QHash<QString, qsizetype> index;
    index.reserve(items.size());
    for (qsizetype i = 0; i < items.size(); ++i)
        index.insert(imageUID(items.at(i)), i);
    QList<qsizetype> out;
    for (qsizetype s : selected) {
        if (s < 0 || s >= shown.size())
            continue;
        const auto found = index.constFind(imageUID(shown.at(s)));
        if (found != index.cend())
            out.append(found.value());
    }
    return out;
}

QList<QVariantMap> ZKIconFindResultsView::groupRecords() const
{
    QList<QVariantMap> out;
    for (const ZKIconViewGroup &g : m_shown.groups)
        out.append({{kGroupTitleKey, g.title}, {kGroupRangeKey, QVariantList{g.location, g.length}}});
    return out;
}

// ---- Set-up ----

void ZKIconFindResultsView::setupViews()
{
    m_iconView = new ZKIconView(static_cast<ZKIconViewSource *>(this), this);
    m_iconView->setMenu(contextualMenu());
    // Gives the colour a value even when there are no options to take one from.
    m_itemInfoColor = m_iconView->imager().itemInfoColor();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_iconView);
    connect(m_iconView, &ZKIconView::selectionDidChange, this, [this] {
        if (findUIAccess())
            findUIAccess()->handleSelectionChanged();
    });
    ZKUserDefaults::standardUserDefaults().observeKey(this, kUseSystemColorsKey, [this](const QVariant &) {
        // Naming this view as the object makes viewOptionsChanged() treat the call as a colour
        // change, and the key's name lets applyColors() set the background too.
        const ZKNotification n{kUseSystemColorsKey, this, {}};
        viewOptionsChanged(&n);
    });
    // A null notification means that everything is to be applied; this needs the grid created
    // above.
    viewOptionsChanged(nullptr);
    defaultColorsChanged();
}

void ZKIconFindResultsView::changeEvent(QEvent *event)
{
    ZKFindResultView::changeEvent(event);
    // Palette changes can arrive before setupViews() has made the grid.
    if (event->type() == QEvent::PaletteChange && m_iconView) {
        const ZKNotification n{QStringLiteral("effectiveAppearance"), this, {}};
        viewOptionsChanged(&n);
    }
}

// ---- Rebuilds ----

void ZKIconFindResultsView::reloadData()
{
    // Set before startUpdate(), which returns at once while a pass is in flight; applyPass() then
    // finds the flag and starts the next one.
    m_needsUpdate = true;
    startUpdate();
}

void ZKIconFindResultsView::startUpdate()
{
    if (m_updating)
        return;
    // Stays set from here through the delay and the comparison until applyPass(). Requests during
    // the delay need no pass of their own, since update() reads the list only afterwards.
    m_updating = true;
    ZKPerform::afterDelay(this, kUpdateDelay, [this] { update(); });
}

void ZKIconFindResultsView::update()
{
    // Cleared before the list is read, so a request that comes later is kept for another pass.
    m_needsUpdate = false;
    if (!findUIAccess() || !m_iconView) {
        // No applyPass() follows this exit, so the flag is released here; otherwise no rebuild
        // could start again.
        m_updating = false;
        return;
    }
    Grouping grouping = groupResults(findUIAccess()->findList());
    // What the comparison reads is taken here, on the main thread.
    Grouping shown = m_shown;
    // These indexes refer to m_shown, so both are taken together; from different moments they
    // could point at other files.
    const QList<qsizetype> selected = m_iconView->selectionIndexes();
    std::weak_ptr<int> alive = m_alive;
    // The worker uses only its captures and static functions, and merely carries the view's
    // pointer along, because the view may be deleted meanwhile.
    ZKListingPool::run([this, alive, grouping = std::move(grouping), shown = std::move(shown), selected]() mutable {
        bool changed = false;
        QHash<QString, qsizetype> index;
        QList<qsizetype> selection;
        try {
            changed = !sameIcons(grouping, shown);
            if (changed) {
                index.reserve(grouping.items.size());
                // The first of several equal keys is kept and empty keys are left out, so
                // indexOfResult() does not find entries without a file.
                for (qsizetype i = 0; i < grouping.items.size(); ++i)
                    if (const QString key = imageUID(grouping.items.at(i)); !key.isEmpty() && !index.contains(key))
                        index.insert(key, i);
                if (!selected.isEmpty() && !shown.items.isEmpty())
                    selection = newSelection(selected, grouping.items, shown.items);
            }
        } catch (const std::exception &e) {
            // After a failure the grid stays as it is, but applyPass() still runs and releases
            // m_updating.
            ZKLog("ZKIconFindResultsView", "update", QString::fromUtf8(e.what()));
            changed = false;
        }
        ZKPerform::onMainThread([this, alive, grouping = std::move(grouping), index = std::move(index),
                                 selection = std::move(selection), changed]() mutable {
            // Tested on the main thread, where the view is also destroyed, so it cannot go between
            // this test and the call below.
            if (alive.expired())
                return;
            applyPass(std::move(grouping), std::move(index), std::move(selection), changed);
        });
    });
}

void ZKIconFindResultsView::applyPass(Grouping grouping, QHash<QString, qsizetype> index, QList<qsizetype> selection,
                                      bool changed)
{
    if (changed && m_iconView) {
        // The new items must be in place before reloadData(), because the grid reads them from
        // m_shown. The selection comes after it, as its indexes count in the new list.
        m_shown = std::move(grouping);
        m_indexByKey = std::move(index);
        m_iconView->reloadData();
        if (!selection.isEmpty())
            m_iconView->setSelectionIndexes(selection, false);
        ++m_reloadsApplied;
        // The window counts the results and the selection again: the grid holds other ones now.
        if (findUIAccess())
            findUIAccess()->handleSelectionChanged();
    }
    // Reached with or without a change, and needed before startUpdate(), which does nothing while
    // the flag is set.
    m_updating = false;
    if (m_needsUpdate)
        startUpdate();
}

// ---- Queries ----

qsizetype ZKIconFindResultsView::numberOfItemsIgnoringGroups(bool ignoreGroups) const
{
    // Four icons of which one is a header taken as a member count as 3 with ignoreGroups, else as
    // 4.
    return m_shown.items.size() - (ignoreGroups ? m_shown.groupEntries : 0);
}

qsizetype ZKIconFindResultsView::indexOfResult(const ZKFileDescPtr &desc) const
{
    // Answers for the grid as now shown: a result that no applied pass has brought in yet gives
    // -1.
    return desc ? m_indexByKey.value(desc->dictionaryKey(), -1) : -1;
}

ZKFileServerItemList ZKIconFindResultsView::selectedItems() const
{
    ZKFileServerItemList out;
    if (!m_iconView)
        return out;
    // Indexes without an item are skipped, so the list can be shorter than selectedIndexes().
    for (qsizetype i : m_iconView->selectionIndexes())
        if (const ZKFileServerItemPtr item = m_iconView->itemAtIndex(i))
            out.append(item);
    return out;
}

QList<qsizetype> ZKIconFindResultsView::selectedIndexes() const
{
    return m_iconView ? m_iconView->selectionIndexes() : QList<qsizetype>();
}

qsizetype ZKIconFindResultsView::numberOfSelectedItems() const
{
    return m_iconView ? m_iconView->numberOfSelectedItems() : 0;
}

void ZKIconFindResultsView::deselectAll()
{
    if (m_iconView)
        m_iconView->clearSelection();
}

void ZKIconFindResultsView::itemsNeedRefresh(const ZKFileServerItemList &)
{
    // Repaints the whole visible part whichever items are named; contents and order change only
    // through reloadData().
    if (m_iconView)
        m_iconView->viewport()->update();
}

QRect ZKIconFindResultsView::screenRectForIndex(qsizetype index, QRect *iconRect, QRect *textRect) const
{
    return m_iconView ? m_iconView->screenRectOfItem(index, iconRect, textRect) : QRect();
}

// ---- Keys, clicks, drags ----

void ZKIconFindResultsView::key_selectVisibleIndex(qsizetype index, bool extendSelection)
{
    if (m_iconView && index >= 0 && index < m_iconView->numberOfItems())
        m_iconView->setSelectionIndexes({index}, extendSelection);
}

void ZKIconFindResultsView::key_scrollToSelection()
{
    if (!m_iconView)
        return;
    const QList<qsizetype> selected = m_iconView->selectionIndexes();
    if (!selected.isEmpty())
        m_iconView->scrollIndexToVisible(selected.first());
}

void ZKIconFindResultsView::iconSource_doubleClick()
{
    // Also empty when there is no grid, which is what allows m_iconView to be used below without a
    // test.
    const QList<qsizetype> selected = selectedIndexes();
    if (selected.isEmpty() || !findUIAccess())
        return;
    const ZKFileServerItemPtr item = m_iconView->itemAtIndex(selected.first());
    if (item && item->desc())
        findUIAccess()->doubleClick();
}

void ZKIconFindResultsView::iconSource_dragWillBegin() { selectionDragBegan(); }

void ZKIconFindResultsView::iconSource_dragEnded(Qt::DropAction action) { selectionDragEnded(action); }

// ---- Options ----

ZKFileServerSettingsPtr ZKIconFindResultsView::iconSource_serverSettings() const
{
    ZKFileServer *server = fileServer();
    return server ? server->serverSettings() : nullptr;
}

bool ZKIconFindResultsView::iconSource_showsInlinePreviews() const
{
    // viewOptionsModel() is not const, hence the cast. Options of another type give null and so no
    // previews.
    const auto options = std::dynamic_pointer_cast<ZKIconViewOptionsModel>(
        const_cast<ZKIconFindResultsView *>(this)->viewOptionsModel());
    return options && options->showIconPreview() && options->enableInlinePreview();
}

void ZKIconFindResultsView::updateToSortDescriptors(const ZKSortDescriptors &descriptors, bool)
{
    applySortDescriptors(descriptors);
}

void ZKIconFindResultsView::viewOptionsChanged(const ZKNotification *n)
{
    // Runs before the test below, so the listing's settings are applied even when the grid is not
    // there.
    applyListingOptions(n);
    const auto options = std::dynamic_pointer_cast<ZKIconViewOptionsModel>(viewOptionsModel());
    if (!m_iconView || !options)
        return;
    // Colours are redone for a full update, for the notifications this view sends itself and for
    // changed colour options. This must precede updateItemSizeWithOptions(), which hands
    // m_itemInfoColor to the grid.
    if (!n || n->object == this
        || n->containsAnyKey({QStringLiteral("infoTextColor"), QStringLiteral("backgroundColor"),
                              QStringLiteral("useDefaultColors")}))
        applyColors(n);
    m_iconView->updateItemSizeWithOptions(*options, m_itemInfoColor);
    if (!n || n->containsAnyKey({QStringLiteral("showIconPreview"), QStringLiteral("enableInlinePreview")}))
        m_iconView->updateInlinePreviews();
    m_iconView->viewport()->update();
}

void ZKIconFindResultsView::applyColors(const ZKNotification *n)
{
    // The caller has checked that the grid and the options exist. System colours take precedence
    // over the default set, and that over the colours chosen in the options.
    const auto options = viewOptionsModel();
    if (usesSystemColors()) {
        // The system's colours are the palette's.
        m_itemInfoColor = m_iconView->palette().color(QPalette::Link);
        // With system colours the background is set only when that setting itself has changed;
        // other calls refresh just the info colour.
        if (n && n->name == kUseSystemColorsKey)
            m_iconView->setBackgroundColor(m_iconView->palette().color(QPalette::Base));
    } else if (options->useDefaultColors()) {
        const ZKViewColorSet set = ZKViewOptions::colorSetForController(this);
        m_itemInfoColor = set.infoTextColor;
        m_iconView->setBackgroundColor(set.backgroundColor);
    } else {
        m_itemInfoColor = options->infoTextColor();
        m_iconView->setBackgroundColor(options->backgroundColor());
    }
}

void ZKIconFindResultsView::defaultColorsChanged()
{
    const auto options = std::dynamic_pointer_cast<ZKIconViewOptionsModel>(viewOptionsModel());
    // The default set matters only while it is in use; system colours or colours of the view's own
    // are left alone.
    if (!m_iconView || !options || !options->useDefaultColors()
        || usesSystemColors())
        return;
    const ZKViewColorSet set = ZKViewOptions::colorSetForController(this);
    // The text colour reaches the icons through the server's settings, while the info and
    // background colours go to the grid directly.
    if (ZKFileServer *server = fileServer())
        server->serverSettings()->setTextColor(set.textColor);
    m_itemInfoColor = set.infoTextColor;
    m_iconView->setBackgroundColor(set.backgroundColor);
    m_iconView->updateItemSizeWithOptions(*options, m_itemInfoColor);
    m_iconView->viewport()->update();
}
