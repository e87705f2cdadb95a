/*
 * Routes the current selection to one of several previewers, each owning a tab page, with an empty
 * page at index 0. updateSelectionWithBrowserID settles unsaved text edits, stops all pending
 * loads, then offers the item to m_previewers in order until one accepts. An accepting previewer
 * brings its own tab forward, and tabChanged then clears the one that was left, which it knows
 * from m_shownPage. Changes of the observed settings either run the selection again or recolour
 * the empty page.
 */
#include "QOPreviewMainViewController.h"

#include "QOCenteredTextViewController.h"
#include "QOImageViewController.h"
#include "QOPDFViewController.h"
#include "QOQuickLookPreViewController.h"
#include "QOTextPreViewController.h"
#include "QOWebViewController.h"
#include "ZKUserDefaults.h"

#include <QTabBar>

QOPreviewMainViewController::QOPreviewMainViewController(QOModulePluginHost *host, std::shared_ptr<QOPreviewSettings> settings)
    : QOModuleMainView<QTabWidget>(host)
    , m_settings(std::move(settings))
{
    setObjectName(QStringLiteral("QOPreviewMainView"));
    tabBar()->hide();
    setDocumentMode(true);
    m_usesSystemColors = QOModuleColors::usesSystemColors();

    m_empty = new QOCenteredTextViewController;
    m_empty->setObjectName(QStringLiteral("QOPreviewEmptyView"));
    m_empty->setText(tr("No\nSelection"));
    addTab(m_empty, QString());
    m_text = std::make_unique<QOTextPreViewController>(m_settings);
    m_pdf = std::make_unique<QOPDFViewController>(host, m_settings);
    m_web = std::make_unique<QOWebViewController>(m_settings);
    m_image = std::make_unique<QOImageViewController>(host, m_settings);
    m_quickLook = std::make_unique<QOQuickLookPreViewController>(host, m_settings);
    // The order decides who wins, as the first previewer to accept an item ends the search; the
    // tabs are added in the same order.
    m_previewers = {m_text.get(), m_pdf.get(), m_web.get(), m_image.get(), m_quickLook.get()};
    for (QOPreViewController *p : m_previewers)
        addTab(p->view(), QString());
    setCurrentIndex(0);
    m_shownPage = currentWidget();
    colourEmptyTab();

    // Connected after the tabs are built and m_shownPage is set, because adding the first tab
    // already emits currentChanged.
    connect(this, &QTabWidget::currentChanged, this, &QOPreviewMainViewController::tabChanged);
    ZKUserDefaults::standardUserDefaults().observeKey(this, kQOUseSystemColorsKey, [this](const QVariant &) {
        m_usesSystemColors = QOModuleColors::usesSystemColors();
        colourEmptyTab();
    });
    if (m_settings) {
        m_settings->addObserver(this, QStringLiteral("showsHtmlAsText"));
        m_settings->addObserver(this, QStringLiteral("backgroundColor"));
    }
}

void QOPreviewMainViewController::observeValueForKeyPath(const QString &keyPath, QOManagedObject *, const QVariantMap &, void *)
{
    // Showing HTML as text can change which previewer takes the item, so the whole choice is made
    // again. A new background colour is ignored while system colours are in use.
    if (keyPath == QLatin1String("showsHtmlAsText"))
        updateSelectionWithBrowserID(browserID());
    else if (keyPath == QLatin1String("backgroundColor") && !m_usesSystemColors)
        colourEmptyTab();
}

QOPreviewMainViewController::~QOPreviewMainViewController()
{
    if (m_settings && !m_settings->isDeleted()) {
        m_settings->removeObserver(this, QStringLiteral("showsHtmlAsText"));
        m_settings->removeObserver(this, QStringLiteral("backgroundColor"));
    }
    // Removing tabs below changes the current one, which would otherwise call tabChanged in the
    // middle of the teardown.
    disconnect(this, &QTabWidget::currentChanged, this, nullptr);
    for (QOPreViewController *p : m_previewers)
        p->stopProcessingAndView(false);
    // The pages belong to their previewers, which go after the tab widget's own children.
    for (QOPreViewController *p : m_previewers)
        if (QWidget *page = p->view()) {
            // removeTab does not delete the page, and clearing its parent takes it out of this
            // widget's tree; the image and PDF previewers delete their pages in their own
            // destructors.
            removeTab(indexOf(page));
            page->setParent(nullptr);
        }
}

QOPreViewController *QOPreviewMainViewController::previewerForPage(QWidget *page) const
{
    for (QOPreViewController *p : m_previewers)
        if (p->view() == page)
            return p;
    return nullptr;
}

QOPreViewController *QOPreviewMainViewController::selectedPreviewer() const
{
    return previewerForPage(currentWidget());
}

void QOPreviewMainViewController::updateSelectionWithBrowserID(quint16 browserID)
{
    if (!isActive())
        return;
    const ZKFileDescList items = selectionForUpdate(browserID, false);
    // Settled before anything is stopped, so that when the pane stays on the edited item its state
    // is untouched.
    if (m_text->hasUnsavedEdits()) {
        // The item being edited stays as it is; for another one the edits are saved or discarded
        // first, and kept (not saved) the pane stays on them.
        if (items.size() == 1 && m_text->desc() && items.first()->isEqualToDesc(m_text->desc()))
            return;
        if (!m_text->resolveUnsavedEdits())
            return;
    }
    // Whatever was still loading is for an earlier selection.
    for (QOPreViewController *p : m_previewers)
        p->stopProcessingAndView(false);
    // Stays null for two or more items, which is how acceptsDesc is told of a multiple selection.
    ZKFileDescPtr item;
    if (items.size() == 1) {
        item = items.first();
        // An item that looks invalid gets one refresh before it is given up as gone.
        if (!item->isValid()) {
            item->refresh();
            if (!item->isValid())
                item.reset();
        }
        // Must return here: a null item passed on to the previewers would be taken for several
        // items and show the multiple selection icon.
        if (!item) {
            m_settings->setPreviewTag(QOPreviewSettings::Other);
            setCurrentIndex(0);
            return;
        }
    } else if (items.isEmpty()) {
        m_settings->setPreviewTag(QOPreviewSettings::Other);
        setCurrentIndex(0);
        return;
    }
    for (QOPreViewController *p : m_previewers)
        if (p->acceptsDesc(item))
            return;
}

void QOPreviewMainViewController::tabChanged(int)
{
    // The signal carries just the new index, so the page being left has to be remembered from the
    // previous change.
    QWidget *left = m_shownPage;
    m_shownPage = currentWidget();
    if (left == m_shownPage)
        return;
    // Finds no previewer when the page left is the empty one.
    if (QOPreViewController *p = previewerForPage(left))
        p->stopProcessingAndView(true);
}

void QOPreviewMainViewController::viewDidDisappear()
{
    if (QOPreViewController *p = selectedPreviewer())
        p->stopProcessingAndView(false);
    // Pending loads stop for the hidden pane, but false keeps the content already shown.
    for (QOPreViewController *p : m_previewers)
        p->stopProcessingAndView(false);
    QOModuleMainView<QTabWidget>::viewDidDisappear();
}

void QOPreviewMainViewController::colourEmptyTab()
{
    // Without a settings record an invalid QColor is passed in place of the record's colour.
    if (m_empty)
        m_empty->setBackgroundColor(
            QOModuleColors::backgroundColor(host(), m_usesSystemColors, m_settings ? m_settings->backgroundColor() : QColor()));
}
