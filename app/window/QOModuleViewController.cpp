#include "QOModuleViewController.h"

#include "QOFoundation.h"
#include "QOModulesController.h"
#include "ZKFileBrowserDocument.h"
#include "ZKShelvesController.h"
#include "ZKResponder.h"

#include <QEvent>
#include <QPainter>
#include <QUuid>

QOModulesController *QOModulesController::forWidget(const QWidget *widget)
{
    if (!widget)
        return nullptr;
    ZKResponder *document = ZKResponderChain::windowDocument(widget->window());
    // A browser window's modules are its shelves'.
    if (auto *browserDocument = dynamic_cast<ZKFileBrowserDocument *>(document))
        return browserDocument->shelves();
    return dynamic_cast<QOModulesController *>(document);
}

// ---------------------------------------------------------------------------------------------

// The pane's view: a quiet surface with the caption, centred and dimmed. Every change of its size
// asks the window to save its shelves.
class QOModuleViewController::View : public QWidget {
public:
    explicit View(QOModuleViewController *controller) : m_controller(controller)
    {
        setAutoFillBackground(true);
        setBackgroundRole(QPalette::Base);
        setMinimumSize(0, 0);
    }
    QSize sizeHint() const override { return {200, 100}; }
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!m_controller || m_controller->caption().isEmpty())
            return;
        QPainter p(this);
        QColor dim = palette().color(QPalette::Text);
        dim.setAlphaF(0.35);
        p.setPen(dim);
        p.drawText(rect().adjusted(4, 4, -4, -4), Qt::AlignCenter | Qt::TextWordWrap, m_controller->caption());
    }
    void resizeEvent(QResizeEvent *) override
    {
        if (QOModulesController *modules = QOModulesController::forWidget(this))
            modules->saveModulesConfiguration();
    }

private:
    QPointer<QOModuleViewController> m_controller;
};

QOModuleViewController::QOModuleViewController() : m_identifier(placeholderIdentifier())
{
    makeView();
}

QOModuleViewController::QOModuleViewController(const QOPluginSettingsPtr &settings, QOPluginHost *host, bool copied)
    : m_settings(settings), m_host(host)
{
    if (copied && settings)
        if (QOPluginSettingsPtr copy = settings->copySettings())
            m_settings = copy;
    if (m_settings) {
        m_identifier = m_settings->identifier();
        // "com.velnor.Ombrix.Navrail" reads as "Navrail".
        m_caption = m_settings->bundleIdentifier().section(QLatin1Char('.'), -1);
    }
    makeView();
}

QOModuleViewController::QOModuleViewController(const QString &bundleIdentifier)
    : m_identifier(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()),
      m_caption(bundleIdentifier.section(QLatin1Char('.'), -1))
{
    makeView();
}

QOModuleViewController::~QOModuleViewController()
{
    if (m_view && !m_view->parent())
        delete m_view.data();
}

QString QOModuleViewController::placeholderIdentifier()
{
    return QOUUID::zeroUUID().toString(QUuid::WithoutBraces).toUpper();
}

void QOModuleViewController::makeView()
{
    m_view = new View(this);
    m_view->setObjectName(m_identifier);
}

// ---------------------------------------------------------------------------------------------

QOModuleDropView::QOModuleDropView(const QRect &frame, QWidget *parent) : QWidget(parent)
{
    setGeometry(frame);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

// The band of the edge the drag aims at, a fifth of the window across, tinted with the highlight.
void QOModuleDropView::paintEvent(QPaintEvent *)
{
    QOModulesController *modules = QOModulesController::forWidget(this);
    if (!modules)
        return;
    const int w = width(), h = height();
    QRect band;
    switch (modules->affectedEdge()) {
    case QOModulesController::EdgeLeft: band = QRect(0, 0, w / 5, h); break;
    case QOModulesController::EdgeRight: band = QRect(w - w / 5, 0, w / 5, h); break;
    case QOModulesController::EdgeTop: band = QRect(0, 0, w, h / 5); break;
    case QOModulesController::EdgeBottom: band = QRect(0, h - h / 5, w, h / 5); break;
    default: return;
    }
    QPainter p(this);
    QColor tint = palette().color(QPalette::Highlight);
    tint.setAlphaF(0.3);
    p.fillRect(band, tint);
}

QOModuleDragViewController::QOModuleDragViewController() : m_view(new QWidget)
{
    m_view->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_view->setAttribute(Qt::WA_NoSystemBackground);
}

QOModuleDragViewController::~QOModuleDragViewController()
{
    if (m_view && !m_view->parent())
        delete m_view.data();
}
