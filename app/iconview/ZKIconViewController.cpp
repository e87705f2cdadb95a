/*
 * Joins a grid of icons to its listing, its thumbnails, the options and drags. The iconSource_
 * methods offer the view the data manager's items and groups, and selection questions are answered
 * back from the view by index. Pictures take a longer way: the imager asks previewPicture(), the
 * shared cache hands over a thumbnail or signals later, and a timer gathers the arrivals into one
 * repaint of the cells on screen. Changes of palette, defaults and options meet in
 * handleViewOptionsNotification(), which sizes the cells and picks the colours. m_view is a
 * QPointer, so it turns null if the widget is destroyed before the controller.
 */
#include "ZKIconViewController.h"

#include "QOFoundation.h"
#include "QOUtilities.h"
#include "ZKIconView.h"
#include "ZKIconViewDataMgr.h"
#include "ZKIconImager.h"
#include "ZKIconViewOptionsModel.h"
#include "ZKRevealParameters.h"
#include "ZKRevealer.h"
#include "ZKDragDropUtils.h"
#include "ZKThumbnailCache.h"
#include "ZKUserDefaults.h"
#include "ZKViewOptions.h"

#include <QEvent>
#include <QFontDatabase>
#include <QScrollBar>
#include <cmath>
#include <utility>

namespace {
// Serves both as the defaults key and as the notification name that applyColors() compares
// against, so the two must stay the same string.
const QString kQOUseSystemColors = QStringLiteral("QOUseSystemColors");
const QString kEffectiveAppearance = QStringLiteral("effectiveAppearance");

// The person chose the system's colours: the palette's.
bool usesSystemColors()
{
    // The stored setting counts only where runningOnMojave() holds; elsewhere the options' colours
    // apply whatever was saved.
    return QOUtilities::runningOnMojave() && ZKUserDefaults::standardUserDefaults().boolForKey(kQOUseSystemColors);
}

// Arrived thumbnails are drawn at most this often (a frame at 60 Hz).
constexpr int kThumbnailFrameMs = 16;
} // namespace

ZKIconViewController::ZKIconViewController(quint16 browserID, QObject *parent) : ZKBrowserViewController(browserID, parent)
{
    setDataMgr(ZKIconViewDataMgr::dataMgr(this));
    m_view = new ZKIconView(this);
    // Starts as the imager's own colour, so updateItemSizeWithOptions() has one to pass on before
    // applyColors() has chosen another.
    m_itemInfoColor = m_view->imager().itemInfoColor();
    connect(m_view, &ZKIconView::selectionDidChange, this, [this] { browserModel()->selectionChanged(); });
    // Pictures and documents show their content once it is made; until then their type's icon.
    m_view->imager().setIconSource([this](const ZKFileServerItem &item, int size) {
        const QPixmap picture = previewPicture(item, size);
        return picture.isNull() ? ZKIconImageCache::sharedInstance().icon(item, size) : picture;
    });
    ZKThumbnailCache &thumbnails = ZKThumbnailCache::sharedInstance();
    // The cache is shared, so the signal can name files this browser doesn't show;
    // repaintArrivedThumbnails() sorts those out.
    connect(&thumbnails, &ZKThumbnailCache::thumbnailsReady, this, &ZKIconViewController::thumbnailsReady);
    m_thumbnailFrame.setSingleShot(true);
    m_thumbnailFrame.setTimerType(Qt::PreciseTimer);
    m_thumbnailFrame.setInterval(kThumbnailFrameMs);
    connect(&m_thumbnailFrame, &QTimer::timeout, this, &ZKIconViewController::repaintArrivedThumbnails);
    connect(m_view, &ZKIconView::visibleItemsChanged, this, [this] {
        // Built anew at each change: the cache gets the full set of paths on screen, not what was
        // added or removed. Items without a description have no path and are left out.
        QSet<QByteArray> shown;
        for (qsizetype i : m_view->visibleItemIndexes())
            if (const auto item = m_view->itemAtIndex(i); item && item->desc())
                shown.insert(item->desc()->nativePath());
        ZKThumbnailCache::sharedInstance().setWanted(shown);
    });
    // The right-click menu, and the action menu's items for this browser.
    m_menus = std::make_unique<ZKBrowserViewMenus>(this, this, m_view);
    m_view->setMenu(m_menus->qmenu());
    initWithPreferences();

    ZKUserDefaults &defaults = ZKUserDefaults::standardUserDefaults();
    for (const QString &key : {kQOUseSystemColors, QStringLiteral("QOLabelsDisplayMode"), QStringLiteral("QOLabelColors")}) {
        // The notification names this controller as its object, which makes
        // handleViewOptionsNotification() apply the colours for these keys too. The key is
        // captured by value because the loop variable is gone when the observer runs.
        defaults.observeKey(this, key, [this, key](const QVariant &) {
            const ZKNotification n{key, this, {}};
            handleViewOptionsNotification(&n);
        });
    }
    // A new palette (a light or dark theme) is the application's new appearance.
    m_view->installEventFilter(this);
}

