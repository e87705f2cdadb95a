/*
 * Builds exceptions whose what() text joins name and reason, and reports a delegate left set
 * through the log and an assertion.
 */
#include "ZKException.h"
#include "ZKLog.h"

ZKException::ZKException(const QString &name, const QString &reason)
    : std::runtime_error(QString(name + QStringLiteral(": ") + reason).toStdString()), m_name(name), m_reason(reason)
{
}

void ZKException::raise(const QString &name, const QString &reason)
{
    throw ZKException(name, reason);
}

void ZKException::raiseMustSubclass(const char *cls)
{
    raise(QStringLiteral("must subclass"), QLatin1String(cls));
}

void ZKRequireDelegateCleared(const void *delegate, const char *cls, const char *exceptionName)
{
    if (!delegate)
        return;
    // Logged before the assertion, which may end the process, so the message is written in either
    // kind of build.
    qCCritical(lcOmbrix).noquote() << QLatin1String(exceptionName) << QStringLiteral("class: %1").arg(QLatin1String(cls));
    Q_ASSERT_X(false, cls, exceptionName);
}
