/*
 * Lays a label over the top edge of a view to say in words why a listing failed. The constructor
 * attaches it to the surface that shows the contents and watches that surface for resizes.
 * setMessage shows, replaces or hides the text, and place() fits the strip to the host's width.
 * messageForListingError needs no label: it turns an errno value into the sentence to show.
 */
#include "ZKBrowserMessageBanner.h"

#include "ZKLocalizedString.h"
#include "ZKPathUtilities.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <cerrno>
#include <cstring>

namespace {
// Room around the text, in pixels.
constexpr int kMargin = 8;
} // namespace

ZKBrowserMessageBanner::ZKBrowserMessageBanner(QWidget *view)
    : QLabel(nullptr)
{
    // In a scrolling view the strip belongs to the viewport, so it lies over the contents and
    // leaves the scroll bars free.
    auto *area = qobject_cast<QAbstractScrollArea *>(view);
    QWidget *host = area ? area->viewport() : view;
    setParent(host);
    setObjectName(QStringLiteral("browserMessageBanner"));
    setWordWrap(true);
    setMargin(kMargin);
    // Plain text keeps a folder named like "<b>x</b>" from being shown as markup.
    setTextFormat(Qt::PlainText);
    setAutoFillBackground(true);
    setForegroundRole(QPalette::ToolTipText);
    setBackgroundRole(QPalette::ToolTipBase);
    setFrameShape(QFrame::StyledPanel);
    hide();
    host->installEventFilter(this);
}

void ZKBrowserMessageBanner::setMessage(const QString &message)
{
    // isVisible() is also false while a parent is hidden, so a repeated message is then placed and
    // shown again.
    if (message == text() && isVisible() == !message.isEmpty())
        return;
    setText(message);
    if (message.isEmpty()) {
        hide();
        return;
    }
    place();
    show();
    raise();
}

QString ZKBrowserMessageBanner::messageForListingError(const QByteArray &folderPath, int error)
{
    const QString path = ZKPathUtilities::displayString(folderPath);
    switch (error) {
    case ENOENT:
        return ZKStringWithFormat(ZKLocalizedString(QStringLiteral("The folder \"%@\" does not exist.")), path);
    case ENOTDIR:
        return ZKStringWithFormat(ZKLocalizedString(QStringLiteral("\"%@\" is not a folder.")), path);
    case EACCES:
    case EPERM:
        return ZKStringWithFormat(ZKLocalizedString(QStringLiteral(
            "The folder \"%@\" cannot be opened because you don't have permission to see its contents.")), path);
    default:
        return ZKStringWithFormat(ZKLocalizedString(QStringLiteral("The folder \"%@\" cannot be read: %@.")), path,
                                  QString::fromLocal8Bit(std::strerror(error)));
    }
}

bool ZKBrowserMessageBanner::eventFilter(QObject *watched, QEvent *event)
{
    // A hidden strip needs no upkeep, since setMessage places it anew before showing it.
    if (watched == parent() && event->type() == QEvent::Resize && isVisible())
        place();
    return QLabel::eventFilter(watched, event);
}

void ZKBrowserMessageBanner::place()
{
    auto *host = parentWidget();
    if (!host)
        return;
    const int width = host->width();
    setGeometry(0, 0, width, heightForWidth(width) > 0 ? heightForWidth(width) : sizeHint().height());
}