ZKIconViewController::~ZKIconViewController()
{
    // The menus were given this controller and the view, so they go while both still exist.
    m_menus.reset();
    if (dataMgr())
        dataMgr()->clearDelegate();
    // The view is cut off from the controller before it is deleted, so nothing it does while being
    // destroyed calls into an object that is itself half gone. If the widget was destroyed
    // earlier, the QPointer is null and there is nothing to delete.
    if (m_view) {
        m_view->clearViewController();
        delete m_view.data();
    }
}

void ZKIconViewController::stopAllPreviews()
{
    if (m_view)
        m_view->previewMgr()->stopAllPreviews();
}

// The static cast holds because the constructor installs a ZKIconViewDataMgr. A null manager stays
// null through it, and callers test for that.
ZKIconViewDataMgr *ZKIconViewController::iconDataMgr() const { return static_cast<ZKIconViewDataMgr *>(dataMgr()); }

std::shared_ptr<ZKIconViewOptionsModel> ZKIconViewController::iconViewOptionsModel() const
{
    // Null when there is no options model or it is of another kind; the callers here then do
    // nothing or answer false.
    return std::dynamic_pointer_cast<ZKIconViewOptionsModel>(viewOptionsModel());
}

ZKMenuCommandMgrDelegate *ZKIconViewController::contextualMenuHelper(ZKBrowserContextualMenu *, QWidget **outTarget)
{
    return m_menus->helper(outTarget);
}

QWidget *ZKIconViewController::containingView() const { return m_view; }
QWidget *ZKIconViewController::responderView() const { return m_view; }

ZKFileServerItemList ZKIconViewController::visibleItems() const
{
    // The first question after an update makes the data manager build its lists here; later ones
    // get the kept list.
    return iconDataMgr() ? iconDataMgr()->fileServerItems() : ZKFileServerItemList();
}

// The flag changes nothing: the data manager has already left the group headings out of the items.
qsizetype ZKIconViewController::numVisibleItemsIgnoringGroups(bool) const { return visibleItems().size(); }

ZKFileServerItemList ZKIconViewController::selectedItems() const
{
    ZKFileServerItemList out;
    if (!m_view)
        return out;
    // An index with no item behind it is skipped, so the list can be shorter than
    // numItemsSelected().
    for (qsizetype i : m_view->selectionIndexes())
        if (auto item = m_view->itemAtIndex(i))
            out << item;
    return out;
}

ZKFileDescList ZKIconViewController::selectedDescs(bool resolveAliases) const
{
    ZKFileDescList out;
    // An item whose alias has no resolved description gives its own, so each selected item still
    // yields one entry.
    for (const auto &item : selectedItems())
        out << (resolveAliases && item->resolvedDesc() ? item->resolvedDesc() : item->desc());
    return out;
}

ZKSelectionHandOver ZKIconViewController::selectionHandOver() const
{
    if (!m_view || m_view->numberOfSelectedItems() == 0)
        return {};
    const qsizetype count = m_view->numberOfSelectedItems();
    // The function holds its own copies of the item list and the bits and never touches the view.
    // It can therefore run later and on another thread, and it still gives the selection as it
    // stood at this call.
    return ZKSelectionHandOver::later(count, [items = m_view->items(), bits = m_view->selectionBits(), count] {
        ZKFileDescList out;
        out.reserve(count);
        // The walk stops at the shorter of the two lists, or as soon as all the selected items are
        // found: with items 3 and 7 selected out of 10,000, it ends after index 7.
        for (qsizetype i = 0, n = qMin(items.size(), bits.size()); i < n && out.size() < count; ++i)
            if (bits.testBit(i) && items.at(i))
                out << items.at(i)->desc();
        return out;
    });
}

ZKFileServerItemPtr ZKIconViewController::firstSelectedItem() const
{
    if (!m_view)
        return nullptr;
    const QList<qsizetype> selected = m_view->selectionIndexes();
    return selected.isEmpty() ? nullptr : m_view->itemAtIndex(selected.first());
}

