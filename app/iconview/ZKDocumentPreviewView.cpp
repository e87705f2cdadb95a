/*
 * Loads a PDF document once, in the constructor, and settles there whether the widget shows pages
 * or an error text. After that, a change of page or size only drops the cached image, and the next
 * paint renders it again for the size and pixel ratio then in force. The page count steers the
 * rest: it is 0 after an error, and from two pages up the controls appear and the room for the
 * page shrinks by their height.
 */
#include "ZKDocumentPreviewView.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QToolButton>
#include <poppler-qt6.h>

namespace {
constexpr int kControlHeight = 18;
}

ZKDocumentPreviewView::ZKDocumentPreviewView(const QString &path, QWidget *parent) : QWidget(parent)
{
    // The icon under the preview does not show through.
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    m_previous = new QToolButton(this);
    m_previous->setArrowType(Qt::LeftArrow);
    m_previous->setAutoRaise(true);
    m_previous->setFocusPolicy(Qt::NoFocus);
    m_previous->setToolTip(tr("Previous page"));
    m_next = new QToolButton(this);
    m_next->setArrowType(Qt::RightArrow);
    m_next->setAutoRaise(true);
    m_next->setFocusPolicy(Qt::NoFocus);
    m_next->setToolTip(tr("Next page"));
    m_number = new QLabel(this);
    m_number->setAlignment(Qt::AlignCenter);
    m_errorLabel = new QLabel(this);
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setAlignment(Qt::AlignCenter);
    m_errorLabel->setAutoFillBackground(true);
    m_errorLabel->hide();
    connect(m_previous, &QToolButton::clicked, this, &ZKDocumentPreviewView::previousPage);
    connect(m_next, &QToolButton::clicked, this, &ZKDocumentPreviewView::nextPage);

    m_document = Poppler::Document::load(path);
    if (!m_document || m_document->numPages() < 1)
        m_error = tr("The document cannot be shown: it is damaged or not a PDF document.");
    else if (m_document->isLocked())
        m_error = tr("The document cannot be shown: it is locked with a password.");
    if (!m_error.isEmpty()) {
        // Without a document pageCount() is 0, so updateControls() hides the buttons and render()
        // returns at once.
        m_document.reset();
        m_errorLabel->setText(m_error);
        m_errorLabel->setToolTip(m_error);
        m_errorLabel->show();
    } else {
        m_document->setRenderHint(Poppler::Document::Antialiasing);
        m_document->setRenderHint(Poppler::Document::TextAntialiasing);
    }
    updateControls();
}

ZKDocumentPreviewView::~ZKDocumentPreviewView() = default;

int ZKDocumentPreviewView::pageCount() const { return m_document ? m_document->numPages() : 0; }

void ZKDocumentPreviewView::showPage(int page)
{
    // The inner max keeps the upper bound at 0 when there are no pages, since std::clamp needs a
    // range that is not reversed. On the last of 5 pages nextPage() asks for 5, gets 4 and changes
    // nothing.
    page = std::clamp(page, 0, std::max(0, pageCount() - 1));
    if (page == m_page)
        return;
    m_page = page;
    m_image = QImage();
    updateControls();
    update();
}

void ZKDocumentPreviewView::updateControls()
{
    const int count = pageCount();
    m_previous->setEnabled(count > 0 && m_page > 0);
    m_next->setEnabled(count > 0 && m_page + 1 < count);
    m_number->setText(count > 0 ? tr("%1 of %2").arg(m_page + 1).arg(count) : QString());
    // Has to agree with the test in pageRoom(), or the bar would cover the page or leave an empty
    // strip.
    const bool controls = count > 1;
    m_previous->setVisible(controls);
    m_next->setVisible(controls);
    m_number->setVisible(controls);
}

QRect ZKDocumentPreviewView::pageRoom() const
{
    // The bar takes 18 points but never more than a third of the height: 120 leaves 102 for the
    // page, 30 leaves 20. resizeEvent() uses the same formula, and the two must change together.
    return pageCount() > 1 ? rect().adjusted(0, 0, 0, -std::min(kControlHeight, height() / 3)) : rect();
}

void ZKDocumentPreviewView::resizeEvent(QResizeEvent *)
{
    const QRect all = rect();
    const int controls = std::min(kControlHeight, all.height() / 3);
    // QRect::bottom() is the last row inside, hence the + 1: at a height of 100 it is 99, and a
    // bar of 18 starts at 82 and ends at 99.
    const QRect bar(all.left(), all.bottom() + 1 - controls, all.width(), controls);
    m_previous->setGeometry(bar.left(), bar.top(), controls, controls);
    m_next->setGeometry(bar.right() + 1 - controls, bar.top(), controls, controls);
    m_number->setGeometry(bar.adjusted(controls, 0, -controls, 0));
    m_errorLabel->setGeometry(all);
    m_image = QImage();
}

void ZKDocumentPreviewView::render()
{
    if (!m_document)
        return;
    std::unique_ptr<Poppler::Page> page = m_document->page(m_page);
    const QSizeF points = page ? page->pageSizeF() : QSizeF();
    const QRect room = pageRoom();
    // A page that cannot be read has an empty size here. m_image then stays null and paintEvent()
    // draws no page.
    if (points.isEmpty() || room.isEmpty())
        return;
    const double ratio = devicePixelRatioF();
    // The tighter side decides, so the whole page fits. A 612 x 792 page in a room of 200 x 182
    // gets 182 / 792 = 0.23, or 0.46 at a pixel ratio of 2. PDF points are 1/72 inch, so 72 times
    // the scale is the resolution to render at.
    const double scale = std::min(room.width() / points.width(), room.height() / points.height()) * ratio;
    m_image = page->renderToImage(72.0 * scale, 72.0 * scale);
    m_image.setDevicePixelRatio(ratio);
}

void ZKDocumentPreviewView::paintEvent(QPaintEvent *)
{
    if (!m_error.isEmpty())
        return;
    if (m_image.isNull())
        render();
    if (m_image.isNull())
        return;
    QPainter p(this);
    const QRect room = pageRoom();
    // Back from pixels to the widget's points: an image 364 pixels high at ratio 2 takes up 182.
    const QSizeF size = QSizeF(m_image.size()) / m_image.devicePixelRatio();
    const QPointF at(room.x() + (room.width() - size.width()) / 2, room.y() + (room.height() - size.height()) / 2);
    p.fillRect(QRectF(at, size), Qt::white);
    p.drawImage(at, m_image);
    p.setPen(palette().color(QPalette::Mid));
    // A thin outline is drawn one unit beyond a rectangle's width and height, so one is taken off
    // to keep the frame on the page.
    p.drawRect(QRectF(at, size).adjusted(0, 0, -1, -1));
}

void ZKDocumentPreviewView::mousePressEvent(QMouseEvent *event)
{
    // A right click goes on to the preview around it, which asks for the contextual menu.
    event->setAccepted(event->button() != Qt::RightButton);
}
