#pragma once
// The preview pane: a tab widget without a tab bar holding the "No\nSelection" tab and the
// previewers (text, PDF, web, image, catch-all), asked in that order whether they take the one
// selected item; the first that does loads it and brings its tab to the front. Several items go to
// the image previewer (the icon for several items); no item, or one that is gone, shows the empty
// tab. The previewer left behind by a tab change stops and drops its content.
//
// Each update first stops every previewer's pending load, so only the item of the last update can
// reach the screen: a slow previewer still loading an earlier item does not come to the front over
// a later one, and no late result lands over the empty tab.

#include "QOModuleMainView.h"
#include "QOPreviewSettings.h"

#include <QList>
#include <QPointer>
#include <QTabWidget>

#include <memory>

#include "QOCenteredTextViewController.h"
class QOPreViewController;
class QOTextPreViewController;
class QOPDFViewController;
class QOWebViewController;
class QOImageViewController;
class QOQuickLookPreViewController;

class QOPreviewMainViewController : public QOModuleMainView<QTabWidget>, public QOKeyValueObserver {
    Q_OBJECT
public:
    QOPreviewMainViewController(QOModulePluginHost *host, std::shared_ptr<QOPreviewSettings> settings);
    ~QOPreviewMainViewController() override;

    void updateSelectionWithBrowserID(quint16 browserID) override;

    const std::shared_ptr<QOPreviewSettings> &settings() const { return m_settings; }
    QOCenteredTextViewController *emptyViewController() const { return m_empty; }
    QOTextPreViewController *textViewController() const { return m_text.get(); }
    QOPDFViewController *pdfViewController() const { return m_pdf.get(); }
    QOWebViewController *webViewController() const { return m_web.get(); }
    QOImageViewController *imageViewController() const { return m_image.get(); }
    QOQuickLookPreViewController *quickLookViewController() const { return m_quickLook.get(); }
    // The previewer whose tab is in front; null for the empty tab.
    QOPreViewController *selectedPreviewer() const;

    void observeValueForKeyPath(const QString &keyPath, QOManagedObject *object, const QVariantMap &change,
                                void *context) override;

protected:
    void viewDidDisappear() override;

private:
    QOPreViewController *previewerForPage(QWidget *page) const;
    void colourEmptyTab();
    void tabChanged(int index);

    std::shared_ptr<QOPreviewSettings> m_settings;
    QPointer<QOCenteredTextViewController> m_empty;
    std::unique_ptr<QOTextPreViewController> m_text;
    std::unique_ptr<QOPDFViewController> m_pdf;
    std::unique_ptr<QOWebViewController> m_web;
    std::unique_ptr<QOImageViewController> m_image;
    std::unique_ptr<QOQuickLookPreViewController> m_quickLook;
    QList<QOPreViewController *> m_previewers;
    QPointer<QWidget> m_shownPage;
    bool m_usesSystemColors = false;
};