ZKFileServerItemPtr ZKIconViewController::afterSelectionItem() const
{
    if (!m_view)
        return nullptr;
    const QList<qsizetype> selected = m_view->selectionIndexes();
    // One place past the last index in the list: if that is 6, item 7 is asked for.
    return selected.isEmpty() ? nullptr : m_view->itemAtIndex(selected.last() + 1);
}

qsizetype ZKIconViewController::numItemsSelected() const { return m_view ? m_view->numberOfSelectedItems() : 0; }

void ZKIconViewController::selectVisibleIndexes(const QList<qsizetype> &indexes, bool extendSelection)
{
    if (m_view)
        m_view->setSelectionIndexes(indexes, extendSelection);
}

void ZKIconViewController::deselectAll()
{
    if (m_view)
        m_view->clearSelection();
}

void ZKIconViewController::scrollToSelection()
{
    if (!m_view)
        return;
    const QList<qsizetype> selected = m_view->selectionIndexes();
    if (!selected.isEmpty())
        m_view->scrollIndexToVisible(selected.first());
}

void ZKIconViewController::scrollTo(ZKScrollTarget target, bool select, bool extendSelection)
{
    if (!m_view)
        return;
    // No index for the target, and both the selection and the scroll position stay as they are.
    const std::optional<qsizetype> index = ZKScrollTargetIndex(target, m_view->numberOfItems(), m_view->selectionIndexes());
    if (!index)
        return;
    if (select)
        m_view->setSelectionIndexes({*index}, extendSelection);
    m_view->scrollIndexToVisible(*index);
}

bool ZKIconViewController::renameSelection() { return m_view && m_view->renameSelection(); }

ZKIconPositionMapPtr ZKIconViewController::iconPositionMapForSelection(bool) const
{
    // The positions are taken relative to the pointer, read in global coordinates at the moment of
    // the call; the drag flag isn't used.
    return m_view ? m_view->iconPositionMapForSelection(QCursor::pos()) : nullptr;
}

QPixmap ZKIconViewController::imageForSelection(QRect *imageRect) const
{
    QPointF topLeft;
    const QPixmap image = m_view ? m_view->imageForSelection(m_view->devicePixelRatioF(), &topLeft) : QPixmap();
    // Emptied first, so a caller never reads an old rectangle when there is no view or no image.
    if (imageRect) {
        *imageRect = QRect();
        if (!image.isNull()) {
            // The corner comes in content coordinates, which move with scrolling, so it is brought
            // to the viewport first and only then to the screen.
            const QPoint origin = m_view->viewport()->mapToGlobal(m_view->viewportPointForContentPoint(topLeft).toPoint());
            *imageRect = QRect(origin, (QSizeF(image.size()) / image.devicePixelRatio()).toSize());
        }
    }
    return image;
}

void ZKIconViewController::restoreViewVisibleRectWithRect(const QRect &rect)
{
    // Only the top of the rectangle counts. A scroll bar holds its value within its current range,
    // so the content must be laid out before a position far down can be restored.
    if (m_view)
        m_view->verticalScrollBar()->setValue(rect.top());
}

QRect ZKIconViewController::rectForVisibleIndex(qsizetype index, QRect *iconRect, QRect *textRect) const
{
    // Both rectangles are emptied before the view is tested, so they are defined even when there
    // is none.
    if (iconRect)
        *iconRect = QRect();
    if (textRect)
        *textRect = QRect();
    return m_view ? m_view->screenRectOfItem(index, iconRect, textRect) : QRect();
}

// ---- Listing updates --------------------------------------------------------------------------------

bool ZKIconViewController::dataMgr_shouldUpdate() { return !m_view || !m_view->isRenaming(); }

void ZKIconViewController::dataMgr_itemsNeedRefresh(const ZKFileServerItemList &items, const ZKFileServerRequestPtr &)
{
    if (!m_view || !iconDataMgr())
        return;
    // Looking items up by address keeps this to one pass over the changed items and one over the
    // cells on screen, instead of a search for each cell.
    QSet<const ZKFileServerItem *> changed;
    changed.reserve(items.size());
    for (const auto &item : items) {
        // Whether it shows a picture may have changed with the item or the listing's settings.
        m_previewable.remove(item.get());
        changed.insert(item.get());
    }
    // Only cells on screen have anything to draw again; the others are drawn as they are when
    // they come into view.
    for (qsizetype i : m_view->visibleItemIndexes())
        if (changed.contains(m_view->itemAtIndex(i).get()))
            m_view->updateItemAtIndex(i);
}

