#pragma once
// The widget laid over one item's cell for its inline preview. Idle, it holds a round play button
// centred on the icon that fades in while the pointer is over the drawn part of the icon; the
// button starts the preview, which takes the icon's place: a film or a sound plays
// (ZKMediaPreviewView), a PDF document shows a page (ZKDocumentPreviewView). Starting one
// preview stops every other of the same host. A right click asks the host for its contextual
// menu ("ZKInlinePreviewContextualMenu"). Clicks elsewhere go on to the host view. Only the icon's
// rectangle takes the pointer: the name under it stays the host's. Main thread only.

#include "ZKFileServerItem.h"

#include <QIcon>
#include <QPointer>
#include <QWidget>

class ZKImageButton;
class ZKPreviewViewMgr;

// Posted with the preview's window as object when a preview is right-clicked.
inline const QString kZKInlinePreviewContextualMenuNotification = QStringLiteral("ZKInlinePreviewContextualMenu");
inline const QString kZKInlinePreviewContextualMenuWindow = QStringLiteral("ZKInlinePreviewContextualMenuWindow");
inline const QString kZKInlinePreviewContextualMenuBrowserID = QStringLiteral("ZKInlinePreviewContextualMenuBrowserID");
// The click's global position (a QPointF).
inline const QString kZKInlinePreviewContextualMenuEvent = QStringLiteral("ZKInlinePreviewContextualMenuEvent");

class ZKIconInlinePreview : public QWidget {
    Q_OBJECT
public:
    // A films' and sounds' player is this much smaller than the icon on each side.
    static constexpr double kMediaInset = 0.0335;

    static ZKIconInlinePreview *viewWithMgr(ZKPreviewViewMgr *mgr, const QRectF &frame, const QRectF &iconRect,
                                            quint16 browserID, const ZKFileServerItemPtr &item);
    // The play button's picture: a dark disc with a white ring and play triangle, 32 points, drawn
    // for device pixel ratios 1 and 2.
    static QIcon startImage();

    void start();
    void stopPreview();
    bool isPreviewing() const { return m_previewView; }
    // The icon's rectangle in this widget's coordinates.
    QRectF iconRect() const { return m_iconRect; }
    void setIconRect(const QRectF &rect);
    QUrl previewItemURL() const;
    const ZKFileServerItemPtr &item() const { return m_item; }
    quint16 browserID() const { return m_browserID; }
    ZKImageButton *startButton() const { return m_startButton; }
    // The running preview (a ZKMediaPreviewView or a ZKDocumentPreviewView); null while idle.
    QWidget *previewView() const { return m_previewView; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ZKIconInlinePreview(ZKPreviewViewMgr *mgr, const QRectF &frame);
    void addStartButton();
    void removeStartButton();
    void updateLayout();
    void requestContextualMenu(const QPointF &globalPosition);
    QWidget *makePreviewView();

    QPointer<ZKPreviewViewMgr> m_mgr;
    quint16 m_browserID = 0;
    ZKFileServerItemPtr m_item;
    QRectF m_iconRect;
    ZKImageButton *m_startButton = nullptr;
    QPointer<QWidget> m_previewView;
};
