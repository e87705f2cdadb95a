#pragma once
// Inline previews over the icons of a host view (the icon grid): one ZKIconInlinePreview per item
// index, laid over the item's cell, with a play button that appears while the pointer is over the
// icon and starts the preview in place of the icon. Only one preview of a host runs at a time.
//
// The host asks for previews of the items it shows after it draws; previews are keyed by index,
// so a new item list of the host removes them all, and so does an icon size below 64. Previews
// of items that left the set the host asks for are kept only for the `kExtraPreviews` nearest to
// it: scrolling past thousands of films never keeps thousands of widgets.
//
// The host owns the manager and must call clearDelegate() before it goes. Main thread only.

#include "ZKFileServerItem.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <map>
#include <memory>

class QWidget;
class ZKIconInlinePreview;
class ZKIconViewItemImager;
class ZKPreviewViewMgr;

class ZKPreviewViewMgrDelegate {
public:
    virtual ~ZKPreviewViewMgrDelegate() = default;
    // The widget the previews are children of.
    virtual QWidget *previewMgrView(ZKPreviewViewMgr *mgr) = 0;
    // The preview's frame for the item index in that widget's coordinates, and the icon's
    // rectangle in the same coordinates.
    virtual QRectF previewMgr_rectForPosition(ZKPreviewViewMgr *mgr, qsizetype index, QRectF *iconRect) = 0;
    // The listed items in index order.
    virtual ZKFileServerItemList previewMgrItems(ZKPreviewViewMgr *mgr) = 0;
    // A number that changes whenever the host takes a new item list (even with equal contents):
    // every preview ends then.
    virtual quint64 previewMgrItemsGeneration(ZKPreviewViewMgr *mgr) = 0;
    // The host's item imager, for hit tests on the icons.
    virtual const ZKIconViewItemImager *previewMgrImager(ZKPreviewViewMgr *mgr) = 0;
};

class ZKPreviewViewMgr : public QObject {
    Q_OBJECT
public:
    // No previews for icons smaller than this.
    static constexpr int kMinimumIconSize = 64;
    // Previews kept beyond those of the items asked for.
    static constexpr int kExtraPreviews = 20;

    static std::unique_ptr<ZKPreviewViewMgr> previewMgr(ZKPreviewViewMgrDelegate *delegate);
    ~ZKPreviewViewMgr() override;
    void clearDelegate() { m_delegate = nullptr; }

    // Installs or moves the previews of the items at the indexes (ascending or not).
    void installPreviewsForIndexes(const QList<qsizetype> &indexes, int iconSize, quint16 browserID);
    // Every preview back to its play button.
    void stopAllPreviews();
    // Every preview gone.
    void removeAllPreviews();
    // The delegate's items (a new list removes every preview).
    ZKFileServerItemList items();
    // Removes every preview when the delegate took a new list since the last call.
    void checkItemsGeneration();
    const ZKIconViewItemImager *itemImager();

    int numberOfPreviews() const { return int(m_installed.size()); }
    ZKIconInlinePreview *previewAtIndex(qsizetype index) const;
    // The indexes with a preview, ascending.
    QList<qsizetype> previewIndexes() const;

private:
    explicit ZKPreviewViewMgr(ZKPreviewViewMgrDelegate *delegate) : m_delegate(delegate) {}
    void removePreview(std::map<qsizetype, QPointer<ZKIconInlinePreview>>::iterator it);

    // Whether the item plays or pages in place, worked out once per item of a list (it looks at
    // the file's type, and the host asks after every paint).
    bool supportsPreview(const ZKFileServerItem &item);

    ZKPreviewViewMgrDelegate *m_delegate = nullptr;
    std::map<qsizetype, QPointer<ZKIconInlinePreview>> m_installed;
    quint64 m_itemsGeneration = 0;
    QHash<const ZKFileServerItem *, bool> m_supports;   // of the items of m_itemsGeneration
};