QPixmap ZKIconViewController::previewPicture(const ZKFileServerItem &item, int size)
{
    // Each null picture returned from here on makes the icon source fall back to the type's icon.
    const ZKFileServerSettingsPtr settings = dataMgr() ? dataMgr()->serverSettings() : nullptr;
    const ZKFileDescPtr &desc = item.desc();
    if (!settings || !settings->showIconPreview() || !desc || item.isGroupHeader())
        return {};
    // Whether the item is a picture of a kind we read, once per item.
    auto known = m_previewable.constFind(&item);
    if (known == m_previewable.constEnd()) {
        // The type is told from the file name's extension alone, so drawing a cell never opens the
        // file to find out.
        bool previewable = desc->isFile() && !item.hasChildren()
                           && ZKThumbnailCache::canThumbnailMimeType(
                               m_mimeTypes.mimeTypeForFile(desc->path(), QMimeDatabase::MatchExtension).name());
        // The network setting becomes part of the remembered answer, which holds until the item is
        // refreshed or the view reloaded.
        if (previewable && desc->isNetwork() && !settings->showIconPreviewOnNetworkVolumes())
            previewable = false;
        // Refusals are remembered as well. The insertion may invalidate the old iterator, so the
        // one it returns takes its place.
        known = m_previewable.insert(&item, previewable);
    }
    if (!*known)
        return {};
    // Rounded up so the thumbnail isn't smaller than the area it fills: size 50 at a ratio of 1.25
    // is 62.5, so 63 pixels are asked for.
    const int pixels = int(std::ceil(size * (m_view ? m_view->devicePixelRatioF() : 1.0)));
    return ZKThumbnailCache::sharedInstance().thumbnail(item, pixels);
}

void ZKIconViewController::thumbnailsReady(const QList<QByteArray> &paths)
{
    if (!m_view)
        return;
    // A set, so a file reported twice within one frame counts once.
    for (const QByteArray &path : paths)
        m_arrivedThumbnails.insert(path);
    // A running timer is left alone. Batches at 0, 5 and 10 ms are all drawn at about 16 ms;
    // restarting it each time would put that off to 26, and a steady stream could hold the repaint
    // back for good.
    if (!m_thumbnailFrame.isActive())
        m_thumbnailFrame.start();
}

void ZKIconViewController::repaintArrivedThumbnails()
{
    // The set is emptied before any drawing, so paths that arrive from now on belong to the next
    // frame. Paths not on screen are dropped, as their cells ask the cache when they are drawn.
    const QSet<QByteArray> arrived = std::exchange(m_arrivedThumbnails, {});
    if (!m_view || arrived.isEmpty())
        return;
    // One walk over the cells on screen for everything that came; only the pictures of those
    // cells are drawn again.
    for (qsizetype i : m_view->visibleItemIndexes())
        if (const auto item = m_view->itemAtIndex(i); item && item->desc() && arrived.contains(item->desc()->nativePath()))
            m_view->updateIconAtIndex(i);
}

void ZKIconViewController::reloadViewForRequest(const ZKFileServerRequestPtr &, bool, bool)
{
    if (!m_view)
        return;
    // The answers are kept by item address, and a new listing's items may reuse the addresses of
    // freed ones, so old answers must not outlive the listing.
    m_previewable.clear();
    // Set before the reload, so that the cells are rebuilt under the new listing's settings.
    m_view->imager().setServerSettings(dataMgr() ? dataMgr()->serverSettings() : nullptr);
    m_view->reloadData();
}

// ---- Options -------------------------------------------------------------------------------------------

void ZKIconViewController::updateItemSizeWithOptions(const ZKIconViewOptionsModel &options)
{
    // The colour is passed beside the options because it may come from the palette or the default
    // set instead of from them.
    if (m_view)
        m_view->updateItemSizeWithOptions(options, m_itemInfoColor);
}

void ZKIconViewController::handleViewOptionsNotification(const ZKNotification *n)
{
    ZKBrowserViewController::handleViewOptionsNotification(n);
    const auto options = iconViewOptionsModel();
    if (!m_view || !options)
        return;
    updateItemSizeWithOptions(*options);
    // Colours are applied when no notification is given, when it comes from this controller, or
    // when a colour option is among its keys. A change of, say, only the icon size leaves them
    // alone.
    if (!n || n->object == this
        || n->containsAnyKey({QStringLiteral("infoTextColor"), QStringLiteral("backgroundColor"), QStringLiteral("useDefaultColors")}))
        applyColors(n);
    m_view->viewport()->update();
}

