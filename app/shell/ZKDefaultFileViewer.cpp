/*
 * Switches the program that opens folders when a user default changes. The constructor subscribes
 * apply() to the key and turns a non-empty finished() message into an alert. apply() gathers the
 * stored handler and the paths first, lets a pool thread do the work through ZKSchemeHandlers,
 * then returns to the main thread, where the replaced handler is stored before finished() is
 * emitted.
 */
#include "ZKDefaultFileViewer.h"

#include "ZKPerform.h"
#include "ZKSchemeHandlers.h"
#include "ZKSimpleAlert.h"
#include "ZKUserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThreadPool>

namespace {
const QString kFolderType = QStringLiteral("inode/directory");
} // namespace

ZKDefaultFileViewer::ZKDefaultFileViewer(QObject *parent) : QObject(parent)
{
    ZKUserDefaults::standardUserDefaults().observeKey(this, kOmbrixIsDefaultFileViewer,
                                                      [this](const QVariant &value) { apply(value.toBool()); });
    connect(this, &ZKDefaultFileViewer::finished, this, [](bool, const QString &message) {
        if (message.isEmpty())
            return;
        ZKSimpleAlert::Alert alert;
        alert.message = tr("Ombrix could not change the program that opens folders.");
        alert.subMessage = message;
        ZKSimpleAlert::runAlert(alert);
    });
}

void ZKDefaultFileViewer::apply(bool on)
{
    ZKUserDefaults &defaults = ZKUserDefaults::standardUserDefaults();
    const QString previous = defaults.stringForKey(kZKPreviousFileViewer);
    const QString applications = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/applications");
    const QString mimeapps = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/mimeapps.list");
    // The pool job can outlive this object, so it carries a guarded pointer that is tested only
    // once back on the main thread.
    QPointer<ZKDefaultFileViewer> self(this);
    QThreadPool::globalInstance()->start([self, on, previous, applications, mimeapps] {
        QString remembered;
        const QString message = on ? ZKSchemeHandlers::takeOver(kFolderType, applications, &remembered)
                                   : ZKSchemeHandlers::giveBack(kFolderType, previous, mimeapps);
        ZKPerform::onMainThread([self, on, remembered, message] {
            if (!self)
                return;
            // Only takeOver() fills this. When giving back it is empty and the stored handler
            // stays, since an empty value written here would lose it.
            if (!remembered.isEmpty())
                ZKUserDefaults::standardUserDefaults().setObject(kZKPreviousFileViewer, remembered);
            Q_EMIT self->finished(on, message);
        });
    });
}

bool ZKDefaultFileViewer::removeDefaultHandler(const QString &mimeappsPath, const QString &desktopFile, QString *error)
{
    return ZKSchemeHandlers::removeDefaultHandler(mimeappsPath, kFolderType, desktopFile, error);
}
