/*
 * Listens for the notice and opens its text in a new document window. install() registers a single
 * observer, which checks the text and passes it to display() on the main thread; uninstall() drops
 * the observation.
 */
#include "ZKDisplayInTextEditorNotificationHandler.h"

#include "ZKDocumentController.h"
#include "ZKNotificationCenter.h"
#include "ZKPerform.h"
#include "ZKTextDocumentWindow.h"

#include <QFontDatabase>
#include <QMetaType>
#include <QPlainTextEdit>
#include <QtDebug>

namespace {
ZKObservation &observation()
{
    static ZKObservation o;
    return o;
}

void display(const QString &text)
{
    ZKTextDocumentWindow *window = ZKDocumentController::sharedDocumentController().documentWithString(text);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(ZKDisplayInTextEditorNotificationHandler::kFontSize);
    window->textView()->setFont(font);
}
} // namespace

void ZKDisplayInTextEditorNotificationHandler::install()
{
    // A second observer would open every text twice.
    if (observation().isActive())
        return;
    observation() = ZKNotificationCenter::defaultCenter().addObserver(kZKDisplayInTextEditorNotification, nullptr, [](const ZKNotification &n) {
        const QVariant text = n.userInfo.value(QStringLiteral("text"));
        // The type must be exactly QString: a missing entry or a number is refused, although
        // toString() could convert the number.
        if (text.metaType() != QMetaType::fromType<QString>()) {
            qWarning("%s without a text under \"text\": nothing shown", qPrintable(kZKDisplayInTextEditorNotification));
            return;
        }
        if (ZKPerform::isMainThread())
            display(text.toString());
        else
            ZKPerform::onMainThread([s = text.toString()] { display(s); });
    });
}

void ZKDisplayInTextEditorNotificationHandler::uninstall() { observation().reset(); }