void ZKIconViewController::applyColors(const ZKNotification *n)
{
    const auto options = viewOptionsModel();
    if (!options)
        return;
    // The order decides: the system's colours win over the default set, and the options' own
    // colours are read only when neither is chosen.
    if (usesSystemColors()) {
        // The system's colours are the palette's.
        m_itemInfoColor = m_view->palette().color(QPalette::Link);
        // The name matches when the defaults observer set up in the constructor reports that this
        // setting was switched.
        if (n && n->name == kQOUseSystemColors)
            setBackgroundColor(m_view->palette().color(QPalette::Base));
    } else if (options->useDefaultColors()) {
        const ZKViewColorSet set = ZKViewOptions::colorSetForController(this);
        m_itemInfoColor = set.infoTextColor;
        setBackgroundColor(set.backgroundColor);
    } else {
        m_itemInfoColor = options->infoTextColor();
        setBackgroundColor(options->backgroundColor());
    }
}

void ZKIconViewController::handleDefaultColorOptionsChanged()
{
    ZKBrowserViewController::handleDefaultColorOptionsChanged();
    const auto options = iconViewOptionsModel();
    // The default set matters only while it is in use; with system colours or the person's own
    // there is nothing to change.
    if (!m_view || !options || !options->useDefaultColors() || usesSystemColors())
        return;
    const ZKViewColorSet set = ZKViewOptions::colorSetForController(this);
    m_itemInfoColor = set.infoTextColor;
    setBackgroundColor(set.backgroundColor);
    // Must follow the assignment of m_itemInfoColor, since this is what carries the new colour to
    // the imager.
    updateItemSizeWithOptions(*options);
    m_view->viewport()->update();
}

void ZKIconViewController::setBackgroundColor(const QColor &color)
{
    if (m_view)
        m_view->setBackgroundColor(color);
}

bool ZKIconViewController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view && event->type() == QEvent::ApplicationPaletteChange) {
        // With this controller as the object, the notification passes the test for applying
        // colours although it carries no keys.
        const ZKNotification n{kEffectiveAppearance, this, {}};
        handleViewOptionsNotification(&n);
        // Does its work only when the default set is in use, which it then fetches again and hands
        // to the imager.
        handleDefaultColorOptionsChanged();
    }
    // The event is only observed above; the base class decides whether it goes on to the view.
    return ZKBrowserViewController::eventFilter(watched, event);
}

// ---- ZKIconViewSource ----

ZKFileServerItemList ZKIconViewController::iconSource_items() const
{
    return iconDataMgr() ? iconDataMgr()->fileServerItems() : ZKFileServerItemList();
}

QList<ZKIconViewGroup> ZKIconViewController::iconSource_groups() const
{
    // groups() returns the last build and doesn't start one, so after an update iconSource_items()
    // must be asked first for the ranges to fit the items.
    return iconDataMgr() ? iconDataMgr()->groups() : QList<ZKIconViewGroup>();
}

ZKFileServerSettingsPtr ZKIconViewController::iconSource_serverSettings() const
{
    return dataMgr() ? dataMgr()->serverSettings() : nullptr;
}

bool ZKIconViewController::iconSource_showsInlinePreviews() const
{
    const ZKFileServerSettingsPtr settings = iconSource_serverSettings();
    const auto options = iconViewOptionsModel();
    // Both the listing's settings and the icon options must allow previews; if either is missing,
    // the answer is no.
    return settings && options && settings->showIconPreview() && options->enableInlinePreview();
}

void ZKIconViewController::iconSource_doubleClick() { browserModel()->sendDoubleClick(); }

void ZKIconViewController::iconSource_dragWillBegin()
{
    if (browserModel()->hasCustomContainingDirectory())
        setRejectDropsToContainingDirectory(true);
    // Kept so that iconSource_dragEnded() can tell whether the browser moved to another folder
    // during the drag.
    m_requestBeforeDrag = serverRequest();
}

void ZKIconViewController::iconSource_dragEnded(Qt::DropAction action)
{
    // Taken out of the member at once, so the request isn't held after the drag, whether or not
    // the browser goes back.
    const ZKFileServerRequestPtr before = std::exchange(m_requestBeforeDrag, nullptr);
    // A folder sprang open under the drag: the browser goes back where the drag began, as any
    // request for this browser of the window would take it.
    if (before && !before->isNull() && before->directory() && serverRequest() != before
        && ZKUserDefaults::standardUserDefaults().boolForKey(kRestoreLocationAfterDrag))
        ZKRevealer::revealItem(before->directory(),
                               ZKRevealParameters::params(true, {{QStringLiteral("browserID"), browserID()}}),
                               m_view ? m_view->window() : nullptr);
    // Lifted in every case, even if iconSource_dragWillBegin() never set it, so no drag leaves the
    // refusal behind.
    setRejectDropsToContainingDirectory(false);
    browserModel()->draggedOperation(ZKDragDropUtils::operationForDropAction(action));
}
