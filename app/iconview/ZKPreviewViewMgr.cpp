#include "ZKPreviewViewMgr.h"

#include "ZKException.h"
#include "ZKIconInlinePreview.h"

#include <QWidget>
#include <algorithm>

std::unique_ptr<ZKPreviewViewMgr> ZKPreviewViewMgr::previewMgr(ZKPreviewViewMgrDelegate *delegate)
{
    return std::unique_ptr<ZKPreviewViewMgr>(new ZKPreviewViewMgr(delegate));
}

ZKPreviewViewMgr::~ZKPreviewViewMgr()
{
    ZKRequireDelegateCleared(m_delegate, "ZKPreviewViewMgr");
    m_delegate = nullptr;
    removeAllPreviews();
}

void ZKPreviewViewMgr::checkItemsGeneration()
{
    if (!m_delegate)
        return;
    // Previews are keyed by index: another list means other items under the same indexes.
    const quint64 generation = m_delegate->previewMgrItemsGeneration(this);
    if (generation != m_itemsGeneration) {
        m_itemsGeneration = generation;
        m_supports.clear();
        removeAllPreviews();
    }
}

bool ZKPreviewViewMgr::supportsPreview(const ZKFileServerItem &item)
{
    // An item keeps its name and node for its life, so its answer holds as long as the list.
    auto it = m_supports.constFind(&item);
    if (it == m_supports.constEnd())
        it = m_supports.insert(&item, item.supportsInlinePreview());
    return *it;
}

ZKFileServerItemList ZKPreviewViewMgr::items()
{
    checkItemsGeneration();
    return m_delegate ? m_delegate->previewMgrItems(this) : ZKFileServerItemList();
}

const ZKIconViewItemImager *ZKPreviewViewMgr::itemImager() { return m_delegate ? m_delegate->previewMgrImager(this) : nullptr; }

ZKIconInlinePreview *ZKPreviewViewMgr::previewAtIndex(qsizetype index) const
{
    const auto it = m_installed.find(index);
    return it == m_installed.end() ? nullptr : it->second.data();
}

QList<qsizetype> ZKPreviewViewMgr::previewIndexes() const
{
    QList<qsizetype> out;
    out.reserve(qsizetype(m_installed.size()));
    for (const auto &[index, preview] : m_installed)
        out << index;
    return out;
}

void ZKPreviewViewMgr::installPreviewsForIndexes(const QList<qsizetype> &asked, int iconSize, quint16 browserID)
{
    if (iconSize < kMinimumIconSize || !m_delegate) {
        removeAllPreviews();
        return;
    }
    const ZKFileServerItemList list = items();
    QList<qsizetype> indexes = asked;
    std::sort(indexes.begin(), indexes.end());
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    QWidget *host = nullptr;
    for (qsizetype index : indexes) {
        if (index < 0 || index >= list.size() || !list[index] || !supportsPreview(*list[index]))
            continue;
        if (!host)
            host = m_delegate->previewMgrView(this);
        if (!host)
            return;
        QRectF icon;
        const QRectF frame = m_delegate->previewMgr_rectForPosition(this, index, &icon);
        // Qt's widgets all count y downward, so the icon moves into the preview as it is.
        icon.translate(-frame.topLeft());
        if (ZKIconInlinePreview *preview = previewAtIndex(index)) {
            preview->setGeometry(frame.toAlignedRect());
            preview->setIconRect(icon);
        } else {
            preview = ZKIconInlinePreview::viewWithMgr(this, frame, icon, browserID, list[index]);
            preview->setParent(host);
            preview->show();
            m_installed[index] = preview;
        }
    }
    // Previews of items no longer asked for: the nearest few stay (scrolling back finds them),
    // the others go.
    if (qsizetype(m_installed.size()) <= indexes.size() + kExtraPreviews)
        return;
    std::vector<std::pair<qsizetype, qsizetype>> away;   // distance to the nearest asked index, index
    for (const auto &[index, preview] : m_installed) {
        const auto at = std::lower_bound(indexes.cbegin(), indexes.cend(), index);
        if (at != indexes.cend() && *at == index)
            continue;
        qsizetype distance = std::numeric_limits<qsizetype>::max();
        if (at != indexes.cend())
            distance = *at - index;
        if (at != indexes.cbegin())
            distance = std::min(distance, index - *(at - 1));
        away.emplace_back(distance, index);
    }
    std::sort(away.begin(), away.end());
    for (size_t i = kExtraPreviews; i < away.size(); ++i)
        removePreview(m_installed.find(away[i].second));
}

void ZKPreviewViewMgr::stopAllPreviews()
{
    for (const auto &[index, preview] : m_installed)
        if (preview)
            preview->stopPreview();
}

void ZKPreviewViewMgr::removePreview(std::map<qsizetype, QPointer<ZKIconInlinePreview>>::iterator it)
{
    if (it == m_installed.end())
        return;
    if (ZKIconInlinePreview *preview = it->second) {
        // A running film or sound ends now, not when the widget is finally deleted.
        preview->stopPreview();
        preview->hide();
        preview->deleteLater();
    }
    m_installed.erase(it);
}

void ZKPreviewViewMgr::removeAllPreviews()
{
    while (!m_installed.empty())
        removePreview(m_installed.begin());
}
