/*
 * Renders the first pages of a PDF on a queue and lays them out as labels in a scrollable grid, or
 * shows a message in their place. acceptsDesc turns the pane's width and the settings into a
 * target pixel width, renderPages fills a shared Pages on the worker, and install swaps the result
 * in on completion. The accepted item stays in m_desc, so a change of an observed layout setting
 * can run acceptsDesc again for the same document.
 */
#include "QOPDFViewController.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <poppler-qt6.h>

namespace {
// The constructor and the destructor both loop over this list, so the observers added and removed
// stay matched; a new layout setting needs its key here to trigger a new layout.
const QString kLayoutKeys[] = {QStringLiteral("pdfDisplayMode"), QStringLiteral("autoresizesPDF"),
                               QStringLiteral("displaysPDFPageBreaks")};
}

QOPDFViewController::QOPDFViewController(QOModulePluginHost *, std::shared_ptr<QOPreviewSettings> settings)
    : m_settings(std::move(settings))
    , m_view(new QWidget)
    , m_queue(QStringLiteral("com.velnor.Ombrix.Peekpane.pdfPreviewSelectionQueue"))
{
    m_view->setObjectName(QStringLiteral("QOPDFView"));
    auto *layout = new QVBoxLayout(m_view);
    layout->setContentsMargins(0, 0, 0, 0);
    m_message = addMessageLabel(m_view);
    for (const QString &key : kLayoutKeys)
        m_settings->addObserver(this, key);
}

// A change that arrives while the page is out of sight is not acted on here; the next acceptsDesc
// reads the settings afresh.
void QOPDFViewController::observeValueForKeyPath(const QString &, QOManagedObject *, const QVariantMap &, void *)
{
    // Laid out again while shown.
    if (m_desc && m_view && m_view->isVisible())
        acceptsDesc(m_desc);
}

QOPDFViewController::~QOPDFViewController()
{
    if (m_settings && !m_settings->isDeleted())
        for (const QString &key : kLayoutKeys)
            m_settings->removeObserver(this, key);
    m_queue.setStopped(true);
    delete m_view.data();
}

QWidget *QOPDFViewController::view()
{
    return m_view;
}

QString QOPDFViewController::message() const
{
    return shownMessage(m_message);
}

bool QOPDFViewController::acceptsDesc(const ZKFileDescPtr &desc)
{
    // Refusing a null item leaves a selection of several items to a later previewer.
    if (!desc || desc->isComputer() || !desc->isRegularFile() || !desc->isPDF())
        return false;
    m_settings->setPreviewTag(QOPreviewSettings::PDF);
    m_desc = desc;
    const qreal ratio = m_view->devicePixelRatioF();
    const int across = m_settings->pdfDisplayMode() >= 2 ? 2 : 1;
    // A pane 800 wide with two pages across at ratio 2 gives ((800 - 24) / 2 - 8) * 2 = 760 device
    // pixels per page. The floor of 64 matters because renderPages takes a width of 0 or less as
    // "do not scale", which a very narrow pane could otherwise produce.
    const int width = m_settings->autoresizesPDF() ? std::max(64, int(((pageSize(m_view).width() - 24) / across - 8) * ratio)) : 0;
    const QString path = desc->path();
    auto result = std::make_shared<Pages>();
    m_queue.dispatchHandler([path, width, ratio, result] { *result = renderPages(path, width, kPageLimit, ratio); },
                            [this, result, ratio] { install(*result, ratio); }, m_view);
    return true;
}

void QOPDFViewController::stopProcessingAndView(bool dropView)
{
    m_queue.setStopped(true);
    // Deleting the scroll area frees the page labels with it and nulls the QPointer; m_desc is
    // kept.
    if (dropView) {
        delete m_scroll.data();
        m_pageCount = m_shownPages = 0;
    }
}

QOPDFViewController::Pages QOPDFViewController::renderPages(const QString &path, int width, int limit, qreal ratio)
{
    Pages out;
    std::unique_ptr<Poppler::Document> doc = Poppler::Document::load(path);
    if (!doc) {
        out.error = QCoreApplication::translate("QOPDFViewController", "The document cannot be read.");
        return out;
    }
    if (doc->isLocked()) {
        out.error = QCoreApplication::translate("QOPDFViewController", "The document is locked with a password.");
        return out;
    }
    doc->setRenderHint(Poppler::Document::Antialiasing);
    doc->setRenderHint(Poppler::Document::TextAntialiasing);
    out.pageCount = doc->numPages();
    for (int i = 0; i < std::min(out.pageCount, limit); ++i) {
        std::unique_ptr<Poppler::Page> page = doc->page(i);
        if (!page)
            break;
        const QSizeF points = page->pageSizeF();
        // Skipped because the width is the divisor below; the pages after it move up, so the grid
        // has no hole.
        if (points.width() <= 0)
            continue;
        // PDF points are 1/72 inch, so a page 612 points wide wanted at 760 pixels needs 72 * 760
        // / 612, about 89 dpi. The clamp keeps extreme page sizes from asking for a useless or
        // enormous image, at the cost of missing the target width.
        const double dpi = std::clamp(width > 0 ? 72.0 * width / points.width() : 72.0 * ratio, 4.0, 600.0);
        out.images << page->renderToImage(dpi, dpi);
    }
    if (out.pageCount > 0 && out.images.isEmpty())
        out.error = QCoreApplication::translate("QOPDFViewController", "The document cannot be read.");
    if (out.pageCount == 0)
        out.error = QCoreApplication::translate("QOPDFViewController", "The document has no pages.");
    return out;
}

void QOPDFViewController::install(const Pages &pages, qreal ratio)
{
    if (!m_view)
        return;
    // The old pages go first in either case, so an error message does not share the page with an
    // earlier document.
    delete m_scroll.data();
    m_pageCount = pages.pageCount;
    m_shownPages = 0;
    if (!pages.error.isEmpty()) {
        m_message->setText(pages.error);
        m_message->show();
    } else {
        m_message->hide();
        m_scroll = new QScrollArea(m_view);
        m_scroll->setWidgetResizable(true);
        m_scroll->setAlignment(Qt::AlignHCenter);
        auto *column = new QWidget;
        auto *layout = new QGridLayout(column);
        layout->setSpacing(m_settings->displaysPDFPageBreaks() ? 8 : 0);
        m_pagesAcross = m_settings->pdfDisplayMode() >= 2 ? 2 : 1;
        for (QImage image : pages.images) {
            // Set on a copy, as the list is const; it makes a 760 pixel image take 380 units of
            // layout at ratio 2.
            image.setDevicePixelRatio(ratio);
            auto *label = new QLabel;
            label->setPixmap(QPixmap::fromImage(image));
            label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
            // m_shownPages is also the running index: with two across, index 3 goes to row 1,
            // column 1.
            layout->addWidget(label, m_shownPages / m_pagesAcross, m_shownPages % m_pagesAcross);
            ++m_shownPages;
        }
        // An empty row after the last one takes the spare height, so short documents stay at the
        // top instead of spreading out.
        layout->setRowStretch(layout->rowCount(), 1);
        m_scroll->setWidget(column);
        static_cast<QVBoxLayout *>(m_view->layout())->addWidget(m_scroll, 1);
    }
    selectOwnTab();
}
